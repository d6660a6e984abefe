// Screenshots of the log screen and the diagnosis rows for people to look
// at, light and dark: the log with a restored filter, in search mode, the
// entry sheet, the share and screen menus, the about screen with its
// diagnostics block and the debug section; written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "log_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/app_log_screen.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;

namespace {

// Fills a logger with fixed entries and takes pictures of the log screen, its sheets and menus,
// and two settings sections, in a new window for each theme. The constructor prepares the clock,
// the logger and the services, windowWithNavigator() builds the themed window, and save() waits a
// moment before it writes the picture. The checks are few: that a file was written, how many
// entries the filter leaves, and that a section has a certain row. The kit clock and the services
// are process-wide and point into the fixture, so the destructor resets them.
class LogDebugScreenshots : public test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "log_debug_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  LogDebugScreenshots() {
    kit::setKitClock(clock.get());
    logger = log_test::makeTestLogger(*clock, dir.path(), prefs.get());
    // Builds a local time on one fixed day: at(9, 5, 1) is 09:05:01.125. Fixed times keep the
    // pictures comparable between runs.
    const auto at = [](int h, int m, int s) {
      return localMicrosFromDateTime(QDateTime(QDate(2026, 1, 15), QTime(h, m, s, 125)));
    };
    const struct {
      const char* label;
      AppLogLevel level;
      const char* message;
      qint64 time;
    } entries[] = {
        {"app", AppLogLevel::info, "Started, build 613", at(9, 5, 1)},
        {"push", AppLogLevel::debug, "Subscription check: subscribed, channels signal-r, socket-io", at(9, 5, 2)},
        {"webrtc", AppLogLevel::warning, "ICE gathering took 4.2 s; relay candidates only", at(11, 42, 17)},
        {"signalr", AppLogLevel::error, "Hub connection lost: timeout after 30 s, reconnecting in 5 s with backoff",
         at(12, 3, 44)},
        {"webrtc", AppLogLevel::error, "Janus transaction timeout (attach), the call ends", at(14, 20, 9)},
        {"push", AppLogLevel::info, "Notification shown for chat 5512 (3 unread)", at(17, 40, 30)},
    };
    for (const auto& e : entries) {
      // Goes straight into the store, so the entry carries the time from the table and not the
      // moment of the call.
      logger->store().add(log_test::logEntry(QString::fromLatin1(e.label), e.level, QString::fromUtf8(e.message), e.time));
    }
    settings::SettingsServices::installed().logger = logger.get();
  }
  ~LogDebugScreenshots() override {
    // Runs before the members are destroyed, so no installed pointer to the logger, and below none
    // to the base fixture's clock, outlives its object.
    settings::SettingsServices::installed() = settings::SettingsServices{};
    kit::setKitClock(nullptr);
  }

  // Processes events for the full 400 ms, in passes of at most 20 ms. It waits for no condition,
  // so a screen that needs longer is shot unfinished.
  static void settle() {
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  static void save(QWidget& window, const QString& name, kit::Brightness b) {
    settle();
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/log_shots"));
    QDir().mkpath(dir);
    // The suffix keeps the two themes from overwriting each other, as in
    // "app_log_search_dark.png".
    const QString path = dir + QLatin1Char('/') + name + (b == kit::Brightness::dark ? "_dark" : "_light") + ".png";
    // A failed assertion leaves only this function: the failure is recorded and the test goes on
    // to its next shot.
    ASSERT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
  }
  // Puts the theme and the strings on the window before the first page is built under it, so that
  // a page which reads them while it is being built finds them.
  static kit::Navigator* windowWithNavigator(QWidget& window, kit::Brightness b, QSize size = QSize(420, 760)) {
    window.resize(size);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(b));
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(size);
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
    return navigator;
  }

  // Declared before the logger and so destroyed after it: the logger is gone by the time its
  // directory is removed.
  QTemporaryDir dir;
  std::unique_ptr<AppLogger> logger;
};

TEST_F(LogDebugScreenshots, LogScreen) {
  // Stored before the first screen is built, because each screen is expected to restore its filter
  // from the preferences when it opens.
  fireAndForget(prefs->setValue(LogFilterPrefs::kKey,
                                QStringLiteral(R"({"levels":["info","warning","error"],"labels":["signalr"],)"
                                               R"("presets":["call"],"newestFirst":true})")),
                "screenshot");
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget window;
    kit::Navigator* navigator = windowWithNavigator(window, b);
    settings::AppLogScreen* page = nullptr;
    // The builder hands the new screen out through `page`. The pointer is used only after save(),
    // whose wait gives the builder time to have run.
    navigator->push(new kit::PageRoute([&page](QWidget* c) { return page = new settings::AppLogScreen(c); }));
    save(window, "app_log_filters", b);
    app::AppLogScreen* viewer = page->viewer();
    // Six entries were added. The level list lacks only debug, which one entry has, so the label
    // and the preset must take out another to leave four.
    ASSERT_EQ(viewer->view().shown().size(), 4u);

    // Started without waiting for its end: the sheet has to be open for the shot, and the pop()
    // after it closes it. The two menus below work the same way, one at a time.
    fireAndForget(viewer->showEntry(0), "screenshot");
    save(window, "app_log_entry_sheet", b);
    navigator->pop();
    fireAndForget(viewer->openShareMenu(), "screenshot");
    save(window, "app_log_share_menu", b);
    navigator->pop();
    fireAndForget(viewer->openMenu(), "screenshot");
    save(window, "app_log_screen_menu", b);
    navigator->pop();

    viewer->enterSearch();
    // Two of the added messages contain this word, the lost hub connection and the Janus
    // transaction.
    viewer->setSearchText("timeout");
    save(window, "app_log_search", b);
    viewer->leaveSearch();
  }
}

TEST_F(LogDebugScreenshots, DiagnosticsAndDebugSections) {
  AppData data;
  data.isLoggedIn = true;
  data.accountIsTester = true;
  const AppState state = AppState::initial().copyWith({.data = data, .authBootstrapped = true, .appUnlocked = true});
  // The callback holds its own copy of the state, because it stays installed until the fixture's
  // destructor, when this test's locals are gone.
  settings::SettingsServices::installed().state = [state] { return state; };
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    for (SettingsSection section : {SettingsSection::about, SettingsSection::debug}) {
      QWidget window;
      kit::Navigator* navigator = windowWithNavigator(window, b, QSize(420, 900));
      navigator->push(
          new kit::PageRoute([section](QWidget* c) { return new settings::SettingsSectionScreen(section, c); }));
      save(window, section == SettingsSection::about ? "about_diagnostics" : "debug_section", b);
      // Looked up after save(), when the section has had time to build its rows. Without this
      // check a picture of an empty section would pass.
      EXPECT_TRUE(window.findChild<QWidget*>(section == SettingsSection::about ? "DiagnosticsRow_appLog"
                                                                               : "DebugRow_testActivation"));
    }
  }
}

}  // namespace
