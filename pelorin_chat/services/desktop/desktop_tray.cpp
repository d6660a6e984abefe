/*
 * Runs the tray icon through its whole life: DesktopTray owns the on/off state, the menu, the
 * update entry and the way out of the app, and WindowsTray fills its hooks with icon files, the
 * taskbar badge and the theme. Turning on sets _enabled first and _shown once the icon exists; the
 * methods that draw the menu, icon or badge do nothing until _shown is true. Clicks and window
 * events arrive through the platform's listeners and start coroutines that nobody awaits.
 * Coroutines that use the tray after a wait hold a QPointer, as it can be destroyed meanwhile.
 */
#include "services/desktop/desktop_tray.h"

#include <QDebug>
#include <QFuture>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_run.h"

namespace app::desktop {

namespace {

// Returns the pointer by reference, so the constructor, the destructor and instance() read and
// write the same slot.
DesktopTray*& trayInstanceSlot() {
  static DesktopTray* tray = nullptr;
  return tray;
}

// Call it inside a catch block; elsewhere there is no current exception to describe.
QString trayFailureText() { return describeException(std::current_exception()); }

// These keys go out with the menu and come back in onTrayMenuItemClick, which picks the action by
// them.
const QString kTrayUpdateItem = QStringLiteral("update");
const QString kTrayOpenItem = QStringLiteral("open");
const QString kTrayQuitItem = QStringLiteral("quit");

}  // namespace

// The tray built last becomes the one instance() returns.
DesktopTray::DesktopTray(TrayPlatform& platform, TrayPorts ports, QObject* parent)
    : QObject(parent), _platform(platform), _ports(std::move(ports)) {
  trayInstanceSlot() = this;
}

// The platform holds raw pointers to this tray as its listener, so they are withdrawn here, and
// the platform must still be alive. The slot is cleared only if it still points here, so a newer
// tray stays registered.
DesktopTray::~DesktopTray() {
  stopListening();
  if (trayInstanceSlot() == this) trayInstanceSlot() = nullptr;
}

DesktopTray* DesktopTray::instance() { return trayInstanceSlot(); }

void DesktopTray::print(const QString& line) const {
  if (_ports.print) {
    _ports.print(line);
  } else {
    qDebug().noquote() << line;
  }
}

// A store update shows its own display version; any other joins version and build, so version
// 1.4.0 with build 27 gives "1.4.0 (27)". The result is also what onUpdateAvailable compares to
// detect a change.
std::optional<QString> DesktopTray::updateVersionOf(const std::optional<TrayUpdate>& update) {
  if (!update) return std::nullopt;
  if (update->store) return update->displayVersion();
  return update->version + QStringLiteral(" (") + QString::number(update->build) + u')';
}

// Without an update the menu has three entries (open, divider, quit); with one it has five, the
// update and a divider coming first.
QList<TrayMenuEntry> DesktopTray::buildMenu(const QString& openLabel, const QString& quitLabel,
                                            const std::optional<QString>& updateLabel) {
  QList<TrayMenuEntry> menu;
  if (updateLabel) menu << TrayMenuEntry{kTrayUpdateItem, *updateLabel} << TrayMenuEntry{{}, {}, true};
  menu << TrayMenuEntry{kTrayOpenItem, openLabel} << TrayMenuEntry{{}, {}, true} << TrayMenuEntry{kTrayQuitItem, quitLabel};
  return menu;
}

QCoro::Task<> DesktopTray::init(QString openLabel, QString quitLabel, LabelBuilder updateLabel) {
  _openLabel = std::move(openLabel);
  _quitLabel = std::move(quitLabel);
  // An empty builder leaves the one set before in place.
  if (updateLabel) _updateLabel = std::move(updateLabel);
  _tooltip = QStringLiteral("Pelorin Chat");
  // The labels and tooltip are stored before this check, so a tray switched on later through
  // setEnabled has them ready.
  if (!DesktopTraySettings::enabled.value()) co_return;
  QCoro::Task<> enabling = enable();
  co_await std::move(enabling);
}

QCoro::Task<> DesktopTray::updateMenu(QString openLabel, QString quitLabel, LabelBuilder updateLabel) {
  _openLabel = std::move(openLabel);
  _quitLabel = std::move(quitLabel);
  if (updateLabel) _updateLabel = std::move(updateLabel);
  // While the tray is hidden this does nothing; the stored labels are used when enable() builds
  // the menu.
  rebuildMenu();
  co_return;
}

QCoro::Task<> DesktopTray::updateUnread(int count) {
  // The count is kept even while the tray is hidden, and enable() replays it. The icon depends
  // only on whether it is above zero, while the hook gets the number itself.
  _unread = count;
  if (!_shown) co_return;
  syncIcon();
  QCoro::Task<> badge = onUnreadCountChanged(count);
  co_await std::move(badge);
}

QCoro::Task<> DesktopTray::setEnabled(bool enabled) {
  if (!enabled) {
    disable();
    co_return;
  }
  QCoro::Task<> enabling = enable();
  co_await std::move(enabling);
}

QCoro::Task<> DesktopTray::enable() {
  if (_enabled) co_return;
  // Set before the first wait, so a second call made while the icons are being written returns at
  // once instead of creating another icon.
  _enabled = true;
  QPointer<DesktopTray> self(this);
  try {
    QCoro::Task<> creating = createTrayIcon(_tooltip);
    co_await std::move(creating);
    if (!self) co_return;
    if (!_enabled) {
      // Switched off while the icons were made: the icon set meanwhile goes too.
      try {
        // disable() has already run its own destroy, but createTrayIcon may have set the icon
        // after that, hence a second one.
        _platform.destroyTrayIcon();
      } catch (...) {
      }
      co_return;
    }
    _platform.setTrayListener(this);
    _platform.setWindowListener(this);
    try {
      _platform.setPreventClose(true);
    } catch (...) {
      // Logged and passed over: a tray whose window cannot be kept from closing is still put up.
      print(u'[' + typeName() + QStringLiteral("] setPreventClose failed: ") + trayFailureText());
    }
    // Must come before the calls below: rebuildMenu, updateUnread and syncIcon return at once
    // while it is false.
    _shown = true;
    // Read before the menu is built, so the first menu already holds the update entry.
    _updateVersion = updateVersionOf(_ports.updateAvailable ? _ports.updateAvailable->value() : std::nullopt);
    rebuildMenu();
    if (_unread > 0) {
      QCoro::Task<> unread = updateUnread(_unread);
      co_await std::move(unread);
      if (!self) co_return;
    }
    // Covers an update with no unread messages; after updateUnread it finds nothing changed and
    // returns.
    syncIcon();
    // Zero means no listener is registered, so the tray never registers two.
    if (_ports.updateAvailable && !_updateListener) {
      _updateListener = _ports.updateAvailable->listen([this](const std::optional<TrayUpdate>&) { onUpdateAvailable(); });
    }
    // Catches an update that changed during the badge's wait, before the listener existed. With
    // the same version it returns early.
    onUpdateAvailable();
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] init failed: ") + trayFailureText());
    if (!self) co_return;
    // Back to the off state, so that a later enable() can try again.
    _enabled = false;
    _shown = false;
    stopListening();
  }
}

