/*
 * Runs two sheet-driven flows as coroutines: confirming a sign-in from a scanned QR code, and
 * handling an error that says the activation is gone. The first passes through consent, a
 * configured PIN and an owner check, in that order, before the scanned text goes to the server.
 * The second tells the user, logs out and returns to the first route, with one process-wide flag
 * keeping a second sheet from opening meanwhile. Both reach the outside through service structs of
 * replaceable functions. Widgets can die while a sheet or call is awaited, so the flows hold them
 * in QPointer and test them after waiting.
 */
#include "ui/sign_in/qr_login_confirm.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/standard_sheets.h"
#include "errors/api_error.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/session_contracts.h"
#include "soap/error_api.h"
#include "state/app_controller/app_controller.h"
#include "ui/lock/pin_screens.h"
#include "ui/shell/shell_slots.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

QCoro::Task<bool> askAllowSheet(QWidget* context) {
  const AppLocalizations texts = textsFor(context);
  kit::ConfirmSheetOptions options;
  options.title = texts.qrLoginConfirmTitle();
  // The message is built with an empty argument, and trimmed() drops any space that leaves at
  // either end.
  auto sheet = kit::showAppConfirmBottomSheet(context, texts.cancel(), texts.qrLoginAllow(), kit::Icon::infoOutline,
                                              texts.qrLoginConfirmMessage(QString()).trimmed(), options);
  const std::optional<bool> yes = co_await std::move(sheet);
  // A sheet that ends without an answer counts as a refusal.
  co_return yes.value_or(false);
}

QCoro::Task<> errorSheet(QWidget* context, QString title, QString message) {
  kit::ApiErrorSheetRequest request;
  request.title = title;
  request.message = message;
  auto sheet = kit::showApiErrorBottomSheet(context, request);
  co_await std::move(sheet);
}

QCoro::Task<> resultSheet(QWidget* context, vcapp::ResultMessage message) {
  kit::InfoSheetOptions options;
  options.title = message.title.value_or(QString());
  auto sheet = kit::showInfoBottomSheet(context, textsFor(context).ok(), kit::Icon::infoOutline,
                                        message.text.value_or(QString()), options);
  co_await std::move(sheet);
}

QCoro::Task<> confirmedSheet(QWidget* context) {
  const AppLocalizations texts = textsFor(context);
  auto sheet = kit::showInfoBottomSheet(context, texts.ok(), kit::Icon::check, texts.qrLoginConfirmedMessage());
  co_await std::move(sheet);
}

// Shared by every caller in the process. It is a plain bool without locking, so the handler relies
// on its callers running on one thread.
bool& inProgress() {
  static bool flag = false;
  return flag;
}

}  // namespace

// Fills just the empty slots, so a replacement set beforehand stays. Calling it twice changes
// nothing more.
void QrLoginConfirmServices::fillDefaults() {
  if (!askAllow) askAllow = askAllowSheet;
  if (!ensurePinConfigured) ensurePinConfigured = [](QWidget* c) { return app::ensurePinConfigured(c); };
  if (!confirmOwner) confirmOwner = [](QWidget* c, QString reason) { return app::confirmOwner(c, reason); };
  if (!useQrCode) useQrCode = [](QString uri) { return registry::get<vcapp::VcAppApi>().useQrCode(uri); };
  if (!errorTextForCode) errorTextForCode = [](int code) { return getApiErrorMessageByCode(code); };
  if (!showError) showError = errorSheet;
  if (!showResultMessage) showResultMessage = resultSheet;
  if (!showConfirmed) showConfirmed = confirmedSheet;
}

// Takes the services by value, so filling the defaults leaves the caller's struct as it was.
// Refusing any step, or losing the widget, ends the flow silently and before the code is used.
QCoro::Task<> confirmQrLoginRequest(QPointer<QWidget> context, QString scannedText, QrLoginConfirmServices s) {
  s.fillDefaults();
  if (!context) co_return;
  auto asking = s.askAllow(context);
  const bool allowed = co_await std::move(asking);
  if (!allowed || !context) co_return;
  auto pin = s.ensurePinConfigured(context);
  const bool hasPin = co_await std::move(pin);
  if (!hasPin || !context) co_return;
  const QString title = textsFor(context).qrLoginConfirmTitle();
  auto owner = s.confirmOwner(context, title);
  const bool isOwner = co_await std::move(owner);
  if (!isOwner || !context) co_return;
  std::optional<vcapp::UseQrCodeResponse> reply;
  // The failure is kept as text and shown after the try block, because C++ does not allow co_await
  // inside a catch handler.
  QString failure;
  try {
    auto call = s.useQrCode(scannedText);
    reply = co_await std::move(call);
  } catch (...) {
    failure = errorTextForm(std::current_exception());
  }
  if (!context) co_return;
  // No reply means the call threw. This sheet has an empty title, unlike the one for a result
  // code.
  if (!reply) {
    auto sheet = s.showError(context, QString(), failure);
    co_await std::move(sheet);
    co_return;
  }
  // Zero is success. A reply with result 5, for example, has its text looked up by
  // errorTextForCode(5) and shown under the confirmation title; any message in that reply is
  // ignored.
  if (reply->result != 0) {
    auto text = s.errorTextForCode(int(reply->result));
    const QString message = co_await std::move(text);
    if (!context) co_return;
    auto sheet = s.showError(context, title, message);
    co_await std::move(sheet);
    co_return;
  }
  // On success the server's own message replaces the standard confirmation, so the user sees one
  // sheet, not two.
  if (reply->message) {
    auto sheet = s.showResultMessage(context, *reply->message);
    co_await std::move(sheet);
    co_return;
  }
  auto sheet = s.showConfirmed(context);
  co_await std::move(sheet);
}

