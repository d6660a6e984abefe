// The deleted-message placeholder with a fake clock and scripted visibility
// reports: seen, then collapsing after 700 ms and `animated` 350 ms later,
// once; scrolled past early: `silent`; scrolled away while collapsing: still
// `animated`; a sliver of a tall one counts; no report, no timer. Then the
// folding row and the reports read from a viewport.
#include <QPainter>
#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "ui/message_actions/deleted_tombstone_dismiss.h"
#include "widgets_app.h"

namespace app {
namespace {

using std::chrono::milliseconds;

// The tests need the real fold, so reduced motion is switched off for each one and on again
// afterwards, as the setting is static and outlasts the fixture. States from make() write into the
// fixture's one list of reasons, so a test with several states sees their outcomes together, in
// order of arrival.
class Tombstone : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureWidgetsApp();
    kit::Motion::setReduced(false);
  }
  void TearDown() override { kit::Motion::setReduced(true); }
  testing_support::FakeClock clock;
  QList<TombstoneDismissReason> reasons;
  std::unique_ptr<DeletedTombstoneDismiss> make() {
    return std::make_unique<DeletedTombstoneDismiss>(clock, [this](TombstoneDismissReason r) { reasons << r; });
  }
};

// The clock passes 699, 700, 875 and 1050 ms: still waiting, folding, half of the fold time, done.
// The last reports hide and show the placeholder again, which must not start a second round.
TEST_F(Tombstone, OnScreenCollapsesAfter700AndReportsAnimatedOnce) {
  auto t = make();
  t->report(1, 40);
  EXPECT_TRUE(t->seen());
  clock.advance(milliseconds(699));
  EXPECT_FALSE(t->collapsing());
  EXPECT_EQ(t->shownFraction(), 1);
  clock.advance(milliseconds(1));
  EXPECT_TRUE(t->collapsing());
  clock.advance(milliseconds(175));
  EXPECT_GT(t->shownFraction(), 0);
  EXPECT_LT(t->shownFraction(), 0.5);  // ease-out: more than half folded at half time
  EXPECT_TRUE(reasons.isEmpty());
  clock.advance(milliseconds(175));
  EXPECT_EQ(reasons, QList<TombstoneDismissReason>{TombstoneDismissReason::animated});
  EXPECT_EQ(t->shownFraction(), 0);
  t->report(0, 0);
  t->report(1, 40);
  clock.advance(milliseconds(2000));
  EXPECT_EQ(reasons.size(), 1);  // never twice
}

// Half visible is enough to be seen. Leaving at 300 ms, before the 700 are over, gives the outcome
// at once and stops the timer.
TEST_F(Tombstone, ScrolledPastEarlyIsSilentAndNeverAnimates) {
  auto t = make();
  t->report(0.5, 20);
  clock.advance(milliseconds(300));
  t->report(0, 0);
  EXPECT_EQ(reasons, QList<TombstoneDismissReason>{TombstoneDismissReason::silent});
  EXPECT_FALSE(t->timerRunning());
  clock.advance(milliseconds(2000));
  EXPECT_FALSE(t->collapsing());
  EXPECT_EQ(reasons.size(), 1);
}

// At 800 ms the fold has run for 100 of its 350 ms. Leaving now changes nothing; the outcome comes
// at 1050 ms, within the next 300.
TEST_F(Tombstone, ScrolledAwayWhileCollapsingStillAnimates) {
  auto t = make();
  t->report(1, 40);
  clock.advance(milliseconds(800));
  ASSERT_TRUE(t->collapsing());
  t->report(0, 0);
  EXPECT_TRUE(reasons.isEmpty());
  clock.advance(milliseconds(300));
  EXPECT_EQ(reasons, QList<TombstoneDismissReason>{TombstoneDismissReason::animated});
}

TEST_F(Tombstone, VisibilityThresholdsAndNoReport) {
  struct Row {
    qreal fraction, height;
    bool visible;
  };
  // Either measure is enough: 7 pixels count at a fraction of 0.0005, and a fraction of 0.002
  // counts even with height 0. With 6 pixels and exactly 0.001 neither limit is passed.
  for (const Row& r : {Row{0.0005, 7, true}, Row{0.0005, 6, false}, Row{0.002, 0, true}, Row{0.001, 6, false}, Row{0, 0, false}}) {
    EXPECT_EQ(DeletedTombstoneDismiss::countsAsVisible(r.fraction, r.height), r.visible) << r.fraction << " " << r.height;
  }
  auto tall = make();
  tall->report(0.0005, 7);  // 7 pixels of a very tall one
  EXPECT_TRUE(tall->seen());
  auto unseen = make();
  unseen->report(0, 0);
  EXPECT_FALSE(unseen->seen());
  EXPECT_FALSE(unseen->timerRunning());
  auto none = make();  // no report at all
  // These 5000 ms also carry the tall one through its 700 and 350 ms, which is where the single
  // reason checked at the end comes from.
  clock.advance(milliseconds(5000));
  EXPECT_FALSE(none->collapsing());
  EXPECT_FALSE(unseen->collapsing());
  // A view that goes before an outcome reports nothing.
  auto gone = make();
  gone->report(1, 40);
  // Destroyed while its 700 ms are still running; the clock then goes well past them, and the
  // callback must stay silent.
  gone.reset();
  clock.advance(milliseconds(2000));
  EXPECT_EQ(reasons, QList<TombstoneDismissReason>{TombstoneDismissReason::animated});  // the tall one's only
}

