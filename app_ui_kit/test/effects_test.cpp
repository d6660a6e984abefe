// Visual effects: the wallpaper's glyph grid and its fixed picture, the
// pulsing dot, the window visibility that pauses repeating animations, the
// shake and when it runs again, the pull-to-refresh threshold and its 600 ms busy.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "app_ui_kit/effects.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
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

TEST(LoopPhase, PausesWhileTheApplicationWindowIsHidden) {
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
  WindowVisibility::instance().setWindow(&window);
  int ticks = 0;
  QVariantAnimation* loop = loopPhase(spinner, 200, [&ticks](qreal) { ++ticks; });
  EXPECT_TRUE(waitFor([&] { return ticks > 0; }));
  EXPECT_EQ(loop->state(), QAbstractAnimation::Running);
  window.hide();
  EXPECT_EQ(loop->state(), QAbstractAnimation::Paused);
  const int pausedAt = ticks;
  QTest::qWait(100);
  EXPECT_EQ(ticks, pausedAt);
  window.show();
  EXPECT_EQ(loop->state(), QAbstractAnimation::Running);
  EXPECT_TRUE(waitFor([&] { return ticks > pausedAt; }));
  delete spinner;  // its loop goes with it and gives the visibility back
  EXPECT_EQ(WindowVisibility::instance().retainCount(), 0);
  WindowVisibility::instance().setWindow(nullptr);
}

// The shared visibility on the fake clock, with the window's answers scripted.
class WindowVisibilityTest : public ::testing::Test {
 protected:
  KitEnvironment env;
  WindowVisibility& visibility = WindowVisibility::instance();
  int asked = 0;
  bool answer = true;
  bool failing = false;
  void SetUp() override {
    visibility.setQuery([this]() -> QCoro::Task<bool> {
      ++asked;
      if (failing) throw std::runtime_error("no window service");
      co_return answer;
    });
  }
  void TearDown() override {
    while (visibility.retainCount() > 0) visibility.release();
    visibility.setQuery({});
  }
};

TEST_F(WindowVisibilityTest, HiddenItAsksEverySecondUntilTheWindowIsBack) {
  visibility.retain();
  visibility.retain();  // two holders share one subscription and one question
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(visibility.visible().value());
  visibility.onWindowEvent(QStringLiteral("hide"));
  EXPECT_FALSE(visibility.visible().value());
  answer = false;
  env.clock.advance(999ms);
  EXPECT_EQ(asked, 1);
  env.clock.advance(1ms);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(visibility.visible().value());
  // Restored without any event: the next poll sees it.
  answer = true;
  env.clock.advance(1s);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(visibility.visible().value());
  env.clock.advance(5s);
  EXPECT_EQ(asked, 3);  // visible: no more polling
  // "show" applies at once; "focus" asks; anything else is ignored.
  visibility.onWindowEvent(QStringLiteral("hide"));
  visibility.onWindowEvent(QStringLiteral("show"));
  EXPECT_TRUE(visibility.visible().value());
  visibility.onWindowEvent(QStringLiteral("focus"));
  visibility.onWindowEvent(QStringLiteral("move"));
  EXPECT_EQ(asked, 4);
  // One holder gone, the other keeps it; the last one gone, it reads visible and stops.
  visibility.onWindowEvent(QStringLiteral("hide"));
  visibility.release();
  EXPECT_FALSE(visibility.visible().value());
  visibility.release();
  EXPECT_TRUE(visibility.visible().value());
  env.clock.advance(3s);
  EXPECT_EQ(asked, 4);
}

TEST_F(WindowVisibilityTest, AFailingQuestionChangesNothingAndIsLoggedOncePerRetain) {
  QStringList lines;
  static QStringList* sink = nullptr;
  sink = &lines;
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (m.contains(QLatin1String("[DesktopWindow]"))) sink->append(m);
  });
  failing = true;
  visibility.retain();
  visibility.onWindowEvent(QStringLiteral("hide"));
  env.clock.advance(3s);
  EXPECT_FALSE(visibility.visible().value());
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(lines, QStringList{"[DesktopWindow] isVisible failed: no window service"});
  visibility.release();
  visibility.retain();
  EXPECT_EQ(lines.size(), 2);  // a new retain logs its first failure again
  qInstallMessageHandler(before);
}

