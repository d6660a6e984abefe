// The timeline's geometry with fake row heights: growth at both ends moves no
// visible row, reveal offsets, estimate corrections without drift, overscroll
// at the ends, visible fractions at the edges, and changes at the list's ends
// (older pages, new messages, a re-anchoring) against a fresh layout.
#include <gtest/gtest.h>

#include <algorithm>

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

// The same extents, slots and positions for every key as a layout made afresh.
void expectSameGeometry(const TimelineLayout& got, const TimelineLayout& fresh, const QVector<QString>& list) {
  EXPECT_DOUBLE_EQ(got.maxScrollExtent(), fresh.maxScrollExtent());
  EXPECT_DOUBLE_EQ(got.minScrollExtent(), fresh.minScrollExtent());
  for (const QString& key : list) {
    const auto slot = got.slotOf(key);
    ASSERT_TRUE(slot) << key.toStdString();
    EXPECT_EQ(*slot, *fresh.slotOf(key)) << key.toStdString();
    EXPECT_EQ(got.key(*slot), key);
    EXPECT_EQ(got.axisRange(*slot), fresh.axisRange(*slot)) << key.toStdString();
  }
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
    expectSameGeometry(incremental, fresh, step.centre + step.newer);
  }
}

TEST(TimelineLayout, ChangesAtTheEndsGiveTheSameGeometryAsAFreshLayout) {
  // The list in item order (oldest first) with the centre's size; each step
  // changes it at its ends, as an older page, a new message or a re-anchoring does.
  auto height = [](const QString& key) { return 30.0 + (key.mid(1).toInt() % 5) * 11; };
  struct Step {
    const char* what;
    int epoch, dropOldest;
    QVector<QString> older, newer;
    int centreCount;
  };
  const Step steps[] = {
      {"an older page", 0, 0, keys("m", 60, 80), {}, 60},
      {"an older page that takes the oldest item's place", 0, 1, keys("m", 40, 61), {}, 80},
      {"a new message", 0, 0, {}, {"m200"}, 81},
      {"re-anchored on a message: the same keys", 1, 0, {}, {}, 30},
      {"newer messages below the centre", 1, 0, {}, keys("m", 201, 205), 30},
      {"an older page while centred", 1, 0, keys("m", 30, 40), {}, 40},
      {"back at the newest end", 2, 0, {}, {}, 95},
      {"nothing changed", 2, 0, {}, {}, 95},
      {"the oldest item goes", 2, 1, {}, {}, 94},
  };
  QVector<QString> list = keys("m", 80, 140);
  TimelineLayout spliced;
  spliced.setViewportHeight(500);
  spliced.spliceItems(0, 0, {}, list, 60);
  measureBuilt(spliced, height, 300);
  int lastEpoch = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    list = step.older + list.mid(step.dropOldest) + step.newer;
    const bool rekeyed = spliced.spliceItems(step.epoch, step.dropOldest, step.older, step.newer, step.centreCount);
    EXPECT_EQ(rekeyed, step.epoch != lastEpoch);
    if (rekeyed) {
      EXPECT_EQ(spliced.offset(), 0);
    }
    lastEpoch = step.epoch;
    measureBuilt(spliced, height, 300);
    TimelineLayout fresh;
    fresh.setViewportHeight(500);
    QVector<QString> centre = list.mid(0, step.centreCount);
    std::reverse(centre.begin(), centre.end());
    fresh.setItems(centre, list.mid(step.centreCount));
    for (const QString& key : keys("m", 0, 210))
      if (const auto extent = spliced.measuredExtent(key)) fresh.setExtent(key, *extent);
    fresh.setOffset(spliced.offset());
    ASSERT_EQ(spliced.count(TimelineSegment::centre), step.centreCount);
    ASSERT_EQ(spliced.count(TimelineSegment::newer), list.size() - step.centreCount);
    expectSameGeometry(spliced, fresh, list);
    for (const QString& key : keys("m", 0, 210))
      if (!list.contains(key)) {
        EXPECT_FALSE(spliced.slotOf(key).has_value()) << key.toStdString();
      }
  }
}
