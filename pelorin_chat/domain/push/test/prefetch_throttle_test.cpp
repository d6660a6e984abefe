// The background prefetch throttle on the fake clock.
#include <gtest/gtest.h>

#include "domain/push/prefetch_throttle.h"
#include "testing/fake_clock.h"

namespace {

using namespace std::chrono_literals;

TEST(PrefetchThrottle, OneStartPerChatIn3SecondsAndNoneWhileRunning) {
  testing_support::FakeClock clock;
  app::PrefetchThrottle throttle(clock);
  EXPECT_TRUE(throttle.tryStart("c1"));
  EXPECT_FALSE(throttle.tryStart("c1")) << "running";
  throttle.finish("c1");
  clock.setNow(clock.now().addMSecs(1000));
  EXPECT_FALSE(throttle.tryStart("c1")) << "1 s after the start";
  EXPECT_TRUE(throttle.tryStart("c2"));
  clock.setNow(clock.now().addMSecs(1999));
  EXPECT_FALSE(throttle.tryStart("c1")) << "2.999 s after the start";
  clock.setNow(clock.now().addMSecs(1));
  EXPECT_TRUE(throttle.tryStart("c1")) << "3 s after the start";
}

TEST(PrefetchThrottle, ForgetsStartsOlderThanTheWindow) {
  testing_support::FakeClock clock;
  app::PrefetchThrottle throttle(clock);
  for (int i = 0; i < 1000; ++i) {
    const QString chat = QString::number(i);
    ASSERT_TRUE(throttle.tryStart(chat));
    throttle.finish(chat);
    clock.setNow(clock.now().addMSecs(500));
  }
  EXPECT_LE(throttle.trackedStarts(), 6) << "only the starts of the last 3 s are kept";
}

}  // namespace
