/*
 * Covers the app with a PIN pad until a PIN or a biometric check succeeds. The constructor puts up
 * the pad at once and reads the biometrics flag and the PIN length in the background; both reach
 * the pad through applyPadOptions(). A completed PIN goes to attemptPin(), the fingerprint icon
 * leads to the system prompt, and both ways end in unlock(). The coroutines can outlive the
 * screen, so each keeps a QPointer to it and checks that after waiting, before it touches a
 * member.
 */
#include "ui/lock/lock_screen.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/lock_state.h"
#include "ui/shell/product_logo.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app {

namespace {

// With no localizations scope above the context, the fixed English sentence is used and
// AppLocalizations::of() is not called.
QString biometricReason(const QObject* context) {
  if (AppLocalizationsScope::nearest(context)) return AppLocalizations::of(context).pinUnlockBiometricReason();
  return QStringLiteral("Unlock Pelorin Chat");
}

}  // namespace

LockScreen::LockScreen(bool pushedAsRoute, LockScreenServices services, QWidget* parent)
    : QWidget(parent), _pushedAsRoute(pushedAsRoute), _services(std::move(services)) {
  setObjectName(QStringLiteral("LockScreen"));
  // A count, not a flag, so two lock screens can overlap: when one of two is destroyed, its
  // destructor brings the count from 2 to 1 and the app still counts as locked.
  LockState::visibleCount().set(LockState::visibleCount().value() + 1);

  kit::PinPadScaffoldOptions options;
  options.title = QStringLiteral("Pelorin Chat");
  options.logo = paintProductLogo;
  options.background = _services.buildBackground ? _services.buildBackground() : nullptr;
  options.pad.length = _pinLength;
  options.pad.onCompleted = [this](QString pin) { return onPinCompleted(std::move(pin)); };
  _scaffold = new kit::PinPadScaffold(std::move(options), this);
  // A line when the pad has emptied after a wrong PIN and takes digits again:
  // what a script driving the lock waits for before it types the next PIN.
  kit::PinPadModel& pad = _scaffold->pad()->model();
  connect(&pad, &kit::PinPadModel::rejected, this, [this] { _padEmptyingAfterRejection = true; });
  connect(&pad, &kit::PinPadModel::changed, this, [this, &pad] {
    // The model may report changes while it is still busy with the rejected PIN. Only the first
    // change after that writes the line, and clearing the flag keeps later digits from writing it
    // again.
    if (!_padEmptyingAfterRejection || pad.busy()) return;
    _padEmptyingAfterRejection = false;
    qInfo().noquote() << "[Lock] the pad is empty after a wrong PIN";
  });

  // The coroutine runs at once up to its first real wait and may reach applyPadOptions() in that
  // time, so the scaffold has to exist before this call.
  fireAndForget(loadFacts(), QStringLiteral("Lock/load"));
  // After the first frame: secret mode goes off in every chat.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (_services.resetHvEncryptionToggles) _services.resetHvEncryptionToggles(QStringLiteral("app lock"));
      },
      Qt::QueuedConnection);
}

LockScreen::~LockScreen() {
  LockState::lastAwayRelock().reset();
  LockState::visibleCount().set(LockState::visibleCount().value() - 1);
}

void LockScreen::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

// Reads two independent facts, each in its own try block, so a failed read keeps its default (no
// biometrics, length 4) and does not stop the other. The biometrics flag comes first, so the
// prompt need not wait for the PIN length.
QCoro::Task<> LockScreen::loadFacts() {
  QPointer self(this);
  bool enabled = false;
  try {
    auto read = SecurityFlags::biometricsEnabled();
    enabled = co_await read;
  } catch (...) {
    qInfo().noquote() << "[Lock] biometrics flag:" << describeException(std::current_exception());
  }
  if (!self) co_return;
  // Without a biometric service the platform offers none: the PIN alone.
  _biometricsEnabled = enabled && _services.localAuth;
  applyPadOptions();
  if (_biometricsEnabled) {
    // Queued, so the prompt starts from the event loop while this coroutine goes on to the PIN
    // length. If the screen is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(tryBiometrics(), QStringLiteral("Lock/biometrics")); }, Qt::QueuedConnection);
  }

  int length = 4;
  try {
    auto read = PinStore::instance().pinLength();
    length = co_await read;
  } catch (...) {
    qInfo().noquote() << "[Lock] PIN length:" << describeException(std::current_exception());
  }
  if (!self) co_return;
  _pinLength = length;
  applyPadOptions();
}

