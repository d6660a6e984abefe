// The diagnostics rows and the debug section offscreen: the call reports'
// switch, who sees the log row, its two tap areas, switch rows that react only on the switch and
// follow changes made elsewhere, the push renewal's toasts, the test crash
// reaching the handler of unhandled task failures, the face verification's
// two test runs, and the forced re-activation's secret and session id.
#include <gtest/gtest.h>

#include "app_ui_kit/menus.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/settings_rows.h"
#include "config/debug_flags.h"
#include "legacy/services/session_contracts.h"
#include "services/calls/call_diagnostics.h"
#include "log_test_support.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/lock/lock_state.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/debug_section.h"
#include "ui/settings/settings_services.h"

namespace {

using app::test::waitFor;
using namespace app;
using L = LegacyServiceLocator;

// Stands in for the app's session provider with one optional string. The code under test writes it
// through setCurrentSessionId and the test reads the field directly. A cleared id is answered as
// an empty string.
class RecordingSession : public SessionProvider {
 public:
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override { co_return current.value_or(QString()); }
  void setCurrentSessionId(std::optional<QString> id) override { current = id; }
  std::optional<QString> current = QStringLiteral("real-session");
};

// A free coroutine taking its result by value, so the value is copied into the coroutine's frame
// and does not depend on the lambda that made the call.
QCoro::Task<PushEnsureResult> answer(PushEnsureResult result) { co_return result; }

// Adds a logger, clean debug flags and a settings service table to the lock screens' fixture. The
// kit clock, the flags and the installed services are global state, so the constructor sets them
// and the destructor puts them back for the next test.
class DebugSectionTest : public test::LockScreensTest {
 protected:
  // The base class is built first, so its clock, preferences, window and navigator already exist
  // when the logger and the sizes are set here.
  DebugSectionTest() {
    kit::Motion::setReduced(true);
    kit::setKitClock(clock.get());
    DebugFlags::resetForTests();
    logger = log_test::makeTestLogger(*clock, dir.path(), prefs.get());
    // The table gets a raw pointer while the fixture keeps ownership, so the entry must be cleared
    // before the logger is destroyed.
    settings::SettingsServices::installed().logger = logger.get();
    window.resize(420, 900);
    navigator->resize(420, 900);
  }
  // This body runs before the members and the base are destroyed. The table therefore lets go of
  // the logger, and the kit of the clock, while both still exist.
  ~DebugSectionTest() override {
    settings::SettingsServices::installed() = settings::SettingsServices{};
    DebugFlags::resetForTests();
    kit::setKitClock(nullptr);
  }

  // The rows in a page of their own on the navigator.
  template <class Build>
  QWidget* showPage(Build build) {
    // The route keeps its own copy of the builder, as it may call it after this function's
    // argument is gone. Adding a row to the column makes the page its parent, so rows built
    // without a parent are deleted with the page. The page lands on top of the navigator's first
    // route, which makes two routes in all.
    navigator->push(new kit::PageRoute([build](QWidget* c) {
      auto* page = new QWidget(c);
      auto* column = new QVBoxLayout(page);
      for (QWidget* row : build()) column->addWidget(row);
      column->addStretch(1);
      return page;
    }));
    // Lets posted show and layout work run, so the tests can compute click positions from real row
    // sizes.
    QApplication::processEvents();
    return navigator->current()->view();
  }

