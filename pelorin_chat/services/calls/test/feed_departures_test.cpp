// Departing feeds on the fake clock: the teardown at once without video and
// at 550 ms with it, the removal from view at 1150 ms whatever moved the
// teardown, one teardown per departure, settled, and dispose.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "services/calls/feed_departures.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace std::chrono_literals;
using app::departures_detail::DoneSignal;

// The id is all the tests need to tell one feed from another in the view and in the list of
// teardowns.
struct Feed {
  int id = 0;
};

// Marks when a task has ended.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<bool> ended) {
  // The flag is shared and held in the coroutine's frame, so it stays valid even if the task ends
  // after the test has let go of its own copy.
  co_await std::move(task);
  *ended = true;
}

// Runs what is due without moving the fake clock; several passes, because one resumed step may
// queue another.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class FeedDeparturesTest : public ::testing::Test {
 protected:
  FeedDeparturesTest() { testing_support::ensureCoreApp(); }

  // Starts add() and gives the flag its end sets.
  std::shared_ptr<bool> add(int id, std::optional<app::webrtc::FrameValue> frame, int slot = 0) {
    auto ended = std::make_shared<bool>(false);
    // The task is kept in the fixture, since with held teardowns or a pending timer it may outlast
    // this call.
    tasks.push_back(track(departures.add(Feed{id}, frame, slot), ended));
    drain();
    return ended;
  }
  QList<int> visibleIds() const {
    QList<int> ids;
    for (const auto& departing : departures.feeds()) ids << departing.feed.id;
    return ids;
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    drain();
  }

  QCoro::Task<> tearDownFeed(Feed feed) {
    // Recorded when the teardown starts, not when it ends, so a held one is already in the list.
    teardowns << feed.id;
    if (holdTeardowns) {
      // With holdTeardowns set, the test decides when each teardown ends by signalling held[n],
      // where n is the order in which they started.
      auto release = std::make_shared<DoneSignal>();
      held << release;
      DoneSignal::Awaiter waiting{release};
      co_await waiting;
    }
  }

  testing_support::FakeClock clock;
  int changes = 0;
  QList<int> teardowns;
  bool holdTeardowns = false;
  QList<std::shared_ptr<DoneSignal>> held;
  // Declared after the clock, the counters and the held signals that it and its callbacks use, so
  // it is destroyed before them.
  app::FeedDepartures<Feed> departures{clock, [this] { ++changes; }, [this](Feed feed) { return tearDownFeed(feed); }};
  std::vector<QCoro::Task<>> tasks;
};

const app::webrtc::FrameValue kFrame{1280, 720, 0};

TEST_F(FeedDeparturesTest, WithoutVideoAddWaitsForTheTeardownAndTheRecordStaysUntilTheDrop) {
  holdTeardowns = true;
  const auto ended = add(7, std::nullopt, 2);
  EXPECT_EQ(teardowns, QList<int>{7});
  // The teardown has started but hangs on held[0], and add() must not end before it does.
  EXPECT_FALSE(*ended);
  ASSERT_EQ(departures.feeds().size(), 1);
  EXPECT_EQ(departures.feeds()[0].slot, 2);
  EXPECT_FALSE(departures.feeds()[0].showVideo);
  EXPECT_EQ(changes, 1);
  held[0]->signal();
  drain();
  EXPECT_TRUE(*ended);
  // Holding the teardown took no clock time, so the drop is still counted from add(): 1149 ms is
  // one short of 1150.
  advance(1149ms);
  EXPECT_EQ(visibleIds(), QList<int>{7});
  advance(1ms);
  EXPECT_TRUE(visibleIds().isEmpty());
  // Two changes in all, the arrival and the drop; the end of the teardown is not reported as a
  // change.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(teardowns, QList<int>{7});
}

TEST_F(FeedDeparturesTest, WithVideoTheFrozenFrameShowsUntil550AndTheRecordUntil1150) {
  const auto ended = add(3, kFrame);
  // With a last frame add() ends at once and leaves the teardown to the timer, so a caller does
  // not wait for the fade.
  EXPECT_TRUE(*ended);
  EXPECT_TRUE(teardowns.isEmpty());
  ASSERT_EQ(departures.feeds().size(), 1);
  EXPECT_TRUE(departures.feeds()[0].showVideo);
  EXPECT_EQ(departures.feeds()[0].lastFrame->width, 1280);
  advance(549ms);
  EXPECT_TRUE(departures.feeds()[0].showVideo);
  EXPECT_TRUE(teardowns.isEmpty());
  advance(1ms);
  EXPECT_FALSE(departures.feeds()[0].showVideo);
  EXPECT_EQ(teardowns, QList<int>{3});
  // The arrival and the switch from frame to no video. The drop makes it three.
  EXPECT_EQ(changes, 2);
  // 550 + 599 = 1149 ms since add(), so the record is in its last millisecond.
  advance(599ms);
  EXPECT_EQ(visibleIds(), QList<int>{3});
  advance(1ms);
  EXPECT_TRUE(visibleIds().isEmpty());
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(teardowns, QList<int>{3});
}

TEST_F(FeedDeparturesTest, AFlushTearsDownAtOnceButNeverMovesTheDropAndTheFadeTimerDoesNotTearDownAgain) {
  add(1, kFrame);
  add(2, kFrame);
  advance(100ms);
  departures.flush();
  drain();
  EXPECT_EQ(teardowns, (QList<int>{1, 2}));
  for (const auto& departing : departures.feeds()) EXPECT_FALSE(departing.showVideo);
  departures.flush();
  // The flush came at 100 ms, and 100 + 1049 = 1149. On the way the clock passes 550 ms, where the
  // fade timer must find the teardown already done.
  advance(1049ms);
  EXPECT_EQ(visibleIds(), (QList<int>{1, 2}));
  advance(1ms);
  EXPECT_TRUE(visibleIds().isEmpty());
  EXPECT_EQ(teardowns, (QList<int>{1, 2}));
}

TEST_F(FeedDeparturesTest, SettledEndsAtOnceWithNothingPendingElseAfterEveryPendingTeardown) {
  auto idle = std::make_shared<bool>(false);
  tasks.push_back(track(departures.settled(), idle));
  // Checked without a drain: with nothing pending, settled() ends within the call itself.
  EXPECT_TRUE(*idle);

  holdTeardowns = true;
  add(1, std::nullopt);
  add(2, kFrame);
  auto settled = std::make_shared<bool>(false);
  tasks.push_back(track(departures.settled(), settled));
  // Feed 1 has no video and started its teardown on add(); feed 2 starts at 550 ms. settled() was
  // called before that, so it must also cover a teardown that had not begun yet.
  advance(550ms);
  ASSERT_EQ(held.size(), 2);
  held[0]->signal();
  drain();
  EXPECT_FALSE(*settled);
  held[1]->signal();
  drain();
  EXPECT_TRUE(*settled);
}

TEST_F(FeedDeparturesTest, DisposeEmptiesTheViewSilentlyAndStillTearsEveryFeedDown) {
  add(1, kFrame);
  add(2, kFrame);
  // The two additions have been counted by now; from here on the view must empty without another
  // callback.
  const int before = changes;
  departures.dispose();
  drain();
  EXPECT_TRUE(departures.feeds().isEmpty());
  EXPECT_EQ(changes, before);
  EXPECT_EQ(teardowns, (QList<int>{1, 2}));
  // Goes past both 550 and 1150 ms, so a timer left behind by dispose() would show as a change or
  // a second teardown.
  advance(2000ms);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(teardowns, (QList<int>{1, 2}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
