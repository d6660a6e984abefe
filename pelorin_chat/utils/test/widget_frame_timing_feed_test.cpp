/*
 * Checks frame timing on a real Qt window whose child widget moves a fake clock while it paints.
 * An update goes through the event loop to the feed's event filter, which lets the window paint
 * and tells its listeners the time taken. Durations are exact because only the fake clock is
 * measured, while waiting for the paint uses real time. The same feed then serves a performance
 * probe, and at last the window is checked without listeners.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QWidget>

#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "utils/composer_perf_probe.h"
#include "utils/widget_frame_timing_feed.h"

using namespace std::chrono_literals;
using namespace app;

namespace {

QApplication& guiApp() {
  // QApplication keeps references to argc and argv, so both must live as long as it does. The
  // application is created on the first call and never deleted.
  static int argc = 1;
  static char name[] = "pelorin_test";
  static char* argv[] = {name, nullptr};
  QStandardPaths::setTestModeEnabled(true);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A widget whose painting takes 40 ms of the fake clock.
class SlowWidget : public QWidget {
 public:
  explicit SlowWidget(testing_support::FakeClock& clock) : _clock(clock) {}
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    // The paint itself moves the time, so a measured frame is 40 ms long however fast the machine
    // is.
    _clock.advance(40ms);
  }

 private:
  testing_support::FakeClock& _clock;
};

// Turns the event loop until the widget has painted `count` times in all.
bool waitForPaints(const SlowWidget& widget, int count) {
  // Real time limits the wait to 5 s, as the fake clock would not move if no paint came.
  QElapsedTimer elapsed;
  elapsed.start();
  while (widget.paints < count && elapsed.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return widget.paints >= count;
}

TEST(WidgetFrameTimingFeed, TimesTheWindowsUpdateAndLetsItPaint) {
  guiApp();
  testing_support::FakeClock clock;
  QWidget window;
  window.resize(200, 100);
  // The window owns the child and deletes it. The clock is declared before the window, so it
  // outlives the widget that refers to it.
  auto* child = new SlowWidget(clock);
  child->setParent(&window);
  child->setGeometry(10, 10, 50, 50);
  window.show();
  // The first paint is over before the feed exists, so showing the window does not count as a
  // frame.
  ASSERT_TRUE(waitForPaints(*child, 1));

  WidgetFrameTimingFeed feed(child, clock);
  std::vector<FrameTiming> frames;
  const auto id = feed.addTimingsListener([&frames](const FrameTiming& t) { frames.push_back(t); });
  // The window may have painted more than once by now, so later waits count from here.
  const int before = child->paints;
  child->update();
  ASSERT_TRUE(waitForPaints(*child, before + 1));
  ASSERT_EQ(frames.size(), 1u);
  // The paint's 40 ms all fall between the start and end of the build; raster starts and ends at
  // that same moment.
  EXPECT_EQ(frames[0].totalSpanMicros(), 40000);
  EXPECT_EQ(frames[0].buildDurationMicros(), 40000);
  EXPECT_EQ(frames[0].rasterDurationMicros(), 0);

  // The probe reads the same feed: one frame above 32 ms is reported.
  appLogger().store().clear();
  ComposerPerfProbe probe(clock, feed);
  probe.start();
  child->update();
  ASSERT_TRUE(waitForPaints(*child, before + 2));
  clock.advance(2s);
  probe.stop();
  QStringList lines;
  for (const LogEntry& e : appLogger().store().entries()) lines << e.message;
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[1].startsWith("composer-perf | keys=0 len=0 frames=1 >16ms=1 >32ms=1 worst total=40.0ms "
                                  "build=40.0ms raster=0.0ms"))
      << lines[1].toStdString();

  // Without listeners the window is no longer watched, and still paints.
  feed.removeTimingsListener(id);
  // The first listener also received the frame meant for the probe, so the list is emptied before
  // checking that nothing more arrives.
  frames.clear();
  child->update();
  ASSERT_TRUE(waitForPaints(*child, before + 3));
  EXPECT_TRUE(frames.empty());
}

}  // namespace
