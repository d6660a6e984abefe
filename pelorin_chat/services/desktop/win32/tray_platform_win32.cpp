// The tray on Windows: the Qt tray icon (the shell's notification icon), the
// badge as the taskbar button's overlay icon (ITaskbarList3::SetOverlayIcon,
// its drawn ICO file) and the taskbar's theme from the current user's
// "SystemUsesLightTheme".

#include "desktop_integration/taskbar.h"
#include "desktop_integration/win32_desktop.h"
#include "services/desktop/qt_tray_platform.h"

#include <stdexcept>

namespace app::desktop {

namespace {

class Win32TrayPlatform : public QtTrayPlatform {
 public:
  using QtTrayPlatform::QtTrayPlatform;

  void setTaskbarBadge(const TaskbarBadge& badge) override { setOverlay(badge.iconPath, badge.label); }
  void clearTaskbarBadge() override { setOverlay(QString(), QString()); }
  bool taskbarUsesLightTheme() override {
    ::desktop::Win32RegistryReader registry;
    return ::desktop::taskbarUsesLightTheme(registry);
  }

 private:
  void setOverlay(const QString& icoPath, const QString& description) {
    if (!window()) throw std::runtime_error("no window");
    const std::optional<std::string> failure = ::desktop::setTaskbarOverlayIcon(
        reinterpret_cast<void*>(window()->winId()), icoPath.toStdString(), description.toStdString());
    if (failure) throw std::runtime_error(*failure);
  }
};

}  // namespace

std::unique_ptr<TrayPlatform> makeSystemTrayPlatform(QWidget* window, SystemTrayHost host) {
  return std::make_unique<Win32TrayPlatform>(window, std::move(host));
}

}  // namespace app::desktop
