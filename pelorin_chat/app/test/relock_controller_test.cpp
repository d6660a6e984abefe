#include <gtest/gtest.h>

#include "app/relock_controller.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "state/app_state.h"
#include "ui/lock/lock_state.h"

namespace {

using namespace std::chrono_literals;
using app::AppLifecycleState;

// The relock's surroundings: a signed-in, PIN-protected, unlocked application
// whose lock screen push only counts.
struct RelockFixture : ::testing::Test {
  testing_support::FakeClock clock;
  bool applicable = true;
  int lockScreens = 0;
  bool inCall = false;
  int prompts = 0;
  int delaySeconds = 60;
  bool focused = false;
  bool focusQueryFails = false;
  std::optional<AppLifecycleState> lifecycle = AppLifecycleState::resumed;
  int pushes = 0;
  std::unique_ptr<app::RelockController> relock;

  void SetUp() override {
    testing_support::ensureCoreApp();
    app::RelockEnvironment env;
    env.clock = &clock;
    env.relockApplicable = [this] { return applicable; };
    env.lockScreensVisible = [this] { return lockScreens; };
    env.callInProgress = [this] { return inCall; };
    env.openSystemPrompts = [this] { return prompts; };
    env.relockSeconds = [this]() -> QCoro::Task<int> { co_return delaySeconds; };
    env.windowFocused = [this]() -> QCoro::Task<bool> {
      if (focusQueryFails) throw std::runtime_error("no window manager");
      co_return focused;
    };
    env.lifecycleState = [this] { return lifecycle; };
    env.pushLockScreen = [this] {
      ++pushes;
      ++lockScreens;
    };
    relock = std::make_unique<app::RelockController>(std::move(env));
  }
  void TearDown() override { app::LockState::lastAwayRelock().reset(); }

