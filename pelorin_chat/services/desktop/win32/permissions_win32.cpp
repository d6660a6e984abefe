/*
 * Connects the permission readers to the Windows registry and the settings launcher to the
 * system's URL handler. The package family is looked up once and shared by both readers, while
 * each call makes its own registry reader.
 */
#include <QDesktopServices>
#include <QUrl>

#include "desktop_integration/win32_desktop.h"
#include "services/desktop/windows_permissions.h"

namespace app::desktop {

namespace {

// Computed once per process.
const std::optional<std::string>& packageFamily() {
  static const std::optional<std::string> family = [] {
    const std::optional<std::string> full = ::desktop::currentPackageFullName();
    // Without a full package name there is no family, and the readers pass on that empty optional.
    return full ? ::desktop::packageFamilyFromFullName(*full) : std::nullopt;
  }();
  return family;
}

}  // namespace

PermissionReaders PermissionReaders::platform() {
  PermissionReaders readers;
  readers.consent = [](const QString& capability) {
    ::desktop::Win32RegistryReader reader;
    return ::desktop::consentStatus(reader, capability.toStdString(), packageFamily(), ::desktop::currentExecutablePath());
  };
  readers.notifications = [] {
    ::desktop::Win32RegistryReader reader;
    return ::desktop::notificationsStatus(reader, packageFamily());
  };
  return readers;
}

PermissionSettingsLauncher& permissionSettingsLauncher() {
  // Returned by reference, so an assignment by a caller replaces the launcher for later calls.
  static PermissionSettingsLauncher launcher = [](PermissionSettingsPage page) {
    // The outcome of the launch is not examined.
    QDesktopServices::openUrl(QUrl(permissionSettingsUri(page)));
  };
  return launcher;
}

}  // namespace app::desktop
