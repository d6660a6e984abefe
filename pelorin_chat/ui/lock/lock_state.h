#pragma once
// The process-wide lock facts that operations consult before acting behind a
// possible lock screen: how many lock screens exist, the newest away-relock
// decision, and a wait until the application may be used again.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"

namespace app {

class AppState;

// The decision of one away relock: pending until the relock delay has been
// read, then true when it locked at once.
class AwayRelockDecision : public QObject {
  Q_OBJECT
 public:
  std::optional<bool> result() const { return _result; }
  void decide(bool lockedAtOnce);

 signals:
  void decided(bool lockedAtOnce);

 private:
  std::optional<bool> _result;
};

class LockState {
 public:
  // The lock screens that exist now (gate lock and relock alike).
  static Observable<int>& visibleCount();
  // The most recent away relock; cleared by every lock screen that goes away.
  static std::shared_ptr<AwayRelockDecision>& lastAwayRelock();

  // True while a lock screen exists, or when a PIN is configured and the
  // application is not unlocked yet.
  static bool isAppLocked(const AppState& state);

  // Completes when the application may be used: bootstrapped, not PIN-locked
  // and no lock screen. currentState is read each time it looks again.
  static QCoro::Task<> waitUntilAppUnlocked(Clock& clock, std::function<AppState()> currentState);
};

}  // namespace app