// Starts from the pad's current options, so the completion handler set in the constructor is kept.
// Called once for each fact loaded, it must give a valid pad with only the first one known.
void LockScreen::applyPadOptions() {
  kit::PinPadOptions options = _scaffold->pad()->options();
  options.length = _pinLength;
  if (_biometricsEnabled) {
    options.leadingIcon = kit::Icon::fingerprint;
    options.onLeadingTap = [this] { fireAndForget(tryBiometrics(), QStringLiteral("Lock/biometrics")); };
  } else {
    options.leadingIcon = kit::Icon::none;
    options.onLeadingTap = nullptr;
  }
  _scaffold->pad()->setOptions(std::move(options));
}

// Started after loading, by the fingerprint icon and when the window becomes active again. If the
// prompt is not allowed at the moment, the attempt is only noted, and event() makes it later.
QCoro::Task<> LockScreen::tryBiometrics() {
  QPointer self(this);
  if (!_biometricsEnabled || !_services.localAuth) co_return;
  try {
    auto allowed = biometricPromptAllowedNow();
    const bool now = co_await allowed;
    if (!self) co_return;
    if (!now) {
      _biometricRetryPending = true;
      co_return;
    }
    _biometricRetryPending = false;
    LocalAuthentication* auth = _services.localAuth;
    const QString reason = biometricReason(this);
    // The lambda captures the service pointer and the text, not the screen, which may be destroyed
    // while the prompt is open. A success that arrives after that unlocks nothing.
    auto prompt = BiometricPromptGate::run<bool>([auth, reason] { return authenticateBiometric(*auth, reason); });
    const bool ok = co_await prompt;
    if (ok && self) unlock();
  } catch (...) {
    // A failed prompt is only logged; the pad stays usable for the PIN.
    qInfo().noquote() << "[Lock] biometrics failed:" << describeException(std::current_exception()) << "\n"
                      << currentStackTrace();
  }
}

bool LockScreen::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && _biometricRetryPending) {
    // Cleared before the new attempt, so one activation starts one attempt at most.
    // tryBiometrics() sets it again if the prompt is still not allowed.
    _biometricRetryPending = false;
    fireAndForget(tryBiometrics(), QStringLiteral("Lock/biometrics"));
  }
  return QWidget::event(event);
}

QCoro::Task<bool> LockScreen::onPinCompleted(QString pin) {
  QPointer self(this);
  auto attempt = attemptPin(QPointer<QObject>(this), std::move(pin));
  const PinAttemptResult result = co_await attempt;
  if (!self) co_return false;
  switch (result) {
    case PinAttemptResult::ok:
      unlock();
      co_return true;
    case PinAttemptResult::wrong:
      // Runs on its own, so the pad gets its answer without waiting for the warning.
      fireAndForget(maybeWarnLastAttempt(QPointer<QObject>(this)), QStringLiteral("Lock/lastAttempt"));
      co_return false;
    case PinAttemptResult::wiped:
      // Closes everything above the first route, this screen included if it was pushed on top;
      // false is returned because nothing was unlocked.
      if (kit::Navigator* navigator = kit::Navigator::maybeOf(this)) navigator->popUntilFirst();
      co_return false;
  }
  co_return false;
}

void LockScreen::unlock() {
  qInfo().noquote() << "[Lock] unlocked";
  // Both ways of unlocking pass here, so a biometric success clears the failed attempts too. The
  // write is not awaited and does not delay the unlocking.
  fireAndForget(SecurityFlags::setPinFailedCount(0), QStringLiteral("Lock/resetCount"));
  if (_pushedAsRoute) {
    if (kit::Route* route = kit::Route::of(this)) {
      // Removes this screen's own route, wherever it lies in the stack, where a pop would take the
      // topmost one. A pushed lock screen ends here and never calls unlockApp().
      if (route->navigator()) route->navigator()->removeRoute(route, true);
    }
    return;
  }
  if (_services.unlockApp) _services.unlockApp();
}

}  // namespace app
