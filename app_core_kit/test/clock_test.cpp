/*
 * Checks timers, coroutine sleeps and failure reports, mostly on a fake clock that moves only when
 * a test advances it, so no real time passes. The RealClock test instead needs the Qt event loop.
 * Coroutines are started with fireAndForget, run up to their sleep at once and go on inside
 * advance.
 */
#include <gtest/gtest.h>

#include <qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

using namespace std::chrono_literals;
using testing_support::FakeClock;

namespace {

TEST(FakeClock, FiresDueTimersInOrderAtTheirOwnTimes) {
  FakeClock clock;
  std::vector<std::pair<int, qint64>> fired;
  const qint64 start = clock.monotonicMs();
  clock.startTimer(300ms, [&] { fired.push_back({3, clock.monotonicMs() - start}); });
  clock.startTimer(100ms, [&] { fired.push_back({1, clock.monotonicMs() - start}); });
  clock.startTimer(100ms, [&] { fired.push_back({2, clock.monotonicMs() - start}); });
  clock.advance(250ms);
  // Both 100 ms timers fire in the order they were started, and each callback reads 100, its own
  // due time, not the 250 the advance ends at.
  EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{1, 100}, {2, 100}}));
  EXPECT_EQ(clock.monotonicMs() - start, 250);
  // 250 + 50 reaches 300 exactly, so a timer due at the very end of an advance fires too.
  clock.advance(50ms);
  EXPECT_EQ(fired.back(), (std::pair<int, qint64>{3, 300}));
}

TEST(FakeClock, TimersStartedByCallbacksFireInTheSameAdvance) {
  FakeClock clock;
  int chain = 0;
  // The callback restarts itself by reference, so step has to outlive the timers. It fires at 10,
  // 20 and 30 ms, all within one advance of 30; the third call starts no further timer, which
  // leaves none pending.
  std::function<void()> step = [&] {
    if (++chain < 3) clock.startTimer(10ms, step);
  };
  clock.startTimer(10ms, step);
  clock.advance(30ms);
  EXPECT_EQ(chain, 3);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FakeClock, CancelledTimerNeverFiresAndWallClockMoves) {
  FakeClock clock;
  bool fired = false;
  auto id = clock.startTimer(5ms, [&] { fired = true; });
  clock.cancelTimer(id);
  const QDateTime before = clock.now();
  clock.advance(1000ms);
  EXPECT_FALSE(fired);
  EXPECT_EQ(before.msecsTo(clock.now()), 1000);
}

// A program that quits right after a timer fired or was cancelled (its
// deletion still waiting for the event loop) leaves no timer behind: each
// timer's callback, which holds `token`, is gone with the clock. The event
// loop's late deletion then finds nothing to delete twice.
TEST(RealClock, AClockGoneRightAfterAFireOrACancelLeavesNoTimer) {
  testing_support::ensureCoreApp();
  const auto token = std::make_shared<int>(0);
  bool fired = false;
  {
    app::RealClock clock;
    clock.startTimer(0ms, [&fired, token] { fired = true; });
    // The deadline turns a timer that never fires into a failed check after five seconds, not a
    // hang.
    const QDeadlineTimer deadline(5000);
    while (!fired && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Cancelled right before the clock goes, with no event loop turn in between; the next timer is
    // still running at that point.
    clock.cancelTimer(clock.startTimer(10min, [token] {}));
    clock.startTimer(10min, [token] {});
  }
  EXPECT_TRUE(fired);
  // One use is the local token itself; a callback still alive would hold another.
  EXPECT_EQ(token.use_count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ScopedTimer, CancelsWhenDestroyed) {
  FakeClock clock;
  bool fired = false;
  {
    // The timer is declared after the clock and in an inner scope, so it is destroyed, and its
    // callback cancelled, before the clock passes 10 ms.
    app::ScopedTimer timer(clock);
    timer.start(10ms, [&] { fired = true; });
    EXPECT_TRUE(timer.active());
  }
  clock.advance(20ms);
  EXPECT_FALSE(fired);
}

// The coroutine keeps references, so the clock and the flag must live until it has finished.
QCoro::Task<> sleepThenMark(app::Clock& clock, bool& done) {
  co_await clock.sleep(250ms);
  done = true;
}

QCoro::Task<> failAfterSleep(app::Clock& clock) {
  co_await clock.sleep(10ms);
  throw std::runtime_error("server went away");
}

TEST(Clock, SleepResumesTheCoroutineWhenTimeArrives) {
  FakeClock clock;
  bool done = false;
  app::fireAndForget(sleepThenMark(clock, done), "sleep");
  // One millisecond short of the 250 ms sleep, to show that it does not resume early.
  clock.advance(249ms);
  EXPECT_FALSE(done);
  clock.advance(1ms);
  EXPECT_TRUE(done);
}

TEST(FireAndForget, ReportsFailuresInsteadOfDroppingThem) {
  FakeClock clock;
  QString reported;
  app::setFireAndForgetReporter(
      [&](const QString& what, std::exception_ptr e) { reported = what + ": " + app::describeException(e); });
  app::fireAndForget(failAfterSleep(clock), "sync");
  clock.advance(10ms);
  // The reporter refers to a local of this test, so it is taken off before that local goes; an
  // empty one brings back the default warning.
  app::setFireAndForgetReporter(nullptr);
  EXPECT_EQ(reported, "sync: server went away");
}

}  // namespace
