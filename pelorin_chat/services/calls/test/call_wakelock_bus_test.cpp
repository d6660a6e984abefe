// The screen wake lock against a fake screen saver on a private session bus:
// one Inhibit for two holders, its cookie given back after the last one.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include "domain/push/linux/test/private_notification_bus.h"
#include "services/calls/call_wakelock.h"
#include "services/calls/linux/screensaver_wake_lock.h"

namespace {

// The desktop's screen saver as far as the inhibition goes.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  // One line per call in order of arrival, with the cookie, so a test can check both the number of
  // calls and which cookie came back.
  QStringList calls;
  // Counts up from a value other than zero, so a cookie that was lost or mixed up shows: the first
  // Inhibit gives 7, the second 8.
  uint nextCookie = 7;

 public Q_SLOTS:
  uint Inhibit(const QString& app, const QString& reason) {
    calls << QStringLiteral("Inhibit %1 (%2) -> %3").arg(app, reason).arg(nextCookie);
    return nextCookie++;
  }
  void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

class ScreenSaverBusTest : public testing_support::PrivateBus {
 protected:
  void SetUp() override {
    PrivateBus::SetUp();
    // The object is registered before the name, so whoever sees the service on the bus can already
    // call it.
    ASSERT_TRUE(serverBus->registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus->registerService("org.freedesktop.ScreenSaver"));
    // The saver sits on serverBus and the lock on clientBus, so the calls really cross the bus and
    // arrive some time later; the tests wait with until().
    app::CallWakelock::setPlatform(std::make_unique<app::ScreenSaverWakeLock>(*clientBus));
  }
  void TearDown() override {
    // The platform is static and would outlast the test, so it is taken out while the bus it talks
    // over is still up.
    app::CallWakelock::setPlatform(nullptr);
    PrivateBus::TearDown();
  }
  FakeScreenSaver saver;
};

TEST_F(ScreenSaverBusTest, OneCookieForTwoHoldersReleasedAfterTheLast) {
  auto a = app::CallWakelock::acquire("video-room-1");
  auto b = app::CallWakelock::acquire("outgoing-2");
  // Both holders are registered before the bus is served, and still a single Inhibit may arrive.
  ASSERT_TRUE(until([this] { return !saver.calls.isEmpty(); }));
  EXPECT_EQ(saver.calls, QStringList{"Inhibit Pelorin Chat (Call in progress) -> 7"});
  auto releaseA = app::CallWakelock::release("video-room-1");
  auto releaseB = app::CallWakelock::release("outgoing-2");
  ASSERT_TRUE(until([this] { return saver.calls.size() == 2; }));
  EXPECT_EQ(saver.calls.last(), "UnInhibit 7");
  // Released before the inhibit was answered: the cookie still goes back.
  auto again = app::CallWakelock::acquire("face-3");
  auto releaseAgain = app::CallWakelock::release("face-3");
  ASSERT_TRUE(until([this] { return saver.calls.size() == 4; }));
  EXPECT_EQ(saver.calls.mid(2), (QStringList{"Inhibit Pelorin Chat (Call in progress) -> 8", "UnInhibit 8"}));
}

TEST_F(ScreenSaverBusTest, NoScreenSaverIsPrintedNotRaised) {
  ASSERT_TRUE(serverBus->unregisterService("org.freedesktop.ScreenSaver"));
  bool done = false;
  // The flag is a parameter and not a capture: a coroutine keeps its parameters in its own frame,
  // while captures stay in the lambda object. The reference is to done, which outlives the wait.
  auto acquire = [](bool& finished) -> QCoro::Task<> {
    QCoro::Task<> acquiring = app::CallWakelock::acquire(QStringLiteral("video-room-5"));
    co_await std::move(acquiring);
    finished = true;
  };
  auto acquiring = acquire(done);
  ASSERT_TRUE(until([&done] { return done; }));
  // The holder still counts as holding the lock although the desktop could not be asked, and
  // acquire() ended without throwing.
  EXPECT_TRUE(app::CallWakelock::on());
  EXPECT_TRUE(saver.calls.isEmpty());
}

}  // namespace

#include "call_wakelock_bus_test.moc"
