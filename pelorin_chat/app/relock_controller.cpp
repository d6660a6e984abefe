/*
 * Turns away and present events into a lock push. One second away leads to decideRelock, which
 * locks at once or starts the delay timer; both ways end in pushLock, and onPresent stops
 * whichever timer runs. pushLock asks the environment again and holds the lock back during a call.
 * After a system prompt closes, recheckAwayAfterPrompt finds out whether to enter the same path.
 */
#include "app/relock_controller.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include <QDebug>
#include "ui/lock/lock_state.h"

namespace app {

using namespace std::chrono_literals;

RelockController::RelockController(RelockEnvironment environment, QObject* parent)
    : QObject(parent), _env(std::move(environment)) {}

RelockController::~RelockController() {
  if (_awayTimer) _env.clock->cancelTimer(_awayTimer);
  cancelRelockTimer();
}

void RelockController::onAway() {
  // One absence can bring both a focus loss and a lifecycle change; _away keeps the second from
  // starting another timer.
  if (_env.openSystemPrompts() > 0 || _away) return;
  _away = true;
  _awayTimer = _env.clock->startTimer(1s, [this] {
    _awayTimer = 0;
    onAwayTimer();
  });
}

void RelockController::onPresent() {
  _away = false;
  if (_awayTimer) {
    _env.clock->cancelTimer(_awayTimer);
    _awayTimer = 0;
  }
  cancelRelockTimer();
}

void RelockController::onLifecycleState(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
    case AppLifecycleState::inactive:
      onAway();
      break;
    case AppLifecycleState::resumed:
      onPresent();
      break;
    case AppLifecycleState::detached:
      break;
  }
}

void RelockController::onAwayTimer() {
  if (!_away) return;
  auto decision = std::make_shared<AwayRelockDecision>();
  LockState::lastAwayRelock() = decision;
  fireAndForget(decideRelock(decision), QStringLiteral("Relock/decide"));
}

QCoro::Task<> RelockController::decideRelock(std::shared_ptr<AwayRelockDecision> decision) {
  QPointer self(this);
  bool lockedAtOnce = false;
  if (_env.lockScreensVisible() == 0 && _env.relockApplicable()) {
    auto read = _env.relockSeconds();
    const int seconds = co_await read;
    // The controller may be gone after the wait; the decision is still answered, since others can
    // share it.
    if (!self) {
      decision->decide(false);
      co_return;
    }
    if (seconds == 0) {
      pushLock();
      lockedAtOnce = true;
    } else if (seconds > 0 && _away) {
      // A delay of 60 locks about 61 seconds after leaving, counting the away second. A negative
      // one starts nothing, nor does a return during the read.
      cancelRelockTimer();
      _relockTimer = _env.clock->startTimer(std::chrono::seconds(seconds), [this] {
        _relockTimer = 0;
        pushLock();
      });
    }
  }
  decision->decide(lockedAtOnce);
}

void RelockController::pushLock() {
  if (_env.lockScreensVisible() > 0 || !_env.relockApplicable()) return;
  if (_env.callInProgress()) {
    _lockDeferred = true;
    return;
  }
  _env.pushLockScreen();
}

void RelockController::onCallInProgressChanged(bool inProgress) {
  if (inProgress || !_lockDeferred) return;
  // Cleared first, because pushLock sets it again if a call is still reported.
  _lockDeferred = false;
  pushLock();
}

void RelockController::onPromptsReleased() { fireAndForget(recheckAwayAfterPrompt(), QStringLiteral("Relock/recheck")); }

QCoro::Task<> RelockController::recheckAwayAfterPrompt() {
  QPointer self(this);
  for (int check = 0; check < 3; ++check) {
    auto pause = _env.clock->sleep(1s);
    co_await pause;
    if (!self || _env.openSystemPrompts() > 0) co_return;
    bool focused = false;
    try {
      auto query = _env.windowFocused();
      focused = co_await query;
    } catch (...) {
      qInfo().noquote() << "[main] isFocused after gate failed:" << describeException(std::current_exception());
      const std::optional<AppLifecycleState> state = _env.lifecycleState();
      if (!state || *state == AppLifecycleState::resumed) co_return;
      // Without a focus answer, a reported state other than resumed counts as unfocused, so three
      // such checks reach onAway.
      continue;
    }
    if (!self) co_return;
    if (focused) co_return;
  }
  if (self && _env.openSystemPrompts() == 0) onAway();
}

void RelockController::cancelRelockTimer() {
  if (!_relockTimer) return;
  _env.clock->cancelTimer(_relockTimer);
  _relockTimer = 0;
}

}  // namespace app
