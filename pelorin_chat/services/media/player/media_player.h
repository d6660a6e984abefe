#pragma once
// The media player every playing part of the program drives (the video
// viewers, voice messages, sounds): one small interface, so that logic tests
// can put a FakeMediaPlayer in its place.
//
// A player is made for one local file (or a compiled-in resource, ":/…"),
// then initialised; every later operation is an awaitable that returns once
// the player has taken the command (a seek does not wait for the new
// position to be reported). After
// dispose() the player does nothing and reports itself not initialised.
// Each change of value() is announced to the listeners (and by the signal
// changed()) on the UI thread.

#include <QObject>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class QVideoSink;

namespace app {

struct MediaPlayerValue {
  bool initialized = false;
  // Set when the file cannot be played (or the player failed while playing).
  std::optional<QString> errorDescription;
  bool playing = false;
  // The end of the media was reached (cleared by play and seek).
  bool completed = false;
  std::chrono::milliseconds position{0};
  std::chrono::milliseconds duration{0};
  double volume = 1.0;
  double speed = 1.0;
  bool looping = false;
  // The video's size in pixels; empty for audio or while unknown.
  QSize naturalSize;

  // Width over height of the natural size; 0 while it is unknown.
  double aspectRatio() const {
    return naturalSize.isEmpty() ? 0.0 : double(naturalSize.width()) / double(naturalSize.height());
  }
};

class MediaPlayer : public QObject {
  Q_OBJECT
 public:
  using ListenerId = quint64;

  explicit MediaPlayer(QString path, QObject* parent = nullptr);
  ~MediaPlayer() override;

  const QString& path() const { return _path; }
  const MediaPlayerValue& value() const { return _value; }

  // Opens the file; completes when the player knows whether it can play it
  // (value().initialized, or value().errorDescription). Fails only on a
  // disposed player.
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<> dispose() = 0;
  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  virtual QCoro::Task<> seekTo(std::chrono::milliseconds position) = 0;
  // 0.0 (silent) to 1.0.
  virtual QCoro::Task<> setVolume(double volume) = 0;
  virtual QCoro::Task<> setLooping(bool looping) = 0;
  virtual QCoro::Task<> setPlaybackSpeed(double speed) = 0;

  // Where the video frames arrive; null for a player that shows none.
  virtual QVideoSink* videoSink() const { return nullptr; }

  // The listener runs after each change of value(); the id removes it.
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

 signals:
  void changed();

 protected:
  // Replaces the value and tells the listeners when it differs.
  void setValue(const MediaPlayerValue& value);
  // Changes a copy of the value and sets it.
  template <typename Change>
  void updateValue(Change change) {
    MediaPlayerValue next = _value;
    change(next);
    setValue(next);
  }
  MediaPlayerValue& mutableValue() { return _value; }
  void notifyChanged();

 private:
  QString _path;
  MediaPlayerValue _value;
  ListenerId _nextListener = 1;
  std::vector<std::pair<ListenerId, std::function<void()>>> _listeners;
};

bool operator==(const MediaPlayerValue& a, const MediaPlayerValue& b);

// Makes the player for a local file; the program's default is the Qt
// Multimedia player, tests install a fake.
using MediaPlayerFactory = std::function<std::shared_ptr<MediaPlayer>(const QString& path)>;

struct MediaPlayers {
  // Null means the Qt Multimedia player.
  static inline MediaPlayerFactory factory;
  static std::shared_ptr<MediaPlayer> create(const QString& path);
};

}  // namespace app