  // Declared before the logger and so destroyed after it: the directory is still there while the
  // logger shuts down.
  QTemporaryDir dir;
  std::unique_ptr<AppLogger> logger;
};

TEST_F(DebugSectionTest, TheLogRowIsForTestersAndTheLogsRole) {
  // The row needs either the tester mark or the "logs" role. Without the mark, "wallet" gives no
  // row and "logs" gives one; with the mark, an empty role list is enough.
  struct Case {
    bool tester;
    QStringList roles;
    bool logRow;
  } cases[] = {{false, {}, false}, {false, {"wallet"}, false}, {false, {"logs"}, true}, {true, {}, true}};
  for (const Case& c : cases) {
    AppData data;
    data.accountIsTester = c.tester;
    data.accountRoles = c.roles;
    // No call diagnostics service is installed in this test, so the list can hold the log row
    // alone and its size is 0 or 1.
    const QList<QWidget*> rows = settings::diagnosticsItems(home, data);
    EXPECT_EQ(rows.size(), c.logRow ? 1 : 0) << c.tester << c.roles.join(',').toStdString();
    // No layout has taken these rows, so each case deletes its own.
    qDeleteAll(rows);
  }
}

// "Send call reports" is for every account: its switch sets the call reports'
// preference, explains them in a sheet only when switched on, and follows a
// change made elsewhere.
TEST_F(DebugSectionTest, TheCallReportsSwitchIsForEveryoneAndExplainsOnlyWhenSwitchedOn) {
  CallDiagnostics::Deps deps;
  deps.clock = clock.get();
  deps.store = [this]() -> PreferenceStore& { return *prefs; };
  // The service outlives the rows that follow it, as the program's one
  // instance does: the rows go with the navigator after the test's body.
  static std::unique_ptr<CallDiagnostics> service;
  service = std::make_unique<CallDiagnostics>(deps);
  CallDiagnostics& reports = *service;
  // Installing the service is what brings the row in. The default account data below has no tester
  // mark and no role, so the one row expected is not the log row.
  settings::SettingsServices::installed().callDiagnostics = &reports;
  const QList<QWidget*> forAnyone = settings::diagnosticsItems(home, AppData{});
  ASSERT_EQ(forAnyone.size(), 1);
  EXPECT_EQ(forAnyone.first()->objectName(), "DiagnosticsRow_callReports");
  qDeleteAll(forAnyone);

  QWidget* page = showPage([] { return settings::diagnosticsItems(nullptr, AppData{}); });
  auto* toggle = page->findChild<kit::SettingsSwitch*>("DiagnosticsRow_callReports_switch");
  ASSERT_TRUE(toggle);
  EXPECT_FALSE(toggle->isChecked());
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return navigator->routes().size() == 3; }));  // the explainer over the page
  EXPECT_TRUE(reports.enabled.value());
  EXPECT_EQ(prefs->value(CallDiagnostics::kPreferenceKey), QVariant(true));
  // Closes the explainer first, so that the count of two routes further down shows that switching
  // off opened nothing.
  navigator->pop();
  QApplication::processEvents();
  // The same switch now goes from on to off. The service's value is awaited, and one more pass of
  // events gives a stray sheet the chance to appear before the routes are counted.
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !reports.enabled.value(); }));
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), 2u);
  EXPECT_FALSE(toggle->isChecked());
  // Sets the observable without touching the switch. The check follows with no event processing
  // between, so the row has to update within the set call itself.
  reports.enabled.set(true);  // switched elsewhere
  EXPECT_TRUE(toggle->isChecked());
}

// The row has two tap areas: the trailing one turns logging on or off in place, the rest opens the
// log. Each tap is checked for not doing the other's work.
TEST_F(DebugSectionTest, TheLogRowOpensTheLogOrSwitchesLogging) {
  AppData tester;
  tester.accountIsTester = true;
  QWidget* page = showPage([tester] { return settings::diagnosticsItems(nullptr, tester); });
  auto* row = page->findChild<kit::SettingsListRow*>("DiagnosticsRow_appLog");
  ASSERT_TRUE(row);
  auto* toggle = page->findChild<kit::SettingsSwitch*>("DiagnosticsRow_appLog_switch");
  ASSERT_TRUE(toggle->isChecked());

  // Takes the point from the row's own trailing rectangle, so the click stays in the switch area
  // if the row's width or padding changes.
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->trailingAreaRect().center());
  ASSERT_TRUE(waitFor([&] { return !logger->enabled(); }));
  EXPECT_FALSE(toggle->isChecked());
  // Still the first route and this page: the tap on the switch area opened nothing.
  EXPECT_EQ(navigator->routes().size(), 2u);

  // A point 40 pixels from the left edge at half height lies outside the trailing area.
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, row->height() / 2));
  ASSERT_TRUE(waitFor([&] { return navigator->current()->name == "app-log"; }));
  // Logging was switched off by the first tap and must stay off when the log is opened.
  EXPECT_FALSE(logger->enabled());
}

TEST_F(DebugSectionTest, SwitchRowsReactOnlyOnTheSwitchAndFollowTheFlags) {
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  auto* row = page->findChild<kit::SettingsListRow*>("DebugRow_composerGeometry");
  auto* toggle = page->findChild<kit::SettingsSwitch*>("DebugRow_composerGeometry_switch");
  ASSERT_TRUE(row && toggle);
  // A tap on the text part comes first, while the flag is still off, so a row that reacted to it
  // would show at once in the next check.
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, row->height() / 2));
  EXPECT_FALSE(DebugFlags::composerGeometryDebug.value());
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(DebugFlags::composerGeometryDebug.value());
  // The flag changes within the click, but the preference is awaited, since its write may finish
  // later.
  ASSERT_TRUE(waitFor([&] { return prefs->value("debug_composer_geometry").has_value(); }));
  EXPECT_TRUE(prefs->value("debug_composer_geometry")->toBool());

  // Set elsewhere (at start-up, another window): the switch shows it.
  auto* deltaSync = page->findChild<kit::SettingsSwitch*>("DebugRow_deltaSync_switch");
  // This flag is on after the reset, unlike the composer one, so the change from elsewhere is
  // tested in the direction of switching off.
  ASSERT_TRUE(deltaSync->isChecked());
  DebugFlags::deltaSync.set(false);
  EXPECT_FALSE(deltaSync->isChecked());
  // The fixed texts of the rows that have no catalogue entry.
  EXPECT_EQ(page->findChild<kit::SettingsListRow*>("DebugRow_disableSocketIo")->options().title,
            QString::fromUtf8("Не использовать Socket.IO"));
}

