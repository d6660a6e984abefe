// The home's lifecycle steps on the fake clock: the resume refresh (only
// after a pause, at most once in 3 s, the title spinner shown for at least
// 600 ms and left alone when a pull turns it, ended after a failure too), the
// history-sync report's wait for a ready, resumed home on top, and the test
// for typing and unread changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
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
    s.historySyncAnnounce = &announce;
    s.showSyncReport = [this] {
      ++reportsShown;
      return noHistory();
    };
    s.homeOnTop = [this] { return onTop; };
    s.lifecycleState = [this] { return appState; };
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
  Observable<bool> announce{false};
  int reportsShown = 0;
  bool onTop = true;
  kit::LifecycleState appState = kit::LifecycleState::unknown;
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
  clock.advance(600ms);
  EXPECT_FALSE(pull.refreshing());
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

TEST_F(HomeLifecycleTest, TheHistorySyncReportWaitsUntilTheHomeIsReadyResumedAndOnTop) {
  // Raised before the first frame's steps ended: nothing yet.
  announce.set(true);
  clock.advance(1000ms);
  EXPECT_EQ(reportsShown, 0);
  // Ready, but a sheet covers the home, then the application is in the background.
  onTop = false;
  fireAndForget(lifecycle->afterFirstFrame(), QStringLiteral("test"));
  EXPECT_TRUE(lifecycle->readyForAnnouncements());
  clock.advance(800ms);
  EXPECT_EQ(reportsShown, 0);
  onTop = true;
  appState = kit::LifecycleState::hidden;
  clock.advance(800ms);
  EXPECT_EQ(reportsShown, 0);
  // Resumed and on top: shown once, the flag lowered.
  appState = kit::LifecycleState::resumed;
  clock.advance(400ms);
  EXPECT_EQ(reportsShown, 1);
  EXPECT_FALSE(announce.value());
  clock.advance(2000ms);
  EXPECT_EQ(reportsShown, 1);

  // A run that ends while the home is covered is not reported afterwards.
  onTop = false;
  announce.set(true);
  clock.advance(800ms);
  announce.set(false);
  onTop = true;
  clock.advance(2000ms);
  EXPECT_EQ(reportsShown, 1);
  // A new run raised while the home is on top is reported at once.
  announce.set(true);
  EXPECT_EQ(reportsShown, 2);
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
