// The security section offscreen over in-memory stores: which changes ask the
// owner first, what each accepted change writes, turning the PIN off (with
// and without the companion link), biometrics without a platform service,
// and the set-up flow reloading the rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "ui/lock/pin_screens.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/security_section.h"
#include "ui/settings/settings_services.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace {

using app::SecurityFlags;
using app::settings::SecuritySection;
using app::settings::SettingsServices;
using app::test::waitFor;
using testing_support::runTask;

// Plain number order is not enough in either table. For relock a longer delay is weaker, yet -1 is
// the weakest of all: 600 to -1 is weaker although the number drops. For wipe a higher threshold
// is weaker, yet 0 means off and is the weakest: 5 to 0 is weaker, 0 to 7 is not.
TEST(SecurityStrictness, WeakerChangesOfRelockAndWipe) {
  struct Case {
    int from, to;
    bool weaker;
  } relock[] = {{60, 300, true}, {600, -1, true}, {0, 30, true},  {300, 30, false},
                {-1, 600, false}, {60, 0, false},  {-1, 0, false}, {30, 60, true}};
  for (const Case& c : relock) EXPECT_EQ(app::settings::relockWeaker(c.from, c.to), c.weaker) << c.from << "->" << c.to;
  Case wipe[] = {{5, 7, true}, {5, 0, true}, {0, 3, false}, {7, 5, false}, {3, 5, true}, {0, 7, false}};
  for (const Case& c : wipe) EXPECT_EQ(app::settings::wipeWeaker(c.from, c.to), c.weaker) << c.from << "->" << c.to;
}

// Fixture that puts the settings services over its own fields. Owner confirmations are answered by
// ownerAnswer and logged in reasons, so the size of reasons tells how often the owner was asked.
class SecuritySectionTest : public app::test::LockScreensTest {
 protected:
  SecuritySectionTest() {
    SettingsServices& s = SettingsServices::installed();
    // Starts from empty services, so a test has only the ports set here and those it adds itself.
    s = SettingsServices{};
    // Built anew from pinConfigured at each call, so a reader sees the current value once setPin()
    // has run.
    s.state = [this] { return app::AppState::initial().copyWith({.pinConfigured = pinConfigured}); };
    s.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      // The objectNameChanged signal of a plain QObject stands in for the state signal, which
      // spares a QObject class of its own. The receiver as context ends the connection when the
      // section is deleted.
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    s.setPinConfigured = [this](bool v) { setPin(v); };
    s.confirmOwner = [this](QPointer<QWidget>, QString reason) -> QCoro::Task<bool> {
      // Logged before the answer, so refused requests count too.
      reasons << reason;
      co_return ownerAnswer;
    };
  }
  // The services hold lambdas that capture this, so they are emptied before the fields go.
  ~SecuritySectionTest() override { SettingsServices::installed() = SettingsServices{}; }

  // The field is set before the signal, because listeners read the state while it is being
  // emitted. Qt emits objectNameChanged only for a name that differs, so the counter supplies a
  // new one each time: "1", "2" and so on.
  void setPin(bool v) {
    pinConfigured = v;
    notifier.setObjectName(QString::number(++changes));
  }

  SecuritySection* show() {
    auto* section = new SecuritySection(home);
    section->resize(400, 400);
    section->show();
    // The section fills its rows after some event loop turns. Either row marks the end of that:
    // RelockRow with a PIN, EnablePinRow without. EXPECT is used because ASSERT can't leave a
    // function that returns a value.
    EXPECT_TRUE(waitFor([section] { return section->findChild<QWidget*>(QStringLiteral("RelockRow")) ||
                                           section->findChild<QWidget*>(QStringLiteral("EnablePinRow")); }));
    QApplication::processEvents();
    return section;
  }

  // Answers the open sheet with the value (nothing: dismissed).
  void answerSheet(const QVariant& value) {
    // More than one route means that the sheet is up above the base page. Popping earlier would
    // not reach the picker, which waits for the value of its own sheet.
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() > 1; }));
    navigator->pop(value);
    QApplication::processEvents();
  }

  // Returns -1000 for a key never written, since -1 and 0 are both real settings here.
  int stored(const QString& key) {
    const std::optional<QVariant> v = prefs->value(key);
    return v ? v->toInt() : -1000;
  }

  bool pinConfigured = true;
  bool ownerAnswer = true;
  QStringList reasons;
  QObject notifier;
  int changes = 0;
};

