/*
 * Stands in for a real player by changing only the MediaPlayerValue, with no media behind it.
 * Commands are logged in calls and may throw on request before they change anything. A hanging
 * initialize() parks its coroutine handle in _hanging, and releaseInitialize(), dispose() or the
 * destructor resumes it. FakeMediaPlayers routes the program's player factory here for as long as
 * it lives.
 */
#include "fake_media_player.h"

#include <QVideoSink>

#include "app_core_kit/text_exception.h"

namespace testing_support {

FakeMediaPlayer::FakeMediaPlayer(QString path, QObject* parent) : app::MediaPlayer(std::move(path), parent) {}

FakeMediaPlayer::~FakeMediaPlayer() {
  // A hanging initialisation ends with the player, so its coroutine frame is not left behind.
  if (_hanging) {
    // Set first because releaseInitialize() would turn hangs into ready and report a loaded file
    // from a player that is going away.
    init = Init::uninitialized;
    releaseInitialize();
  }
}

// The call is logged before the throw, so a failed command still shows in calls. The name is
// matched without its argument: "seekTo" in throwing stops the call logged as "seekTo 0".
void FakeMediaPlayer::record(const QString& call, const QString& name) {
  calls << call;
  if (throwing.contains(name)) throw app::TextError(name + QStringLiteral(" failed"));
}

void FakeMediaPlayer::settle() {
  app::MediaPlayerValue next = value();
  switch (init) {
    case Init::ready:
      next.initialized = true;
      next.duration = readyDuration;
      next.naturalSize = readySize;
      break;
    case Init::notPlayable:
      next.errorDescription = errorText;
      break;
    case Init::uninitialized:
    case Init::throws:
    case Init::hangs:
      break;
  }
  setValue(next);
}

QCoro::Task<> FakeMediaPlayer::initialize() {
  calls << QStringLiteral("initialize");
  if (_disposed) throw app::TextError(QStringLiteral("the player was disposed"));
  if (init == Init::hangs) {
    Hang hang{this};
    co_await hang;
    if (_disposed) co_return;  // ended by dispose(), as the real player's load is
  }
  // Read after the wait, so a test may set init to throws while the call hangs and then release it
  // into a failure.
  if (init == Init::throws) throw app::TextError(errorText);
  settle();
}

void FakeMediaPlayer::releaseInitialize() {
  // The handle is taken out before it is resumed, so a second release finds nothing and a
  // coroutine is never resumed twice. If the test has already changed init from hangs to
  // notPlayable, that outcome stands; otherwise the release means ready.
  auto handle = std::exchange(_hanging, {});
  if (init == Init::hangs) init = Init::ready;
  if (handle) handle.resume();
}

QCoro::Task<> FakeMediaPlayer::dispose() {
  // When dispose is told to throw, _disposed stays false, and disposed() shows that the player was
  // not let go.
  record(QStringLiteral("dispose"), QStringLiteral("dispose"));
  _disposed = true;
  app::MediaPlayerValue next = value();
  next.initialized = false;
  next.playing = false;
  setValue(next);
  // Disposing ends a hanging initialisation, as the real player's does.
  if (auto handle = std::exchange(_hanging, {})) handle.resume();
  co_return;
}

QCoro::Task<> FakeMediaPlayer::play() {
  record(QStringLiteral("play"), QStringLiteral("play"));
  if (_disposed) co_return;
  app::MediaPlayerValue next = value();
  next.playing = true;
  next.completed = false;
  setValue(next);
}

QCoro::Task<> FakeMediaPlayer::pause() {
  record(QStringLiteral("pause"), QStringLiteral("pause"));
  if (_disposed) co_return;
  app::MediaPlayerValue next = value();
  next.playing = false;
  setValue(next);
}

QCoro::Task<> FakeMediaPlayer::seekTo(std::chrono::milliseconds position) {
  record(QStringLiteral("seekTo %1").arg(position.count()), QStringLiteral("seekTo"));
  if (_disposed) co_return;
  app::MediaPlayerValue next = value();
  next.position = position;
  next.completed = false;
  setValue(next);
}

QCoro::Task<> FakeMediaPlayer::setVolume(double volume) {
  record(QStringLiteral("setVolume %1").arg(volume), QStringLiteral("setVolume"));
  updateValue([volume](app::MediaPlayerValue& next) { next.volume = volume; });
  co_return;
}

QCoro::Task<> FakeMediaPlayer::setLooping(bool looping) {
  record(QStringLiteral("setLooping %1").arg(looping), QStringLiteral("setLooping"));
  updateValue([looping](app::MediaPlayerValue& next) { next.looping = looping; });
  co_return;
}

QCoro::Task<> FakeMediaPlayer::setPlaybackSpeed(double speed) {
  record(QStringLiteral("setPlaybackSpeed %1").arg(speed), QStringLiteral("setPlaybackSpeed"));
  updateValue([speed](app::MediaPlayerValue& next) { next.speed = speed; });
  co_return;
}

QVideoSink* FakeMediaPlayer::videoSink() const {
  if (_disposed) return nullptr;
  // Made on first request and owned by the player as its QObject parent; the cast is needed
  // because the getter is const.
  if (!_sink) _sink = new QVideoSink(const_cast<FakeMediaPlayer*>(this));
  return _sink;
}

void FakeMediaPlayer::reportPosition(std::chrono::milliseconds position) {
  app::MediaPlayerValue next = value();
  next.position = position;
  setValue(next);
}

void FakeMediaPlayer::reportCompleted() {
  app::MediaPlayerValue next = value();
  next.completed = true;
  next.playing = false;
  next.position = next.duration;
  setValue(next);
}

FakeMediaPlayers::FakeMediaPlayers(std::function<void(FakeMediaPlayer&)> configure)
    : configure(std::move(configure)) {
  // The factory keeps a pointer to this object, hence the deleted copies. The destructor clears
  // the factory and does not bring back an earlier one, so two of these should not overlap.
  app::MediaPlayers::factory = [this](const QString& path) -> std::shared_ptr<app::MediaPlayer> {
    auto player = std::make_shared<FakeMediaPlayer>(path);
    // Runs before the caller sees the player, so init is in place by the time of initialize(). The
    // copy in created keeps the player alive for checks after the code under test has dropped it.
    if (this->configure) this->configure(*player);
    created.push_back(player);
    return player;
  };
}

FakeMediaPlayers::~FakeMediaPlayers() { app::MediaPlayers::factory = nullptr; }

}  // namespace testing_support
