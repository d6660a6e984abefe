/*
 * Reads the system's consent for a capability and shows the sheet that leads to the camera privacy
 * settings. Both the reader and the dialog are held in static slots that can be replaced at run
 * time; when a slot is empty, the built-in function is used.
 */
#include "ui/camera_capture/camera_consent.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

// Returned by reference, so assigning to the result changes the reader for the whole process.
std::function<WindowsPermissionState(const QString&)>& windowsConsentReader() {
  static std::function<WindowsPermissionState(const QString&)> reader = platformConsentStatus;
  return reader;
}

WindowsPermissionState windowsConsentStatus(const QString& capability) {
  const auto& reader = windowsConsentReader();
  return reader ? reader(capability) : platformConsentStatus(capability);
}

namespace {

QCoro::Task<> systemPermissionDialog(QWidget* context) {
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openInfoBottomSheet(context, t.openSettings(), kit::Icon::camera, t.cameraCaptureAccessMessage(),
                                               kit::InfoSheetOptions{.title = t.cameraAccessTitle()});
  // Only the button opens the settings; Esc or a tap beside the sheet just closes it.
  auto pressed = std::make_shared<bool>(false);
  if (route && route->view()) {
    for (kit::PrimaryButton* button : route->view()->findChildren<kit::PrimaryButton*>())
      QObject::connect(button, &QAbstractButton::pressed, [pressed] { *pressed = true; });
  }
  kit::RouteAwaiter closing{route, QVariant()};
  // The settings open only after the sheet has closed; the press merely sets the flag.
  co_await closing;
  if (!*pressed) co_return;
  if (!QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-webcam"))))
    qDebug().noquote() << "[PermissionDialogs]" << "could not open ms-settings:privacy-webcam";
}

}  // namespace

std::function<QCoro::Task<>(QWidget*)>& cameraCapturePermissionDialog() {
  static std::function<QCoro::Task<>(QWidget*)> dialog = systemPermissionDialog;
  return dialog;
}

QCoro::Task<> showCameraCapturePermissionDialog(QWidget* context) {
  const auto& dialog = cameraCapturePermissionDialog();
  QCoro::Task<> showing = dialog ? dialog(context) : systemPermissionDialog(context);
  co_await showing;
}

}  // namespace app
