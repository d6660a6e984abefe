// The PIN screens offscreen over in-memory stores: the labels, the set-up
// flow (mismatch back to step one, the default lock settings, "Done" as the
// only way to a result, the close button saving nothing) and the change-PIN
// steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/pin_screens.h"
#include "ui/lock/test/lock_test_support.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace {

using testing_support::runTask;

using app::test::waitFor;

// A negative wait reads "Never", be it -1 or -30, while zero reads "Always". A wait that has no
// row of its own takes a shorter one's label: 120 seconds reads "After 1 min", not "After 2 min".
TEST(LockSettingLabels, RelockAndWipeLabels) {
  const app::AppLocalizations en = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  struct Case {
    int seconds;
    const char* label;
  } relock[] = {{-1, "Never"}, {-30, "Never"}, {0, "Always"}, {30, "After 30 sec"}, {60, "After 1 min"},
                {120, "After 1 min"}, {300, "After 5 min"}, {600, "After 10 min"}};
  for (const Case& c : relock) EXPECT_EQ(app::relockLabel(en, c.seconds), c.label) << c.seconds;
  EXPECT_EQ(app::pinWipeLabel(en, 1), "1 attempt");
  EXPECT_EQ(app::pinWipeLabel(en, 5), "5 attempts");
  EXPECT_EQ(app::pinWipeLabel(en, 0), "Off");
  EXPECT_EQ(app::pinWipeLabel(en, -2), "Off");
}

class PinScreensTest : public app::test::LockScreensTest {
 protected:
  PinScreensTest() {
    app::PinScreenHooks::pinConfigured = [this] { return pinConfigured; };
    // Notes a flag set to true before any unlock. The mark is never cleared, so a later unlock
    // can't hide a wrong order.
    app::PinScreenHooks::setPinConfigured = [this](bool v) {
      if (v && unlocks == 0) configuredWhileLocked = true;
      pinConfigured = v;
    };
    app::PinScreenHooks::unlockApp = [this] { ++unlocks; };
  }
  // The hooks are static and capture this fixture, so they are emptied before its members go.
  ~PinScreensTest() override {
    app::PinScreenHooks::pinConfigured = nullptr;
    app::PinScreenHooks::setPinConfigured = nullptr;
    app::PinScreenHooks::unlockApp = nullptr;
  }

  // Searches the whole window tree, and gives null while no such screen is open.
  template <class Screen>
  Screen* shown() {
    return window.findChild<Screen*>();
  }
  bool hasPin() { return runTask(app::PinStore::instance().hasPin()); }

  bool pinConfigured = false;
  int unlocks = 0;
  bool configuredWhileLocked = false;
};

// The result stays empty until the flow ends, which tells "still running" from an answer of false.
// It must outlive the flow, which writes through the pointer.
QCoro::Task<> runFlow(QPointer<QWidget> context, std::optional<bool>* result) {
  auto flow = app::runPinSetupFlow(context);
  *result = co_await flow;
}

TEST_F(PinScreensTest, SetUpWithAMismatchThenTheDefaultsAndDone) {
  std::optional<bool> result;
  auto flow = runFlow(home, &result);
  app::PinSetupScreen* setup = shown<app::PinSetupScreen>();
  ASSERT_TRUE(setup);
  typePin(setup->scaffold(), "1111");
  EXPECT_TRUE(setup->repeatStep());
  typePin(setup->scaffold(), "2222");  // mismatch: back to step one
  EXPECT_FALSE(setup->repeatStep());
  EXPECT_FALSE(hasPin());

  // The mismatch dropped the first entry too, so the new PIN is typed twice.
  typePin(setup->scaffold(), "1357");
  typePin(setup->scaffold(), "1357");
  ASSERT_TRUE(waitFor([this] { return shown<app::SecuritySetupScreen>() != nullptr; }));
  EXPECT_TRUE(hasPin());
  EXPECT_TRUE(runTask(app::PinStore::instance().verifyPin("1357")));
  EXPECT_TRUE(pinConfigured);
  EXPECT_EQ(unlocks, 1);
  EXPECT_FALSE(configuredWhileLocked);  // the gate never sees a locked moment
  // The fallback of true makes a missing key fail: the flow must have written false itself.
  EXPECT_FALSE(prefs->value(app::SecurityFlags::kBiometricsKey).value_or(true).toBool());  // none offered here
  // Saving the PIN doesn't end the flow; the result waits for done().
  EXPECT_FALSE(result.has_value());

  app::SecuritySetupScreen* security = shown<app::SecuritySetupScreen>();
  // The defaults may arrive after the screen does, so the test waits for 60 seconds and 5 attempts
  // before it finishes.
  ASSERT_TRUE(waitFor([security] { return security->relockSeconds() == 60 && security->wipeThreshold() == 5; }));
  security->done();
  ASSERT_TRUE(waitFor([&result] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  // Just the home page is left, so both flow screens are off the navigator.
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(PinScreensTest, ClosingTheFlowSavesNothingAndAnswersFalse) {
  std::optional<bool> result;
  auto flow = runFlow(home, &result);
  app::PinSetupScreen* setup = shown<app::PinSetupScreen>();
  ASSERT_TRUE(setup);
  typePin(setup->scaffold(), "4444");  // step one done, closed in step two
  auto* close = setup->findChild<kit::CompactIconButton*>();
  ASSERT_TRUE(close);
  close->click();
  ASSERT_TRUE(waitFor([&result] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_FALSE(hasPin());
  EXPECT_FALSE(pinConfigured);
}

TEST_F(PinScreensTest, ChangingThePinWithAMismatchReturnsToTheNewPinStep) {
  runTask(app::PinStore::instance().savePin("12345"));
  // The route may be deleted once it closes, hence the QPointer and the null check in the last
  // wait.
  QPointer<kit::Route> route = navigator->push(new kit::PageRoute([](QWidget* c) { return new app::ChangePinScreen(c); }));
  app::ChangePinScreen* change = shown<app::ChangePinScreen>();
  ASSERT_TRUE(change);
  // The pad takes its length from the stored five-digit PIN, which arrives later. typePin() waits
  // for a free pad, not for this length.
  ASSERT_TRUE(waitFor([change] { return change->scaffold()->pad()->model().length() == 5; }));
  typePin(change->scaffold(), "12345");
  ASSERT_EQ(change->step(), app::ChangePinScreen::Step::fresh);
  typePin(change->scaffold(), "9876");
  ASSERT_EQ(change->step(), app::ChangePinScreen::Step::confirm);
  typePin(change->scaffold(), "9875");
  // A mismatch (9876, then 9875) goes back to the new PIN, not to the old one, so 12345 isn't
  // asked for again.
  EXPECT_EQ(change->step(), app::ChangePinScreen::Step::fresh);
  typePin(change->scaffold(), "2468");
  typePin(change->scaffold(), "2468");
  ASSERT_TRUE(waitFor([route] { return !route || route->isCompleted(); }));
  EXPECT_TRUE(runTask(app::PinStore::instance().verifyPin("2468")));
}

}  // namespace