TEST_F(SecuritySectionTest, RelockPicksAskTheOwnerOnlyWhenWeaker) {
  runTask(SecurityFlags::setRelockSeconds(60));
  SecuritySection* section = show();
  EXPECT_EQ(section->relockSeconds(), 60);

  // The same value: no confirmation, no write.
  auto same = section->pickRelockSeconds();
  // The picker's task stays suspended until the sheet is answered, so it is held in a local and
  // not run to its end with runTask().
  answerSheet(60);
  EXPECT_TRUE(reasons.isEmpty());

  // Weaker, refused: nothing changes.
  ownerAnswer = false;
  auto refused = section->pickRelockSeconds();
  answerSheet(300);
  // Waits for the question to the owner, as the picker goes on only after the sheet has closed.
  ASSERT_TRUE(waitFor([this] { return reasons.size() == 1; }));
  EXPECT_EQ(reasons.last(), "Confirm return to the app");
  EXPECT_EQ(section->relockSeconds(), 60);
  EXPECT_EQ(stored(SecurityFlags::kRelockKey), 60);

  // Weaker, confirmed: shown and written.
  ownerAnswer = true;
  auto weaker = section->pickRelockSeconds();
  answerSheet(-1);
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kRelockKey) == -1; }));
  EXPECT_EQ(section->relockSeconds(), -1);
  // Two in all: the refused request and this one. The stricter step from -1 to 0 below must leave
  // it at two.
  EXPECT_EQ(reasons.size(), 2);

  // Stricter: no confirmation.
  auto stricter = section->pickRelockSeconds();
  answerSheet(0);
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kRelockKey) == 0; }));
  EXPECT_EQ(reasons.size(), 2);

  // Dismissed: nothing.
  auto dismissed = section->pickRelockSeconds();
  // An invalid QVariant is a dismissal. It must not be read as the number 0, which is a choice of
  // its own.
  answerSheet(QVariant());
  EXPECT_EQ(stored(SecurityFlags::kRelockKey), 0);
}

TEST_F(SecuritySectionTest, WipeChangesResetTheCounterAndOffAsksFirst) {
  runTask(SecurityFlags::setPinWipeThreshold(5));
  // A count other than 0 is stored first, or the reset below could not be told from a counter that
  // was never touched.
  runTask(SecurityFlags::setPinFailedCount(2));
  SecuritySection* section = show();
  EXPECT_EQ(section->wipeThreshold(), 5);

  auto off = section->pickPinWipeThreshold();
  answerSheet(0);
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kWipeThresholdKey) == 0; }));
  EXPECT_EQ(reasons, QStringList{"PIN guessing protection"});
  // Waited for on its own: the threshold and the counter are separate writes, and the first may be
  // visible before the second.
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kFailedCountKey) == 0; }));

  runTask(SecurityFlags::setPinFailedCount(3));
  auto stricter = section->pickPinWipeThreshold();
  answerSheet(3);
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kWipeThresholdKey) == 3; }));
  EXPECT_EQ(reasons.size(), 1);  // off to 3 is stricter
  ASSERT_TRUE(waitFor([this] { return stored(SecurityFlags::kFailedCountKey) == 0; }));

  // The value already set: the counter stays.
  runTask(SecurityFlags::setPinFailedCount(1));
  auto same = section->pickPinWipeThreshold();
  answerSheet(3);
  // Picking 3 again is no change; a reset here would give 0 in place of 1.
  EXPECT_EQ(stored(SecurityFlags::kFailedCountKey), 1);
}