// A row of fixed height with a constant revision, so a change in either must come from the row
// wrapped around it.
struct BoxRow : TimelineRow {
  QString revision() const override { return "box"; }
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment&) const override {
    auto l = std::make_shared<TimelineRowLayout>();
    l->height = 40;
    return l;
  }
  void paint(QPainter& p, const QRectF& rect, const TimelineRowLayout&, const TimelineRowEnvironment&) const override {
    p.fillRect(rect, Qt::red);
  }
};

TEST_F(Tombstone, TheRowFoldsFromTheTop) {
  auto state = std::shared_ptr<DeletedTombstoneDismiss>(make());
  TombstoneDismissRow row(std::make_unique<BoxRow>(), state);
  const TimelineRowEnvironment env{.width = 200};
  EXPECT_EQ(row.computeLayout(env)->height, 40);
  EXPECT_EQ(row.revision(), "box");
  state->report(1, 40);
  // 875 ms is half of the fold time, where less than half of the 40 pixels is left. The row is
  // still painted into the full 40 pixel rectangle, so pixel 39 stays white only if the painting
  // is clipped.
  clock.advance(milliseconds(700 + 175));
  const auto half = row.computeLayout(env);
  EXPECT_NEAR(half->height, 40 * state->shownFraction(), 1e-9);
  EXPECT_NE(row.revision(), "box");
  QImage image(200, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  row.paint(p, QRectF(0, 0, 200, 40), *half, env);
  p.end();
  EXPECT_NE(image.pixel(10, 1), QColor(Qt::white).rgb());  // the top is drawn
  EXPECT_EQ(image.pixel(10, 39), QColor(Qt::white).rgb());  // the bottom is cut
}

TEST_F(Tombstone, ReportsFollowTheViewportOnlyWhenTheyChange) {
  QWidget viewport;
  QHash<QString, std::pair<qreal, qreal>> shown;
  int queries = 0;
  TombstoneVisibilityReports reports(&viewport, [&](const QString& key) {
    ++queries;
    return shown.value(key, {0, 0});
  });
  auto a = std::shared_ptr<DeletedTombstoneDismiss>(make());
  auto b = std::shared_ptr<DeletedTombstoneDismiss>(make());
  reports.watch("m-a", a);
  reports.watch("m-b", b);
  shown["m-a"] = {1, 40};
  viewport.resize(300, 200);
  viewport.show();
  // check() isn't called here: showing and repainting the viewport must be enough to bring the
  // reports to the states.
  viewport.repaint();
  QCoreApplication::processEvents();
  EXPECT_TRUE(a->seen());
  EXPECT_FALSE(b->seen());
  shown["m-a"] = {0, 0};  // scrolled past within 700 ms
  reports.check();
  EXPECT_EQ(reasons, QList<TombstoneDismissReason>{TombstoneDismissReason::silent});
  // This lets go of the test's pointer. The count falls to 1 after the next check, so being
  // watched doesn't keep a state alive.
  a.reset();  // the screen dropped it
  reports.check();
  EXPECT_EQ(reports.watchedCount(), 1);
}

TEST_F(Tombstone, RowsKeepOneStatePerPlaceholderWhileListed) {
  QWidget viewport;
  QHash<QString, std::pair<qreal, qreal>> shown;
  TombstoneRows rows(clock, &viewport, [&](const QString& key) { return shown.value(key, {0, 0}); });
  QStringList dismissed;
  int folds = 0;
  rows.onDismiss = [&dismissed](const ChatMessage& m, TombstoneDismissReason r) {
    dismissed << m->id + (r == TombstoneDismissReason::animated ? " animated" : " silent");
  };
  rows.onFold = [&folds] { ++folds; };
  ChatMessageFields f;
  f.id = "m1";
  const ChatMessage m1(f);
  auto first = rows.wrap("tombstone-m1", m1, std::make_unique<BoxRow>());
  auto again = rows.wrap("tombstone-m1", m1, std::make_unique<BoxRow>());  // a rebuilt row: the same state
  EXPECT_EQ(rows.find("tombstone-m1").use_count(), 4);  // the list, both rows and this copy
  shown["tombstone-m1"] = {1, 40};
  // The viewport is not shown in this test, so the visibility is read by a direct call.
  rows.reports()->check();
  clock.advance(milliseconds(700 + 350));
  EXPECT_EQ(dismissed, QStringList{"m1 animated"});
  EXPECT_GT(folds, 5);
  // Both rows still hold the state here, so the watching ends because the key is no longer
  // retained, not because the state has gone.
  rows.retain({});
  EXPECT_EQ(rows.find("tombstone-m1"), nullptr);
  EXPECT_EQ(rows.reports()->watchedCount(), 0);
}

}  // namespace
}  // namespace app
