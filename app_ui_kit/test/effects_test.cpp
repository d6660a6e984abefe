// Visual effects: the wallpaper's glyph grid and its fixed picture, the shake
// and when it runs again, the pull-to-refresh threshold and its 600 ms busy.
#include <gtest/gtest.h>

#include <QLabel>

#include "app_ui_kit/effects.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

TEST(MatrixWallpaper, GlyphGridLevelsAndAFixedPicture) {
  kit_test::app();  // the picture needs fonts
  EXPECT_EQ(matrixGlyphs(14, 16).size(), 1);
  EXPECT_EQ(matrixGlyphs(15, 16).size(), 2);
  EXPECT_TRUE(matrixGlyphs(0, 100).isEmpty());
  const QList<MatrixGlyph> glyphs = matrixGlyphs(140, 320);
  ASSERT_EQ(glyphs.size(), 10 * 20);
  for (int column = 0; column < 10; ++column) {
    int heads = 0;
    for (const MatrixGlyph& g : glyphs) {
      if (g.column != column) continue;
      heads += g.level == 10;
      EXPECT_TRUE(g.level == 10 || (g.level >= 1 && g.level <= 7)) << g.level;
    }
    EXPECT_EQ(heads, 1);  // one head per column
  }
  EXPECT_EQ(MatrixWallpaper::render({140, 320}, true), MatrixWallpaper::render({140, 320}, true));
  EXPECT_NE(MatrixWallpaper::render({140, 320}, true), MatrixWallpaper::render({140, 320}, false));
  MatrixRandom r(7);
  for (int i = 0; i < 100; ++i) EXPECT_LT(r.nextBelow(10), 10u);
}

class Effects : public ::testing::Test {
 protected:
  KitEnvironment env;
};

TEST_F(Effects, ShakeRunsOnActivationAndOnANewTriggerOnly) {
  EXPECT_EQ(AttentionShake::offsetAt(0), 0);
  EXPECT_EQ(AttentionShake::offsetAt(1), 0);
  EXPECT_NEAR(AttentionShake::offsetAt(1.0 / 12), (11.0 / 12) * 8, 1e-9);  // first crest
  TestWindow win;
  auto* shake = new AttentionShake(new QLabel("Recipient"), win.home);
  shake->setGeometry(0, 0, 200, 40);
  shake->setState(false, 0);
  EXPECT_FALSE(shake->shaking());
  shake->setState(true, 1);
  EXPECT_TRUE(shake->shaking());
  env.clock.advance(500ms);
  EXPECT_FALSE(shake->shaking());
  EXPECT_EQ(shake->offset(), 0);
  shake->setState(true, 1);  // same trigger while active: still
  EXPECT_FALSE(shake->shaking());
  shake->setState(true, 2);  // a new submit attempt
  EXPECT_TRUE(shake->shaking());
}

namespace {

QCoro::Task<> refreshTaking(std::chrono::milliseconds ms, int* runs) {
  ++*runs;
  auto wait = kitClock().sleep(ms);
  co_await wait;
}

}  // namespace

// A shake that goes while it runs takes its frame timer with it.
TEST_F(Effects, ShakeDeletedWhileRunningLeavesNoTimer) {
  TestWindow win;
  auto* shake = new AttentionShake(new QLabel("Recipient"), win.home);
  shake->resize(200, 40);
  shake->setState(true, 0);
  ASSERT_TRUE(shake->shaking());
  const size_t timers = env.clock.pendingTimers();
  delete shake;
  EXPECT_EQ(env.clock.pendingTimers(), timers - 1);
  env.clock.advance(std::chrono::milliseconds(100));
}

TEST_F(Effects, PullRefreshesFromEightyPixelsAndStaysBusyAtLeast600ms) {
  PullToTitleController controller;
  int runs = 0;
  std::chrono::milliseconds takes = 50ms;
  PullToTitleGesture gesture(&controller, [&] { return refreshTaking(takes, &runs); });
  gesture.scrollStarted();
  gesture.pulledTo(79.9);
  EXPECT_EQ(controller.state().pull, 79.9);
  gesture.scrollEnded();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(controller.state(), (PullToTitleState{0, false}));
  gesture.scrollStarted();
  gesture.pulledTo(60);
  gesture.overscrolled(-20);
  gesture.scrollEnded();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(controller.state().busy);
  gesture.scrollStarted();  // a second pull while busy is ignored
  gesture.pulledTo(120);
  gesture.scrollEnded();
  EXPECT_EQ(runs, 1);
  env.clock.advance(100ms);
  EXPECT_TRUE(controller.state().busy);  // the task ended at 50 ms
  env.clock.advance(500ms);
  EXPECT_FALSE(controller.state().busy);
  takes = 2000ms;
  gesture.scrollStarted();
  gesture.pulledTo(80);
  gesture.scrollEnded();
  env.clock.advance(1990ms);
  EXPECT_TRUE(controller.state().busy);
  env.clock.advance(20ms);
  EXPECT_FALSE(controller.state().busy);
}

TEST(TitlePullSpinner, LooksAndWidth) {
  using Kind = TitlePullLook::Kind;
  struct Case {
    PullToTitleState state;
    bool busy;
    Kind kind;
    qreal fill;
  };
  const Case cases[] = {
      {{0, false}, false, Kind::nothing, 0},
      {{30, false}, false, Kind::ring, 0.5},
      {{2, false}, false, Kind::ring, 0.05},   // at least a sliver
      {{90, false}, true, Kind::ring, 1.0},    // a pull wins over the busy flag
      {{0, true}, false, Kind::busy, 0},       // refreshing
      {{0, false}, true, Kind::busy, 0},
  };
  for (const Case& c : cases) {
    const TitlePullLook look = titlePullLook(c.state, c.busy, 60);
    EXPECT_EQ(look.kind, c.kind) << c.state.pull;
    EXPECT_DOUBLE_EQ(look.fill, c.fill) << c.state.pull;
  }
  EXPECT_DOUBLE_EQ(titlePullLook({30, false}, false, 60).rotation, -M_PI);  // half a turn against the clock

  KitEnvironment env;
  AppBarTitlePullSpinner spinner(10, 60);
  EXPECT_EQ(spinner.sizeHint(), QSize(0, 0));  // nothing: no gap either
  spinner.setBusy(true);
  EXPECT_EQ(spinner.sizeHint(), QSize(26, 16));
}

TEST(LoopPhase, PausesWhileItsWindowIsHidden) {
  kit_test::app();
  // Waits up to a second of real time for the condition (the animation runs on Qt's own time).
  auto waitFor = [](const std::function<bool()>& condition) {
    for (int i = 0; i < 100 && !condition(); ++i) QTest::qWait(10);
    return condition();
  };
  QWidget window;
  auto* spinner = new QWidget(&window);
  window.resize(100, 100);
  window.show();
  int ticks = 0;
  QVariantAnimation* loop = loopPhase(spinner, 200, [&ticks](qreal) { ++ticks; });
  EXPECT_TRUE(waitFor([&] { return ticks > 0; }));
  EXPECT_EQ(loop->state(), QAbstractAnimation::Running);
  window.hide();
  // The next frame finds the window hidden.
  EXPECT_TRUE(waitFor([&] { return loop->state() == QAbstractAnimation::Paused; }));
  const int pausedAt = ticks;
  QTest::qWait(100);
  EXPECT_LE(ticks, pausedAt + 1);
  window.show();
  EXPECT_TRUE(waitFor([&] { return loop->state() == QAbstractAnimation::Running; }));
  EXPECT_TRUE(waitFor([&] { return ticks > pausedAt + 1; }));
}
