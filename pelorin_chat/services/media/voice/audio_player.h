#pragma once
// The audio player the voice playback drives: load a local file (answering
// its duration when known), play, pause, stop, seek, speed and dispose, with
// the position, the duration and the player state (playing flag and a
// processing state with "completed") as signals. MediaAudioPlayer is the real
// one, over the program's media player; tests script their own.

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

enum class AudioProcessingState { idle, loading, ready, completed };

struct AudioPlayerState {
  bool playing = false;
  AudioProcessingState processing = AudioProcessingState::idle;
  bool operator==(const AudioPlayerState&) const = default;
};

class AudioPlayer : public QObject {
  Q_OBJECT
 public:
  // Fails when the file cannot be played.
  virtual QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString path) = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
  virtual QCoro::Task<> setSpeed(double speed) = 0;
  // Ends the duration stream (durationEnded).
  virtual QCoro::Task<> dispose() = 0;

 signals:
  void positionChanged(std::chrono::milliseconds position);
  // None while the length is unknown.
  void durationChanged(std::optional<std::chrono::milliseconds> duration);
  void durationEnded();
  void stateChanged(app::AudioPlayerState state);
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

// The real player: each load makes a media player for the file (MediaPlayers::create).
std::unique_ptr<AudioPlayer> makeMediaAudioPlayer();

}  // namespace app
