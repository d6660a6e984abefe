// The security-key sheet on an offscreen window: the touch and insert
// prompts, Cancel and Escape reaching the ceremony's cancel, the masked PIN
// field whose OK hands over the PIN and empties the field, the attempts left
// after a wrong PIN, Cancel at the PIN question, and the sheet closing when
// the ceremony ends. Writes the touch prompt and the PIN question as PNGs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "ui/sign_in/security_key_sheet.h"

namespace app {
namespace {

void settleSheet(int ms = 120) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class SecurityKeySheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "security_key_sheet_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  SecurityKeySheetTest() {
    window.resize(420, 760);
    navigator = new kit::Navigator(&window);
    navigator->resize(420, 760);
    navigator->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
    window.show();
    settleSheet();
  }

  void wait(SecurityKeyWait what) {
    sheets.showWaiting(what, [this] { ++cancels; });
    settleSheet();
  }
  void ask(SecurityKeyPinRequest request) {
    sheets.askPin(request, [this](std::optional<QString> pin) { answers.push_back(std::move(pin)); });
    settleSheet();
  }
  bool sheetShown() const { return sheets.view() && sheets.view()->isVisible(); }
  void shoot(const QString& name) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/security_key_sheet");
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(dir + u'/' + name)) << name.toStdString();
  }

  QWidget window;
  kit::Navigator* navigator;
  SecurityKeySheets sheets{[this]() -> QWidget* { return navigator; }};
  int cancels = 0;
  std::vector<std::optional<QString>> answers;
};

TEST_F(SecurityKeySheetTest, touchPromptCancelsTheCeremonyAndClosesWhenItEnds) {
  wait(SecurityKeyWait::insertKey);
  ASSERT_TRUE(sheetShown());
  EXPECT_EQ(sheets.view()->title()->text(), "Insert your security key");
  wait(SecurityKeyWait::touchKey);  // the same sheet turns into the touch prompt
  EXPECT_EQ(navigator->routes().size(), 2);
  EXPECT_EQ(sheets.view()->title()->text(), "Touch your security key");
  EXPECT_EQ(sheets.view()->message()->text(), "If several keys are plugged in, touch the one you want to use.");
  EXPECT_FALSE(sheets.view()->pinEdit()->isVisible());
  shoot(QStringLiteral("security_key_touch.png"));
  wait(SecurityKeyWait::touchKeyAgain);
  EXPECT_EQ(sheets.view()->title()->text(), "Touch your security key again");

  QTest::mouseClick(sheets.view()->cancelButton(), Qt::LeftButton);
  settleSheet(400);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(navigator->routes().size(), 1);

  // Escape (the sheet dismissed) cancels as well; the ceremony's end closes it without a cancel.
  wait(SecurityKeyWait::touchKey);
  navigator->maybePop();
  settleSheet(400);
  EXPECT_EQ(cancels, 2);
  wait(SecurityKeyWait::touchKey);
  sheets.close();
  settleSheet(400);
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(SecurityKeySheetTest, pinQuestionIsMaskedHandsOverThePinAndTellsTheAttemptsLeft) {
  wait(SecurityKeyWait::touchKey);
  ask({.afterWrongPin = false, .retriesLeft = 8});
  SecurityKeySheetView* view = sheets.view();
  ASSERT_TRUE(view && view->asksPin());
  EXPECT_EQ(view->title()->text(), "Enter your security key's PIN");
  EXPECT_EQ(view->pinEdit()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(view->notice()->isVisible());  // 8 attempts: nothing to warn of
  QTest::keyClicks(view->pinEdit(), "123");
  EXPECT_FALSE(view->okButton()->isEnabled());  // shorter than any PIN
  QTest::keyClicks(view->pinEdit(), "4");
  QTest::mouseClick(view->okButton(), Qt::LeftButton);
  settleSheet();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], u"1234"_qs);
  EXPECT_TRUE(view->pinEdit()->text().isEmpty());
  EXPECT_FALSE(view->asksPin());  // back to the touch prompt while the key works

  ask({.afterWrongPin = true, .retriesLeft = 2});
  EXPECT_TRUE(view->pinEdit()->text().isEmpty());
  EXPECT_TRUE(view->notice()->isVisible());
  EXPECT_EQ(view->notice()->text(), "Wrong PIN. 2 attempts left.");
  QTest::keyClicks(view->pinEdit(), "000000");
  shoot(QStringLiteral("security_key_pin.png"));
  QTest::keyClick(view->pinEdit(), Qt::Key_Return);
  settleSheet();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], u"000000"_qs);

  ask({.afterWrongPin = true, .retriesLeft = std::nullopt});
  EXPECT_EQ(view->notice()->text(), "Wrong PIN. Try again.");
  ask({.afterWrongPin = false, .retriesLeft = 1});
  EXPECT_EQ(view->notice()->text(), "1 attempt left");
  EXPECT_EQ(cancels, 0);
}

TEST_F(SecurityKeySheetTest, cancelAtThePinQuestionAnswersNothingAndCancels) {
  wait(SecurityKeyWait::touchKey);
  ask({});
  ASSERT_TRUE(sheetShown());
  QTest::keyClicks(sheets.view()->pinEdit(), "9999");
  QTest::mouseClick(sheets.view()->cancelButton(), Qt::LeftButton);
  settleSheet(400);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(sheetShown());
}

}  // namespace
}  // namespace app
