#pragma once
// A media player for logic tests: it records the commands it gets, answers
// initialize() as it is told (ready, not playable, failing, or hanging until
// released) and moves only when the test moves it.

#include <QStringList>
#include <coroutine>
#include <vector>

#include "services/media/player/media_player.h"

class QVideoSink;

namespace testing_support {

class FakeMediaPlayer : public app::MediaPlayer {
  Q_OBJECT
 public:
  enum class Init {
    ready,          // initialised with the duration and size below
    notPlayable,    // completes with an error description
    uninitialized,  // completes, neither initialised nor with an error
    throws,         // initialize() throws
    hangs,          // completes only on releaseInitialize()
  };

  explicit FakeMediaPlayer(QString path = QStringLiteral("/tmp/fake.mp4"), QObject* parent = nullptr);
  ~FakeMediaPlayer() override;

  // How initialize() ends, and what a ready player reports.
  Init init = Init::ready;
  QString errorText = QStringLiteral("Could not determine type of stream.");
  std::chrono::milliseconds readyDuration{10'000};
  QSize readySize{1920, 1080};
  // Commands (by name: "play", "pause", "seekTo", "setVolume", "setLooping",
  // "setPlaybackSpeed", "dispose") that throw instead of acting.
  QStringList throwing;

  // Every command received, as "play", "seekTo 0", "setVolume 0" ...
  QStringList calls;
  bool disposed() const { return _disposed; }

  QCoro::Task<> initialize() override;
  QCoro::Task<> dispose() override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seekTo(std::chrono::milliseconds position) override;
  QCoro::Task<> setVolume(double volume) override;
  QCoro::Task<> setLooping(bool looping) override;
  QCoro::Task<> setPlaybackSpeed(double speed) override;
  QVideoSink* videoSink() const override;

  // Ends a hanging initialize() the way `init` says at that moment.
  void releaseInitialize();
  bool initializing() const { return bool(_hanging); }

  // What a real player would report while it plays.
  void reportPosition(std::chrono::milliseconds position);
  void reportCompleted();
  // Replaces the whole value (for a state a test needs directly).
  void report(const app::MediaPlayerValue& value) { setValue(value); }

 private:
  struct Hang {
    FakeMediaPlayer* player;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { player->_hanging = handle; }
    void await_resume() const noexcept {}
  };
  void record(const QString& call, const QString& name);
  void settle();

  std::coroutine_handle<> _hanging;
  bool _disposed = false;
  mutable QVideoSink* _sink = nullptr;
};

// Installs a factory that makes FakeMediaPlayers (configured by `configure`
// before they are handed out) and removes it again when it goes.
class FakeMediaPlayers {
 public:
  explicit FakeMediaPlayers(std::function<void(FakeMediaPlayer&)> configure = {});
  ~FakeMediaPlayers();
  FakeMediaPlayers(const FakeMediaPlayers&) = delete;
  FakeMediaPlayers& operator=(const FakeMediaPlayers&) = delete;

  std::function<void(FakeMediaPlayer&)> configure;
  // Every player made, oldest first.
  std::vector<std::shared_ptr<FakeMediaPlayer>> created;
  FakeMediaPlayer& last() { return *created.back(); }
};

}  // namespace testing_support
