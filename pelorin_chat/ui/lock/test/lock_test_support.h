#pragma once
// The lock and PIN screens' test surroundings: in-memory stores, the PIN
// guard's hooks answering at once, a window with a root navigator over a home
// page, and typing a PIN into a pad that may go away with its screen.

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "utils/security/pin_guard.h"
#include "utils/storage/test/foundation_fixture.h"

namespace app::test {

inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class LockScreensTest : public FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "lock_screens_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  LockScreensTest() {
    PinGuardHooks::signOut = []() -> QCoro::Task<> { co_return; };
    PinGuardHooks::showLastAttemptWarning = [](QObject*) -> QCoro::Task<> { co_return; };
    window.resize(400, 800);
    navigator = new kit::Navigator(&window);
    navigator->resize(400, 800);
    navigator->push(new kit::PageRoute([this](QWidget*) {
      home = new QWidget;
      return home;
    }));
    window.show();
  }
  ~LockScreensTest() override {
    PinGuardHooks::signOut = nullptr;
    PinGuardHooks::showLastAttemptWarning = nullptr;
  }

  // Types the PIN once the pad is free; the screen may close (and take its
  // pad with it) once the PIN is taken.
  static void typePin(kit::PinPadScaffold* scaffold, const QString& pin) {
    QPointer<kit::PinPadPanel> pad = scaffold->pad();
    ASSERT_TRUE(waitFor([pad] { return !pad || !pad->model().busy(); }));
    for (QChar c : pin) {
      if (pad) QTest::keyClick(pad, c.toLatin1());
    }
    ASSERT_TRUE(waitFor([pad] { return !pad || !pad->model().busy(); }));
  }

  // A toast with the text is on the window.
  bool toastShown(const QString& text) const {
    for (auto* pill : window.findChildren<kit::AppToastPill*>()) {
      if (pill->text() == text) return true;
    }
    return false;
  }

  QWidget window;
  kit::Navigator* navigator = nullptr;
  QWidget* home = nullptr;
};

}  // namespace app::test