void DesktopTray::disable() {
  if (!_enabled) return;
  _enabled = false;
  _shown = false;
  // The next enable() starts from the default icon, so both flags must say so; otherwise syncIcon
  // would see no difference and leave the unread or update mark off.
  _iconUnread = false;
  _iconUpdate = false;
  stopListening();
  try {
    _platform.destroyTrayIcon();
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] tray destroy failed: ") + trayFailureText());
  }
  // Has its own try block, so a failed icon removal does not leave the window's close still
  // prevented.
  try {
    _platform.setPreventClose(false);
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] setPreventClose(false) failed: ") + trayFailureText());
  }
}

// Harmless when nothing is registered, which matters because a failed enable, disable, quit and
// the destructor all call it.
void DesktopTray::stopListening() {
  if (_updateListener && _ports.updateAvailable) _ports.updateAvailable->unlisten(_updateListener);
  _updateListener = 0;
  _platform.setTrayListener(nullptr);
  _platform.setWindowListener(nullptr);
}

void DesktopTray::rebuildMenu() {
  if (!_shown) return;
  std::optional<QString> updateLabel;
  if (_updateVersion) updateLabel = _updateLabel(*_updateVersion);
  _menu = buildMenu(_openLabel, _quitLabel, updateLabel);
  try {
    _platform.setContextMenu(_menu);
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] setContextMenu failed: ") + trayFailureText());
  }
}

