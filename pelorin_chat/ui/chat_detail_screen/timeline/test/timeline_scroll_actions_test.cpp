// Sending removes the divider and brings the newest end into view (animated,
// or by re-anchoring); the date-chip settle holds a chip at the top edge, and
// a newer settle, a jump or the user's wheel stops an older one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "fake_timeline_row.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/timeline/timeline_scroll_actions.h"

namespace {

using namespace app;

struct ActionsFixture {
  testing_support::FakeClock clock;
  TimelineViewport view{clock};
  TimelineScrollActions actions{clock, view};
  int layouts = 0;
  ActionsFixture() {
    view.setRowFactory([this](const QString& key) { return std::make_unique<test::FakeRow>(key, 0, &layouts); });
    QVector<QString> centre;
    for (int i = 999; i >= 0; --i) centre.append((i % 8 == 0 ? "day-" : "m") + QString::number(i));
    view.resize(800, 600);
    view.show();
    view.setItems(0, centre, {});
  }
  void frame() {
    view.grab();
    QCoreApplication::processEvents();
  }
  qreal top(const QString& key) { return view.rowRect(key).value_or(QRectF(0, -1e9, 0, 0)).top(); }
};

TEST(TimelineScrollActions, SendingRemovesTheDividerAndScrollsToTheNewestEnd) {
  ActionsFixture f;
  f.view.jumpTo(3000);
  TimelineUnreadState unread{"m990", true, {"m990", "m991"}, 2};
  f.actions.onOwnMessageAdded(unread, false);
  EXPECT_TRUE(f.actions.ownMessageSentHere());
  EXPECT_FALSE(unread.unreadAnchorId);
  EXPECT_FALSE(unread.unreadAnchorTentative);
  EXPECT_TRUE(unread.unreadBlockIds.isEmpty());
  EXPECT_EQ(unread.initialUnreadCount, 0);
  EXPECT_FALSE(f.view.isAnimating());  // waits for the frame
  f.frame();
  EXPECT_TRUE(f.view.isAnimating());
  f.clock.advance(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(f.view.offset(), 0);

  // Centred on a message: re-anchored on the tail instead of animated.
  int reanchored = 0;
  f.actions.reanchorToTail = [&] { ++reanchored; };
  f.view.jumpTo(2000);
  TimelineUnreadState none;
  f.actions.onOwnMessageAdded(none, true);
  f.frame();
  EXPECT_EQ(reanchored, 1);
  EXPECT_FALSE(f.view.isAnimating());
}

TEST(TimelineScrollActions, ANewerDateChipSettleStopsTheOlderOne) {
  ActionsFixture f;
  f.view.jumpTo(20000);
  f.view.ensureLayout();
  QStringList chips = f.view.builtKeys().filter("day-");
  chips.sort();
  const QString first = chips.value(0);
  f.actions.settleDateChipAtTop(first);
  f.clock.advance(std::chrono::milliseconds(300));
  EXPECT_NEAR(f.top(first), 0, 1e-6);
  // Another chip near it, chosen while the first settle runs.
  QStringList others = f.view.builtKeys().filter("day-");
  others.sort();
  others.removeAll(first);
  ASSERT_FALSE(others.isEmpty());
  const QString newer = others[0];
  f.actions.settleDateChipAtTop(newer);
  EXPECT_EQ(f.actions.dateChipSettleSeq(), 2);
  // Each round corrects what the rows measured since moved it; the older
  // settle never pulls its chip back.
  for (int i = 0; i < 14; ++i) f.clock.advance(std::chrono::milliseconds(100));
  EXPECT_NEAR(f.top(newer), 0, 1e-6);
  f.clock.advance(std::chrono::milliseconds(100));  // the fifteenth round
  // Fifteen rounds, then the settle is over: a jump elsewhere stays.
  f.view.jumpTo(f.view.offset() + 500);
  f.clock.advance(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(f.top(newer), 500);

  // A running jump or the user's wheel stops a settle.
  bool jumping = true;
  f.actions.jumpInFlight = [&] { return jumping; };
  f.actions.settleDateChipAtTop(newer);
  f.clock.advance(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(f.top(newer), 500);
  jumping = false;
  f.actions.settleDateChipAtTop(newer);
  QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&f.view, &wheel);
  const qreal afterWheel = f.top(newer);
  f.clock.advance(std::chrono::milliseconds(100));
  EXPECT_DOUBLE_EQ(f.top(newer), afterWheel);
}

}  // namespace
