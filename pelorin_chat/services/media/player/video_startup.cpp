/*
 * Creates a player, runs its initialisation against a timer and turns each way that can end into a
 * VideoInitResult. The initialising coroutine and the timer callback share one InitRace on the
 * heap: the first to finish resumes initVideoController(), and the other sees done and leaves. A
 * player that fails is disposed before the unsupported result is returned, so a controller comes
 * only with a ready result. Priming and retiring take a controller that already exists, and
 * retiring runs detached and swallows errors.
 */
#include "video_startup.h"

#include <coroutine>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"

namespace app {

VideoInitResult VideoInitResult::ready(std::shared_ptr<MediaPlayer> controller) {
  VideoInitResult result;
  result.unsupported = false;
  result.controller = std::move(controller);
  return result;
}

VideoInitResult VideoInitResult::unsupportedBecause(std::exception_ptr error) {
  VideoInitResult result;
  result.unsupported = true;
  result.error = std::move(error);
  return result;
}

QString VideoInitResult::errorText() const {
  if (!error) return QStringLiteral("unsupported");
  return videoErrorText(error);
}

QString videoErrorText(std::exception_ptr error) {
  try {
    // An exception_ptr can only be examined by rethrowing it. It must not be null here, which is
    // why errorText() answers by itself when there is no error.
    std::rethrow_exception(error);
  } catch (const TextError& textError) {
    return textError.toString();
  } catch (...) {
    return describeException(error);
  }
}

namespace {

// Initialisation racing the time limit: whichever ends first wakes the waiter.
struct InitRace {
  bool done = false;
  bool timedOut = false;
  std::exception_ptr error;
  // Empty until initVideoController() suspends. If the race ends before that, finish() resumes
  // nobody and await_ready() lets the coroutine go straight on.
  std::coroutine_handle<> waiter;
  TimerId timer = 0;

  void finish() {
    // Set before resuming, because the waiter runs on inside resume(). The exchange empties the
    // handle first, so it cannot be resumed twice.
    done = true;
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
};

struct InitRaceAwaiter {
  std::shared_ptr<InitRace> race;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

QCoro::Task<> runInitialize(std::shared_ptr<MediaPlayer> player, std::shared_ptr<InitRace> race, Clock* clock) {
  std::exception_ptr error;
  try {
    auto initializing = player->initialize();
    co_await initializing;
  } catch (...) {
    error = std::current_exception();
  }
  if (race->done) co_return;  // the time limit came first
  clock->cancelTimer(race->timer);
  // Stored before finish(), which runs the waiter at once, and the waiter reads it.
  race->error = error;
  race->finish();
}

QCoro::Task<> disposeQuietly(std::shared_ptr<MediaPlayer> player) {
  try {
    auto disposing = player->dispose();
    co_await disposing;
  } catch (...) {
  }
}

QString notInitializedMessage(const MediaPlayerValue& value) {
  return QStringLiteral("video not initialized (hasError=%1: %2)")
      .arg(value.errorDescription ? QStringLiteral("true") : QStringLiteral("false"),
           value.errorDescription.value_or(QStringLiteral("null")));
}

QCoro::Task<> retire(std::shared_ptr<MediaPlayer> player) {
  // Silence and pause together; a failure of either still leads to disposal.
  std::optional<QCoro::Task<>> silencing;
  std::optional<QCoro::Task<>> pausing;
  try {
    // Both calls are issued before either is awaited, so a slow mute does not hold up the pause.
    // These guards catch a throw while starting; the ones around the awaits catch a failure that
    // arrives later.
    silencing.emplace(player->setVolume(0.0));
  } catch (...) {
  }
  try {
    pausing.emplace(player->pause());
  } catch (...) {
  }
  if (silencing) {
    try {
      co_await *silencing;
    } catch (...) {
    }
  }
  if (pausing) {
    try {
      co_await *pausing;
    } catch (...) {
    }
  }
  auto disposing = disposeQuietly(player);
  co_await disposing;
}

}  // namespace

QCoro::Task<VideoInitResult> initVideoController(QString path, Clock& clock) {
  std::shared_ptr<MediaPlayer> player;
  try {
    player = MediaPlayers::create(path);
  } catch (...) {
    co_return VideoInitResult::unsupportedBecause(std::current_exception());
  }
  auto race = std::make_shared<InitRace>();
  // Started before the initialisation, so that runInitialize() has a timer to cancel even if the
  // player finishes without suspending.
  race->timer = clock.startTimer(kVideoInitLimit, [race] {
    if (race->done) return;
    race->timedOut = true;
    race->finish();
  });
  fireAndForget(runInitialize(player, race, &clock), QStringLiteral("initVideoController"));
  InitRaceAwaiter settled{race};
  co_await settled;

  if (race->timedOut || race->error) {
    std::exception_ptr error = race->error;
    // After a time-out race->error is empty, since runInitialize() returns before storing one, so
    // the error is made here. A limit of 15000 ms reads "after 15 s".
    if (race->timedOut) {
      error = std::make_exception_ptr(
          TextError(QStringLiteral("video initialization timed out after %1 s").arg(kVideoInitLimit.count() / 1000)));
    }
    auto disposing = disposeQuietly(player);
    co_await disposing;
    co_return VideoInitResult::unsupportedBecause(error);
  }
  const MediaPlayerValue value = player->value();
  if (!value.initialized || value.errorDescription) {
    auto disposing = disposeQuietly(player);
    co_await disposing;
    co_return VideoInitResult::unsupportedBecause(std::make_exception_ptr(VideoStateError(notInitializedMessage(value))));
  }
  co_return VideoInitResult::ready(player);
}

QCoro::Task<> renderFirstFrame(std::shared_ptr<MediaPlayer> controller, Clock& clock) {
  // Read before muting, as the last step puts this value back.
  const double volume = controller->value().volume;
  auto muting = controller->setVolume(0.0);
  co_await muting;
  auto playing = controller->play();
  co_await playing;
  const qint64 start = clock.monotonicMs();
  // Looks every 50 ms, so about 20 times at most. Running out of time is no error: the pause and
  // the rewind follow either way.
  while (clock.monotonicMs() - start < 1000) {
    if (controller->value().position.count() != 0) break;
    auto nap = clock.sleep(std::chrono::milliseconds(50));
    co_await nap;
  }
  auto pausing = controller->pause();
  co_await pausing;
  auto rewinding = controller->seekTo(std::chrono::milliseconds(0));
  co_await rewinding;
  auto restoring = controller->setVolume(volume);
  co_await restoring;
}

void retireVideoController(std::shared_ptr<MediaPlayer> controller) {
  if (!controller) return;
  fireAndForget(retire(std::move(controller)), QStringLiteral("retireVideoController"));
}

}  // namespace app