TEST_F(SecuritySectionTest, TurningThePinOffClearsItAndShowsTheSetUpRow) {
  // PIN, biometrics and relock delay are all stored beforehand, so the checks can tell what
  // turning the PIN off clears and what it keeps.
  runTask(app::PinStore::instance().savePin(QStringLiteral("1357")));
  runTask(SecurityFlags::setBiometricsEnabled(true));
  runTask(SecurityFlags::setRelockSeconds(300));
  SecuritySection* section = show();
  ASSERT_TRUE(section->pinRowsShown());

  // A failed owner confirmation keeps everything.
  ownerAnswer = false;
  // The fixture sets no hvLinked, so no warning sheet opens and the task can run to its end
  // without an answer.
  runTask(section->disablePin());
  EXPECT_TRUE(runTask(app::PinStore::instance().hasPin()));
  EXPECT_TRUE(pinConfigured);

  ownerAnswer = true;
  runTask(section->disablePin());
  EXPECT_EQ(reasons.last(), "Turn off PIN code");
  EXPECT_FALSE(runTask(app::PinStore::instance().hasPin()));
  EXPECT_FALSE(runTask(SecurityFlags::biometricsEnabled()));
  EXPECT_EQ(runTask(SecurityFlags::relockSeconds()), 300);  // kept
  // Goes false through the setPinConfigured port. The same call sends the state signal, on which
  // the section swaps its rows.
  EXPECT_FALSE(pinConfigured);
  EXPECT_FALSE(section->pinRowsShown());
  EXPECT_TRUE(section->findChild<QWidget*>(QStringLiteral("EnablePinRow")));
}

TEST_F(SecuritySectionTest, WithTheCompanionLinkedTheWarningComesFirst) {
  runTask(app::PinStore::instance().savePin(QStringLiteral("1357")));
  int unlinks = 0;
  // Set before the section is built; the fixture's destructor clears both ports again.
  SettingsServices::installed().hvLinked = [] { return true; };
  SettingsServices::installed().unlinkHushvaneApp = [&unlinks](QPointer<QWidget>) -> QCoro::Task<> {
    ++unlinks;
    co_return;
  };
  SecuritySection* section = show();

  // Cancelling the warning: no owner confirmation, PIN and link stay.
  auto cancelled = section->disablePin();
  // False is the cancel button of the warning. The empty reasons below show that the warning comes
  // before the owner is asked.
  answerSheet(false);
  EXPECT_TRUE(reasons.isEmpty());
  EXPECT_EQ(unlinks, 0);
  EXPECT_TRUE(runTask(app::PinStore::instance().hasPin()));

  // Warning accepted, owner refused: still nothing.
  ownerAnswer = false;
  auto refused = section->disablePin();
  answerSheet(true);
  ASSERT_TRUE(waitFor([this] { return reasons.size() == 1; }));
  // The wait above ends as soon as the owner is asked. This lets the rest of the task run, so that
  // an unlink after a refusal would show.
  QApplication::processEvents();
  EXPECT_EQ(unlinks, 0);
  EXPECT_TRUE(runTask(app::PinStore::instance().hasPin()));

  ownerAnswer = true;
  auto accepted = section->disablePin();
  answerSheet(true);
  // The flag falls through the port, and the test takes it as the end of the work: the unlink and
  // the removal of the PIN must have happened by then.
  ASSERT_TRUE(waitFor([this] { return !pinConfigured; }));
  EXPECT_EQ(unlinks, 1);
  EXPECT_FALSE(runTask(app::PinStore::instance().hasPin()));
}

TEST_F(SecuritySectionTest, BiometricsWithoutAPlatformServiceStayOff) {
  app::PinScreenHooks::localAuth = nullptr;
  SecuritySection* section = show();
  runTask(section->toggleBiometrics(true));
  EXPECT_FALSE(section->biometrics());
  // Checks that the key is absent, which is stricter than reading false: a refused switch must not
  // write at all.
  EXPECT_FALSE(prefs->value(SecurityFlags::kBiometricsKey).has_value());
}

TEST_F(SecuritySectionTest, TheRelockRowShowsTheStoredDelayAsItReads) {
  // A stored 10 reads as 30; 120 is no choice of the picker and shows as a minute.
  for (const auto& [stored, shown] : {std::pair{10, "After 30 sec"}, std::pair{120, "After 1 min"}}) {
    // Written past SecurityFlags, so that the raw value is stored as it is.
    runTask(prefs->setInt(SecurityFlags::kRelockKey, stored));
    SecuritySection* section = show();
    // 10 is read as 30, while 120 stays 120 and only its text falls back to a minute. The capture
    // is spelled stored = stored because C++17 lambdas can't capture a structured binding by name.
    ASSERT_TRUE(waitFor([section, stored = stored] { return section->relockSeconds() == (stored == 10 ? 30 : stored); }));
    auto* relock = section->findChild<kit::SettingsListRow*>(QStringLiteral("RelockRow"));
    ASSERT_TRUE(relock);
    EXPECT_EQ(relock->options().trailingText, shown) << stored;
    // Removed before the next pass, so that two sections never listen and load side by side.
    delete section;
  }
}

