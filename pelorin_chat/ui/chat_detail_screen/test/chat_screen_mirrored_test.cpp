// The chat screen in a right-to-left window: the bubbles' rows mirrored
// (incoming at the right, own at the left, each bubble's inside moved with
// it), the scroll bar at the left; left to right as before.
#include <gtest/gtest.h>

#include "chat_screen_fixture.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

#include <QScrollBar>

namespace app::test {
namespace {

class ChatScreenMirrored : public ChatScreenTest {
 protected:
  ChatScreenMirrored() { startFromJson(kChatsDocument); }

  // A message's bubble and time row in the viewport's coordinates.
  struct Placed {
    QRectF bubble, time;
  };
  Placed placed(ChatDetailScreen* screen, const char* messageId) {
    TimelineViewport& view = *screen->viewport();
    const std::optional<QString> key = screen->timeline().bubbleKeyOf(QString::fromLatin1(messageId));
    if (!key) return {};
    const auto [row, layout] = view.builtRow(*key);
    const std::optional<QRectF> rect = view.rowRect(*key);
    if (!row || !layout || !rect) return {};
    const MessageBubbleGeometry& g = bubbleGeometry(*layout);
    return {g.bubble.translated(rect->topLeft()), g.timeRow.translated(rect->topLeft())};
  }

  // Opens the one-to-one chat in a window of that direction and checks where
  // its incoming and own bubbles and its scroll bar stand.
  void expectPlaces(Qt::LayoutDirection direction) {
    const bool incomingAtRight = direction == Qt::RightToLeft;
    window->setLayoutDirection(direction);
    ChatDetailScreen* screen = openAndSettle(QStringLiteral("c1"));
    TimelineViewport& view = *screen->viewport();
    const qreal middle = view.width() / 2.0;
    const Placed incoming = placed(screen, "m1");
    const Placed own = placed(screen, "m2");
    ASSERT_FALSE(incoming.bubble.isEmpty());
    ASSERT_FALSE(own.bubble.isEmpty());
    EXPECT_EQ(incoming.bubble.center().x() > middle, incomingAtRight);
    EXPECT_EQ(own.bubble.center().x() > middle, !incomingAtRight);
    // Each bubble keeps to its edge, 16 px in, and its time row moved with it.
    const qreal incomingEdge = incomingAtRight ? view.width() - incoming.bubble.right() : incoming.bubble.left();
    const qreal ownEdge = incomingAtRight ? own.bubble.left() : view.width() - own.bubble.right();
    EXPECT_DOUBLE_EQ(incomingEdge, TimelineViewport::kSidePadding);
    EXPECT_DOUBLE_EQ(ownEdge, TimelineViewport::kSidePadding);
    EXPECT_TRUE(incoming.bubble.contains(incoming.time));
    EXPECT_TRUE(own.bubble.contains(own.time));
    // The scroll bar at the trailing edge.
    const QScrollBar* bar = view.findChild<QScrollBar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->geometry().center().x() > middle, !incomingAtRight);
  }
};

TEST_F(ChatScreenMirrored, RightToLeftIncomingBubblesStandAtTheRightAndOwnOnesAtTheLeft) {
  expectPlaces(Qt::RightToLeft);
}

TEST_F(ChatScreenMirrored, LeftToRightIncomingBubblesStandAtTheLeftAndOwnOnesAtTheRight) {
  expectPlaces(Qt::LeftToRight);
}

TEST_F(ChatScreenMirrored, TurningTheWindowRightToLeftMovesTheShownBubbles) {
  ChatDetailScreen* screen = openAndSettle(QStringLiteral("c1"));
  const qreal middle = screen->viewport()->width() / 2.0;
  ASSERT_LT(placed(screen, "m1").bubble.center().x(), middle);
  window->setLayoutDirection(Qt::RightToLeft);
  pumpFrame();
  EXPECT_GT(placed(screen, "m1").bubble.center().x(), middle);
  EXPECT_LT(placed(screen, "m2").bubble.center().x(), middle);
}

}  // namespace
}  // namespace app::test
