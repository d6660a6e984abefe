/*
 * Turns Qt's tray and window events into calls on two listeners, either of which may be unset. The
 * icon and its menu are made together by the first setter that needs them and dropped together, so
 * the setters work in any order. While _preventClose is set, the window's close is swallowed and
 * only reported.
 */
#include "services/desktop/qt_tray_platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <stdexcept>

namespace app::desktop {

QtTrayPlatform::QtTrayPlatform(QWidget* window, SystemTrayHost host) : _window(window), _host(std::move(host)) {
  if (window) window->installEventFilter(this);
}

QtTrayPlatform::~QtTrayPlatform() {
  if (_window) _window->removeEventFilter(this);
}

void QtTrayPlatform::setTrayIcon(const QString& icoPath) {
  const QIcon icon(icoPath);
  // QIcon raises no error for a file it cannot read; the empty size list shows it. Throwing before
  // ensureIcon() leaves the current icon untouched.
  if (icon.availableSizes().isEmpty()) throw std::runtime_error(("cannot read " + icoPath).toStdString());
  ensureIcon().setIcon(icon);
  _icon->show();
}

void QtTrayPlatform::setToolTip(const QString& text) { ensureIcon().setToolTip(text); }

void QtTrayPlatform::setContextMenu(const QList<TrayMenuEntry>& entries) {
  ensureIcon();
  _menu->clear();
  for (const TrayMenuEntry& entry : entries) {
    if (entry.separator) {
      _menu->addSeparator();
      continue;
    }
    QAction* action = _menu->addAction(entry.label);
    action->setObjectName(entry.key);
    // The key is copied because `entry` refers into the caller's list, which may be gone by the
    // click. The listener is looked up at click time.
    connect(action, &QAction::triggered, this, [this, key = entry.key] {
      if (_trayListener) _trayListener->onTrayMenuItemClick(key);
    });
  }
}

void QtTrayPlatform::destroyTrayIcon() {
  if (_icon) _icon->hide();
  // The icon goes before the menu it points to. A later setter makes a new pair, without the old
  // tooltip or entries.
  _icon.reset();
  _menu.reset();
}

void QtTrayPlatform::hideWindow() {
  if (_window) _window->hide();
}

void QtTrayPlatform::destroyWindow() {
  // Cleared first, or eventFilter would ignore this close and report it to the listener.
  _preventClose = false;
  if (_window) _window->close();
  // A window hidden in the tray is not the last visible one: closing it alone
  // would not end the program.
  QCoreApplication::quit();
}

QCoro::Task<> QtTrayPlatform::bringWindowToFront() {
  if (!_host.bringWindowToFront) throw std::runtime_error("no host");
  QCoro::Task<> raising = _host.bringWindowToFront();
  co_await std::move(raising);
}

QCoro::Task<bool> QtTrayPlatform::prepareTrayMenu() {
  if (!_host.prepareTrayMenu) co_return true;
  QCoro::Task<bool> preparing = _host.prepareTrayMenu();
  const bool foreground = co_await std::move(preparing);
  co_return foreground;
}

bool QtTrayPlatform::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window) return false;
  if (event->type() == QEvent::Close && _preventClose) {
    event->ignore();
    if (_windowListener) _windowListener->onWindowClose();
    return true;
  }
  if (event->type() == QEvent::WindowActivate && _windowListener) _windowListener->onWindowFocus();
  return false;
}

QSystemTrayIcon& QtTrayPlatform::ensureIcon() {
  if (_icon) return *_icon;
  _icon = std::make_unique<QSystemTrayIcon>();
  _menu = std::make_unique<QMenu>();
  _icon->setContextMenu(_menu.get());
  connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (!_trayListener) return;
    // Other reasons, such as a double or middle click, reach no listener.
    if (reason == QSystemTrayIcon::Trigger) _trayListener->onTrayIconMouseDown();
    if (reason == QSystemTrayIcon::Context) _trayListener->onTrayIconRightMouseDown();
  });
  return *_icon;
}

}  // namespace app::desktop
