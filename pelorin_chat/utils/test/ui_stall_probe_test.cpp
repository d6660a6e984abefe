/*
 * Drives the stall probe with a fake clock and a hand-fed frame source, then checks the one line
 * it logs. Advancing the clock runs the probe's ticks, while hold() moves the time without running
 * them, which is how a busy loop looks to the probe. Frames reach it synchronously through the
 * listener it registered. The tests also check that no timer is left over once a stretch has
 * ended.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "utils/ui_stall_probe.h"

using namespace std::chrono_literals;
using namespace app;

namespace {

// Frames of a given length, each ending at the clock's time.
class FramesOnClock : public FrameTimingFeed {
 public:
  explicit FramesOnClock(testing_support::FakeClock& clock) : _clock(clock) {}
  ListenerId addTimingsListener(Listener listener) override {
    // Holds a single listener. The id is 1 because the probe takes 0 to mean that it has none.
    listener_ = std::move(listener);
    return 1;
  }
  void removeTimingsListener(ListenerId) override { listener_ = nullptr; }

  void frame(qint64 micros) {
    FrameTiming t;
    // Everything but the start falls on the present moment, so the frame's total span is exactly
    // `micros`.
    t.rasterEndMicros = t.buildEndMicros = t.rasterStartMicros = _clock.nowMicros();
    t.vsyncStartMicros = t.buildStartMicros = t.rasterEndMicros - micros;
    if (listener_) listener_(t);
  }

  Listener listener_;

 private:
  testing_support::FakeClock& _clock;
};

// The order of the fields matters: the feed refers to the clock and the probe to both, so the
// probe must be built last and destroyed first. The log store is shared by the program, hence the
// clearing before each test.
class UiStallProbeTest : public ::testing::Test {
 protected:
  UiStallProbeTest() {
    testing_support::ensureCoreApp();
    appLogger().store().clear();
  }

  QStringList lines() const {
    QStringList out;
    for (const LogEntry& e : appLogger().store().entries()) {
      // The prefix "ui-stall | " is 11 characters long.
      if (e.label == "app" && e.message.startsWith("ui-stall | ")) out << e.message.mid(11);
    }
    return out;
  }

  // The UI thread is busy for `by` without the loop running.
  void hold(std::chrono::milliseconds by) { clock.setNow(clock.now().addMSecs(by.count())); }

  testing_support::FakeClock clock;
  FramesOnClock feed{clock};
  UiStallProbe probe{QStringLiteral("sign-in"), clock, feed};
};

TEST_F(UiStallProbeTest, ReportsTheLongestHoldAndTheFramesUpToTheNextFrameAfterTheEnd) {
  probe.begin();
  clock.advance(10ms);  // five ticks on time
  hold(30ms);
  // Armed at 10 ms and run at 42 ms, this tick is 42 - 10 - 2 = 30 ms late.
  clock.advance(2ms);  // the tick that waited
  feed.frame(5000);
  clock.advance(4ms);
  hold(10ms);  // under the limit
  // Armed at 46 ms and run at 58 ms, it is 10 ms late, so it counts as a tick but not as a stall.
  clock.advance(2ms);
  probe.endAtNextFrame();
  clock.advance(2ms);
  feed.frame(7000);

  EXPECT_FALSE(probe.running());
  ASSERT_EQ(lines(), QStringList{"sign-in span=60.0ms ticks=10 longestStall=30.0ms at=+10.0ms >16ms=1 frames=2 "
                                 "longestFrame=7.0ms end=frame"});
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_FALSE(feed.listener_);
}

TEST_F(UiStallProbeTest, TheFrameThatEndsTheStretchCountsItsOwnHold) {
  probe.begin();
  clock.advance(2ms);
  probe.endAtNextFrame();
  hold(20ms);  // building and painting home, before the loop runs again
  // No tick runs after the hold. The pending one was armed at 2 ms, and at 22 ms the probe finds
  // it 22 - 2 - 2 = 18 ms late.
  feed.frame(20000);
  ASSERT_EQ(lines().size(), 1);
  EXPECT_TRUE(lines()[0].contains("longestStall=18.0ms at=+2.0ms >16ms=1 frames=1")) << lines()[0].toStdString();
}

TEST_F(UiStallProbeTest, QuietUntilBegunAndGivesUpOnAStretchThatNeverEnds) {
  feed.frame(40000);
  // Asking for the end while nothing runs must leave no trace, or the next stretch would stop at
  // its first frame.
  probe.endAtNextFrame();
  feed.frame(40000);
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_EQ(clock.pendingTimers(), 0u);

  probe.begin();
  // Ticks keep coming on time until one finds more than 30 s gone, so the report comes without any
  // frame.
  clock.advance(31s);
  EXPECT_FALSE(probe.running());
  ASSERT_EQ(lines().size(), 1);
  EXPECT_TRUE(lines()[0].endsWith("frames=0 longestFrame=0.0ms end=gave up")) << lines()[0].toStdString();
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
