// Swipe to reply: the pull stops at 80 px, a release at 56 px or more replies
// once and springs back in 220 ms, a release short of it only springs back,
// every leftward crossing of 56 px plays the haptic; a touch drag on a bubble
// swipes it (to the left, to the right in a right-to-left list, with the
// reply icon at the other edge), a mouse drag never does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/bubbles/bubble_swipe.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace {

using namespace app;

struct Recorder {
  QStringList replies;
  int haptics = 0;
  void attach(BubbleSwipe& swipe) {
    swipe.onReply = [this](const QString& id) { replies.append(id); };
    swipe.onArmed = [this] { ++haptics; };
  }
};

TEST(BubbleSwipe, PullArmReplyAndSpringBack) {
  testing_support::FakeClock clock;
  BubbleSwipe swipe(clock);
  Recorder r;
  r.attach(swipe);

  swipe.begin("m1");
  for (int i = 0; i < 25; ++i) swipe.update(-4);  // a slow drag of 100 px
  EXPECT_DOUBLE_EQ(swipe.offsetFor("m1"), -80);
  EXPECT_DOUBLE_EQ(swipe.offsetFor("m2"), 0);
  EXPECT_TRUE(swipe.armed());
  EXPECT_EQ(r.haptics, 1);
  swipe.end();
  EXPECT_EQ(r.replies, QStringList{"m1"});
  EXPECT_LT(swipe.offsetFor("m1"), -79);  // springs back from where it was
  clock.advance(std::chrono::milliseconds(110));
  EXPECT_LT(swipe.offsetFor("m1"), -1);
  EXPECT_GT(swipe.offsetFor("m1"), -80);
  clock.advance(std::chrono::milliseconds(110));
  EXPECT_DOUBLE_EQ(swipe.offsetFor("m1"), 0);
  EXPECT_FALSE(swipe.movingFor("m1"));

  // Released at 50 px: back, no reply.
  swipe.begin("m1");
  swipe.update(-50);
  swipe.end();
  EXPECT_EQ(r.replies.size(), 1);
  clock.advance(std::chrono::milliseconds(220));
  EXPECT_DOUBLE_EQ(swipe.offsetFor("m1"), 0);

  // Back and forth across 56 px: a haptic each time it is crossed leftwards; cancel never replies.
  swipe.begin("m2");
  swipe.update(-60);
  swipe.update(10);
  EXPECT_FALSE(swipe.armed());
  swipe.update(-10);
  swipe.update(10);
  swipe.update(-10);
  EXPECT_EQ(r.haptics, 4);
  swipe.update(+200);  // never to the right
  EXPECT_DOUBLE_EQ(swipe.offsetFor("m2"), 0);
  swipe.update(-70);
  swipe.cancel();
  EXPECT_EQ(r.replies.size(), 1);
}

// A grab of the list and the two lines of pixels read from it: just inside
// the bubble's top (no text there) and through the row's middle (where the
// reply icon stands).
struct SwipeShot {
  QImage image;
  int topY, middleY;
};

TEST(BubbleSwipe, ATouchDragPullsTowardTheReadingStartAndTheMouseNever) {
  static int argc = 1;
  static char name[] = "bubble_swipe";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
  // One touch device for the process, as Qt registers it for good.
  static QPointingDevice* touch = QTest::createTouchDevice();
  const auto texts = std::make_shared<const AppLocalizations>(lookupAppLocalizations(AppLocale::fromName(u"en")));
  // Left to right the bubble follows a drag to the left and the icon stands
  // at the right edge; right to left all of it is mirrored.
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    const int toStart = direction == Qt::RightToLeft ? 1 : -1;  // the pull's sign on screen
    testing_support::FakeClock clock;
    const auto swipe = std::make_shared<BubbleSwipe>(clock);
    Recorder r;
    r.attach(*swipe);
    TimelineViewport view(clock);
    kit::ThemeData::install(&view, kit::ThemeData::light());
    view.setRowFactory([&](const QString& key) -> std::unique_ptr<TimelineRow> {
      MessageBubbleInputs in;
      in.swipe = swipe;
      return std::make_unique<MessageBubbleRow>(test::bubbleMessage(key, "Swipe me to reply, please, do swipe me"), in,
                                                texts);
    });
    view.setLayoutDirection(direction);
    view.resize(600, 300);
    view.show();
    view.setItems(0, {"m1"}, {});
    view.ensureLayout();
    BubbleSwipeInput input(view, swipe, nullptr);
    const QRectF row = *view.rowRect("m1");
    const auto [built, layout] = view.builtRow("m1");
    ASSERT_TRUE(built && layout);
    const QRectF bubble = bubbleGeometry(*layout).bubble.translated(row.topLeft());
    ASSERT_GT(bubble.width(), BubbleSwipe::kMaxPull + 60);
    const QPoint start = bubble.center().toPoint();
    const auto shot = [&] { return SwipeShot{view.grab().toImage(), int(bubble.top()) + 3, int(row.center().y())}; };
    const SwipeShot still = shot();

    // The mouse selects text; it never pulls the bubble.
    QTest::mousePress(&view, Qt::LeftButton, {}, start);
    QTest::mouseMove(&view, start - QPoint(toStart * 70, 0));
    QTest::mouseMove(&view, start + QPoint(toStart * 70, 0));
    EXPECT_DOUBLE_EQ(swipe->offsetFor("m1"), 0);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(toStart * 70, 0));
    EXPECT_TRUE(r.replies.isEmpty());

    // A touch drag toward the reading end does not pull; toward the start it
    // pulls, at most 80 px.
    QTest::touchEvent(&view, touch).press(0, start);
    QTest::touchEvent(&view, touch).move(0, start - QPoint(toStart * 40, 0));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(swipe->offsetFor("m1"), 0);
    for (int x = -30; x <= 100; x += 10) {
      QTest::touchEvent(&view, touch).move(0, start + QPoint(toStart * x, 0));
      QCoreApplication::processEvents();
    }
    EXPECT_DOUBLE_EQ(swipe->offsetFor("m1"), -80);

    // The bubble drawn 80 px toward the start, the icon in its circle 8 px
    // from the row's other edge (below the arrow, on a spot the still row left blank).
    const SwipeShot pulled = shot();
    for (int x = int(bubble.left()) + 20; x < int(bubble.right()) - 20; x += 10) {
      const int to = x + toStart * int(BubbleSwipe::kMaxPull);
      if (to < 0 || to >= view.width()) continue;
      EXPECT_EQ(pulled.image.pixel(to, pulled.topY), still.image.pixel(x, still.topY)) << x;
    }
    const int iconX = int(direction == Qt::RightToLeft ? row.left() + 8 + 17 : row.right() - 8 - 17);
    EXPECT_NE(pulled.image.pixel(iconX, pulled.middleY + 12), still.image.pixel(iconX, still.middleY + 12));

    QTest::touchEvent(&view, touch).release(0, start + QPoint(toStart * 100, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.replies, QStringList{"m1"});
    clock.advance(std::chrono::milliseconds(220));
    EXPECT_DOUBLE_EQ(swipe->offsetFor("m1"), 0);
  }
}

}  // namespace