bool activationSheetInProgress() { return inProgress(); }

// Gives true on every normal return, even when no sheet was shown; failures of the activation
// check or the sheet leave as exceptions.
QCoro::Task<bool> handleActivationErrorIfNeeded(std::optional<QString> message, std::optional<int> code,
                                                QPointer<QWidget> context, ActivationErrorServices s) {
  // An error arriving while a sheet is up is reported as handled and dropped, so a burst of
  // failing calls yields one sheet.
  if (inProgress()) co_return true;
  auto checking = s.hasActivation();
  const bool stored = co_await std::move(checking);  // a locked key store fails the handler
  if (!stored) {
    if (s.print) s.print(QStringLiteral("[ActivationErrorHandler] no activation, skipping sheet"));
    // Silent sign-out, only with a root context.
    if (s.rootContext && s.rootContext() && s.logout) {
      auto logout = s.logout();
      // This logout is not awaited, so the return to the first route does not wait for it to
      // finish.
      fireAndForget(std::move(logout), QStringLiteral("ActivationErrorHandler/silentLogout"));
      if (s.popToFirst) s.popToFirst();
    }
    co_return true;
  }
  if (inProgress()) co_return true;  // another error took the sheet while this one waited
  // Nothing may be awaited between the check above and this line, or two waiting errors could both
  // pass the check.
  inProgress() = true;
  try {
    // The caller's widget may have died during the activation check; the root context then takes
    // its place. With neither, there is no sheet and no logout.
    QWidget* target = context ? context.data() : (s.rootContext ? s.rootContext() : nullptr);
    if (target) {
      QPointer<QWidget> guard(target);
      const QString text = message && !message->isEmpty() ? *message : textsFor(target).activationRequiredMessage();
      auto sheet = s.showSheet(target, text, code);
      co_await std::move(sheet);
      // A failed logout is only logged, so the user still gets back to the first route.
      try {
        auto logout = s.logout();
        co_await std::move(logout);
      } catch (...) {
        if (s.print) s.print(QStringLiteral("[ActivationErrorHandler] logout: ") + errorTextForm(std::current_exception()));
      }
      if (s.popToFirst) s.popToFirst();
    }
  } catch (...) {
    // Without this reset, a sheet that throws would leave the flag set and every later activation
    // error would be swallowed.
    inProgress() = false;
    throw;
  }
  // Cleared after the logout and the route change, so errors raised during them open no new sheet.
  inProgress() = false;
  co_return true;
}

namespace {

QCoro::Task<> reauthorizationSheet(QWidget* context, QString message, std::optional<int> code) {
  const AppLocalizations texts = textsFor(context);
  kit::InfoSheetOptions options;
  options.title = texts.activationRequired();
  options.iconColor = QColor::fromRgb(0xE5, 0x39, 0x35);
  // Tests whether a code is present, not its value, so 0 is shown too. Code 7 adds a blank line
  // and "Error code: 7" below the message.
  const QString text = code ? message + QStringLiteral("\n\nError code: ") + QString::number(*code) : message;
  auto sheet = kit::showInfoBottomSheet(context, texts.close(), kit::Icon::errorOutline, text, options);
  co_await std::move(sheet);
}

QCoro::Task<bool> storedActivation() {
  auto has = registry::get<AuthRepository>().hasActivation();
  const bool stored = co_await std::move(has);
  co_return stored;
}

}  // namespace

ActivationErrorServices ActivationErrorServices::forApplication() {
  ActivationErrorServices s;
  s.hasActivation = storedActivation;
  // Looked up at each call, so the handler sees the navigator as it is then, or null when there is
  // none.
  s.rootContext = []() -> QWidget* { return appNavigator().data(); };
  s.showSheet = reauthorizationSheet;
  s.logout = [] { return appControllerProvider().logout(); };
  s.popToFirst = [] {
    if (auto* nav = appNavigator().data()) nav->popUntilFirst();
  };
  s.print = [](QString line) { qInfo().noquote() << line; };
  return s;
}

// The error must not be null, since rethrowing a null exception_ptr is undefined. An exception of
// another type leaves message and code empty, and the sheet then shows the default activation text
// without a code.
void handleActivationErrorInApp(std::exception_ptr error, QWidget* context) {
  std::optional<QString> message;
  std::optional<int> code;
  try {
    std::rethrow_exception(error);
  } catch (const ActivationError& e) {
    message = e.message();
    code = e.code();
  } catch (...) {
  }
  // The values go in as parameters, not captures: a coroutine keeps its parameters in its frame,
  // while captures would die with the temporary lambda at the end of this statement. The widget
  // becomes a QPointer on the way in.
  fireAndForget(
      [](std::optional<QString> m, std::optional<int> c, QPointer<QWidget> ctx) -> QCoro::Task<> {
        auto handling = handleActivationErrorIfNeeded(m, c, ctx, ActivationErrorServices::forApplication());
        co_await std::move(handling);
      }(message, code, context),
      QStringLiteral("ActivationErrorHandler"));
}

}  // namespace app
