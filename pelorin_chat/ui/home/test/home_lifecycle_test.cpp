// The home's lifecycle steps on the fake clock: the resume refresh (only
// after a pause, at most once in 3 s, the title spinner shown for at least
// 600 ms and left alone when a pull turns it, ended after a failure too) and
// the test for typing and unread changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "testing/fake_clock.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/home_lifecycle.h"

using namespace app;
using namespace app::home;
using namespace std::chrono_literals;

namespace {

// A catch-up that takes 100 ms of the fake clock, failing when asked to.
QCoro::Task<> slowResync(Clock* clock, bool fail) {
  auto waiting = clock->sleep(100ms);
  co_await waiting;
  if (fail) throw std::runtime_error("offline");
}

QCoro::Task<> noHistory() { co_return; }

class HomeLifecycleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 0;
    if (!QCoreApplication::instance()) new QCoreApplication(argc, nullptr);
  }

  HomeLifecycleTest() {
    HomeLifecycleServices s;
    s.clock = &clock;
    s.resync = [this](QString reason) {
      reasons.append(reason);
      return slowResync(&clock, failResync);
    };
    s.flushPendingHistoryRefresh = [this] {
      ++historyFlushes;
      return noHistory();
    };
    lifecycle = std::make_unique<HomeLifecycle>(std::move(s), &pull);
  }

  void pauseAndResume() {
    lifecycle->onLifecycleState(kit::LifecycleState::paused);
    lifecycle->onLifecycleState(kit::LifecycleState::resumed);
  }

  testing_support::FakeClock clock;
  PullToTitleController pull;
  QStringList reasons;
  int historyFlushes = 0;
  bool failResync = false;
  std::unique_ptr<HomeLifecycle> lifecycle;
};

}  // namespace

TEST_F(HomeLifecycleTest, ResumeRefreshNeedsAPauseAndRunsOnceInThreeSeconds) {
  // Resuming without an earlier pause refreshes nothing (the waiting history refresh still runs).
  lifecycle->onLifecycleState(kit::LifecycleState::resumed);
  EXPECT_TRUE(reasons.isEmpty());
  EXPECT_FALSE(pull.refreshing());
  EXPECT_EQ(historyFlushes, 1);

  pauseAndResume();
  EXPECT_EQ(reasons, QStringList{"home-resume"});
  EXPECT_TRUE(pull.refreshing());
  // The catch-up ends after 100 ms; the spinner stays for 600 ms.
  clock.advance(500ms);
  EXPECT_TRUE(pull.refreshing());
  clock.advance(100ms);
  EXPECT_FALSE(pull.refreshing());

  // A second resume within 3 s refreshes nothing; after 3 s it does.
  clock.advance(1000ms);
  pauseAndResume();
  EXPECT_EQ(reasons.size(), 1);
  clock.advance(1400ms);
  pauseAndResume();
  EXPECT_EQ(reasons.size(), 2);
  EXPECT_EQ(historyFlushes, 4);
}

TEST_F(HomeLifecycleTest, ASpinnerAPullTurnsIsLeftAloneAndAFailureStillEndsOurs) {
  pull.setRefreshing(true);
  pauseAndResume();
  EXPECT_EQ(reasons.size(), 1);
  clock.advance(1000ms);
  EXPECT_TRUE(pull.refreshing());  // the pull's own end clears it

  pull.setRefreshing(false);
  failResync = true;
  clock.advance(3000ms);
  pauseAndResume();
  EXPECT_EQ(reasons.size(), 2);
  EXPECT_TRUE(pull.refreshing());
  clock.advance(600ms);
  EXPECT_FALSE(pull.refreshing());
}

TEST_F(HomeLifecycleTest, TheHomeGoingAwayEndsTheRefreshQuietly) {
  pauseAndResume();
  lifecycle.reset();
  clock.advance(1000ms);
  EXPECT_TRUE(pull.refreshing());  // nobody is left to end it, and nothing crashes
}

TEST(TypingOrUnreadChanged, Cases) {
  auto chat = [](const char* id, int unread) {
    ChatFields f;
    f.id = QString::fromLatin1(id);
    f.unreadCount = unread;
    return Chat(f);
  };
  AppData d;
  d.chats = {chat("a", 0), chat("b", 2)};
  const AppState base = AppState::initial().copyWith({.data = d});
  auto with = [&](QList<Chat> chats) {
    AppData next = d;
    next.chats = std::move(chats);
    return base.copyWith({.data = next});
  };
  const Chat a = d.chats.at(0);
  const Chat b = d.chats.at(1);
  EXPECT_FALSE(typingOrUnreadChanged(base, base));
  EXPECT_FALSE(typingOrUnreadChanged(base, with({a.copyWith({.lastMessage = QStringLiteral("new")}), b})));
  EXPECT_TRUE(typingOrUnreadChanged(base, with({a, b.copyWith({.unreadCount = 3})})));
  EXPECT_TRUE(typingOrUnreadChanged(base, with({b, a})));
  EXPECT_TRUE(typingOrUnreadChanged(base, with({a})));
  const AppState typing = base.copyWith({.typingByChat = QHash<QString, QSet<QString>>{{"a", {"u1"}}}});
  EXPECT_TRUE(typingOrUnreadChanged(base, typing));
  EXPECT_FALSE(typingOrUnreadChanged(typing, typing.copyWith({.typingByChat = QHash<QString, QSet<QString>>{{"a", {"u2"}}}})));
}
