#pragma once
// The user's privacy and notification choices for the permissions section
// and the camera and microphone checks, the Windows Settings pages that
// change them, and opening links outside the program.
// On Windows the registry's consent and notification stores decide; on Linux
// the camera and microphone are granted (there is no consent store),
// contacts are not determined, and notifications are granted while a service
// owns org.freedesktop.Notifications on the session bus.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "desktop_integration/windows_permissions.h"

namespace app::desktop {

using WindowsPermissionState = ::desktop::PermissionState;

// The readers the program uses (tests install their own).
struct PermissionReaders {
  std::function<WindowsPermissionState(const QString& capability)> consent;
  std::function<WindowsPermissionState()> notifications;
  static PermissionReaders platform();
};
PermissionReaders& permissionReaders();

// Synchronous reads; they never fail.
WindowsPermissionState windowsConsentStatus(const QString& capability);
WindowsPermissionState windowsNotificationsStatus();

// The only pages the permission screens open.
enum class PermissionSettingsPage { webcam, microphone, contacts, notifications };
QString permissionSettingsUri(PermissionSettingsPage page);
// Opens the page in the system's settings app (on Linux nothing opens; the
// request is logged). Failures are printed only.
using PermissionSettingsLauncher = std::function<void(PermissionSettingsPage page)>;
PermissionSettingsLauncher& permissionSettingsLauncher();
void openPermissionSettings(PermissionSettingsPage page);

// How a link given to openLinkExternally is opened.
enum class ExternalLinkRoute { open, guard, refuse };
struct ExternalLinkPlan {
  ExternalLinkRoute route = ExternalLinkRoute::refuse;
  QUrl url;
};
// http, https, mailto and tel open directly; file: links and UNC paths are
// refused, as is text without a scheme; any other scheme goes through the
// app's link guard, which asks with the full target shown.
ExternalLinkPlan planExternalLink(const QString& link);

struct ExternalLinkPorts {
  std::function<bool(const QUrl& url)> openUrl;          // the system's handler
  std::function<QCoro::Task<>(QString link)> guardOpen;  // the app's link guard
  std::function<void(QWidget* context, QString text)> toast;
};
ExternalLinkPorts& externalLinkPorts();

// Opens the link as planned; a refused or failed link shows the
// linkOpenFailed toast while the screen is still shown.
QCoro::Task<> openLinkExternally(QPointer<QWidget> context, QString link);

// Services that answer the same on this platform.
struct ShareDonation {
  static QCoro::Task<> donateAfterSend(QString chatId, QString title);
};
// The push-ecosystem detection: always fails with "Unsupported ecosystem!".
[[noreturn]] void detectEcosystem();
QCoro::Task<QString> apiOsName();

}  // namespace app::desktop
