#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "app_log_kit/app_log.h"
#include "services/desktop/windows_permissions.h"

namespace app::desktop {

PermissionReaders PermissionReaders::platform() {
  PermissionReaders readers;
  // No consent store here: the camera and microphone are usable; nobody has
  // asked about the contacts.
  readers.consent = [](const QString& capability) {
    return capability == QLatin1String("contacts") ? WindowsPermissionState::notDetermined : WindowsPermissionState::granted;
  };
  readers.notifications = [] {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const bool served = bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
    return served ? WindowsPermissionState::granted : WindowsPermissionState::denied;
  };
  return readers;
}

PermissionSettingsLauncher& permissionSettingsLauncher() {
  // There is no settings app to open here.
  static PermissionSettingsLauncher launcher = [](PermissionSettingsPage page) {
    appLog(LogLabel::app, QStringLiteral("openPermissionSettings"),
           permissionSettingsUri(page) + QStringLiteral(": no settings app on this platform"));
  };
  return launcher;
}

}  // namespace app::desktop