void DesktopTray::syncIcon() {
  if (!_shown) return;
  const bool unread = _unread > 0;
  const bool update = _updateVersion.has_value();
  // Compares states, not counts: going from 3 to 5 unread keeps the icon, going from 0 to 1
  // changes it.
  if (unread == _iconUnread && update == _iconUpdate) return;
  _iconUnread = unread;
  _iconUpdate = update;
  try {
    applyIcon({unread, update});
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] applyIcon failed: ") + trayFailureText());
  }
}

void DesktopTray::onUpdateAvailable() {
  const std::optional<QString> version =
      updateVersionOf(_ports.updateAvailable ? _ports.updateAvailable->value() : std::nullopt);
  if (version == _updateVersion) return;
  _updateVersion = version;
  syncIcon();
  rebuildMenu();
}

QCoro::Task<> DesktopTray::restoreWindow() {
  QPointer<DesktopTray> self(this);
  try {
    QCoro::Task<> raising = _platform.bringWindowToFront();
    co_await std::move(raising);
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] bringWindowToFront failed: ") + trayFailureText());
  }
  if (!self) co_return;
  // Reached even when raising the window failed, since that error is caught above.
  onWindowRestored();
}

// Leaves in a fixed order: listeners and icon first, then the companion link within a time limit,
// then the flush, and the window last. A failure in any step is caught so that the next one still
// runs.
QCoro::Task<> DesktopTray::quit() {
  if (_quitting) co_return;
  _quitting = true;
  QPointer<DesktopTray> self(this);
  // Also takes the tray off the window's events, so destroying the window at the end does not come
  // back to onWindowClose, which would hide it.
  stopListening();
  _shown = false;
  try {
    _platform.destroyTrayIcon();
  } catch (...) {
  }
  if (_ports.closeCompanionLink && _ports.clock) {
    // Shared by the timer and the closing task, whichever settles first. When the timer wins, the
    // closing task runs on and still needs this object, so it cannot live in this coroutine alone.
    auto race = std::make_shared<LimitedRun>();
    QFuture<bool> settled = race->done.future();
    // Copied out of the members because the timer is cancelled after the wait, before it is known
    // whether the tray still exists.
    Clock* clock = _ports.clock;
    const TimerId limit = clock->startTimer(kCloseForExitLimit, [race] { race->settle(false); });
    fireAndForget(runToEnd(_ports.closeCompanionLink(), race), QStringLiteral("DesktopTray/closeForExit"));
    const bool inTime = co_await settled;
    clock->cancelTimer(limit);
    if (!self) co_return;
    if (!inTime) {
      print(u'[' + typeName() + QStringLiteral("] closeForExit: TimeoutException after 0:00:01.000000"));
    } else if (race->failure) {
      print(u'[' + typeName() + QStringLiteral("] closeForExit: ") + describeException(race->failure));
    }
  }
  // The last log lines and the changes of the last moments are written before
  // the window (and the process with it) goes.
  if (_ports.flushBeforeExit) {
    try {
      QCoro::Task<> flushing = _ports.flushBeforeExit();
      co_await std::move(flushing);
    } catch (...) {
      print(u'[' + typeName() + QStringLiteral("] flush at exit failed: ") + trayFailureText());
    }
    if (!self) co_return;
  }
  _platform.destroyWindow();
}

QCoro::Task<> DesktopTray::popUpMenu() {
  QPointer<DesktopTray> self(this);
  QCoro::Task<> preparing = beforeMenuPopUp();
  co_await std::move(preparing);
  // The tray may have been switched off or quit while the menu was being prepared.
  if (!self || !_shown) co_return;
  try {
    _platform.popUpContextMenu();
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] popUpContextMenu failed: ") + trayFailureText());
  }
}

QCoro::Task<> DesktopTray::offerUpdate() {
  QPointer<DesktopTray> self(this);
  // The window comes up first, so the offer appears with it in front.
  QCoro::Task<> restoring = restoreWindow();
  co_await std::move(restoring);
  if (!self || !_offerUpdate) co_return;
  QCoro::Task<> offering = _offerUpdate();
  co_await std::move(offering);
}

void DesktopTray::onTrayIconMouseDown() { fireAndForget(restoreWindow(), QStringLiteral("DesktopTray/restoreWindow")); }

void DesktopTray::onTrayIconRightMouseDown() { fireAndForget(popUpMenu(), QStringLiteral("DesktopTray/menu")); }