TEST(PulsingDot, TheRingGrowsAndFadesOverTheFirst55PercentOfThePeriod) {
  using Ring = PulsingDot::Ring;
  const std::optional<Ring> start = PulsingDot::ringAt(0);
  ASSERT_TRUE(start);
  EXPECT_DOUBLE_EQ(start->diameter, 8);
  EXPECT_DOUBLE_EQ(start->alpha, 0.35);
  const std::optional<Ring> half = PulsingDot::ringAt(0.275);
  ASSERT_TRUE(half);
  EXPECT_GT(half->diameter, 14);  // ease-out: past the middle at half the time
  EXPECT_LT(half->diameter, 20);
  EXPECT_NEAR(half->alpha, (1 - (half->diameter - 8) / 12) * 0.35, 1e-9);
  const std::optional<Ring> late = PulsingDot::ringAt(0.54);
  ASSERT_TRUE(late);
  EXPECT_GT(late->diameter, 19.5);
  EXPECT_FALSE(PulsingDot::ringAt(0.55));
  EXPECT_FALSE(PulsingDot::ringAt(0.9));
}

TEST(PulsingDot, UnderReducedMotionItIsAStillDot) {
  KitEnvironment env;  // reduced motion on
  PulsingDot dot(QColor(Qt::red));
  EXPECT_FALSE(dot.pulsing());
  auto paint = [&dot] {
    QImage image(dot.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  const QImage image = paint();
  auto inkAt = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
  EXPECT_TRUE(inkAt(10, 10));
  EXPECT_EQ(image.pixel(10, 14), QColor(Qt::red).rgba());  // the 1.5 px border outside the 8 px dot
  EXPECT_FALSE(inkAt(10, 17));                             // no ring
  EXPECT_FALSE(inkAt(2, 10));
  Motion::setReduced(false);
  paint();
  EXPECT_TRUE(dot.pulsing());
  Motion::setReduced(true);
  paint();
  EXPECT_FALSE(dot.pulsing());
}

// The sheet body's scroll area fades its content to nothing (what lies under
// it shows through) next to an edge that hides more, and not elsewhere.
TEST(EdgeFade, TheContentFadesOutNextToAnEdgeThatHidesMore) {
  KitEnvironment env;
  QWidget under;
  under.setAutoFillBackground(true);
  QPalette palette = under.palette();
  palette.setColor(QPalette::Window, Qt::red);
  under.setPalette(palette);
  under.resize(100, 100);
  struct GreenBlock : QWidget {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
  };
  auto* content = new GreenBlock;
  content->setFixedSize(100, 400);
  auto* area = new FitScrollArea(content, 24);
  area->setParent(&under);
  area->setGeometry(0, 0, 100, 100);
  under.show();
  QApplication::processEvents();
  auto colourAt = [&](int y) { return QColor(under.grab().toImage().pixel(50, y)); };
  EXPECT_FALSE(area->fadesTop());
  EXPECT_TRUE(area->fadesBottom());
  EXPECT_EQ(colourAt(5), QColor(Qt::green));
  EXPECT_EQ(colourAt(50), QColor(Qt::green));
  EXPECT_GT(colourAt(99).red(), 200);  // faded out: the red under it shows
  EXPECT_LT(colourAt(99).green(), 60);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_TRUE(area->fadesTop());
  EXPECT_FALSE(area->fadesBottom());
  EXPECT_GT(colourAt(0).red(), 200);
  EXPECT_EQ(colourAt(50), QColor(Qt::green));
  EXPECT_EQ(colourAt(97), QColor(Qt::green));
}
