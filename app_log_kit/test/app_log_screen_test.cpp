/*
 * Drives the log screen through a real window with a fake clock, a temporary folder and in-memory
 * preferences. The fixture builds the logger, open puts the screen on a navigator above a blank
 * page, and the tests click, type or run menu actions and then check the list, the preferences,
 * the clipboard and the files. Timers move when a test advances the clock, while work from other
 * threads is awaited with turnUntil. Route counts tell what is open: 1 is the blank page, 2 the
 * log screen, 3 a sheet on top of it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log_screen.h"
#include "app_log_kit/app_log_widgets.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "log_test_support.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"

using namespace app;
using namespace std::chrono_literals;

namespace {

QApplication& application() {
  // QApplication keeps references to argc and argv for as long as it lives, so they are static.
  static int argc = 1;
  static char name[] = "app_log_kit_screen_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    // Makes Qt draw the file dialog with its own widgets; the save test looks up the name field
    // inside it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// Turns the event loop until the condition holds (the logger's threads and
// the posted deliveries answer through it); fails after five seconds.
bool turnUntil(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(5000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entry is built by hand for tests that put it straight into the store, so it does not pass
// through the logger or reach a file.
LogEntry storeEntry(const QString& label, AppLogLevel level, const QString& message) {
  return log_test::logEntry(label, level, message, localMicrosFromDateTime(QDateTime(QDate(2026, 1, 15), QTime(10, 0))));
}

struct Exports {
  QStringList shared;
  QStringList sent;
};

// All parameters are taken by value, so the coroutine frame owns them and the caller's lambda may
// be gone by the time it runs.
QCoro::Task<> record(std::shared_ptr<Exports> exports, bool send, QString file) {
  (send ? exports->sent : exports->shared) << file;
  co_return;
}

class AppLogScreenTest : public ::testing::Test {
 protected:
  AppLogScreenTest() {
    // Has to come first: widgets cannot be created without the application object.
    application();
    kit::setKitClock(&clock);
    kit::Motion::setReduced(true);
    logger = log_test::makeTestLogger(clock, dir.path(), &prefs);
  }
  ~AppLogScreenTest() override {
    // The window goes first, so its widgets are destroyed while the fake clock is still installed
    // and the logger still exists.
    window.reset();
    kit::setKitClock(nullptr);
  }

  AppLogScreen* open() {
    window = std::make_unique<QWidget>();
    kit::ThemeData::install(window.get(), kit::ThemeData::light());
    window->resize(420, 700);
    nav = new kit::Navigator(window.get());
    nav->setGeometry(window->rect());
    // The blank page at the bottom gives the back test something to return to when the log screen
    // closes.
    nav->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
    AppLogScreenDelegate delegate;
    auto exported = exports;
    delegate.shareToApp = [exported](QWidget*, QString file) { return record(exported, false, file); };
    delegate.sendToChat = [exported](QWidget*, QString file) { return record(exported, true, file); };
    delegate.presets = {callLogFilterPreset("Calls only")};
    delegate.fileNamePrefix = "pelorin-log";
    AppLogTexts texts;
    texts.levelAll = texts.labelAll = "All";
    texts.nothingToShare = "Nothing to share";
    texts.copied = "Copied";
    texts.cleared = "Log cleared";
    texts.entriesTitle = "Entries";
    texts.empty = "No entries";
    nav->push(new kit::PageRoute([this, delegate, texts](QWidget*) {
      screen = new AppLogScreen(*logger, delegate, texts, {"app", "push", "webrtc"});
      return screen;
    }));
    window->show();
    QApplication::processEvents();
    return screen;
  }

  // Entries logged through the logger, so that they reach its files too.
  void logSome() {
    logger->log("app", "started");
    // Written to activation.log, not to app_log.log, though the screen lists it with the others.
    logger->log("activation", "SecureStorage.write", "key=pelorin_ss");
    logger->log("push", "boom happened", QString(), AppLogLevel::error);
    logger->store();  // waits for the intake
    clock.advance(300ms);
    QApplication::processEvents();
  }

  // The messages come in display order, so comparisons also check the sorting.
  QStringList shownMessages() const {
    QStringList out;
    for (const LogEntry& e : screen->list()->entries()) out << e.message;
    return out;
  }

  bool toastShown(const QString& text) const {
    for (auto* pill : window->findChildren<kit::AppToastPill*>()) {
      if (pill->text() == text) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so the logger below goes before the clock, folder and
  // preferences it was built with.
  testing_support::FakeClock clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0))};
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  std::unique_ptr<AppLogger> logger;
  std::shared_ptr<Exports> exports = std::make_shared<Exports>();
  std::unique_ptr<QWidget> window;
  kit::Navigator* nav = nullptr;
  AppLogScreen* screen = nullptr;
};

TEST_F(AppLogScreenTest, BurstOfEntriesGivesOneRecompute) {
  open();
  // Opening the screen accounts for the first recompute.
  EXPECT_EQ(screen->recomputes(), 1);
  EXPECT_TRUE(screen->list()->entries().isEmpty());
  for (int i = 0; i < 100; ++i) {
    logger->store().add(storeEntry("app", AppLogLevel::info, QString::number(i)));
    // The burst lasts 200 ms in steps of 2 ms. No recompute during it and a single pending timer
    // show that each new entry pushes the recompute back instead of letting it run at intervals.
    clock.advance(2ms);
  }
  EXPECT_EQ(screen->recomputes(), 1);
  EXPECT_EQ(clock.pendingTimers(), 1u);
  // By now 62 ms have passed since the last entry, enough for the one delayed recompute.
  clock.advance(60ms);
  EXPECT_EQ(screen->recomputes(), 2);
  EXPECT_EQ(screen->list()->entries().size(), 100);
  EXPECT_EQ(screen->list()->entries().first().message, "99");  // newest first
}

TEST_F(AppLogScreenTest, SearchNeverSavesAndBackLeavesSearchBeforeClosing) {
  logSome();
  open();
  ASSERT_EQ(shownMessages().size(), 3);
  QTest::mouseClick(window->findChild<QAbstractButton*>("AppLogSearchButton"), Qt::LeftButton);
  ASSERT_TRUE(screen->searching());
  // Typed in capitals to show that the search ignores case.
  QTest::keyClicks(window->findChild<AppLogBar*>()->searchEdit(), "BOOM");
  EXPECT_EQ(shownMessages(), QStringList{"boom happened"});
  EXPECT_EQ(prefs.writes, 0);

  // The first step back is used up by leaving the search: maybePop returns false, the full list
  // returns and both routes stay. The second one closes the screen.
  EXPECT_FALSE(nav->maybePop());
  EXPECT_FALSE(screen->searching());
  EXPECT_EQ(shownMessages().size(), 3);
  EXPECT_EQ(nav->routes().size(), 2u);
  EXPECT_TRUE(nav->maybePop());
  EXPECT_EQ(nav->routes().size(), 1u);
  EXPECT_EQ(prefs.writes, 0);
}

TEST_F(AppLogScreenTest, RestoresTheSavedFilterAndSavesConfirmedChoices) {
  // Stored before open so that the screen finds it. "loud" is no known level and is dropped, and
  // the presets key is missing, which leaves no presets.
  fireAndForget(prefs.setValue(LogFilterPrefs::kKey, QString(R"({"levels":["error","loud"],"labels":null,"newestFirst":false})")), "test");
  logSome();
  // A second error is needed to make the order visible: with newestFirst false the older one comes
  // first.
  logger->store().add(storeEntry("app", AppLogLevel::error, "second error"));
  open();
  EXPECT_EQ(shownMessages(), (QStringList{"boom happened", "second error"}));
  // Taken as a baseline, so the wait below sees the write made by confirming the sheet and not the
  // setup.
  const int writes = prefs.writes;

  // The level picker: switch debug on as well and confirm.
  QTest::mouseClick(window->findChild<QAbstractButton*>("AppLogLevelPill"), Qt::LeftButton);
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 3u; }));
  QWidget* sheet = nav->current()->view();
  const QList<kit::SettingsSwitch*> switches = sheet->findChildren<kit::SettingsSwitch*>();
  ASSERT_EQ(switches.size(), 5);  // all, then debug, info, warning, error
  switches[1]->click();
  sheet->findChild<kit::SheetTitleBar*>()->actionButton()->click();
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 2u && prefs.writes > writes; }));
  // Debug was added last but stands first, since levels are written in their own order. The
  // unknown name is gone and the empty preset list is now written out.
  EXPECT_EQ(prefs.value(LogFilterPrefs::kKey)->toString(),
            R"({"levels":["debug","error"],"labels":null,"presets":[],"newestFirst":false})");

  // The order pill flips and saves at once.
  QTest::mouseClick(window->findChild<QAbstractButton*>("AppLogOrderPill"), Qt::LeftButton);
  EXPECT_EQ(shownMessages(), (QStringList{"second error", "boom happened"}));
  // newestFirst is the last key written, so the end of the text is enough to check.
  EXPECT_TRUE(prefs.value(LogFilterPrefs::kKey)->toString().endsWith(R"("newestFirst":true})"));
}

TEST_F(AppLogScreenTest, CopyFromTheShareMenuTakesEveryEntryOldestFirst) {
  logSome();
  open();
  QTest::mouseClick(window->findChild<QAbstractButton*>("app_log_share_fab"), Qt::LeftButton);
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 3u; }));
  auto* menu = nav->current()->view()->findChild<kit::AppBottomSheetMenu*>();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->rows().size(), 4);
  QTest::mouseClick(menu->rows()[3], Qt::LeftButton);  // copy
  ASSERT_TRUE(turnUntil([&] { return toastShown("Copied"); }));
  // The list shows the newest entry first, but the copied text starts with the oldest, "started".
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 4);  // three lines and the final line feed
  EXPECT_TRUE(lines[0].endsWith("\tinfo\tapp\tstarted"));
  EXPECT_TRUE(lines[2].endsWith("\terror\tpush\tboom happened"));
  EXPECT_EQ(lines[3], "");

  // A known text on the clipboard shows that a copy without matching entries leaves it alone.
  QGuiApplication::clipboard()->setText("unchanged");
  screen->setSearchText("nowhere");
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::copy), "test");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
  EXPECT_TRUE(turnUntil([&] { return toastShown("Nothing to share"); }));
}

TEST_F(AppLogScreenTest, ExportsTheWholeFileOrTheSearchedEntries) {
  logSome();
  open();
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::sendToChat), "test");
  ASSERT_TRUE(turnUntil([&] { return exports->sent.size() == 1; }));
  // Without a search the log file itself is handed over, not a copy.
  EXPECT_EQ(exports->sent.first(), dir.filePath("app_log.log"));
  EXPECT_FALSE(screen->busy());

  screen->setSearchText("boom");
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::shareToApp), "test");
  ASSERT_TRUE(turnUntil([&] { return exports->shared.size() == 1; }));
  const QString file = exports->shared.first();
  // With a search a new file is written, named with the prefix and the fake clock's time to the
  // minute, so the 300 ms added in logSome do not show.
  EXPECT_TRUE(file.endsWith("/pelorin-log-20260115-1200.txt")) << file.toStdString();
  const QByteArray text = readAll(file);
  EXPECT_TRUE(text.endsWith("\terror\tpush\tboom happened\n")) << text.toStdString();
  // One line feed means one entry: the two that do not match were left out.
  EXPECT_EQ(text.count('\n'), 1);
  QFile::remove(file);

  screen->setSearchText("nowhere");
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::shareToApp), "test");
  EXPECT_TRUE(turnUntil([&] { return toastShown("Nothing to share"); }));
  // The count is still 1, so the empty search result was not shared.
  EXPECT_EQ(exports->shared.size(), 1);
}

TEST_F(AppLogScreenTest, SaveSuggestsAStampedNameAndAppendsTheExtension) {
  logSome();
  open();
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::saveToFile), "test");
  QFileDialog* dialog = nullptr;
  // The dialog appears some turns of the event loop after the action starts, so its pointer is
  // picked up inside the wait.
  ASSERT_TRUE(turnUntil([&] { return (dialog = window->findChild<QFileDialog*>("AppLogSaveDialog")) != nullptr; }));
  EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith("/pelorin-log-20260115-1200.log"));
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_TRUE(name);
  name->setText(dir.filePath("mine"));
  // accept is protected in QFileDialog; calling it by name through the meta-object gets round the
  // access check.
  QMetaObject::invokeMethod(dialog, "accept");
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 3u; }));  // the file-saved sheet
  // "mine" was typed without an extension, so the copy must be at mine.log and nothing at the bare
  // name.
  EXPECT_EQ(readAll(dir.filePath("mine.log")), readAll(dir.filePath("app_log.log")));
  EXPECT_FALSE(QFile::exists(dir.filePath("mine")));
}

TEST_F(AppLogScreenTest, ClearEmptiesTheListAndDeletesTheFiles) {
  logSome();
  open();
  // Forces both files onto the disk first; otherwise their absence at the end would not prove that
  // clear deleted them.
  logger->flushBlocking();
  ASSERT_TRUE(QFile::exists(dir.filePath("app_log.log")));
  ASSERT_TRUE(QFile::exists(dir.filePath("activation.log")));
  fireAndForget(screen->runAction(AppLogScreen::MenuAction::clear), "test");
  ASSERT_TRUE(turnUntil([&] { return toastShown("Log cleared"); }));
  EXPECT_TRUE(screen->list()->entries().isEmpty());
  EXPECT_EQ(screen->subtitle(), "Entries: 0");
  EXPECT_FALSE(QFile::exists(dir.filePath("app_log.log")));
  EXPECT_FALSE(QFile::exists(dir.filePath("activation.log")));
}

TEST_F(AppLogScreenTest, EntrySheetCopiesTheLogLine) {
  logSome();
  open();
  // The click goes to the viewport because rowRect is used in its coordinates; row 0 is the first
  // entry shown.
  QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    screen->list()->rowRect(0).center());
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 3u; }));
  auto* bar = nav->current()->view()->findChild<kit::SheetTitleBar*>();
  ASSERT_TRUE(bar);
  bar->actionButton()->click();
  // The action button also closes the sheet, which brings the count back to 2.
  ASSERT_TRUE(turnUntil([&] { return nav->routes().size() == 2u; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), screen->view().shown().first().formatLine());
}

}  // namespace