// A key that matches none of the three, such as a divider's empty one, is ignored.
void DesktopTray::onTrayMenuItemClick(const QString& key) {
  if (key == kTrayUpdateItem) {
    fireAndForget(offerUpdate(), QStringLiteral("DesktopTray/update"));
  } else if (key == kTrayOpenItem) {
    fireAndForget(restoreWindow(), QStringLiteral("DesktopTray/open"));
  } else if (key == kTrayQuitItem) {
    fireAndForget(quit(), QStringLiteral("DesktopTray/quit"));
  }
}

// Closing the window merely hides it; the app goes on in the tray until quit() destroys the
// window.
void DesktopTray::onWindowClose() {
  try {
    _platform.hideWindow();
  } catch (...) {
    print(u'[' + typeName() + QStringLiteral("] hide failed: ") + trayFailureText());
  }
}

void DesktopTray::onWindowFocus() {
  if (_shown) onWindowFocused();
}

// ---- WindowsTray -------------------------------------------------------------------

WindowsTray::~WindowsTray() {
  if (ports().clock) {
    for (TimerId timer : std::as_const(_reapplyTimers)) ports().clock->cancelTimer(timer);
  }
}

QString WindowsTray::iconFile(TrayIconKey key) const {
  const auto found = _iconFiles.find(key);
  // A key without a file gives an empty path.
  return found == _iconFiles.end() ? QString() : found->second;
}

QCoro::Task<> WindowsTray::generateIcons() {
  QPointer<WindowsTray> self(this);
  bool light = false;
  try {
    // A theme that cannot be read counts as dark.
    light = platform().taskbarUsesLightTheme();
  } catch (...) {
  }
  _taskbarLight = light;
  const std::map<TrayIconKey, QByteArray> icons = makeTrayIcons(decodeTrayFrames(ports().readAsset), light);
  std::map<TrayIconKey, QString> files;
  for (const auto& [key, bytes] : icons) {
    const QString path = ports().folder + u'/' + trayIconFileName(key);
    QCoro::Task<> writing = ports().writeFile(path, bytes);
    co_await std::move(writing);
    if (!self) co_return;
    files[key] = path;
  }
  // Replaced in one go after the last write, so a failed write or a wait in between never leaves a
  // half-filled map.
  _iconFiles = std::move(files);
}

QCoro::Task<> WindowsTray::createTrayIcon(QString tooltip) {
  QPointer<WindowsTray> self(this);
  QCoro::Task<> generating = generateIcons();
  co_await std::move(generating);
  if (!self) co_return;
  // Matches the cleared flags of a tray that was off; enable() then moves to the unread or update
  // icon through syncIcon. Errors here travel up to enable(), which undoes the start.
  _currentKey = {};
  platform().setToolTip(tooltip);
  platform().setTrayIcon(iconFile({}));
}

void WindowsTray::applyIcon(TrayIconKey key) {
  platform().setTrayIcon(iconFile(key));
  // Set after the platform call, so a throw leaves the key of the icon that was last set;
  // refreshTheme reloads by this key.
  _currentKey = key;
}

QCoro::Task<> WindowsTray::onUnreadCountChanged(int count) {
  const QString label = badgeLabelFor(count);
  // Compares labels rather than counts, so counts sharing a label do not set the badge again.
  if (label == _badgeLabel) co_return;
  _badgeLabel = label;
  _badgeCount = count;
  QCoro::Task<> applying = applyBadge(label, count);
  co_await std::move(applying);
}

QCoro::Task<QString> WindowsTray::badgeIconFile(QString label) {
  // Each label's file is written once and reused from then on.
  if (const auto found = _badgeFiles.find(label); found != _badgeFiles.end()) co_return QString(found->second);
  QPointer<WindowsTray> self(this);
  const QString path = ports().folder + u'/' + badgeFileName(label);
  QCoro::Task<> writing = ports().writeFile(path, badgeIconIco(label));
  co_await std::move(writing);
  // The path lives in the coroutine, so it can be returned even when the tray, and its cache with
  // it, is gone.
  if (self) _badgeFiles[label] = path;
  co_return path;
}

