// The PIN pad offscreen on the fake kit clock: the check's timing (spinner
// after 200 ms, 500 ms block after a rejection), keys ignored while busy, the
// keyboard, the length buttons and the bottom-left key.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantAnimation>

#include "app_ui_kit/pin_pad.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

// A check the test answers by hand, or at once, or by failing.
struct ScriptedCheck {
  QStringList asked;
  std::optional<std::chrono::milliseconds> delay;  // none: answers at once
  bool answer = false;
  bool fails = false;
};

QCoro::Task<bool> runCheck(ScriptedCheck* check, QString pin) {
  check->asked << pin;
  if (check->delay) {
    auto wait = kitClock().sleep(*check->delay);
    co_await wait;
  }
  if (check->fails) throw std::runtime_error("key store locked");
  co_return check->answer;
}

PinPadOptions optionsFor(ScriptedCheck& check, int length = 4) {
  PinPadOptions options;
  options.length = length;
  options.onCompleted = [&check](QString pin) { return runCheck(&check, pin); };
  return options;
}

void type(PinPadPanel& pad, const QString& digits) {
  for (QChar c : digits) QTest::keyClick(&pad, c.toLatin1());
}

class PinPad : public ::testing::Test {
 protected:
  KitEnvironment env;
  ScriptedCheck check;
};

}  // namespace

TEST_F(PinPad, TheCheckTimingDecidesSpinnerAndBlock) {
  struct Case {
    std::optional<std::chrono::milliseconds> delay;
    bool answer;
    bool fails;
    bool spinnerAt250ms;
  } cases[] = {
      {150ms, true, false, false},  // within 200 ms: no spinner
      {300ms, true, false, true},
      {300ms, false, false, true},
      {std::nullopt, false, true, false},  // a failing check is a rejection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << (c.delay ? c.delay->count() : 0) << " answer " << c.answer);
    check = {};
    check.delay = c.delay;
    check.answer = c.answer;
    check.fails = c.fails;
    PinPadPanel pad(optionsFor(check));
    PinPadModel& model = pad.model();
    type(pad, "1234");
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(check.asked.isEmpty());  // the check starts after the frame
    env.clock.runDue();
    EXPECT_EQ(check.asked, QStringList{"1234"});
    env.clock.advance(250ms);
    EXPECT_EQ(model.showSpinner(), c.spinnerAt250ms && model.busy() && !model.error());
    env.clock.advance(100ms);  // every check has answered now
    EXPECT_FALSE(model.showSpinner());
    const bool accepted = c.answer && !c.fails;
    if (accepted) {
      EXPECT_FALSE(model.busy());
      EXPECT_TRUE(model.entered().isEmpty());
      continue;
    }
    EXPECT_TRUE(model.error());
    EXPECT_TRUE(model.busy());
    type(pad, "99");  // ignored while the rejection shows
    EXPECT_EQ(model.entered(), "1234");
    env.clock.advance(500ms);
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(model.entered().isEmpty());
    type(pad, "5");
    EXPECT_EQ(model.entered(), "5");  // nothing typed during the block leaked in
  }
}

TEST_F(PinPad, DigitsDuringTheCheckNeverReachTheNextPin) {
  check.delay = 1000ms;
  check.answer = true;
  PinPadPanel pad(optionsFor(check));
  type(pad, "12345678");  // holding keys: the extra digits are ignored
  env.clock.advance(1100ms);
  EXPECT_EQ(check.asked, QStringList{"1234"});
  EXPECT_TRUE(pad.model().entered().isEmpty());
}

// With motion on: an entry accepted at once (the first step of a set-up, whose
// next step reuses the pad) leaves every dot empty, the last one too, even
// though its fill had not started to move when the pad was emptied.
TEST_F(PinPad, AnAcceptedEntryEmptiesEveryDrawnDot) {
  kit::Motion::setReduced(false);
  check.answer = true;
  PinPadPanel pad(optionsFor(check));
  type(pad, "1234");
  env.clock.runDue();  // the check runs and accepts
  ASSERT_EQ(check.asked, QStringList{"1234"});
  ASSERT_TRUE(pad.model().entered().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pad.findChildren<QVariantAnimation*>().isEmpty(); }, 5000));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pad.dotFill(i), 0) << "dot " << i;
}

TEST_F(PinPad, KeyboardEditingAndEscape) {
  PinPadPanel pad(optionsFor(check, 6));
  QTest::keyClick(&pad, Qt::Key_Backspace);  // nothing typed: consumed, no change
  EXPECT_TRUE(pad.model().entered().isEmpty());

  QKeyEvent escapeEmpty(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&pad, &escapeEmpty);
  EXPECT_FALSE(escapeEmpty.isAccepted());  // passed on to the screen

  type(pad, "123");
  QTest::keyClick(&pad, Qt::Key_Backspace);
  EXPECT_EQ(pad.model().entered(), "12");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&pad, &escape);
  EXPECT_TRUE(escape.isAccepted());
  EXPECT_TRUE(pad.model().entered().isEmpty());
  QTest::keyClick(&pad, Qt::Key_A);
  EXPECT_TRUE(pad.model().entered().isEmpty());
}

TEST_F(PinPad, PadKeysActOnPressAndTheLengthButtonsStayWithinFourToEight) {
  QList<int> asked;
  PinPadOptions options = optionsFor(check, 4);
  options.onLengthChanged = [&asked](int n) { asked << n; };
  options.showClearKey = true;
  PinPadPanel pad(options);
  pad.resize(pad.sizeHint());
  auto press = [&pad](QChar key) {
    const QRectF r = pad.keyRect(key);
    ASSERT_FALSE(r.isEmpty()) << QString(key).toStdString();
    QTest::mousePress(&pad, Qt::LeftButton, {}, r.center().toPoint());
  };
  EXPECT_TRUE(pad.keyRect('-').isEmpty());  // length 4: no minus
  press('+');
  EXPECT_EQ(asked, QList<int>{5});
  EXPECT_TRUE(pad.keyRect('L').isEmpty());  // clear key only once a digit is typed
  press('7');
  press('3');
  EXPECT_EQ(pad.model().entered(), "73");
  press('L');
  EXPECT_TRUE(pad.model().entered().isEmpty());

  press('9');
  options.length = 8;
  pad.setOptions(options);  // a new length empties the dots
  EXPECT_TRUE(pad.model().entered().isEmpty());
  EXPECT_TRUE(pad.keyRect('+').isEmpty());
  press('-');
  EXPECT_EQ(asked, (QList<int>{5, 7}));
}

TEST_F(PinPad, TheLeadingIconRunsItsActionInsteadOfClearing) {
  int taps = 0;
  PinPadOptions options = optionsFor(check);
  options.leadingIcon = Icon::fingerprint;
  options.onLeadingTap = [&taps] { ++taps; };
  PinPadPanel pad(options);
  pad.resize(pad.sizeHint());
  type(pad, "1");
  QTest::mousePress(&pad, Qt::LeftButton, {}, pad.keyRect('L').center().toPoint());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(pad.model().entered(), "1");
}

TEST(PinPadShake, RisesToSixteenAndEndsStill) {
  EXPECT_DOUBLE_EQ(pinShakeOffset(0), 0);
  EXPECT_NEAR(pinShakeOffset(1), 0, 1e-9);
  qreal peak = 0;
  for (int i = 0; i <= 100; ++i) peak = qMax(peak, pinShakeOffset(i / 100.0));
  EXPECT_NEAR(peak, 16, 0.5);
}
