// The lock screen offscreen over in-memory stores: the gate lock unlocks the
// state owner, the relock pops its own route, a wrong PIN keeps it (and a line
// says when the pad has emptied after it), the count of lock screens follows
// their lives, secret mode goes off once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/lock_state.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace {

using testing_support::runTask;

using app::test::waitFor;

QStringList* capturedLines = nullptr;
void captureLine(QtMsgType, const QMessageLogContext&, const QString& line) {
  if (capturedLines) capturedLines->append(line);
}

class LockScreenTest : public app::test::LockScreensTest {
 protected:
  LockScreenTest() { runTask(app::PinStore::instance().savePin(QStringLiteral("246810"))); }

  app::LockScreenServices services() {
    app::LockScreenServices s;
    s.unlockApp = [this] { ++unlocks; };
    s.resetHvEncryptionToggles = [this](QString reason) { resets << reason; };
    return s;
  }
  app::LockScreen* pushLock(bool asRoute) {
    app::LockScreen* lock = nullptr;
    auto* route = new kit::PageRoute([&lock, asRoute, this](QWidget* c) {
      lock = new app::LockScreen(asRoute, services(), c);
      return lock;
    });
    if (asRoute) route->addPopBlocker(&window);
    navigator->push(route);
    return lock;
  }
  void typePin(app::LockScreen* lock, const QString& pin) { LockScreensTest::typePin(lock->scaffold(), pin); }

  int unlocks = 0;
  QStringList resets;
};

TEST_F(LockScreenTest, TheGateLockReadsTheLengthAndUnlocksWithTheRightPin) {
  app::LockScreen* lock = pushLock(false);
  EXPECT_EQ(app::LockState::visibleCount().value(), 1);
  EXPECT_TRUE(waitFor([lock] { return lock->pinLength() == 6; }));
  EXPECT_EQ(lock->scaffold()->pad()->model().length(), 6);
  EXPECT_TRUE(waitFor([this] { return resets.size() == 1; }));
  EXPECT_EQ(resets, QStringList{"app lock"});
  EXPECT_FALSE(lock->biometricsOffered());  // no biometric service on this platform

  QStringList lines;
  capturedLines = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(captureLine);
  const QString padEmptied = QStringLiteral("[Lock] the pad is empty after a wrong PIN");
  typePin(lock, "111111");  // rejected: counted, still locked
  EXPECT_EQ(prefs->value(app::SecurityFlags::kFailedCountKey).value_or(QVariant(0)).toInt(), 1);
  EXPECT_EQ(unlocks, 0);
  EXPECT_EQ(lines.count(padEmptied), 1);  // written once the pad takes digits again
  EXPECT_TRUE(lock->scaffold()->pad()->model().entered().isEmpty());
  typePin(lock, "246810");
  EXPECT_TRUE(waitFor([this] { return unlocks == 1; }));
  EXPECT_EQ(lines.count(padEmptied), 1);  // not for the right PIN
  qInstallMessageHandler(previous);
  capturedLines = nullptr;
  EXPECT_EQ(prefs->value(app::SecurityFlags::kFailedCountKey).value_or(QVariant(0)).toInt(), 0);
}

TEST_F(LockScreenTest, TheRelockPopsItsOwnRouteAndTheCountFollowsItsLife) {
  app::LockState::lastAwayRelock() = std::make_shared<app::AwayRelockDecision>();
  app::LockScreen* lock = pushLock(true);
  ASSERT_EQ(navigator->routes().size(), 2);
  EXPECT_FALSE(navigator->maybePop());
  EXPECT_TRUE(waitFor([lock] { return lock->pinLength() == 6; }));
  typePin(lock, "246810");
  EXPECT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
  EXPECT_EQ(unlocks, 0);  // the application was unlocked all along
  EXPECT_TRUE(waitFor([] { return app::LockState::visibleCount().value() == 0; }));
  EXPECT_FALSE(app::LockState::lastAwayRelock());
}

}  // namespace
