#pragma once
// The tray: the notification-area icon with its menu (a waiting update,
// open, quit), the taskbar badge with the unread count, and closing to the
// tray (while the icon is on, closing the window only hides it). DesktopTray
// holds the decisions; WindowsTray, the one instance the program makes,
// draws the icon files and the badge. The quit sequence (menu "quit", the
// update installer) ends the program: icon removed, companion link closed
// within 1 s, pending saves and the log written, then the window destroyed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "app_core_kit/preference_store.h"
#include "services/desktop/tray_icons.h"
#include "services/desktop/tray_platform.h"

namespace app::desktop {

// What the tray shows of a found update (the update check feeds it).
struct TrayUpdate {
  QString version;
  qint64 build = 0;
  bool store = false;  // installed by the Store
  // The version text, else the build number.
  QString displayVersion() const { return version.isEmpty() ? QString::number(build) : version; }
  bool operator==(const TrayUpdate&) const = default;
};
using TrayUpdateAvailable = Observable<std::optional<TrayUpdate>>;

inline constexpr std::chrono::milliseconds kCloseForExitLimit{1000};

// What the tray uses besides the platform.
struct TrayPorts {
  Clock* clock = nullptr;
  // The update to offer; none: never an update item.
  TrayUpdateAvailable* updateAvailable = nullptr;
  // The companion link's closeForExit; empty when no link service is registered.
  std::function<QCoro::Task<>()> closeCompanionLink;
  // Writes what waits to be saved (state, preferences, the log) before the window goes.
  std::function<QCoro::Task<>()> flushBeforeExit;
  // The application-support folder and how the icon files are written there.
  QString folder;
  std::function<QCoro::Task<>(QString path, QByteArray bytes)> writeFile;
  // The PNG artwork by asset name.
  std::function<QByteArray(const QString& assetName)> readAsset;
  // The debug console (default qDebug).
  std::function<void(const QString& line)> print;
};

class DesktopTray : public QObject, public TrayIconListener, public TrayWindowListener {
  Q_OBJECT
 public:
  using LabelBuilder = std::function<QString(const QString& version)>;

  DesktopTray(TrayPlatform& platform, TrayPorts ports, QObject* parent = nullptr);
  ~DesktopTray() override;

  // The process's tray while one exists.
  static DesktopTray* instance();

  // Keeps the labels, sets the tooltip "Pelorin Chat", then switches the tray
  // on when DesktopTraySettings.enabled is true.
  QCoro::Task<> init(QString openLabel, QString quitLabel, LabelBuilder updateLabel);
  QCoro::Task<> updateMenu(QString openLabel, QString quitLabel, LabelBuilder updateLabel);
  QCoro::Task<> updateUnread(int count);
  QCoro::Task<> setEnabled(bool enabled);
  // Brings the window to the front and re-applies the badge.
  QCoro::Task<> restoreWindow();
  // Icon removed, companion link closed (at most 1 s), saves written, window destroyed.
  QCoro::Task<> quit();
  // The settings' tray offer, run by the menu's update item after the window is back.
  void setUpdateOfferAction(std::function<QCoro::Task<>()> action) { _offerUpdate = std::move(action); }

  static std::optional<QString> updateVersionOf(const std::optional<TrayUpdate>& update);
  static QList<TrayMenuEntry> buildMenu(const QString& openLabel, const QString& quitLabel,
                                        const std::optional<QString>& updateLabel);

  bool enabled() const { return _enabled; }
  bool shown() const { return _shown; }
  const QList<TrayMenuEntry>& menu() const { return _menu; }

  // TrayIconListener, TrayWindowListener.
  void onTrayIconMouseDown() override;
  void onTrayIconRightMouseDown() override;
  void onTrayMenuItemClick(const QString& key) override;
  void onWindowClose() override;
  void onWindowFocus() override;

 protected:
  // The platform half (WindowsTray).
  virtual QString typeName() const = 0;
  virtual QCoro::Task<> createTrayIcon(QString tooltip) = 0;
  virtual void applyIcon(TrayIconKey key) = 0;
  virtual QCoro::Task<> onUnreadCountChanged(int count) = 0;
  virtual QCoro::Task<> beforeMenuPopUp() = 0;
  virtual void onWindowRestored() = 0;
  virtual void onWindowFocused() = 0;

  void print(const QString& line) const;
  TrayPlatform& platform() { return _platform; }
  const TrayPorts& ports() const { return _ports; }

 private:
  QCoro::Task<> enable();
  void disable();
  void rebuildMenu();
  void syncIcon();
  void onUpdateAvailable();
  QCoro::Task<> popUpMenu();
  QCoro::Task<> offerUpdate();
  void stopListening();

  TrayPlatform& _platform;
  TrayPorts _ports;
  bool _enabled = false;
  bool _shown = false;
  QString _openLabel;
  QString _quitLabel;
  LabelBuilder _updateLabel = [](const QString& version) { return version; };
  QString _tooltip;
  std::function<QCoro::Task<>()> _offerUpdate;
  int _unread = 0;
  std::optional<QString> _updateVersion;
  bool _iconUnread = false;
  bool _iconUpdate = false;
  int _updateListener = 0;
  bool _quitting = false;
  QList<TrayMenuEntry> _menu;
};

// The tray's icon files and taskbar badge.
class WindowsTray : public DesktopTray {
  Q_OBJECT
 public:
  using DesktopTray::DesktopTray;
  ~WindowsTray() override;

  bool taskbarLight() const { return _taskbarLight; }
  TrayIconKey currentIconKey() const { return _currentKey; }
  const QString& badgeLabel() const { return _badgeLabel; }
  QString iconFile(TrayIconKey key) const;

 protected:
  QString typeName() const override { return QStringLiteral("WindowsTray"); }
  QCoro::Task<> createTrayIcon(QString tooltip) override;
  void applyIcon(TrayIconKey key) override;
  QCoro::Task<> onUnreadCountChanged(int count) override;
  QCoro::Task<> beforeMenuPopUp() override;
  void onWindowRestored() override;
  void onWindowFocused() override;

 private:
  QCoro::Task<> generateIcons();
  QCoro::Task<> refreshTheme();
  QCoro::Task<> applyBadge(QString label, int count);
  QCoro::Task<QString> badgeIconFile(QString label);
  void reapplyBadge();

  std::map<TrayIconKey, QString> _iconFiles;
  bool _taskbarLight = false;
  TrayIconKey _currentKey;
  QString _badgeLabel;
  int _badgeCount = 0;
  std::map<QString, QString> _badgeFiles;
  QList<TimerId> _reapplyTimers;
};

// The user's tray switch, read at start-up before the root view exists.
struct DesktopTraySettings {
  static inline const QString kEnabledKey = QStringLiteral("desktop_tray_icon_enabled");
  static inline const QString kMacCmdQHidesKey = QStringLiteral("desktop_tray_mac_cmdq_hides");
  static inline Observable<bool> enabled{true};
  static inline Observable<bool> macCmdQHides{false};  // no effect on Windows

  // Reads both keys (absent: true and false) and keeps the store for setEnabled.
  static void load(PreferenceStore& preferences);
  // Sets `enabled`, saves it and switches the tray, when there is one, on or off.
  static QCoro::Task<> setEnabled(bool on);

 private:
  static inline PreferenceStore* _preferences = nullptr;
};

}  // namespace app::desktop
