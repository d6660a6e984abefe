#pragma once
// The wrong-PIN rule, the last-attempt warning, the system authentication
// prompt and the gate that counts open system prompts.
//
// The PIN screens call attemptPin, one attempt at a time (later ones wait
// their turn). Each attempt stores the wrong-entry count plus one before the
// PIN is checked; when that write fails the attempt is refused (the storage
// failure passes to the caller). At the wipe threshold the wipe fails closed:
// the "pin_wipe_pending" mark is written first, then the user is signed out,
// then the PIN and the lock settings are cleared and the mark removed, also
// when the asking screen went away meanwhile. A failed step (or no sign-out
// hook) leaves the PIN and the mark: the attempt fails, a later attempt
// finishes the wipe before anything else, and the start-up must call
// finishPendingPinWipe before it shows anything.

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

enum class PinAttemptResult { ok, wrong, wiped };

// Process-wide slots, filled by their owners and cleared when they go away.
struct PinGuardHooks {
  // Signs the user out (the app controller's logout). Required for a wipe;
  // may run again for the same wipe when a later step failed.
  static inline std::function<QCoro::Task<>()> signOut;
  // Shows the one-button last-attempt warning over the screen; completes when closed.
  static inline std::function<QCoro::Task<>(QObject* screen)> showLastAttemptWarning;
  // Whether the application window has the keyboard focus; may throw.
  static inline std::function<QCoro::Task<bool>()> windowFocused;
  // The application's lifecycle: none when not yet known.
  static inline std::function<std::optional<bool>()> lifecycleResumed;
};

// The wipe could not run (no sign-out hook); its mark stays.
class PinWipeError : public TextError {
 public:
  using TextError::TextError;
};

QCoro::Task<PinAttemptResult> attemptPin(QPointer<QObject> screen, QString pin);
// Finishes a wipe that an earlier run marked but did not complete (true when
// there was one). Its failures pass to the caller; the mark then stays.
QCoro::Task<bool> finishPendingPinWipe();
QCoro::Task<> maybeWarnLastAttempt(QPointer<QObject> screen);
QCoro::Task<bool> biometricPromptAllowedNow();

// A failure of the local-authentication service, with its code.
class LocalAuthError : public TextError {
 public:
  LocalAuthError(QString code, QString message) : TextError(std::move(message)), code(std::move(code)) {}
  QString code;
};

struct LocalAuthOptions {
  bool useErrorDialogs = true;
  bool stickyAuth = false;
  bool sensitiveTransaction = true;
  bool biometricOnly = false;  // device credentials are accepted too
};

// The operating system's local authentication (biometrics or device credentials).
class LocalAuthentication {
 public:
  virtual ~LocalAuthentication() = default;
  virtual QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) = 0;
  virtual QCoro::Task<> stopAuthentication() = 0;
};

QCoro::Task<bool> authenticateBiometric(LocalAuthentication& auth, QString reason);

class BiometricPromptGate {
 public:
  static int activeCount() { return _activeCount; }
  // Called when the count drops from 1 to 0.
  static inline std::function<void()> onReleased;

  // Runs fn while counting it as an open system prompt.
  template <typename T>
  static QCoro::Task<T> run(std::function<QCoro::Task<T>()> fn) {
    ++_activeCount;
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      result = co_await fn();
    } catch (...) {
      failure = std::current_exception();
    }
    release();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }

 private:
  static void release();
  static inline int _activeCount = 0;
};

}  // namespace app
