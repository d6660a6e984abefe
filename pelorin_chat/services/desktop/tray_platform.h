#pragma once
// What the tray asks of the desktop: the notification-area icon with its
// menu, the taskbar badge, the main window (close interception, hide,
// destroy, raise), the host's menu preparation and the taskbar's theme.
// Each call throws on failure; the tray prints the failure and goes on.
// linux/ implements it over QSystemTrayIcon and the launcher-entry signal,
// win32/ over the shell's notification icon and the taskbar list; tests use
// a recording fake.

#include <QList>
#include <QString>
#include <qcorotask.h>

namespace app::desktop {

// One line of the tray's context menu: an item (its key and label) or a separator.
struct TrayMenuEntry {
  QString key;
  QString label;
  bool separator = false;
  bool operator==(const TrayMenuEntry&) const = default;
};

// The tray-icon service's events.
class TrayIconListener {
 public:
  virtual ~TrayIconListener() = default;
  virtual void onTrayIconMouseDown() = 0;       // left button
  virtual void onTrayIconRightMouseDown() = 0;  // right button: the menu is to open
  virtual void onTrayMenuItemClick(const QString& key) = 0;
};

// The window service's events while the tray listens.
class TrayWindowListener {
 public:
  virtual ~TrayWindowListener() = default;
  // The user closed the window while closing is prevented.
  virtual void onWindowClose() = 0;
  virtual void onWindowFocus() = 0;
};

// The taskbar badge: its label, the unread count behind it and the drawn icon.
struct TaskbarBadge {
  QString label;
  int count = 0;
  QString iconPath;
};

class TrayPlatform {
 public:
  virtual ~TrayPlatform() = default;

  // The tray-icon service. setTrayIcon shows the icon (an ICO file).
  virtual void setTrayIcon(const QString& icoPath) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setContextMenu(const QList<TrayMenuEntry>& menu) = 0;
  virtual void popUpContextMenu() = 0;
  virtual void destroyTrayIcon() = 0;
  virtual void setTrayListener(TrayIconListener* listener) = 0;  // nullptr: stop telling

  // The taskbar overlay-icon service.
  virtual void setTaskbarBadge(const TaskbarBadge& badge) = 0;
  virtual void clearTaskbarBadge() = 0;

  // The window service.
  virtual void setWindowListener(TrayWindowListener* listener) = 0;
  virtual void setPreventClose(bool prevent) = 0;
  virtual void hideWindow() = 0;
  // Destroys the main window, which ends the program.
  virtual void destroyWindow() = 0;
  // Restores, shows and focuses the window and asks the host to raise it.
  virtual QCoro::Task<> bringWindowToFront() = 0;

  // The host's "prepareTrayMenu": true when its menu window became the foreground.
  virtual QCoro::Task<bool> prepareTrayMenu() = 0;
  // The taskbar is light (unknown: dark).
  virtual bool taskbarUsesLightTheme() = 0;
};

}  // namespace app::desktop
