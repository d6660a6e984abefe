#pragma once
// Two flows of the signed-in application that belong to sign-in:
// - confirming a QR sign-in of another device (the scanned login request),
//   after the user allows it, has a PIN and proves to be the owner;
// - an activation that is no longer valid: one re-authorization sheet and
//   one sign-out however many calls fail at once.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "vc_app_api/vc_app_replies.h"

namespace app {

class ActivationError;

struct QrLoginConfirmServices {
  // The confirm sheet; true to go on.
  std::function<QCoro::Task<bool>(QWidget* context)> askAllow;
  std::function<QCoro::Task<bool>(QWidget* context)> ensurePinConfigured;
  std::function<QCoro::Task<bool>(QWidget* context, QString reason)> confirmOwner;
  std::function<QCoro::Task<vcapp::UseQrCodeResponse>(QString uri)> useQrCode;
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  std::function<QCoro::Task<>(QWidget* context, QString title, QString message)> showError;
  std::function<QCoro::Task<>(QWidget* context, vcapp::ResultMessage message)> showResultMessage;
  std::function<QCoro::Task<>(QWidget* context)> showConfirmed;
  // The kit's sheets, the PIN screens and the registry for any left empty.
  void fillDefaults();
};

QCoro::Task<> confirmQrLoginRequest(QPointer<QWidget> context, QString scannedText, QrLoginConfirmServices services = {});

struct ActivationErrorServices {
  std::function<QCoro::Task<bool>()> hasActivation;
  // The given context, else the root navigator's.
  std::function<QWidget*()> rootContext;
  std::function<QCoro::Task<>(QWidget* context, QString message, std::optional<int> code)> showSheet;
  std::function<QCoro::Task<>()> logout;
  std::function<void()> popToFirst;
  std::function<void(QString line)> print;
  // The registry's key store, AppController's sign-out and the root navigator.
  static ActivationErrorServices forApplication();
};
// Hands an ActivationError to the handler (for the error sheet and the triage).
void handleActivationErrorInApp(std::exception_ptr error, QWidget* context);

// Always true (the error counts as handled); fails only when the key store
// cannot say whether an activation is stored.
QCoro::Task<bool> handleActivationErrorIfNeeded(std::optional<QString> message, std::optional<int> code,
                                                QPointer<QWidget> context, ActivationErrorServices services);
// Whether a re-authorization sheet and its sign-out are running.
bool activationSheetInProgress();

}  // namespace app
