// The timeline's geometry with fake row heights: growth at both ends moves no
// visible row, reveal offsets, estimate corrections without drift, overscroll
// at the ends and visible fractions at the edges.
#include <gtest/gtest.h>

#include "ui/chat_detail_screen/timeline/timeline_layout.h"

namespace {

using app::TimelineLayout;
using app::TimelineSegment;
using app::TimelineSlot;

QVector<QString> keys(const QString& prefix, int from, int to) {
  QVector<QString> out;
  for (int i = from; i < to; ++i) out.append(prefix + QString::number(i));
  return out;
}

// Measures every row the viewport (plus cache) would build, as the widget does.
void measureBuilt(TimelineLayout& layout, const std::function<qreal(const QString&)>& height, qreal cache = 0) {
  for (int round = 0; round < 20; ++round) {
    bool changed = false;
    const auto range = layout.rangeAround(cache);
    for (int i = range.firstCentre; i <= range.lastCentre; ++i) {
      const QString& key = layout.key({TimelineSegment::centre, i});
      if (!layout.measuredExtent(key)) {
        layout.setExtent(key, height(key));
        changed = true;
      }
    }
    for (int i = range.firstNewer; i <= range.lastNewer; ++i) {
      const QString& key = layout.key({TimelineSegment::newer, i});
      if (!layout.measuredExtent(key)) {
        layout.setExtent(key, height(key));
        changed = true;
      }
    }
    if (!changed) return;
  }
}

qreal screenTop(const TimelineLayout& layout, const QString& key) {
  return layout.viewportRange(*layout.slotOf(key)).first;
}

TEST(TimelineLayout, GrowthAtBothEndsMovesNoVisibleRow) {
  TimelineLayout layout;
  layout.setViewportHeight(600);
  // Centred on m50: m50..m0 in the centre segment, m51..m59 newer.
  QVector<QString> centre;
  for (int i = 50; i >= 0; --i) centre.append("m" + QString::number(i));
  layout.setItems(centre, keys("m", 51, 60));
  auto height = [](const QString& key) { return 40.0 + (key.mid(1).toInt() % 5) * 10; };
  measureBuilt(layout, height, 200);
  layout.jumpTo(150);
  measureBuilt(layout, height, 200);
  const auto visible = layout.rangeAround(0);
  const QString watched = layout.key({TimelineSegment::centre, visible.firstCentre});
  const qreal before = screenTop(layout, watched);

  // Ten older messages above, ten newer below, unmeasured.
  for (int i = -1; i >= -10; --i) centre.append("m" + QString::number(i));
  layout.setItems(centre, keys("m", 51, 70));
  EXPECT_DOUBLE_EQ(screenTop(layout, watched), before);
  measureBuilt(layout, height, 200);
  EXPECT_DOUBLE_EQ(screenTop(layout, watched), before);
  EXPECT_LT(layout.minScrollExtent(), 0);
}

TEST(TimelineLayout, ANewEpochReKeysBothSegments) {
  TimelineLayout layout;
  layout.setViewportHeight(400);
  EXPECT_FALSE(layout.setItems(0, keys("c", 0, 50), keys("n", 0, 5)));
  EXPECT_EQ(layout.segmentKey(TimelineSegment::centre), "chat-center-0");
  layout.jumpTo(300);
  // The same epoch keeps the segments and the offset.
  EXPECT_FALSE(layout.setItems(0, keys("c", 0, 60), keys("n", 0, 5)));
  EXPECT_DOUBLE_EQ(layout.offset(), 300);
  // A re-anchoring: both segments get new keys and the list starts at the origin.
  EXPECT_TRUE(layout.setItems(3, keys("c", 0, 20), keys("n", 0, 40)));
  EXPECT_EQ(layout.segmentKey(TimelineSegment::centre), "chat-center-3");
  EXPECT_EQ(layout.segmentKey(TimelineSegment::newer), "chat-newer-3");
  EXPECT_DOUBLE_EQ(layout.offset(), 0);
  EXPECT_EQ(layout.count(TimelineSegment::newer), 40);
}

TEST(TimelineLayout, RevealOffsetsAgainstHandComputedValues) {
  TimelineLayout layout;
  layout.setViewportHeight(500);
  layout.setPaddings({12, 4, 4});
  layout.setItems(keys("c", 0, 10), {});
  for (int i = 0; i < 10; ++i) layout.setExtent("c" + QString::number(i), 100);
  // c3 spans [4 + 300, 4 + 400] upward from the origin.
  const TimelineSlot c3{TimelineSegment::centre, 3};
  EXPECT_DOUBLE_EQ(layout.revealOffset(c3, 0), 304);            // bottom edge on the bottom edge
  EXPECT_DOUBLE_EQ(layout.revealOffset(c3, 1), 404 - 500);      // top edge on the top edge
  EXPECT_DOUBLE_EQ(layout.revealOffset(c3, 0.4), 304 - 0.4 * 400);
  layout.jumpTo(layout.revealOffset(c3, 0));
  EXPECT_DOUBLE_EQ(layout.viewportRange(c3).second, 500);
  const TimelineSlot c7{TimelineSegment::centre, 7};
  layout.jumpTo(layout.revealOffset(c7, 1));
  EXPECT_DOUBLE_EQ(layout.offset(), 804 - 500);
  EXPECT_DOUBLE_EQ(layout.viewportRange(c7).first, 0);

  // In the newer segment: n1 spans [-200, -100].
  layout.setItems(keys("c", 0, 10), keys("n", 0, 3));
  for (int i = 0; i < 3; ++i) layout.setExtent("n" + QString::number(i), 100);
  const TimelineSlot n1{TimelineSegment::newer, 1};
  EXPECT_DOUBLE_EQ(layout.revealOffset(n1, 0), -200);
  EXPECT_DOUBLE_EQ(layout.revealOffset(n1, 1), -100 - 500);
  EXPECT_DOUBLE_EQ(layout.minScrollExtent(), -304);  // three rows and the newer segment's bottom padding
}

TEST(TimelineLayout, EstimatesThreeTimesOffAreCorrectedWithoutDrift) {
  TimelineLayout layout;
  layout.setViewportHeight(700);
  layout.setItems(keys("c", 0, 2000), {});
  // The first rows measured are short; the history further up is three times taller.
  auto height = [](const QString& key) { return key.mid(1).toInt() < 20 ? 40.0 : 120.0; };
  measureBuilt(layout, height, 0);
  EXPECT_DOUBLE_EQ(layout.estimate(), 40);
  // Scroll towards the head in steps, measuring as the widget would; the
  // first visible row must stay where the scroll put it.
  for (int step = 0; step < 200; ++step) {
    layout.scrollBy(250);
    const auto visible = layout.rangeAround(0);
    const QString watched = layout.key({TimelineSegment::centre, visible.firstCentre});
    const qreal before = screenTop(layout, watched);
    measureBuilt(layout, height, 700);
    ASSERT_NEAR(screenTop(layout, watched), before, 1e-6) << "step " << step;
  }
  EXPECT_GT(layout.estimate(), 100);
}

TEST(TimelineLayout, WheelAtEitherEndGivesOverscroll) {
  TimelineLayout layout;
  layout.setViewportHeight(300);
  layout.setPaddings({0, 0, 0});
  layout.setItems(keys("c", 0, 10), {});
  for (int i = 0; i < 10; ++i) layout.setExtent("c" + QString::number(i), 50);
  EXPECT_DOUBLE_EQ(layout.scrollBy(-30), -30);  // at the newest end already
  EXPECT_DOUBLE_EQ(layout.offset(), 0);
  EXPECT_DOUBLE_EQ(layout.scrollBy(150), 0);
  EXPECT_DOUBLE_EQ(layout.scrollBy(100), 50);   // the head is 500 - 300 = 200 away
  EXPECT_DOUBLE_EQ(layout.offset(), 200);
  // A short list: both ends at 0.
  layout.setItems(keys("c", 0, 2), {});
  layout.jumpTo(50);
  EXPECT_DOUBLE_EQ(layout.offset(), 0);
  EXPECT_DOUBLE_EQ(layout.scrollBy(10), 10);
}

TEST(TimelineLayout, VisibleFractionsAroundTheEdges) {
  TimelineLayout layout;
  layout.setViewportHeight(400);
  layout.setPaddings({0, 0, 0});
  layout.setItems(keys("c", 0, 20), {});
  for (int i = 0; i < 20; ++i) layout.setExtent("c" + QString::number(i), 100);
  struct Case {
    qreal offset;
    int child;
    qreal fraction, height;
  } cases[] = {
      {0, 0, 1, 100},      // fully in at the bottom
      {96, 0, 0.04, 4},    // 4 px left at the bottom edge
      {100, 0, 0, 0},      // just gone
      {4, 4, 0.04, 4},     // 4 px in at the top edge (c4 spans 400..500)
      {0, 4, 0, 0},
  };
  for (const Case& c : cases) {
    layout.jumpTo(c.offset);
    const auto [fraction, height] = layout.visibility({TimelineSegment::centre, c.child});
    EXPECT_NEAR(fraction, c.fraction, 1e-9) << c.offset << " " << c.child;
    EXPECT_NEAR(height, c.height, 1e-9) << c.offset << " " << c.child;
  }
  layout.jumpTo(150);
  const auto range = layout.rangeAround(0);
  EXPECT_EQ(range.firstCentre, 1);
  EXPECT_EQ(range.lastCentre, 5);
}

}  // namespace

