/*
 * Tracks whether a lock screen stands in the way and lets coroutines wait until it is gone. The
 * lock-screen count and the newest relock decision are process-wide; the rest comes from the
 * AppState passed in. waitUntilAppUnlocked first settles a pending relock, then loops: it sleeps
 * on count changes while a lock screen exists and polls the state otherwise.
 */
#include "ui/lock/lock_state.h"

#include <QCoreApplication>
#include <coroutine>
#include <qcorosignal.h>

#include "state/app_state.h"

namespace app {

using namespace std::chrono_literals;

// The first decision stands; a later call neither changes it nor emits again.
void AwayRelockDecision::decide(bool lockedAtOnce) {
  if (_result) return;
  _result = lockedAtOnce;
  emit decided(lockedAtOnce);
}

Observable<int>& LockState::visibleCount() {
  static Observable<int> count(0);
  return count;
}

std::shared_ptr<AwayRelockDecision>& LockState::lastAwayRelock() {
  static std::shared_ptr<AwayRelockDecision> decision;
  return decision;
}

bool LockState::isAppLocked(const AppState& state) {
  if (visibleCount().value() > 0) return true;
  return state.pinConfigured() && !state.appUnlocked();
}

namespace {

bool usable(const AppState& state) {
  return state.authBootstrapped() && (!state.pinConfigured() || state.appUnlocked());
}

// Resumes the awaiting coroutine at the next change of the lock-screen count
// (a one-shot listener), from a posted task, never inside the notification.
struct NextCountChange {
  int listenerId = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    listenerId = LockState::visibleCount().listen([this, handle](const int&) {
      LockState::visibleCount().unlisten(listenerId);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
  }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> LockState::waitUntilAppUnlocked(Clock& clock, std::function<AppState()> currentState) {
  if (std::shared_ptr<AwayRelockDecision> decision = lastAwayRelock()) {
    // The local shared_ptr keeps the decision alive through the wait, even if lastAwayRelock is
    // cleared or replaced meanwhile.
    if (!decision->result()) {
      auto decided = qCoro(decision.get(), &AwayRelockDecision::decided);
      co_await decided;
    }
    if (decision->result().value_or(false)) {
      // The relock locked at once: give the lock screen up to a second to appear.
      int waitedMs = 0;
      // Stops early once lastAwayRelock is cleared, because the lock screen has then already come
      // and gone. Otherwise 63 pauses of 16 ms end it at 1008.
      while (visibleCount().value() == 0 && lastAwayRelock() && waitedMs < 1000) {
        auto pause = clock.sleep(16ms);
        co_await pause;
        waitedMs += 16;
      }
    }
  }
  for (;;) {
    if (visibleCount().value() == 0) {
      if (usable(currentState())) co_return;
      auto pause = clock.sleep(100ms);
      co_await pause;
    } else {
      // Any change wakes this, so a count going from 2 to 1 just waits again.
      NextCountChange change;
      co_await change;
    }
  }
}

}  // namespace app
