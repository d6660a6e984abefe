#pragma once
// The desktop's tray platform for the program's main window: linux/ over
// QSystemTrayIcon (a StatusNotifierItem on D-Bus, else the X11 tray) and the
// launcher-entry count on the session bus; win32/ over the shell's
// notification icon and the taskbar's overlay icon.

#include <QWidget>
#include <functional>
#include <memory>
#include <qcorotask.h>

#include "services/desktop/tray_platform.h"

namespace app::desktop {

struct SystemTrayHost {
  // Restores, shows, focuses and raises the window (through the host program).
  std::function<QCoro::Task<>()> bringWindowToFront;
  // The host's "prepareTrayMenu".
  std::function<QCoro::Task<bool>()> prepareTrayMenu;
};

std::unique_ptr<TrayPlatform> makeSystemTrayPlatform(QWidget* window, SystemTrayHost host);

}  // namespace app::desktop