QCoro::Task<> WindowsTray::applyBadge(QString label, int count) {
  QPointer<WindowsTray> self(this);
  try {
    // An empty label means no badge, so the overlay is removed and no file is drawn.
    if (label.isEmpty()) {
      platform().clearTaskbarBadge();
      co_return;
    }
    QCoro::Task<QString> drawing = badgeIconFile(label);
    const QString path = co_await std::move(drawing);
    // A newer count replaced the label while this one was drawn.
    if (!self || _badgeLabel != label) co_return;
    platform().setTaskbarBadge({label, count, path});
  } catch (...) {
    if (self) print(QStringLiteral("[WindowsTray] taskbar overlay failed: ") + trayFailureText());
  }
}

void WindowsTray::reapplyBadge() {
  if (!shown() || _badgeLabel.isEmpty()) return;
  fireAndForget(applyBadge(_badgeLabel, _badgeCount), QStringLiteral("WindowsTray/badge"));
}

void WindowsTray::onWindowRestored() {
  reapplyBadge();
  if (!ports().clock) return;
  // The taskbar can drop the overlay while the window comes back; set it again later too.
  for (TimerId timer : std::as_const(_reapplyTimers)) ports().clock->cancelTimer(timer);
  // The earlier pair is dropped first, so several quick restores leave one pair pending. One
  // restore sets the badge at once, after 300 ms and after 1200 ms.
  _reapplyTimers.clear();
  QPointer<WindowsTray> self(this);
  for (const std::chrono::milliseconds delay : {std::chrono::milliseconds(300), std::chrono::milliseconds(1200)}) {
    _reapplyTimers << ports().clock->startTimer(delay, [self] {
      if (self) self->reapplyBadge();
    });
  }
}

void WindowsTray::onWindowFocused() {
  reapplyBadge();
  // Regaining focus is when a changed taskbar theme gets noticed.
  fireAndForget(refreshTheme(), QStringLiteral("WindowsTray/theme"));
}

QCoro::Task<> WindowsTray::refreshTheme() {
  bool light = false;
  try {
    light = platform().taskbarUsesLightTheme();
  } catch (...) {
  }
  if (light == _taskbarLight) co_return;
  QPointer<WindowsTray> self(this);
  try {
    QCoro::Task<> generating = generateIcons();
    co_await std::move(generating);
    // A tray switched off during the writes must not get its icon back.
    if (!self || !shown()) co_return;
    // The key is read after the wait, so an unread or update change made meanwhile is respected.
    platform().setTrayIcon(iconFile(_currentKey));
  } catch (...) {
    if (self) print(QStringLiteral("[WindowsTray] theme refresh failed: ") + trayFailureText());
  }
}

QCoro::Task<> WindowsTray::beforeMenuPopUp() {
  QPointer<WindowsTray> self(this);
  try {
    QCoro::Task<bool> preparing = platform().prepareTrayMenu();
    const bool foreground = co_await std::move(preparing);
    // Logged only; popUpMenu goes on and shows the menu, as it also does after an exception caught
    // below.
    if (self && !foreground) print(QStringLiteral("[WindowsTray] prepareTrayMenu: not foreground"));
  } catch (...) {
    if (self) print(u'[' + typeName() + QStringLiteral("] beforeMenuPopUp failed: ") + trayFailureText());
  }
}

// ---- DesktopTraySettings -----------------------------------------------------------

void DesktopTraySettings::load(PreferenceStore& preferences) {
  // The address is kept for setEnabled, so the store must outlive its use there. With nothing
  // saved, the tray is on and macCmdQHides is off.
  _preferences = &preferences;
  enabled.set(preferences.getBool(kEnabledKey).value_or(true));
  macCmdQHides.set(preferences.getBool(kMacCmdQHidesKey).value_or(false));
}

QCoro::Task<> DesktopTraySettings::setEnabled(bool on) {
  // Takes effect before saving, and a failed save is just logged, so the choice holds for this run
  // either way.
  enabled.set(on);
  if (_preferences) {
    try {
      QCoro::Task<> saving = _preferences->setBool(kEnabledKey, on);
      co_await std::move(saving);
    } catch (...) {
      qDebug().noquote() << "[DesktopTraySettings] save failed:" << trayFailureText();
    }
  }
  // Looked up after the save's wait, so a tray destroyed meanwhile is not touched; with no tray,
  // the stored value waits for init().
  if (DesktopTray* tray = DesktopTray::instance()) {
    QCoro::Task<> switching = tray->setEnabled(on);
    co_await std::move(switching);
  }
}

}  // namespace app::desktop
