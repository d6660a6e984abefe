// The tray over a recording platform: which icon and badge each count and
// update give, the taskbar left alone for an unchanged label, the menu with
// the update item, closing to the tray, the theme refresh, the printed
// failures and the quit sequence with a companion link that never answers.

#include <gtest/gtest.h>

#include "qt_app_environment.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QTest>
#include <qcorofuture.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "recording_tray_platform.h"
#include "services/desktop/desktop_tray.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace app::desktop {
namespace {

using testing_support::FakeClock;
using testing_support::runTask;
using namespace std::chrono_literals;

// Drives a WindowsTray through init, counts, updates, clicks and quit, and checks what reaches a
// platform that only records. The fixture wires the tray's ports to its own members: platform
// calls and flushes land in platform.calls, file writes in files and order, messages in printed.
// Synthetic artwork goes in through readAsset, and the icons written can be decoded again to look
// at single pixels. Time comes from a fake clock, so delays pass only when a test advances it. The
// on/off settings are static and outlive a test, so SetUp puts them back before it builds the
// tray.
constexpr QRgb kArtGrey = 0xFFDEDEDE;
// Red 36, green 129 and blue 229 lie far apart, so this does not count as grey and the light
// taskbar's inversion must leave it alone.
constexpr QRgb kArtDot = 0xFF2481E5;

// Grey frames; the unread ones with a dot in the top right quarter.
QByteArray syntheticAsset(const QString& name) {
  // The frame size is read from the file name: "assets/tray_icon_win_16.png" gives "16.png" after
  // the last underscore, then 16.
  const int size = name.section(u'_', -1).section(u'.', 0, 0).toInt();
  QImage frame(size, size, QImage::Format_ARGB32);
  frame.fill(kArtGrey);
  if (name.contains(QLatin1String("unread"))) {
    // For a 16-pixel frame this paints rows 0 to 3 of columns 12 to 15, so (15, 0) is dot and (0,
    // 8) stays grey. The theme test reads those two pixels.
    for (int y = 0; y < size / 4; ++y) {
      for (int x = size * 3 / 4; x < size; ++x) frame.setPixel(x, y, kArtDot);
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  frame.save(&buffer, "PNG");
  return png;
}

// path and bytes are taken by value, so the coroutine owns its copies. The two pointers are
// borrowed from the fixture, which has to outlive the task. The order entry keeps the bare file
// name: "/support/tray_icon.ico" becomes "write tray_icon.ico".
QCoro::Task<> storeFile(QMap<QString, QByteArray>* files, QStringList* order, QString path, QByteArray bytes) {
  files->insert(path, bytes);
  order->append(QStringLiteral("write ") + path.section(u'/', -1));
  co_return;
}

// A companion link whose closeForExit never completes on its own.
struct HangingLink {
  // Shared, because the waiting coroutine holds its own reference while the test keeps this one to
  // finish the promise at the end.
  std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
  bool asked = false;
};

// The task stays suspended until someone calls finish() on the promise, so whoever awaits it needs
// a time limit of their own.
QCoro::Task<> waitForever(std::shared_ptr<QPromise<void>> promise) {
  promise->start();
  QFuture<void> never = promise->future();
  co_await never;
}

QCoro::Task<> failingClose() {
  // The co_return below is never reached, but it makes this function a coroutine. The exception is
  // therefore kept in the task and comes out where the task is awaited, not at the call.
  throw std::runtime_error("pipe gone");
  co_return;
}

// Callers pass platform.calls, so the flush and destroyWindow stand in one list and their order
// can be compared.
QCoro::Task<> recordFlush(QStringList* order) {
  order->append(QStringLiteral("flush"));
  co_return;
}

QCoro::Task<> recordOffer(int* offers) {
  // A QCoro task runs at once up to its first suspension, so the count has already gone up when
  // the call returns.
  ++*offers;
  co_return;
}

class DesktopTrayTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of the first test, so it has to clear whatever an
  // earlier tray left behind. The clock and the preference store are not reset here.
  void SetUp() override {
    // The old tray goes first: it was built on the platform, clock and update value, which must
    // not change under it.
    tray.reset();
    platform = RecordingTrayPlatform();
    files.clear();
    order.clear();
    printed.clear();
    update.set(std::nullopt);
    // Hands this fixture's store to the static settings; a later DesktopTraySettings::setEnabled
    // saves into it.
    DesktopTraySettings::load(prefs);
    DesktopTraySettings::enabled.set(true);
    TrayPorts ports;
    ports.clock = &clock;
    ports.updateAvailable = &update;
    ports.folder = QStringLiteral("/support");
    ports.writeFile = [this](QString path, QByteArray bytes) { return storeFile(&files, &order, path, bytes); };
    // Looks up the readAsset member at each call, so a test can swap the artwork after the tray is
    // built.
    ports.readAsset = [this](const QString& name) { return readAsset(name); };
    ports.print = [this](const QString& line) { printed << line; };
    ports.flushBeforeExit = [this] { return recordFlush(&platform.calls); };
    tray = std::make_unique<WindowsTray>(platform, std::move(ports));
  }

  void init() {
    const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
    // The lambda holds its own copy of the localizations because the tray calls it again after
    // init, when an update turns up and the menu is rebuilt.
    runTask(tray->init(en.trayOpen(), en.trayQuit(), [en](const QString& v) { return en.trayUpdateTo(v); }));
  }

  // The pixel at (x, y) of the 16-pixel image in an ICO file.
  QRgb iconPixel(const QString& fileName, int x, int y) {
    // A file that was never written gives empty bytes here. The copy is needed because QBuffer
    // takes a pointer to a non-const array.
    QByteArray bytes = files.value(QStringLiteral("/support/") + fileName);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    return reader.read().pixel(x, y);
  }

  std::function<QByteArray(const QString&)> readAsset = syntheticAsset;
  testing_support::InMemoryPreferenceStore prefs;
  RecordingTrayPlatform platform;
  FakeClock clock;
  TrayUpdateAvailable update;
  QMap<QString, QByteArray> files;
  // File writes only, in the order they happened; platform calls are kept apart in platform.calls.
  QStringList order;
  QStringList printed;
  // Declared last, so it is destroyed first, while the platform, clock and update value it refers
  // to still exist.
  std::unique_ptr<WindowsTray> tray;
};

// Unread and update each switch one part of the icon name, which gives four files. The label is
// capped but the count is not: 100 shows "99+" while badge->count stays 100.
TEST_F(DesktopTrayTest, IconAndBadgeFollowTheCountAndTheUpdate) {
  struct Case {
    int count;
    bool update;
    const char* icon;
    const char* badge;  // nullptr: no badge set
  };
  const Case cases[] = {
      {0, false, "tray_icon.ico", nullptr},
      {0, true, "tray_icon_update.ico", nullptr},
      {5, true, "tray_icon_unread_update.ico", "5"},
      {99, false, "tray_icon_unread.ico", "99"},
      {100, false, "tray_icon_unread.ico", "99+"},
  };
  for (const Case& c : cases) {
    // A fresh tray for each case; otherwise the label of the case before would decide whether the
    // taskbar is touched.
    SetUp();
    // Set before init, so the first icon shown must already take the update into account.
    if (c.update) update.set(TrayUpdate{QStringLiteral("1.2.95"), 640, false});
    init();
    runTask(tray->updateUnread(c.count));
    EXPECT_EQ(platform.trayIcon, QString::fromLatin1(c.icon)) << c.count << " " << c.update;
    if (c.badge) {
      ASSERT_TRUE(platform.badge) << c.count;
      EXPECT_EQ(platform.badge->label, QString::fromLatin1(c.badge));
      EXPECT_EQ(platform.badge->count, c.count);
      EXPECT_EQ(platform.badge->iconPath, QStringLiteral("/support/taskbar_badge_") + c.badge + QStringLiteral(".ico"));
      EXPECT_TRUE(files.contains(platform.badge->iconPath));
    } else {
      // taskbarCalls() also lists clearTaskbarBadge, so a new tray with count 0 may not even clear
      // the badge.
      EXPECT_TRUE(platform.taskbarCalls().isEmpty()) << c.count;
    }
    EXPECT_TRUE(printed.isEmpty()) << printed.join(u'\n').toStdString();
  }
}

TEST_F(DesktopTrayTest, TheSameBadgeLabelTwiceLeavesTheTaskbarAlone) {
  init();
  runTask(tray->updateUnread(5));
  runTask(tray->updateUnread(5));
  EXPECT_EQ(platform.taskbarCalls(), QStringList{QStringLiteral("setTaskbarBadge 5")});
  // 120 and 150 share the label "99+", so the pair makes one call. The first 0 after them clears
  // the badge and the second does nothing.
  runTask(tray->updateUnread(120));
  runTask(tray->updateUnread(150));  // still "99+"
  runTask(tray->updateUnread(0));
  runTask(tray->updateUnread(0));
  EXPECT_EQ(platform.taskbarCalls(), (QStringList{QStringLiteral("setTaskbarBadge 5"), QStringLiteral("setTaskbarBadge 99+"),
                                                  QStringLiteral("clearTaskbarBadge")}));
  // A label is drawn once per run.
  runTask(tray->updateUnread(5));
  // The 5 comes back after a clear, so the badge is set again, but from the file written the first
  // time.
  EXPECT_EQ(order.count(QStringLiteral("write taskbar_badge_5.ico")), 1);
}

TEST_F(DesktopTrayTest, CountGivenBeforeTheTrayIsOnIsAppliedWhenItComesOn) {
  // Switched off before init, so init may not make a single recorded platform call, yet the tray
  // must remember the 7 for later.
  DesktopTraySettings::enabled.set(false);
  init();
  runTask(tray->updateUnread(7));
  EXPECT_TRUE(platform.calls.isEmpty()) << platform.calls.join(u',').toStdString();
  runTask(tray->setEnabled(true));
  EXPECT_EQ(platform.trayIcon, QStringLiteral("tray_icon_unread.ico"));
  EXPECT_EQ(platform.toolTip, QStringLiteral("Pelorin Chat"));
  ASSERT_TRUE(platform.badge);
  EXPECT_EQ(platform.badge->label, QStringLiteral("7"));
}

TEST_F(DesktopTrayTest, MenuCarriesTheUpdateItemWhileAnUpdateIsAvailable) {
  init();
  // The fields are the key, the label and the separator flag; the key is what onTrayMenuItemClick
  // receives.
  const QList<TrayMenuEntry> plain = {{QStringLiteral("open"), QStringLiteral("Open Pelorin Chat")},
                                      {{}, {}, true},
                                      {QStringLiteral("quit"), QStringLiteral("Quit")}};
  EXPECT_EQ(platform.menu, plain);

  // Found after the tray is shown: the item with its separator on top, and the dot.
  update.set(TrayUpdate{QStringLiteral("1.2.95"), 640, false});
  // Five entries: the update item, its separator and the three plain ones. An assertion, because
  // the lines below index into the list. Nothing is awaited after set(), so the menu and icon must
  // be ready when it returns.
  ASSERT_EQ(platform.menu.size(), 5);
  EXPECT_EQ(platform.menu[0], (TrayMenuEntry{QStringLiteral("update"), QString::fromUtf8("Update to 1.2.95 (640)…")}));
  EXPECT_TRUE(platform.menu[1].separator);
  EXPECT_EQ(platform.menu.mid(2), plain);
  EXPECT_EQ(platform.trayIcon, QStringLiteral("tray_icon_update.ico"));

  // A store update shows its version text alone.
  update.set(TrayUpdate{QStringLiteral("2.0.1.0"), 8590000, true});
  EXPECT_EQ(platform.menu[0].label, QString::fromUtf8("Update to 2.0.1.0…"));
  // setContextMenu is recorded without an argument, so counting the exact text finds each call.
  const int menus = int(platform.calls.count(QStringLiteral("setContextMenu")));
  update.set(TrayUpdate{QStringLiteral("2.0.1.0"), 8590000, true});
  EXPECT_EQ(platform.calls.count(QStringLiteral("setContextMenu")), menus) << "same version: menu kept";

  update.set(std::nullopt);
  EXPECT_EQ(platform.menu, plain);
  EXPECT_EQ(platform.trayIcon, QStringLiteral("tray_icon.ico"));

  // A new language relabels the menu.
  const AppLocalizations fr = lookupAppLocalizations(AppLocale::fromName(u"fr"));
  runTask(tray->updateMenu(fr.trayOpen(), fr.trayQuit(), [fr](const QString& v) { return fr.trayUpdateTo(v); }));
  EXPECT_EQ(platform.menu[0].label, fr.trayOpen());
}

// The build number goes in brackets after the version, a store update drops it, and a store update
// with no version text falls back to the number alone, as with "4200".
TEST_F(DesktopTrayTest, VersionTextOfAnUpdate) {
  EXPECT_EQ(DesktopTray::updateVersionOf(std::nullopt), std::nullopt);
  EXPECT_EQ(DesktopTray::updateVersionOf(TrayUpdate{QStringLiteral("1.2.95"), 640, false}), QStringLiteral("1.2.95 (640)"));
  EXPECT_EQ(DesktopTray::updateVersionOf(TrayUpdate{QStringLiteral("1.3.0.0"), 99, true}), QStringLiteral("1.3.0.0"));
  EXPECT_EQ(DesktopTray::updateVersionOf(TrayUpdate{QString(), 4200, true}), QStringLiteral("4200"));
}

TEST_F(DesktopTrayTest, MenuItemsRestoreOfferAndQuit) {
  int offers = 0;
  tray->setUpdateOfferAction([&offers] { return recordOffer(&offers); });
  update.set(TrayUpdate{QStringLiteral("1.2.95"), 640, false});
  init();
  ASSERT_NE(platform.trayListener, nullptr);
  // Drops the calls made by init, so that value(0) below is the first call caused by the click.
  platform.calls.clear();
  platform.trayListener->onTrayMenuItemClick(QStringLiteral("update"));
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(platform.calls.value(0), QStringLiteral("bringWindowToFront")) << "the window comes back first";
  platform.trayListener->onTrayIconMouseDown();
  platform.trayListener->onTrayMenuItemClick(QStringLiteral("open"));
  // Three in all: the update item, the left click on the icon and the open item.
  EXPECT_EQ(platform.calls.count(QStringLiteral("bringWindowToFront")), 3);

  // The right button asks the host first; a refusal is printed and the menu opens anyway.
  platform.foreground = false;
  platform.trayListener->onTrayIconRightMouseDown();
  EXPECT_EQ(platform.calls.mid(platform.calls.size() - 2),
            (QStringList{QStringLiteral("prepareTrayMenu"), QStringLiteral("popUpContextMenu")}));
  EXPECT_EQ(printed, QStringList{QStringLiteral("[WindowsTray] prepareTrayMenu: not foreground")});
  // The recorder notes a call before it throws, so prepareTrayMenu still appears in the list. A
  // throw is printed with other words than a plain false.
  platform.failing << QStringLiteral("prepareTrayMenu");
  platform.trayListener->onTrayIconRightMouseDown();
  EXPECT_EQ(printed.value(1), QStringLiteral("[WindowsTray] beforeMenuPopUp failed: prepareTrayMenu refused"));
  EXPECT_EQ(platform.calls.last(), QStringLiteral("popUpContextMenu"));

  platform.trayListener->onTrayMenuItemClick(QStringLiteral("quit"));
  EXPECT_EQ(platform.calls.last(), QStringLiteral("destroyWindow"));
}

TEST_F(DesktopTrayTest, ClosingHidesTheWindowOnlyWhileTheTrayIsOn) {
  init();
  EXPECT_TRUE(platform.preventClose);
  ASSERT_NE(platform.windowListener, nullptr);
  platform.windowListener->onWindowClose();
  EXPECT_EQ(platform.calls.last(), QStringLiteral("hideWindow"));

  // Goes through the setting, not the tray, to show that the tray follows the switch by itself.
  runTask(DesktopTraySettings::setEnabled(false));
  EXPECT_FALSE(DesktopTraySettings::enabled.value());
  EXPECT_FALSE(tray->enabled());
  EXPECT_FALSE(platform.preventClose);
  EXPECT_TRUE(platform.trayIcon.isEmpty());
  // Both listeners must be taken back, or the platform would go on calling a tray that is off.
  EXPECT_EQ(platform.windowListener, nullptr);
  EXPECT_EQ(platform.trayListener, nullptr);

  runTask(DesktopTraySettings::setEnabled(true));
  EXPECT_TRUE(tray->shown());
  EXPECT_TRUE(platform.preventClose);
  EXPECT_EQ(platform.trayIcon, QStringLiteral("tray_icon.ico"));
}

TEST_F(DesktopTrayTest, SettingsReadAtStartAndSavedOnChange) {
  EXPECT_TRUE(DesktopTraySettings::enabled.value());
  EXPECT_FALSE(DesktopTraySettings::macCmdQHides.value());
  runTask(prefs.setBool(DesktopTraySettings::kEnabledKey, false));
  runTask(prefs.setBool(DesktopTraySettings::kMacCmdQHidesKey, true));
  // Loading again replaces the values in memory with the stored ones, so the switch set by SetUp
  // turns off.
  DesktopTraySettings::load(prefs);
  EXPECT_FALSE(DesktopTraySettings::enabled.value());
  EXPECT_TRUE(DesktopTraySettings::macCmdQHides.value());
  init();
  EXPECT_FALSE(tray->enabled()) << "the switch is off";
  runTask(DesktopTraySettings::setEnabled(true));
  EXPECT_EQ(prefs.getBool(DesktopTraySettings::kEnabledKey), true);
  EXPECT_TRUE(tray->shown());
}

TEST_F(DesktopTrayTest, LightTaskbarAfterAFocusRegeneratesTheIcons) {
  init();
  runTask(tray->updateUnread(3));
  EXPECT_EQ(iconPixel(QStringLiteral("tray_icon_unread.ico"), 0, 8), kArtGrey);
  platform.calls.clear();
  platform.light = true;
  platform.windowListener->onWindowFocus();
  EXPECT_TRUE(tray->taskbarLight());
  // The artwork's 222 inverts to 255 - 222 = 33 in each channel.
  EXPECT_EQ(iconPixel(QStringLiteral("tray_icon_unread.ico"), 0, 8), qRgba(33, 33, 33, 255)) << "dark glyphs";
  EXPECT_EQ(iconPixel(QStringLiteral("tray_icon_unread.ico"), 15, 0), kArtDot) << "the dot keeps its colour";
  // The badge again, then the icon of the current key again.
  EXPECT_EQ(platform.calls, (QStringList{QStringLiteral("setTaskbarBadge 3"), QStringLiteral("taskbarUsesLightTheme"),
                                         QStringLiteral("taskbarUsesLightTheme"),
                                         QStringLiteral("setTrayIcon tray_icon_unread.ico")}));
  // No change of theme: nothing is made again.
  order.clear();
  platform.windowListener->onWindowFocus();
  EXPECT_TRUE(order.isEmpty());
}

// With the fake clock, one call comes at once, one by 300 ms and one by 1200 ms in total; five
// more seconds bring no other.
TEST_F(DesktopTrayTest, RestoreSetsTheBadgeAgainAtOnceAndTwiceLater) {
  init();
  runTask(tray->updateUnread(4));
  platform.calls.clear();
  runTask(tray->restoreWindow());
  EXPECT_EQ(platform.taskbarCalls().size(), 1);
  clock.advance(300ms);
  EXPECT_EQ(platform.taskbarCalls().size(), 2);
  clock.advance(900ms);
  EXPECT_EQ(platform.taskbarCalls().size(), 3);
  clock.advance(5s);
  EXPECT_EQ(platform.taskbarCalls().size(), 3);
}

TEST_F(DesktopTrayTest, FailuresArePrintedAndTheTrayGoesOn) {
  // Artwork that cannot be decoded: the tray stays off.
  readAsset = [](const QString&) { return QByteArray(); };
  init();
  EXPECT_EQ(printed, QStringList{QStringLiteral("[WindowsTray] init failed: cannot decode assets/tray_icon_win_16.png")});
  EXPECT_FALSE(tray->enabled());
  EXPECT_EQ(platform.trayListener, nullptr);

  readAsset = syntheticAsset;
  printed.clear();
  // setTrayIcon joins the failing calls only after the tray is on, so that switching on can
  // succeed here.
  platform.failing = {QStringLiteral("setPreventClose"), QStringLiteral("setTaskbarBadge")};
  runTask(tray->setEnabled(true));
  EXPECT_TRUE(tray->shown()) << "a refused close interception does not stop the tray";
  platform.failing << QStringLiteral("setTrayIcon");
  runTask(tray->updateUnread(2));
  runTask(tray->setEnabled(false));
  // One count update gives both the icon and the overlay message, so a failed icon does not keep
  // the badge from being tried.
  EXPECT_EQ(printed, (QStringList{QStringLiteral("[WindowsTray] setPreventClose failed: setPreventClose refused"),
                                  QStringLiteral("[WindowsTray] applyIcon failed: setTrayIcon refused"),
                                  QStringLiteral("[WindowsTray] taskbar overlay failed: setTaskbarBadge refused"),
                                  QStringLiteral("[WindowsTray] setPreventClose(false) failed: setPreventClose refused")}));
}

TEST_F(DesktopTrayTest, QuitWaitsAtMostOneSecondForTheCompanionLinkThenFlushesAndDestroys) {
  HangingLink link;
  // Built anew because the fixture's ports carry no companion link. updateAvailable is left unset,
  // and init has to work without it.
  TrayPorts ports;
  ports.clock = &clock;
  ports.print = [this](const QString& line) { printed << line; };
  ports.closeCompanionLink = [&link] {
    link.asked = true;
    return waitForever(link.promise);
  };
  ports.flushBeforeExit = [this] { return recordFlush(&platform.calls); };
  ports.readAsset = syntheticAsset;
  ports.folder = QStringLiteral("/support");
  ports.writeFile = [this](QString path, QByteArray bytes) { return storeFile(&files, &order, path, bytes); };
  tray = std::make_unique<WindowsTray>(platform, std::move(ports));
  init();
  platform.calls.clear();

  // Kept as a task rather than passed to runTask, which would wait for the end while the clock
  // stands still. The code up to the first wait has already run, so the tray icon is gone at once.
  QCoro::Task<> quitting = tray->quit();
  EXPECT_TRUE(link.asked);
  EXPECT_EQ(platform.calls, QStringList{QStringLiteral("destroyTrayIcon")});
  clock.advance(999ms);
  // Gives a resume that came too early the chance to run, so the check at 999 ms means something.
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform.calls.contains(QStringLiteral("destroyWindow")));
  clock.advance(1ms);
  // The tray may carry on through the event loop after the time limit, so events are processed
  // until the window is destroyed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return platform.calls.contains(QStringLiteral("destroyWindow")); }));
  // The saves and the log are written before the window goes.
  EXPECT_EQ(platform.calls, (QStringList{QStringLiteral("destroyTrayIcon"), QStringLiteral("flush"),
                                         QStringLiteral("destroyWindow")}));
  EXPECT_EQ(printed, QStringList{QStringLiteral("[WindowsTray] closeForExit: TimeoutException after 0:00:01.000000")});
  // Ends the wait that the time limit left behind, so waitForever can complete.
  link.promise->finish();
}

// This tray is never initialised and has few ports: quit must skip the missing flush and still
// destroy the window. The refused destroyTrayIcon is not printed; the failed close is.
TEST_F(DesktopTrayTest, QuitPrintsAFailedCloseAndStillEnds) {
  TrayPorts ports;
  ports.clock = &clock;
  ports.print = [this](const QString& line) { printed << line; };
  ports.closeCompanionLink = failingClose;
  tray = std::make_unique<WindowsTray>(platform, std::move(ports));
  platform.failing << QStringLiteral("destroyTrayIcon");  // ignored
  runTask(tray->quit());
  EXPECT_EQ(platform.calls, (QStringList{QStringLiteral("destroyTrayIcon"), QStringLiteral("destroyWindow")}));
  EXPECT_EQ(printed, QStringList{QStringLiteral("[WindowsTray] closeForExit: pipe gone")});
  runTask(tray->quit());
  EXPECT_EQ(platform.calls.count(QStringLiteral("destroyWindow")), 1) << "a second quit does nothing";
}

}  // namespace
}  // namespace app::desktop
