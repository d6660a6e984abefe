#pragma once
// The part of the tray platform that Qt gives on every desktop: the
// notification-area icon (QSystemTrayIcon) with its QMenu, and the main
// window's close and focus through an event filter. The platform folders add
// the taskbar badge and the taskbar's theme.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "services/desktop/system_tray_platform.h"

class QMenu;
class QSystemTrayIcon;

namespace app::desktop {

class QtTrayPlatform : public QObject, public TrayPlatform {
 public:
  QtTrayPlatform(QWidget* window, SystemTrayHost host);
  ~QtTrayPlatform() override;

  void setTrayIcon(const QString& icoPath) override;
  void setToolTip(const QString& text) override;
  void setContextMenu(const QList<TrayMenuEntry>& entries) override;
  // The desktop (or Qt, where it draws the tray) opens the menu itself.
  void popUpContextMenu() override {}
  void destroyTrayIcon() override;
  void setTrayListener(TrayIconListener* listener) override { _trayListener = listener; }

  void setWindowListener(TrayWindowListener* listener) override { _windowListener = listener; }
  void setPreventClose(bool prevent) override { _preventClose = prevent; }
  void hideWindow() override;
  void destroyWindow() override;
  QCoro::Task<> bringWindowToFront() override;
  QCoro::Task<bool> prepareTrayMenu() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QWidget* window() const { return _window; }

 private:
  QSystemTrayIcon& ensureIcon();

  QPointer<QWidget> _window;
  SystemTrayHost _host;
  std::unique_ptr<QSystemTrayIcon> _icon;
  std::unique_ptr<QMenu> _menu;
  TrayIconListener* _trayListener = nullptr;
  TrayWindowListener* _windowListener = nullptr;
  bool _preventClose = false;
};

}  // namespace app::desktop
