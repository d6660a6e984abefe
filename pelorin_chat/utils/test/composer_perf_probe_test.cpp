/*
 * Drives the composer's performance probe with a fake clock and a fake frame feed, then compares
 * the lines it leaves in the application log. Tests note keystrokes and builds, push frames with
 * chosen timings and advance the clock over the probe's two second windows. A window yields a line
 * when it had a keystroke or a frame above 32 ms, and stopping reports a window that is still
 * open. The log store is shared by the process, so the fixture empties it before each test.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "utils/composer_perf_probe.h"

using namespace std::chrono_literals;
using namespace app;

namespace {

class FakeFrameTimingFeed : public FrameTimingFeed {
 public:
  // Ids count up from 1, so 0 is never handed out and no id is used twice.
  ListenerId addTimingsListener(Listener listener) override {
    listeners[++lastId] = std::move(listener);
    return lastId;
  }
  void removeTimingsListener(ListenerId id) override { listeners.erase(id); }

  // A frame that starts now and takes build, then raster, then a gap.
  void frame(qint64 buildMicros, qint64 rasterMicros, qint64 gapMicros = 0) {
    FrameTiming t;
    t.vsyncStartMicros = 1000000;
    // These 500 µs before the build belong to the frame's total but to neither build nor raster.
    t.buildStartMicros = t.vsyncStartMicros + 500;
    t.buildEndMicros = t.buildStartMicros + buildMicros;
    t.rasterStartMicros = t.buildEndMicros + gapMicros;
    t.rasterEndMicros = t.rasterStartMicros + rasterMicros;
    // Calls go over a copy, so a listener may add or remove listeners while it runs without
    // breaking the loop.
    const auto copy = listeners;
    for (const auto& [id, l] : copy) l(t);
  }
  // A frame whose total span is exactly `totalMicros`.
  void frameOfTotal(qint64 totalMicros) { frame(totalMicros - 500 - 1000, 1000); }

  std::map<ListenerId, Listener> listeners;
  ListenerId lastId = 0;
};

class ComposerPerfProbeTest : public ::testing::Test {
 protected:
  ComposerPerfProbeTest() {
    testing_support::ensureCoreApp();
    appLogger().store().clear();
  }

  // The details of the probe's entries, in order.
  QStringList lines() const {
    QStringList out;
    for (const LogEntry& e : appLogger().store().entries()) {
      // 16 is the length of the prefix tested just before, so both must change together.
      if (e.label == "app" && e.message.startsWith("composer-perf | ")) out << e.message.mid(16);
    }
    return out;
  }

  // The probe is constructed from the clock and the feed, so they must be declared before it; they
  // are then also destroyed after it.
  testing_support::FakeClock clock;
  FakeFrameTimingFeed feed;
  ComposerPerfProbe probe{clock, feed};
};

TEST_F(ComposerPerfProbeTest, IdleFocusWithoutVerySlowFramesLogsOnlyStartAndStop) {
  probe.start();
  feed.frameOfTotal(10000);
  feed.frameOfTotal(20000);  // slow, but not above 32 ms
  feed.frameOfTotal(32000);  // exactly 32 ms is not above it
  // Runs past three window ends; without a keystroke or a frame above 32 ms none of them writes a
  // line.
  clock.advance(6s);
  feed.frameOfTotal(16000);
  probe.stop();
  EXPECT_EQ(lines(), (QStringList{"start", "stop"}));
  EXPECT_TRUE(feed.listeners.empty());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(ComposerPerfProbeTest, OneVerySlowFrameWhileIdleIsReportedWithKeysZero) {
  probe.start();
  // 500 + 25000 + 2500 + 12000 = 40000 µs, so the total exceeds build plus raster by the lead and
  // the gap.
  feed.frame(25000, 12000, 2500);  // total 40 ms
  clock.advance(2s);
  clock.advance(2s);  // the next window is empty again
  EXPECT_EQ(lines(), (QStringList{"start",
                                  "keys=0 len=0 frames=1 >16ms=1 >32ms=1 worst total=40.0ms build=25.0ms "
                                  "raster=12.0ms screenBuilds=0 composerBuilds=0"}));
}

TEST_F(ComposerPerfProbeTest, TypingWindowReportsEveryCounterAndTheWorstFrame) {
  probe.start();
  probe.noteKeystroke(1);
  probe.noteKeystroke(2);
  // len is the latest length and keys the number of notes, hence keys=3 len=1 after 1, 2, 1.
  probe.noteKeystroke(1);  // a deletion is a text change too
  probe.noteScreenBuild();
  probe.noteComposerBuild();
  probe.noteComposerBuild();
  feed.frameOfTotal(16000);              // not above 16 ms
  // 500 + 9100 + 1800 + 7000 = 18400 µs. With the 17000 frame after it this makes two above 16 ms.
  feed.frame(9100, 7000, 1800);          // 18.4 ms, the worst
  feed.frameOfTotal(17000);
  feed.frameOfTotal(8000);
  // One millisecond short of the window's end, so nothing may be reported yet.
  clock.advance(1999ms);
  EXPECT_EQ(lines(), QStringList{"start"});
  clock.advance(1ms);
  probe.noteKeystroke(7);
  probe.stop();  // reports the started window once more
  EXPECT_EQ(lines(), (QStringList{"start",
                                  "keys=3 len=1 frames=4 >16ms=2 >32ms=0 worst total=18.4ms build=9.1ms "
                                  "raster=7.0ms screenBuilds=1 composerBuilds=2",
                                  "keys=1 len=7 frames=0 >16ms=0 >32ms=0 worst total=0.0ms build=0.0ms "
                                  "raster=0.0ms screenBuilds=0 composerBuilds=0",
                                  "stop"}));
}

TEST_F(ComposerPerfProbeTest, StartAndStopTwiceAndNotesWhileStoppedCountNothing) {
  probe.start();
  probe.start();
  EXPECT_EQ(feed.listeners.size(), 1u);
  probe.stop();
  probe.stop();
  probe.noteKeystroke(4);
  probe.noteScreenBuild();
  feed.frameOfTotal(50000);
  EXPECT_EQ(lines(), (QStringList{"start", "stop"}));

  // Counters start from zero on the next focus.
  probe.start();
  // A keystroke or the 50 ms frame carried over from the stopped time would show up as a line for
  // this window.
  clock.advance(2s);
  probe.stop();
  EXPECT_EQ(lines(), (QStringList{"start", "stop", "start", "stop"}));
}

TEST(ComposerPerfProbeFormat, MillisecondsWithOneDecimal) {
  // Rounds to the nearest tenth and does not cut off: 999 µs is 1.0 and 1234567 µs is 1234.6.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0.0ms"}, {18400, "18.4ms"}, {40000, "40.0ms"}, {999, "1.0ms"}, {1234567, "1234.6ms"}};
  for (const auto& [micros, text] : cases) EXPECT_EQ(ComposerPerfProbe::formatMs(micros), text) << micros;
}

}  // namespace
