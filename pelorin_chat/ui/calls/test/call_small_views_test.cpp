// The small call views: the status dots' cycle and width, the ringing
// avatar's fitting and rings, the avatar's placeholder for a blank URL and a
// failing picture, the name pill's limit, the self-view's box, switch button
// and minimised circle, and the call panel's motion.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "kit_test_support.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/small_video.h"

namespace {

using namespace std::chrono_literals;
using namespace app::calls;

class SmallViews : public ::testing::Test {
 protected:
  // The reduced-motion test below makes no setReduced call, so it depends on the value this
  // environment starts with.
  kit_test::KitEnvironment env;
};

TEST_F(SmallViews, StatusDotsCycleAtAFixedWidth) {
  kit::TextStyle style;
  style.size = 16;
  CallStatusDots dots(style);
  dots.show();
  QStringList seen;
  // Six readings cover one full cycle of four and the start of the next: none, one, two, three,
  // none, one. The text is read before the clock moves, so the first reading is the starting
  // state.
  for (int i = 0; i < 6; ++i) {
    seen << dots.text();
    // The width is checked on every step, including the one with no dots, since a label that grew
    // with its text would push its neighbours about.
    EXPECT_EQ(dots.width(), 24);
    EXPECT_EQ(dots.sizeHint().width(), 24);
    env.clock.advance(std::chrono::milliseconds(CallStatusDots::kStepMs));
  }
  EXPECT_EQ(seen, QStringList({"", ".", "..", "...", "", "."}));
}

TEST_F(SmallViews, WaitingAvatarFitsTheHeightItIsGiven) {
  struct Case {
    std::optional<qreal> height;
    WaitingAvatarFit fit;
  };
  // No height means the full layout, and extra height above 340 is not used. As the height shrinks
  // the spacing goes first, from 30 to 20 at 300 and to 0 at 280; the avatar shrinks after that.
  // At 100 it is 76, which leaves 24, but at 60 it is held at 56.
  const Case cases[] = {
      {std::nullopt, {120, 340, 30, 280}},
      {400, {120, 340, 30, 280}},
      {340, {120, 340, 30, 280}},
      {300, {120, 300, 20, 280}},
      {280, {120, 280, 0, 280}},
      {100, {76, 100, 0, 100}},
      {60, {56, 60, 0, 60}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waitingAvatarFit(c.height), c.fit) << (c.height ? *c.height : -1);
  }
  WaitingCallAvatar avatar(QStringLiteral("Dana"), QString());
  avatar.resize(280, 100);
  // Centred in both directions: (280 - 76) / 2 = 102 and (100 - 76) / 2 = 12.
  EXPECT_EQ(avatar.avatarRect(), QRectF(102, 12, 76, 76));
  // Rings start at the avatar and fade as they grow.
  EXPECT_DOUBLE_EQ(waitingRing(0, 0, 120, 280).diameter, 120);
  EXPECT_DOUBLE_EQ(waitingRing(0, 0, 120, 280).opacity, 0.3);
  // The rings are a third of a cycle apart, taken as 0.33. Ring 1 at 0.5 is at 0.83 of the way
  // from 120 to 280, a diameter of 252.8.
  EXPECT_NEAR(waitingRing(1, 0.5, 120, 280).diameter, 120 + 160 * 0.83, 1e-9);
  // Ring 2 at 0.5 comes to 0.66 + 0.5 = 1.16, which wraps round to 0.16. The opacity falls from
  // 0.3 in a straight line, here to 0.252.
  EXPECT_NEAR(waitingRing(2, 0.5, 120, 280).opacity, (1 - 0.16) * 0.3, 1e-9);
}

TEST_F(SmallViews, ABlankUrlAndAFailingPictureShowTheInitial) {
  QTemporaryDir dir;
  kit::AvatarImageCache::Options o;
  o.folder = dir.path();
  // The cache is shared by the whole process, so it is pointed at a temporary folder before any
  // avatar asks it for a picture.
  kit::AvatarImageCache::configureShared(o);
  // A URL of nothing but spaces counts as none, so no picture is expected.
  EXPECT_FALSE(callAvatarLook(QStringLiteral("dana"), QStringLiteral("   "), 64).picture);
  EXPECT_EQ(callAvatarLook(QStringLiteral("dana"), QStringLiteral("   "), 64).initial, QStringLiteral("D"));
  // With no name to take a letter from, a question mark stands in.
  EXPECT_EQ(callAvatarLook(QString(), QString(), 64).initial, QStringLiteral("?"));

  // A loopback address on a port where normally nothing listens, so the download fails without
  // needing a network.
  const QString failing = QStringLiteral("https://127.0.0.1:1/avatar.png");
  CallAvatar avatar(QStringLiteral("erin"), failing, 64);
  EXPECT_FALSE(avatar.look().picture);  // loading
  const QString key = kit::avatarCacheKeyFor(failing);
  // Key and width have to match the avatar's own request, or the wait below would watch another
  // cache entry. The 32 is half of the avatar's 64.
  const int width = kit::avatarDecodeWidth(32);
  // An avatar that is still loading has no picture either, so the test waits for the failure
  // itself before it checks the initial.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return kit::AvatarImageCache::shared().state(key, width) == kit::AvatarImageCache::State::failed; }, 10000));
  EXPECT_FALSE(avatar.look().picture);
  EXPECT_EQ(avatar.look().initial, QStringLiteral("E"));
}

TEST_F(SmallViews, ANamePillStopsAt220AndEndsInAnEllipsis) {
  QWidget tile;
  auto* row = new QHBoxLayout(&tile);
  auto* longPill = new ClientNamePill(QString(80, QLatin1Char('W')));
  auto* shortPill = new ClientNamePill(QStringLiteral("Dana"));
  // The layout hands both pills to the tile as children, and the tile deletes them with itself.
  row->addWidget(longPill);
  row->addWidget(shortPill);
  tile.resize(900, 60);
  tile.show();
  QApplication::processEvents();
  EXPECT_LE(longPill->sizeHint().width(), 220);
  EXPECT_LE(longPill->width(), 220);
  EXPECT_TRUE(longPill->shownText().endsWith(QChar(0x2026)));
  EXPECT_EQ(shortPill->shownText(), QStringLiteral("Dana"));
  // The accessible name keeps all 80 letters although the shown text is cut.
  EXPECT_EQ(longPill->accessibleName(), QString(80, QLatin1Char('W')));
  // The extra 10 moves the pill right from its margin of 8 to 18.
  EXPECT_EQ(corneredPillRect(QSize(300, 200), QSize(100, 24), 10), QRect(18, 8, 100, 24));
  // A pill wider than its tile is narrowed to leave 8 on each side: 100 - 16 = 84.
  EXPECT_EQ(corneredPillRect(QSize(100, 200), QSize(220, 24)), QRect(8, 8, 84, 24));
}

TEST_F(SmallViews, SelfViewBoxFollowsTheVideosAspect) {
  struct Case {
    QSizeF video;
    int rotation;
    QSizeF box;
  };
  // The shorter side is 120 and the longer one follows the picture: 120 × 640 / 480 = 160. A
  // quarter turn swaps the sides, a half turn does not.
  const Case cases[] = {
      {QSizeF(), 0, QSizeF(120, 120 / 0.5625)},  // unknown: 120 × 213.33
      {QSizeF(640, 480), 0, QSizeF(160, 120)},
      {QSizeF(480, 640), 0, QSizeF(120, 160)},
      {QSizeF(640, 480), 90, QSizeF(120, 160)},
      {QSizeF(640, 480), 270, QSizeF(120, 160)},
      {QSizeF(640, 480), 180, QSizeF(160, 120)},
  };
  for (const Case& c : cases) {
    const QSizeF box = SmallVideo::boxFor(c.video, c.rotation);
    EXPECT_NEAR(box.width(), c.box.width(), 1e-9);
    EXPECT_NEAR(box.height(), c.box.height(), 1e-9);
  }
  EXPECT_NEAR(SmallVideo::boxFor(QSizeF()).height(), 213.33, 0.01);
  // The argument is added to a base of 84, so 20 gives 104.
  EXPECT_EQ(SmallVideo::bottomOffsetOf(0), 84);
  EXPECT_EQ(SmallVideo::bottomOffsetOf(20), 104);
}

QCoro::Task<int> cameras(int n) { co_return n; }
QCoro::Task<int> camerasFail() {
  throw std::runtime_error("no devices");
  // Never reached, but the co_return makes this function a coroutine. The exception is therefore
  // kept in the task and raised where it is awaited, not thrown out of the call itself.
  co_return 0;
}

TEST_F(SmallViews, TheSwitchButtonNeedsTheCameraOnAndMoreThanOneCamera) {
  struct Case {
    const char* name;
    int count;
    bool fail, cameraOn, button;
  };
  const Case cases[] = {
      {"one camera", 1, false, true, false},
      {"two cameras, camera off", 2, false, false, false},
      {"two cameras, camera on", 2, false, true, true},
      {"listing failed", 2, true, true, false},
  };
  for (const Case& c : cases) {
    QWidget page;
    page.resize(800, 600);
    int switches = 0;
    SmallVideoPorts ports;
    // Count and failure flag are copied into the callback, so it does not depend on the table row.
    ports.countCameras = [n = c.count, fail = c.fail] { return fail ? camerasFail() : cameras(n); };
    ports.switchCamera = [&switches] { ++switches; };
    auto* self = new SmallVideo(QStringLiteral("Я"), QString(), ports, {}, &page);
    self->setCameraOn(c.cameraOn);
    page.show();
    QApplication::processEvents();
    // A failed listing leaves the count at 0, although that row has two cameras, and so no button
    // appears.
    EXPECT_EQ(self->cameraCount(), c.fail ? 0 : c.count) << c.name;
    EXPECT_EQ(self->switchButton() != nullptr, c.button) << c.name;
    EXPECT_EQ(self->cameraOffCard() != nullptr, !c.cameraOn) << c.name;
    if (c.button) {
      // QRect's right edge is inclusive, hence the extra 1: the button sits 6 from the right and 6
      // from the top.
      EXPECT_EQ(self->switchButton()->geometry().topRight(), QPoint(self->width() - 1 - 6, 6)) << c.name;
      kit_test::click(self->switchButton());
      EXPECT_EQ(switches, 1) << c.name;
      // The press must not also count as a tap on the self-view, which would minimise it.
      EXPECT_FALSE(self->minimised()) << c.name;
    }
  }
}

TEST_F(SmallViews, ATapMinimisesTheSelfViewToACircleAndAnotherRestoresIt) {
  QWidget page;
  page.resize(800, 600);
  QList<bool> reported;
  auto* self = new SmallVideo(QStringLiteral("Я"), QString(), {}, [&reported](bool m) { reported << m; }, &page);
  page.show();
  QApplication::processEvents();
  // With no video size yet the box is 120 × 213.33. It sits 12 from the right and 84 from the
  // bottom, so its corner is at (668, 302.67) before rounding.
  EXPECT_EQ(self->geometry(), QRectF(QPointF(800 - 12 - 120, 600 - 84 - 120 / 0.5625), QSizeF(120, 120 / 0.5625)).toRect());
  kit_test::click(self);
  EXPECT_TRUE(self->minimised());
  // The circle moves to the top right corner, 12 from both edges, so its x is 800 - 12 - 52 = 736.
  EXPECT_EQ(self->geometry(), QRect(800 - 12 - 52, 12, 52, 52));
  kit_test::click(self);
  EXPECT_FALSE(self->minimised());
  EXPECT_EQ(reported, QList<bool>({true, false}));
  self->setVideoSize(QSizeF(1280, 720));
  // 120 × 1280 / 720 = 213.33, rounded to 213.
  EXPECT_EQ(self->size(), QSize(213, 120));
  page.resize(1000, 700);
  QApplication::processEvents();
  // The self-view stays tied to the bottom right corner when the page grows. The last 1 in each
  // term is again QRect's inclusive edge.
  EXPECT_EQ(self->geometry().bottomRight(), QPoint(1000 - 12 - 1, 700 - 84 - 1));
}

TEST_F(SmallViews, PanelMotionFrames) {
  using F = CallPanelMotion;
  EXPECT_DOUBLE_EQ(F::appearFrame(0).scale, 0.94);
  EXPECT_DOUBLE_EQ(F::appearFrame(0).opacity, 0);
  EXPECT_DOUBLE_EQ(F::appearFrame(1).scale, 1);
  EXPECT_DOUBLE_EQ(F::appearFrame(1).opacity, 1);
  // Without an origin the leave ends where the appear began, at 0.94 and transparent.
  EXPECT_DOUBLE_EQ(F::leaveFrame(1, false).scale, 0.94);
  EXPECT_DOUBLE_EQ(F::leaveFrame(1, false).opacity, 0);
  // Towards an origin the panel first swells to 1.03 at a quarter of the way and then shrinks to
  // nothing. It stays opaque up to the half and fades after that, so at 0.75 the opacity is 0.5.
  EXPECT_DOUBLE_EQ(F::leaveFrame(0.25, true).scale, 1.03);
  EXPECT_DOUBLE_EQ(F::leaveFrame(0.5, true).opacity, 1);
  EXPECT_DOUBLE_EQ(F::leaveFrame(0.75, true).opacity, 0.5);
  EXPECT_DOUBLE_EQ(F::leaveFrame(1, true).scale, 0);
  EXPECT_DOUBLE_EQ(F::leaveFrame(1, true).opacity, 0);
}

TEST_F(SmallViews, APanelLeaves280msIntoAPointAnd140msWithoutOneTakingNoInput) {
  // Needed for the durations to be real: with reduced motion the leave ends at once and the
  // elapsed check would fail.
  kit::Motion::setReduced(false);
  for (const bool withOrigin : {true, false}) {
    bool left = false;
    auto* child = new QWidget;
    CallPanelMotion panel(child, [&left] { left = true; });
    panel.resize(300, 200);
    panel.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    panel.setLeaving(true, withOrigin ? std::optional<QPointF>(QPointF(280, 10)) : std::nullopt);
    EXPECT_EQ(panel.leaveDurationMs(), withOrigin ? 280 : 140);
    // Input is cut off when the leave starts, not when it ends, so a panel on its way out takes no
    // clicks.
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left; }, 3000));
    // The 20 ms of slack allows for an animation timer that fires slightly early.
    EXPECT_GE(timer.elapsed(), panel.leaveDurationMs() - 20);
    EXPECT_DOUBLE_EQ(panel.frame().opacity, 0);
    // Taking the leave back restores input and full opacity within the call, with no second appear
    // to wait for.
    panel.setLeaving(false);
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(panel.frame().opacity, 1);
  }
}

TEST_F(SmallViews, WithReducedMotionThePanelAppearsAtOnceAndAPanelAlreadyLeavingSkipsTheAppear) {
  auto* child = new QWidget;
  CallPanelMotion panel(child);
  panel.resize(300, 200);
  panel.show();
  // Read straight after show, with no event pass, so the final frame has to be in place by the
  // time show returns.
  EXPECT_DOUBLE_EQ(panel.frame().scale, 1);
  EXPECT_DOUBLE_EQ(panel.frame().opacity, 1);
  EXPECT_TRUE(child->isVisible());

  bool left = false;
  CallPanelMotion leaving(new QWidget, [&left] { left = true; });
  // The leave is requested before the first show, so it is held until then. It takes the place of
  // the appear, and the callback runs inside show.
  leaving.setLeaving(true);
  EXPECT_FALSE(left);  // nothing runs before it is shown
  leaving.show();
  EXPECT_TRUE(left);  // reduced motion: the leave ends at once
}

}  // namespace
