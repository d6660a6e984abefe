#include "utils/security/pin_guard.h"

#include <cstdio>

#include "app_core_kit/fire_and_forget.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app {
namespace {

void console(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

// Clears the PIN and the lock settings and signs out.
QCoro::Task<> wipeProfile() {
  co_await PinStore::instance().clearPin();
  co_await SecurityFlags::clear();
  if (PinGuardHooks::signOut) co_await PinGuardHooks::signOut();
}

}  // namespace

QCoro::Task<PinAttemptResult> attemptPin(QPointer<QObject> screen, QString pin) {
  if (co_await PinStore::instance().verifyPin(pin)) {
    co_await SecurityFlags::setPinFailedCount(0);
    co_return PinAttemptResult::ok;
  }
  const int threshold = co_await SecurityFlags::pinWipeThreshold();
  if (threshold <= 0) co_return PinAttemptResult::wrong;
  const int failed = co_await SecurityFlags::pinFailedCount();
  if (failed + 1 >= threshold) {
    // The wipe does not depend on the asking screen: a guesser must not be
    // able to escape it by closing the screen.
    co_await wipeProfile();
    co_return PinAttemptResult::wiped;
  }
  std::exception_ptr failure;
  try {
    co_await SecurityFlags::setPinFailedCount(failed + 1);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) console(QStringLiteral("[PinGuard] failed count not stored: ") + describeException(failure));
  co_return PinAttemptResult::wrong;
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