TEST_F(DebugSectionTest, TheWizardRowOpensTheTesterMenu) {
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  auto* row = page->findChild<kit::SettingsListRow*>("DebugRow_wizard");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->options().title, QString::fromUtf8("Визард"));
  QTest::mouseClick(row, Qt::LeftButton);
  // The menu is searched for from the window, as it opens above the page and is not among the
  // page's children.
  ASSERT_TRUE(waitFor([&] { return page->window()->findChild<kit::AppBottomSheetMenu*>() != nullptr; }));
  EXPECT_EQ(page->window()->findChild<kit::AppBottomSheetMenu*>()->rows().size(), 2);
}

TEST_F(DebugSectionTest, PushRenewalReportsItsOutcome) {
  struct Case {
    PushEnsureResult result;
    QString toast;
  } cases[] = {{PushEnsureResult::success, "Push subscription updated"},
               {PushEnsureResult::failure, "Failed to subscribe to push. Check the log."}};
  // The page is built once, before either answer is installed, so the row has to look up the
  // renewal function at the moment of the tap.
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  for (const Case& c : cases) {
    // The result is copied into the lambda, which stays in the service table after this turn of
    // the loop.
    settings::SettingsServices::installed().resubscribeToPush = [r = c.result] { return answer(r); };
    QTest::mouseClick(page->findChild<QWidget*>("DebugRow_resubscribePush"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return toastShown(c.toast); })) << c.toast.toStdString();
    // Toasts are timed by the fake clock, so time has to be moved on by hand before the next case.
    clock->advance(std::chrono::seconds(3));
  }
}

// The SignalR switch renews the push subscription after its flag in both
// directions and reports it; the other channel switches do not.
TEST_F(DebugSectionTest, TheSignalRSwitchRenewsPushBothWays) {
  int renewals = 0;
  // Counts the calls and always reports success, so the count shows which switch asked for a
  // renewal.
  settings::SettingsServices::installed().resubscribeToPush = [&renewals] {
    ++renewals;
    return answer(PushEnsureResult::success);
  };
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  auto* signalR = page->findChild<kit::SettingsSwitch*>("DebugRow_disableSignalR_switch");
  auto* socketIo = page->findChild<kit::SettingsSwitch*>("DebugRow_disableSocketIo_switch");
  ASSERT_TRUE(signalR && socketIo);
  // Socket.IO is switched first, with the count at 0. A renewal from it would be added to the one
  // that SignalR causes.
  QTest::mouseClick(socketIo, Qt::LeftButton);
  ASSERT_TRUE(waitFor([] { return DebugFlags::disableSocketIo.value(); }));
  QTest::mouseClick(signalR, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return renewals == 1; }));
  EXPECT_TRUE(DebugFlags::disableSignalR.value());
  EXPECT_TRUE(waitFor([&] { return toastShown("Push subscription updated"); }));
  clock->advance(std::chrono::seconds(3));
  // The second click clears the flag again and must bring the count from 1 to 2, which proves that
  // switching off renews as well.
  QTest::mouseClick(signalR, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return renewals == 2; }));
  EXPECT_FALSE(DebugFlags::disableSignalR.value());
}

TEST_F(DebugSectionTest, TestCrashIsAnUnhandledStateErrorWithItsText) {
  std::optional<QString> reported;
  // Replaces the global handler for failures of tasks nobody awaits. It writes into a local
  // variable of this test, so it must be removed before the test returns.
  setFireAndForgetReporter([&](const QString&, std::exception_ptr error) {
    try {
      // An exception_ptr gives no access to its object, so it is thrown again here and sorted by
      // type in the handlers below.
      std::rethrow_exception(error);
    } catch (const std::logic_error& e) {
      reported = QString::fromStdString(e.what());
    } catch (...) {
      // A wrong type gets a text of its own, so the comparison at the end fails with a clear
      // message and the exception does not leave the handler.
      reported = QStringLiteral("another kind");
    }
  });
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  QTest::mouseClick(page->findChild<QWidget*>("DebugRow_testCrash"), Qt::LeftButton);
  EXPECT_FALSE(reported);  // raised from a posted task, not inside the tap
  EXPECT_TRUE(waitFor([&] { return reported.has_value(); }));
  EXPECT_EQ(reported, "Test crash (Crashlytics)");
  setFireAndForgetReporter({});
}

