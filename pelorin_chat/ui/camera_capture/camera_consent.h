#pragma once
// The system's camera consent for this program ("webcam" capability) and the
// sheet that sends people to the system's camera privacy settings. The
// consent is read through a replaceable reader: the Windows registry's
// consent store there, always granted here; tests put in their own.

#include <QString>
#include <functional>
#include <qcorotask.h>

class QWidget;

namespace app {

enum class WindowsPermissionState { denied, notDetermined, granted };

// The platform's reading of the capability (defined per platform).
WindowsPermissionState platformConsentStatus(const QString& capability);

// What the camera screens read; the platform's by default.
std::function<WindowsPermissionState(const QString& capability)>& windowsConsentReader();
WindowsPermissionState windowsConsentStatus(const QString& capability);

// The camera permission sheet: a camera icon, "Camera access", the message,
// and "Open settings", which closes it and opens the system's camera privacy page.
// Replaceable so tests can answer it.
std::function<QCoro::Task<>(QWidget* context)>& cameraCapturePermissionDialog();
QCoro::Task<> showCameraCapturePermissionDialog(QWidget* context);

}  // namespace app