// The system prompt, answering as scripted.
class ScriptedLocalAuth : public app::LocalAuthentication {
 public:
  QCoro::Task<bool> authenticate(QString, app::LocalAuthOptions) override {
    // Counted before the answer, so a cancelled prompt is told apart from one that never ran.
    ++prompts;
    co_return answer;
  }
  QCoro::Task<> stopAuthentication() override { co_return; }
  bool answer = true;
  int prompts = 0;
};

TEST_F(SecuritySectionTest, SwitchingBiometricsOnAsksTheOwnerBeforeThePrompt) {
  ScriptedLocalAuth auth;
  // The hook keeps a bare pointer to this local object, so it is reset to null before the test
  // returns.
  app::PinScreenHooks::localAuth = &auth;
  SecuritySection* section = show();
  struct Case {
    const char* what;
    bool owner;
    bool prompt;
    int prompts;
    bool on;
  };
  // The order matters: the last case leaves biometrics on and its key written, while the first two
  // check that the key is absent. The switch off below needs that last case too.
  for (const Case& c : {Case{"a refused owner check runs no prompt", false, true, 0, false},
                        Case{"a cancelled prompt", true, false, 1, false},
                        Case{"the owner and the prompt agree", true, true, 1, true}}) {
    auth.prompts = 0;
    auth.answer = c.prompt;
    ownerAnswer = c.owner;
    reasons.clear();
    runTask(section->toggleBiometrics(true));
    EXPECT_EQ(reasons, QStringList{"Biometric unlock"}) << c.what;  // the owner is asked first, every time
    EXPECT_EQ(auth.prompts, c.prompts) << c.what;
    EXPECT_EQ(section->biometrics(), c.on) << c.what;
    EXPECT_EQ(prefs->value(SecurityFlags::kBiometricsKey).has_value(), c.on) << c.what;  // nothing written unless on
  }
  // Switching off asks nobody.
  reasons.clear();
  // Turning the switch off must also work with no question to the owner, and here it really has
  // something to turn off.
  runTask(section->toggleBiometrics(false));
  EXPECT_TRUE(reasons.isEmpty());
  EXPECT_FALSE(runTask(SecurityFlags::biometricsEnabled()));
  app::PinScreenHooks::localAuth = nullptr;
}

TEST_F(SecuritySectionTest, SettingUpThePinSwitchesTheRowsAndReloads) {
  pinConfigured = false;
  int flows = 0;
  // Plays the set-up flow: it stores a delay of 600 before setPin() sends the state signal, so a
  // section that reloads on it or after the flow finds the new value.
  SettingsServices::installed().runPinSetupFlow = [this, &flows](QPointer<QWidget>) -> QCoro::Task<bool> {
    ++flows;
    auto store = SecurityFlags::setRelockSeconds(600);
    co_await store;
    setPin(true);
    co_return true;
  };
  SecuritySection* section = show();
  ASSERT_FALSE(section->pinRowsShown());
  auto* row = section->findChild<kit::SettingsListRow*>(QStringLiteral("EnablePinRow"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->options().title, "Set up PIN code");
  QTest::mouseClick(row, Qt::LeftButton);
  // The section was built before 600 was stored, so it can show that number only by reading the
  // store again.
  ASSERT_TRUE(waitFor([section] { return section->relockSeconds() == 600; }));
  EXPECT_EQ(flows, 1);
  EXPECT_TRUE(section->pinRowsShown());
  // Looked up after the switch, since the section started out with the set-up row in place of the
  // PIN rows. 600 seconds read as 10 minutes.
  auto* relock = section->findChild<kit::SettingsListRow*>(QStringLiteral("RelockRow"));
  ASSERT_TRUE(relock);
  EXPECT_EQ(relock->options().trailingText, "After 10 min");
}

}  // namespace