TEST_F(DebugSectionTest, TestReactivationSpoilsTheSecretAndTheSession) {
  // Shared with the service locator, so the test can still read the id that the tapped row writes.
  auto session = std::make_shared<RecordingSession>();
  L::registerSingleton<SessionProvider>(session);
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  QTest::mouseClick(page->findChild<QWidget*>("DebugRow_testActivation"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return session->current == "00000000-0000-0000-0000-000000000000"; }));
  // The stored secret is read through the same secure store the app uses; runTask carries the
  // asynchronous read through to its value.
  EXPECT_EQ(testing_support::runTask(secure().read("pelorin_ss")), "ZVLVKTFRM_WDF_COHC");
  const QString notice = QString::fromUtf8("Secret и сессия испорчены. Следующий API-вызов вызовет переактивацию.");
  EXPECT_TRUE(waitFor([&] { return toastShown(notice); }));
  // Shown for 4 s, then faded in 200 ms.
  clock->advance(std::chrono::milliseconds(3900));
  // At 3900 ms the toast is still inside its 4000 ms, so it must be showing.
  EXPECT_TRUE(toastShown(notice));
  // Brings the total to 4300 ms, past the end of the fade at 4000 + 200 = 4200 ms.
  clock->advance(std::chrono::milliseconds(400));
  // Qt does not handle deleteLater in an ordinary processEvents call made from the same loop
  // level, so the pending deletions are sent explicitly before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(toastShown(notice));
}

// The two face tests open the owner's face check as a dry run on the root
// navigator, the row choosing the gesture diagnostics; while the lock screen
// is up they do nothing.
TEST_F(DebugSectionTest, TheFaceTestsRunADryRunAndDoNothingWhileLocked) {
  QWidget* page = showPage([] { return QList<QWidget*>{new settings::DebugSection}; });
  // Gives null unless the top route carries the face screen's name. The route's view may be the
  // screen itself or a wrapper around it, and findChild looks at descendants only, hence the cast
  // first.
  const auto faceScreen = [&]() -> FaceVerificationScreen* {
    kit::Route* top = navigator->current();
    if (!top || top->name != QLatin1String("FaceVerificationScreen")) return nullptr;
    auto* view = top->view();
    auto* screen = qobject_cast<FaceVerificationScreen*>(view);
    return screen ? screen : view->findChild<FaceVerificationScreen*>();
  };
  // ASSERT_TRUE returns from this lambda and not from the test, so a missing row is recorded as a
  // failure and the test body goes on.
  const auto tap = [&](const char* row) {
    auto* target = page->findChild<kit::SettingsListRow*>(QString::fromLatin1(row));
    ASSERT_TRUE(target) << row;
    QTest::mouseClick(target, Qt::LeftButton);
  };
  LockState::visibleCount().set(1);  // a lock screen is up
  tap("DebugRow_faceAuthDiagnostics");
  // Gives an opening delayed by a timer or a posted event the time to happen, so that finding no
  // screen means something.
  clock->advance(std::chrono::milliseconds(500));
  QApplication::processEvents();
  EXPECT_FALSE(faceScreen());
  EXPECT_FALSE(DebugFlags::livenessDiagnostic.value());
  // The count is global, so it goes back to 0 both for the taps below and for later tests.
  LockState::visibleCount().set(0);

  // Diagnostics run first and the plain test second, so the second turn also proves that the plain
  // row clears the flag left on by the first.
  for (const bool diagnostics : {true, false}) {
    tap(diagnostics ? "DebugRow_faceAuthDiagnostics" : "DebugRow_faceAuthTest");
    ASSERT_TRUE(waitFor([&] { return faceScreen() != nullptr; })) << diagnostics;
    EXPECT_TRUE(faceScreen()->dryRun());
    EXPECT_EQ(DebugFlags::livenessDiagnostic.value(), diagnostics);
    navigator->pop();
    // Waits until the old screen is gone; otherwise the next turn could take it for its own.
    ASSERT_TRUE(waitFor([&] { return !faceScreen(); }));
  }
}

}  // namespace
