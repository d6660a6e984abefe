#include "utils/security/pin_guard.h"

#include <cstdio>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/serial_turns.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app {
namespace {

void console(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

SerialTurns& attemptTurns() {
  static SerialTurns turns;
  return turns;
}

// Signs out, then clears the PIN and the lock settings, then removes the
// mark. Any failure leaves the mark, so the next attempt or start finishes
// the wipe; until the sign-out has run the PIN stays and keeps the app locked.
QCoro::Task<> finishWipe() {
  if (!PinGuardHooks::signOut) throw PinWipeError(QStringLiteral("no sign-out is set; the profile wipe stays pending"));
  co_await PinGuardHooks::signOut();
  co_await PinStore::instance().clearPin();
  co_await SecurityFlags::clear();
  co_await SecurityFlags::setWipePending(false);
}

QCoro::Task<PinAttemptResult> attemptInTurn(QString pin) {
  if (SecurityFlags::wipePending()) {
    co_await finishWipe();
    co_return PinAttemptResult::wiped;
  }
  const int threshold = co_await SecurityFlags::pinWipeThreshold();
  int failed = 0;
  if (threshold > 0) {
    failed = co_await SecurityFlags::pinFailedCount();
    // The attempt counts before the PIN is checked: when the count cannot be
    // stored, the attempt is refused (a guesser could otherwise restart the
    // application before the limit for ever).
    co_await SecurityFlags::setPinFailedCount(failed + 1);
  }
  const bool right = co_await PinStore::instance().verifyPin(pin);
  if (right) {
    co_await SecurityFlags::setPinFailedCount(0);
    co_return PinAttemptResult::ok;
  }
  if (threshold <= 0 || failed + 1 < threshold) co_return PinAttemptResult::wrong;
  // The wipe does not depend on the asking screen: a guesser must not be
  // able to escape it by closing the screen. The mark is on disk before
  // anything is cleared.
  co_await SecurityFlags::setWipePending(true);
  co_await finishWipe();
  co_return PinAttemptResult::wiped;
}

QCoro::Task<bool> finishPendingWipeInTurn() {
  if (!SecurityFlags::wipePending()) co_return false;
  co_await finishWipe();
  co_return true;
}

}  // namespace

QCoro::Task<PinAttemptResult> attemptPin(QPointer<QObject> screen, QString pin) {
  Q_UNUSED(screen);
  std::function<QCoro::Task<PinAttemptResult>()> attempt = [pin] { return attemptInTurn(pin); };
  QCoro::Task<PinAttemptResult> inTurn = attemptTurns().run<PinAttemptResult>(std::move(attempt));
  const PinAttemptResult result = co_await std::move(inTurn);
  co_return result;
}

QCoro::Task<bool> finishPendingPinWipe() {
  QCoro::Task<bool> inTurn = attemptTurns().run<bool>(&finishPendingWipeInTurn);
  const bool finished = co_await std::move(inTurn);
  co_return finished;
}

QCoro::Task<> maybeWarnLastAttempt(QPointer<QObject> screen) {
  const int threshold = co_await SecurityFlags::pinWipeThreshold();
  if (threshold <= 0) co_return;
  const int failed = co_await SecurityFlags::pinFailedCount();
  if (threshold - failed != 1 || !screen || !PinGuardHooks::showLastAttemptWarning) co_return;
  co_await PinGuardHooks::showLastAttemptWarning(screen.data());
}

QCoro::Task<bool> biometricPromptAllowedNow() {
  std::exception_ptr failure;
  if (PinGuardHooks::windowFocused) {
    try {
      co_return co_await PinGuardHooks::windowFocused();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) console(QStringLiteral("[Biometric] isFocused failed: ") + describeException(failure));
  const std::optional<bool> resumed = PinGuardHooks::lifecycleResumed ? PinGuardHooks::lifecycleResumed() : std::nullopt;
  co_return !resumed || *resumed;
}

QCoro::Task<bool> authenticateBiometric(LocalAuthentication& auth, QString reason) {
  const LocalAuthOptions options;
  bool inProgress = false;
  try {
    co_return co_await auth.authenticate(reason, options);
  } catch (const LocalAuthError& e) {
    if (e.code != QLatin1String("auth_in_progress")) throw;
    inProgress = true;
  }
  if (inProgress) {
    console(QStringLiteral("[Biometric] auth_in_progress - stopAuthentication и повтор"));
    co_await auth.stopAuthentication();
  }
  co_return co_await auth.authenticate(reason, options);
}

void BiometricPromptGate::release() {
  const int before = _activeCount--;
  if (before == 1 && onReleased) onReleased();
}

}  // namespace app
