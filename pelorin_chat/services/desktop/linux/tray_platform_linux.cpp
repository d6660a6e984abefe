// The tray on Linux: the Qt tray icon (a StatusNotifierItem when a watcher
// owns its name on the session bus, else the X11 tray), the badge as the
// launcher-entry "Update" signal with "count" and "count-visible", and the
// taskbar lightness from the desktop's GTK theme (unknown: dark).

#include <QDBusConnection>
#include <QDBusMessage>
#include <stdexcept>

#include "desktop_theme/desktop_theme.h"
#include "services/desktop/qt_tray_platform.h"
#include "services/desktop/url_scheme.h"

namespace app::desktop {

namespace {

const QString kLauncherEntryPath = QStringLiteral("/com/pelorin/chat/LauncherEntry");
const QString kLauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

class LinuxTrayPlatform : public QtTrayPlatform {
 public:
  using QtTrayPlatform::QtTrayPlatform;

  void setTaskbarBadge(const TaskbarBadge& badge) override { sendLauncherCount(badge.count, true); }
  void clearTaskbarBadge() override { sendLauncherCount(0, false); }
  bool taskbarUsesLightTheme() override { return host::DesktopThemeIsDark() == false; }

 private:
  static void sendLauncherCount(int count, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw std::runtime_error("no session bus");
    QDBusMessage update = QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface, QStringLiteral("Update"));
    update << QStringLiteral("application://") + QString::fromLatin1(kDesktopEntryName)
           << QVariantMap{{QStringLiteral("count"), QVariant::fromValue(qint64(count))},
                          {QStringLiteral("count-visible"), visible}};
    if (!bus.send(update)) throw std::runtime_error(bus.lastError().message().toStdString());
  }
};

}  // namespace

std::unique_ptr<TrayPlatform> makeSystemTrayPlatform(QWidget* window, SystemTrayHost host) {
  return std::make_unique<LinuxTrayPlatform>(window, std::move(host));
}

}  // namespace app::desktop
