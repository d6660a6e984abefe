/*
 * Keeps one set of holder tags and one lock for the whole process, and switches the lock only when
 * the set goes from empty to non-empty or back.
 */
#include "services/calls/call_wakelock.h"

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"

namespace app {

namespace {

struct WakelockState {
  QSet<QString> holders;
  std::shared_ptr<ScreenWakeLock> platform;
  // Made on first use, and again after setPlatform was given null.
  ScreenWakeLock& lock() {
    if (!platform) platform = makePlatformScreenWakeLock();
    return *platform;
  }
};

WakelockState& state() {
  static WakelockState s;
  return s;
}

}  // namespace

const QSet<QString>& CallWakelock::holders() { return state().holders; }

// Switches neither lock; a later release of a forgotten tag does nothing.
void CallWakelock::setPlatform(std::unique_ptr<ScreenWakeLock> lock) {
  state().holders.clear();
  state().platform = std::move(lock);
}

QCoro::Task<> CallWakelock::acquire(QString tag) {
  WakelockState& s = state();
  const bool wasEmpty = s.holders.isEmpty();
  if (s.holders.contains(tag)) co_return;
  // Entered before the wait, so an acquire arriving meanwhile does not enable twice. The tag stays
  // even if enabling fails.
  s.holders.insert(tag);
  if (!wasEmpty) co_return;
  // The lock stays alive while it switches, even when a test replaces it meanwhile.
  std::shared_ptr<ScreenWakeLock> held = (s.lock(), s.platform);
  try {
    QCoro::Task<> enabling = held->enable();
    co_await std::move(enabling);
  } catch (...) {
    printConsoleLine(QStringLiteral("[CallWakelock] enable failed: ") + describeException(std::current_exception()) +
                     QLatin1Char('\n') + currentStackTrace());
  }
}

QCoro::Task<> CallWakelock::release(QString tag) {
  WakelockState& s = state();
  // With holders A and B, releasing A stops here and releasing B disables the lock. An unknown tag
  // changes nothing.
  if (!s.holders.remove(tag) || !s.holders.isEmpty()) co_return;
  std::shared_ptr<ScreenWakeLock> held = (s.lock(), s.platform);
  try {
    QCoro::Task<> disabling = held->disable();
    co_await std::move(disabling);
  } catch (...) {
    printConsoleLine(QStringLiteral("[CallWakelock] disable failed: ") + describeException(std::current_exception()) +
                     QLatin1Char('\n') + currentStackTrace());
  }
}

}  // namespace app
