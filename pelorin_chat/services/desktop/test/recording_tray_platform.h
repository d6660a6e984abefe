#pragma once
// A tray platform that records every call ("setTrayIcon tray_icon.ico",
// "setTaskbarBadge 5", ...), fails the calls it is told to, and hands out
// the listeners the tray registers so that tests can play the user's clicks.

#include <QSet>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "services/desktop/tray_platform.h"

namespace app::desktop {

class RecordingTrayPlatform : public TrayPlatform {
 public:
  QStringList calls;
  QList<TrayMenuEntry> menu;
  QString trayIcon;  // file name of the icon shown, empty when none
  QString toolTip;
  std::optional<TaskbarBadge> badge;
  bool preventClose = false;
  bool light = false;
  bool foreground = true;
  QSet<QString> failing;  // names of the calls that throw
  TrayIconListener* trayListener = nullptr;
  TrayWindowListener* windowListener = nullptr;

  void setTrayIcon(const QString& icoPath) override {
    record(QStringLiteral("setTrayIcon"), icoPath.section(u'/', -1));
    trayIcon = icoPath.section(u'/', -1);
  }
  void setToolTip(const QString& text) override {
    record(QStringLiteral("setToolTip"), text);
    toolTip = text;
  }
  void setContextMenu(const QList<TrayMenuEntry>& entries) override {
    record(QStringLiteral("setContextMenu"));
    menu = entries;
  }
  void popUpContextMenu() override { record(QStringLiteral("popUpContextMenu")); }
  void destroyTrayIcon() override {
    record(QStringLiteral("destroyTrayIcon"));
    trayIcon.clear();
  }
  void setTrayListener(TrayIconListener* listener) override { trayListener = listener; }
  void setTaskbarBadge(const TaskbarBadge& b) override {
    record(QStringLiteral("setTaskbarBadge"), b.label);
    badge = b;
  }
  void clearTaskbarBadge() override {
    record(QStringLiteral("clearTaskbarBadge"));
    badge.reset();
  }
  void setWindowListener(TrayWindowListener* listener) override { windowListener = listener; }
  void setPreventClose(bool prevent) override {
    record(QStringLiteral("setPreventClose"), prevent ? QStringLiteral("true") : QStringLiteral("false"));
    preventClose = prevent;
  }
  void hideWindow() override { record(QStringLiteral("hideWindow")); }
  void destroyWindow() override { record(QStringLiteral("destroyWindow")); }
  QCoro::Task<> bringWindowToFront() override {
    record(QStringLiteral("bringWindowToFront"));
    co_return;
  }
  QCoro::Task<bool> prepareTrayMenu() override {
    record(QStringLiteral("prepareTrayMenu"));
    co_return foreground;
  }
  bool taskbarUsesLightTheme() override {
    record(QStringLiteral("taskbarUsesLightTheme"));
    return light;
  }

  // The calls that touched the taskbar badge.
  QStringList taskbarCalls() const {
    QStringList out;
    for (const QString& call : calls) {
      if (call.contains(QLatin1String("TaskbarBadge"))) out << call;
    }
    return out;
  }

 private:
  void record(const QString& name, const QString& argument = {}) {
    calls << (argument.isEmpty() ? name : name + u' ' + argument);
    if (failing.contains(name)) throw std::runtime_error((name + QStringLiteral(" refused")).toStdString());
  }
};

}  // namespace app::desktop