// Items added only at the newest end of either segment update the layout in
// place; it must then agree with a layout given the same items from scratch.
TEST(TimelineLayout, NewestItemsAddedInPlaceGiveTheSameGeometryAsAFreshLayout) {
  auto centreOf = [](int newest, int oldest) {
    QVector<QString> out;
    for (int i = newest; i >= oldest; --i) out.append("m" + QString::number(i));
    return out;
  };
  auto height = [](const QString& key) { return 30.0 + (key.mid(1).toInt() % 7) * 9; };
  struct Step {
    const char* what;
    QVector<QString> centre, newer;
  };
  const Step steps[] = {
      {"one new message at the bottom", centreOf(100, 0), {}},
      {"a day chip and two messages", [&] {
         QVector<QString> c = centreOf(102, 101);
         c.append("day-2026-12-27");
         c += centreOf(100, 0);
         return c;
       }(), {}},
      {"anchored: newer messages below", centreOf(50, 0), keys("m", 51, 60)},
      {"anchored: more newer messages", centreOf(50, 0), keys("m", 51, 64)},
      {"a message in the middle is gone", centreOf(50, 0), [&] {
         QVector<QString> n = keys("m", 51, 64);
         n.removeAt(3);
         return n;
       }()},
      {"both segments grow", centreOf(52, 0), keys("m", 51, 70)},
  };
  TimelineLayout incremental;
  incremental.setViewportHeight(500);
  incremental.setItems(centreOf(99, 0), {});
  measureBuilt(incremental, height, 300);
  incremental.setItems(centreOf(99, 0), {});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    incremental.setItems(step.centre, step.newer);
    // A new row the list measures (the incoming message).
    incremental.setExtent(step.centre.first(), height(step.centre.first()));
    TimelineLayout fresh;
    fresh.setViewportHeight(500);
    fresh.setItems(step.centre, step.newer);
    // Every extent measured so far, also of rows gone since (they count in the estimate).
    for (const QString& key : keys("m", 0, 110) + QVector<QString>{"day-2026-12-27"})
      if (const auto extent = incremental.measuredExtent(key)) fresh.setExtent(key, *extent);
    fresh.setOffset(incremental.offset());
    ASSERT_EQ(incremental.count(TimelineSegment::centre), step.centre.size());
    ASSERT_EQ(incremental.count(TimelineSegment::newer), step.newer.size());
    EXPECT_DOUBLE_EQ(incremental.maxScrollExtent(), fresh.maxScrollExtent());
    EXPECT_DOUBLE_EQ(incremental.minScrollExtent(), fresh.minScrollExtent());
    for (const auto& segment : {step.centre, step.newer})
      for (const QString& key : segment) {
        const auto slot = incremental.slotOf(key);
        ASSERT_TRUE(slot) << key.toStdString();
        EXPECT_EQ(*slot, *fresh.slotOf(key)) << key.toStdString();
        EXPECT_EQ(incremental.key(*slot), key);
        EXPECT_EQ(incremental.axisRange(*slot), fresh.axisRange(*slot)) << key.toStdString();
      }
  }
}