  // Leaves the window for the given time, then comes back.
  void leaveFor(std::chrono::milliseconds time) {
    relock->onAway();
    clock.advance(time);
    relock->onPresent();
  }
};

TEST_F(RelockFixture, AbsenceLocksAfterTheDelayOfTheLockSettings) {
  struct Case {
    int delaySeconds;
    std::chrono::milliseconds away;
    int pushes;
  } cases[] = {
      {0, 900ms, 0},    // back within the second: nothing
      {0, 1100ms, 1},   // at once after the second
      {30, 20s, 0},     // back before the delay ran out
      {30, 32s, 1},     // one second of absence plus 30
      {-1, 3600s, 0},   // never
      {60, 60500ms, 0}, // the second of absence counts before the delay
      {60, 61100ms, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delaySeconds << " away " << c.away.count() << " ms");
    pushes = 0;
    lockScreens = 0;
    delaySeconds = c.delaySeconds;
    leaveFor(c.away);
    EXPECT_EQ(pushes, c.pushes);
    EXPECT_FALSE(relock->relockScheduled());
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

TEST_F(RelockFixture, NothingToLockOrAlreadyLocked) {
  delaySeconds = 0;
  applicable = false;  // signed out, no PIN, or the gate's own lock
  leaveFor(5s);
  EXPECT_EQ(pushes, 0);

  applicable = true;
  lockScreens = 1;  // a lock screen is already there: never stacked
  leaveFor(5s);
  EXPECT_EQ(pushes, 0);

  // The lock screen showing while the delay runs: its end pushes nothing more.
  lockScreens = 0;
  delaySeconds = 10;
  relock->onAway();
  clock.advance(2s);
  lockScreens = 1;
  clock.advance(20s);
  EXPECT_EQ(pushes, 0);
}

TEST_F(RelockFixture, LifecycleStatesCountAsLeavingOrComingBack) {
  delaySeconds = 0;
  for (AppLifecycleState away : {AppLifecycleState::paused, AppLifecycleState::hidden, AppLifecycleState::inactive}) {
    lockScreens = 0;
    pushes = 0;
    relock->onLifecycleState(away);
    clock.advance(500ms);
    relock->onLifecycleState(AppLifecycleState::resumed);
    clock.advance(2s);
    EXPECT_EQ(pushes, 0);
    relock->onLifecycleState(away);
    clock.advance(1100ms);
    EXPECT_EQ(pushes, 1);
    relock->onPresent();
  }
}

TEST_F(RelockFixture, ALockDueDuringACallIsPushedWhenTheCallEnds) {
  delaySeconds = 0;
  inCall = true;
  relock->onAway();
  clock.advance(2s);
  EXPECT_EQ(pushes, 0);
  EXPECT_TRUE(relock->lockDeferredByCall());

  relock->onCallInProgressChanged(true);
  EXPECT_EQ(pushes, 0);
  inCall = false;
  relock->onCallInProgressChanged(false);
  EXPECT_EQ(pushes, 1);
  EXPECT_FALSE(relock->lockDeferredByCall());

  // Signed out meanwhile: the call's end pushes nothing.
  relock->onPresent();
  lockScreens = 0;
  pushes = 0;
  inCall = true;
  relock->onAway();
  clock.advance(2s);
  applicable = false;
  inCall = false;
  relock->onCallInProgressChanged(false);
  EXPECT_EQ(pushes, 0);
}

TEST_F(RelockFixture, ASystemPromptIsNotLeavingButStillUnfocusedAfterwardsIs) {
  delaySeconds = 0;
  prompts = 1;
  relock->onAway();  // the prompt took the focus
  clock.advance(5s);
  EXPECT_FALSE(relock->away());
  EXPECT_EQ(pushes, 0);

  // The prompt closes and the window has the focus again within the checks.
  prompts = 0;
  relock->onPromptsReleased();
  clock.advance(1s);
  focused = true;
  clock.advance(10s);
  EXPECT_EQ(pushes, 0);
  EXPECT_FALSE(relock->away());

  // Still unfocused three seconds after the prompt closed: the away timer starts then.
  focused = false;
  relock->onPromptsReleased();
  clock.advance(3s);
  EXPECT_TRUE(relock->away());
  clock.advance(1100ms);
  EXPECT_EQ(pushes, 1);
}

TEST_F(RelockFixture, AFailedFocusQueryIsDecidedByTheLifecycle) {
  delaySeconds = 0;
  focusQueryFails = true;
  lifecycle = AppLifecycleState::resumed;
  relock->onPromptsReleased();
  clock.advance(10s);
  EXPECT_FALSE(relock->away());

  lifecycle = std::nullopt;  // nothing reported yet
  relock->onPromptsReleased();
  clock.advance(10s);
  EXPECT_FALSE(relock->away());

  lifecycle = AppLifecycleState::inactive;
  relock->onPromptsReleased();
  clock.advance(3s);
  EXPECT_TRUE(relock->away());
}

QCoro::Task<> waitUntilUnlocked(testing_support::FakeClock& clock, app::AppState state, bool& done) {
  auto wait = app::LockState::waitUntilAppUnlocked(clock, [state] { return state; });
  co_await wait;
  done = true;
}

TEST_F(RelockFixture, AnUnlockWaiterWaitsForTheLockScreenThatTheRelockDecided) {
  delaySeconds = 0;
  // The push only decides; the lock screen appears 200 ms later.
  bool pushed = false;
  app::RelockEnvironment env;
  env.clock = &clock;
  env.relockApplicable = [] { return true; };
  env.lockScreensVisible = [] { return app::LockState::visibleCount().value(); };
  env.callInProgress = [] { return false; };
  env.openSystemPrompts = [] { return 0; };
  env.relockSeconds = []() -> QCoro::Task<int> { co_return 0; };
  env.windowFocused = []() -> QCoro::Task<bool> { co_return false; };
  env.lifecycleState = [] { return std::optional(AppLifecycleState::resumed); };
  env.pushLockScreen = [&pushed] { pushed = true; };
  app::RelockController controller(std::move(env));

  app::AppState unlocked = app::AppState::initial().copyWith({.authBootstrapped = true, .appUnlocked = true,
                                                              .pinConfigured = true});
  controller.onAway();
  clock.advance(1s);
  ASSERT_TRUE(pushed);
  bool done = false;
  auto waiter = waitUntilUnlocked(clock, unlocked, done);
  clock.advance(200ms);
  EXPECT_FALSE(done);  // no lock screen yet, but the relock said it locked
  app::LockState::visibleCount().set(1);
  clock.advance(5s);
  EXPECT_FALSE(done);
  app::LockState::visibleCount().set(0);
  app::LockState::lastAwayRelock().reset();
  QCoreApplication::processEvents();
  clock.advance(100ms);
  EXPECT_TRUE(done);
}

}  // namespace
