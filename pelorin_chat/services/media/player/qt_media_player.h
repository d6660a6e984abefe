#pragma once
// The media player on Qt Multimedia: QMediaPlayer with a QAudioOutput and a
// QVideoSink whose frames the program's own video widget paints.
//
// On Linux the GStreamer back end is chosen (unless QT_MEDIA_BACKEND says
// otherwise): Qt 6.4's FFmpeg back end reports no duration and no position
// for WebM files and lets a file it cannot open reach the loaded state.

#include <QFuture>
#include <QPointer>
#include <QTimer>

#include "media_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace app {

// Loads the media back end's plug-ins (demuxers, decoders, converters, the
// audio sink) on a worker, once per process, so that the first video of the
// session starts about as fast as later ones. Returns at once with the
// warm-up's future (an empty one where there is nothing to warm); later calls
// return the same. Call it on the UI thread. A player's first initialize()
// waits for it, so the back end loads when a message first needs a player.
QFuture<void> warmPlaybackBackend();

class QtMediaPlayer : public MediaPlayer {
  Q_OBJECT
 public:
  explicit QtMediaPlayer(QString path, QObject* parent = nullptr);
  ~QtMediaPlayer() override;

  QCoro::Task<> initialize() override;
  QCoro::Task<> dispose() override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seekTo(std::chrono::milliseconds position) override;
  QCoro::Task<> setVolume(double volume) override;
  QCoro::Task<> setLooping(bool looping) override;
  QCoro::Task<> setPlaybackSpeed(double speed) override;
  QVideoSink* videoSink() const override;

 signals:
  // The file was found playable or not (or the player was disposed).
  void loadSettled();

 private:
  void build();
  void onMediaStatus(int status);
  void onError(const QString& text);
  void teardown();
  // The backend can lose the end of the stream (a GStreamer pipeline under
  // load, after a seek): playing at the end with no end reported for this
  // long, the end counts as reached.
  void watchForAnEndNeverReported(qint64 position);
  void endNeverReported();

  QPointer<QMediaPlayer> _player;
  QPointer<QAudioOutput> _audio;
  QPointer<QVideoSink> _sink;
  QTimer _endWatch;
  bool _settled = false;
  bool _disposed = false;
};

}  // namespace app
