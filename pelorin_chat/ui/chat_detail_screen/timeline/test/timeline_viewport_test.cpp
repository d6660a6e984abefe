// The timeline viewport with fake rows: only the rows in view and one
// viewport height of cache on each side exist, also after scrolling; epochs
// re-key the segments; the ends clamp and report overscroll; layouts are
// cached by revision, width, text scale and theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <optional>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "fake_timeline_row.h"

namespace {

using app::test::FakeRow;
using app::TimelineSegment;
using app::TimelineViewport;

QVector<QString> keys(const QString& prefix, int from, int to) {
  QVector<QString> out;
  for (int i = from; i < to; ++i) out.append(prefix + QString::number(i));
  return out;
}

// The centre segment of a chat with n messages and no anchor: child 0 the newest.
QVector<QString> history(int n) {
  QVector<QString> out;
  for (int i = n - 1; i >= 0; --i) out.append("m" + QString::number(i));
  return out;
}

struct Fixture {
  testing_support::FakeClock clock;
  TimelineViewport view{clock};
  int layouts = 0;
  QHash<QString, int> revisions;
  QSet<QString> seen;  // revisions of every row ever built
  Fixture(int width = 1280, int height = 720) {
    view.setRowFactory([this](const QString& key) {
      seen.insert(key + "#" + QString::number(revisions.value(key)));
      return std::make_unique<FakeRow>(key, revisions.value(key), &layouts);
    });
    view.resize(width, height);
    view.show();
  }
  void wheel(int angle) {
    QWheelEvent event(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }
  // Every built row lies within `cache` of the viewport, and every row there is built.
  void expectOnlyViewportAndCache(std::optional<qreal> cache = std::nullopt) {
    const qreal h = view.height();
    const qreal around = cache.value_or(h);
    for (const QString& key : view.builtKeys()) {
      const QRectF rect = *view.rowRect(key);
      EXPECT_GT(rect.bottom(), -around) << key.toStdString();
      EXPECT_LT(rect.top(), h + around) << key.toStdString();
    }
    const auto range = view.layout().rangeAround(around);
    const int expected = (range.lastCentre - range.firstCentre + 1) + (range.lastNewer - range.firstNewer + 1);
    EXPECT_EQ(view.builtRowCount(), expected);
    // Three viewport heights of rows at least 40 px, and one partial at each edge.
    EXPECT_LE(view.builtRowCount(), 3 * 720 / 40 + 2);
  }
  // A painted frame, and one frame interval after it.
  void frame() {
    (void)view.grab();
    clock.advance(std::chrono::milliseconds(16));
  }
};

TEST(TimelineViewport, TenThousandMessagesBuildOnlyTheViewportAndItsCache) {
  Fixture f;
  f.view.setItems(0, history(10000), {});
  f.view.ensureLayout();
  EXPECT_GT(f.view.builtRowCount(), 0);
  f.expectOnlyViewportAndCache();
  const int atTail = f.view.builtRowCount();
  EXPECT_LT(atTail, 2 * 720 / 40 + 2);  // at the newest end nothing lies below

  for (int i = 0; i < 40; ++i) f.wheel(120);  // a burst towards older messages
  f.expectOnlyViewportAndCache();
  f.view.jumpTo(f.view.maxScrollExtent() / 2);
  f.expectOnlyViewportAndCache();
  f.view.animateTo(f.view.offset() + 20000, std::chrono::milliseconds(400));
  for (int i = 0; i < 30; ++i) {
    f.clock.advance(std::chrono::milliseconds(16));
    f.expectOnlyViewportAndCache();
  }
  EXPECT_FALSE(f.view.isAnimating());
  f.view.jumpTo(f.view.maxScrollExtent());  // the oldest end
  f.expectOnlyViewportAndCache();
  EXPECT_TRUE(f.view.isBuilt("m0"));
  // Painting builds nothing more.
  const int built = f.view.builtRowCount();
  f.view.grab();
  EXPECT_EQ(f.view.builtRowCount(), built);
  // No layout was computed for a row that was never built.
  EXPECT_LE(f.layouts, f.view.rowsCreated());
}

TEST(TimelineViewport, ANewEpochReKeysBothSegmentsAndGrowthKeepsRowsInPlace) {
  Fixture f;
  // Centred on m500: m500..m0 above the origin, m501..m519 below it.
  QVector<QString> centre;
  for (int i = 500; i >= 0; --i) centre.append("m" + QString::number(i));
  f.view.setItems(1, centre, keys("m", 501, 520));
  f.view.jumpTo(300);
  f.frame();
  EXPECT_LT(f.view.minScrollExtent(), 0);
  const QString watched = "m497";
  ASSERT_TRUE(f.view.isBuilt(watched));
  const QRectF before = *f.view.rowRect(watched);
  const qint64 created = f.view.rowsCreated();

  // Same epoch: newer and older messages arrive; the watched row stays put.
  for (int i = -1; i >= -30; --i) centre.append("m" + QString::number(i));
  f.view.setItems(1, centre, keys("m", 501, 560));
  EXPECT_EQ(*f.view.rowRect(watched), before);
  EXPECT_EQ(f.view.layout().segmentKey(TimelineSegment::centre), "chat-center-1");

  // A new epoch: new segment keys, back at the origin, every row built anew.
  const int builtBefore = f.view.builtRowCount();
  f.view.setItems(2, centre, keys("m", 501, 560));
  EXPECT_EQ(f.view.layout().segmentKey(TimelineSegment::centre), "chat-center-2");
  EXPECT_EQ(f.view.layout().segmentKey(TimelineSegment::newer), "chat-newer-2");
  EXPECT_EQ(f.view.offset(), 0);
  // Before its first frame only the rows in view; the cache a frame after it.
  f.expectOnlyViewportAndCache(0);
  const int inView = f.view.builtRowCount();
  f.view.grab();
  f.clock.advance(std::chrono::milliseconds(15));
  EXPECT_EQ(f.view.builtRowCount(), inView);
  f.clock.advance(std::chrono::milliseconds(1));
  EXPECT_GT(f.view.builtRowCount(), inView);
  EXPECT_GE(f.view.rowsCreated() - created, builtBefore + f.view.builtRowCount());
  f.expectOnlyViewportAndCache();
}

TEST(TimelineViewport, WheelAndScrollBarClampAtTheEndsAndReportOverscroll) {
  Fixture f(800, 400);
  f.view.setItems(0, history(30), {});
  f.view.ensureLayout();
  QSignalSpy started(&f.view, &TimelineViewport::scrollStarted);
  QSignalSpy updated(&f.view, &TimelineViewport::scrollUpdated);
  QSignalSpy over(&f.view, &TimelineViewport::overscrolled);
  QSignalSpy ended(&f.view, &TimelineViewport::scrollEnded);

  f.wheel(-120);  // towards the newest end, already there
  ASSERT_EQ(over.size(), 1);
  EXPECT_DOUBLE_EQ(over[0][0].toDouble(), -3 * 20.0);
  EXPECT_EQ(started.size(), 1);
  EXPECT_EQ(updated.size(), 0);
  EXPECT_EQ(ended.size(), 0);
  f.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(ended.size(), 1);

  // Up to the oldest end in one big wheel turn; what is left is overscroll.
  f.view.jumpTo(1e9);  // measures the rows at the oldest end: the extents are exact from here
  f.view.jumpTo(f.view.maxScrollExtent() - 10);
  over.clear();
  f.wheel(120);
  ASSERT_EQ(over.size(), 1);
  const qreal max = f.view.maxScrollExtent();
  EXPECT_DOUBLE_EQ(f.view.offset(), max);
  EXPECT_NEAR(over[0][0].toDouble(), 60 - 10, 1e-9);

  // A scroll bar step past the top is clamped the same way.
  over.clear();
  auto* bar = f.view.findChild<QScrollBar*>();
  ASSERT_NE(bar, nullptr);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  ASSERT_EQ(over.size(), 1);
  EXPECT_DOUBLE_EQ(over[0][0].toDouble(), 400);
  EXPECT_DOUBLE_EQ(f.view.offset(), max);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_DOUBLE_EQ(f.view.offset(), max - 400);
  EXPECT_EQ(bar->value(), 400);
}

TEST(TimelineViewport, AnimatedScrollRunsByTheClockWithNotifications) {
  Fixture f;
  f.view.setItems(0, history(500), {});
  f.view.jumpTo(5000);
  QSignalSpy started(&f.view, &TimelineViewport::scrollStarted);
  QSignalSpy ended(&f.view, &TimelineViewport::scrollEnded);
  f.view.animateTo(0, std::chrono::milliseconds(280));
  EXPECT_TRUE(f.view.isAnimating());
  EXPECT_EQ(started.size(), 1);
  f.clock.advance(std::chrono::milliseconds(140));
  EXPECT_GT(f.view.offset(), 0);
  EXPECT_LT(f.view.offset(), 5000);
  f.clock.advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(f.view.isAnimating());
  EXPECT_DOUBLE_EQ(f.view.offset(), 0);
  EXPECT_EQ(ended.size(), 1);
}

TEST(TimelineViewport, LayoutsAreCachedByRevisionWidthScaleAndTheme) {
  Fixture f;
  f.view.setItems(0, history(2000), {});
  f.view.ensureLayout();
  const int first = f.layouts;
  EXPECT_EQ(first, f.view.builtRowCount());
  for (int round = 0; round < 2; ++round) {
    f.view.jumpTo(8000);
    f.view.jumpTo(0);
  }
  // Each row was laid out once, however often it was built.
  EXPECT_GT(f.view.rowsCreated(), f.seen.size());
  EXPECT_EQ(f.layouts, f.seen.size());
  EXPECT_LE(f.view.layoutCache().size(), f.view.layoutCache().capacity());

  // A new revision of one built row lays out that row again, and only it.
  f.revisions["m1999"] = 1;
  const int beforeEdit = f.layouts;
  f.view.setItems(0, history(2000), {});
  EXPECT_EQ(f.layouts, beforeEdit + 1);

  // A new width, text scale or theme lays out the built rows again.
  const int beforeWidth = f.layouts;
  const int builtBeforeWidth = f.view.builtRowCount();
  f.view.resize(500, 720);
  EXPECT_GE(f.layouts - beforeWidth, builtBeforeWidth);
  EXPECT_EQ(f.view.rowRect("m1999")->height(), f.view.layout().measuredExtent("m1999").value());
  const int beforeScale = f.layouts;
  const int builtBeforeScale = f.view.builtRowCount();
  f.view.setTextScale(1.5);
  EXPECT_GE(f.layouts - beforeScale, builtBeforeScale);
  const int beforeTheme = f.layouts;
  kit::ThemeData::install(&f.view, kit::ThemeData::dark());
  f.view.ensureLayout();
  EXPECT_EQ(f.layouts - beforeTheme, f.view.builtRowCount());
  for (const QString& key : f.view.builtKeys())
    EXPECT_EQ(f.view.rowRect(key)->height(), f.view.layout().measuredExtent(key).value()) << key.toStdString();
}

TEST(TimelineViewport, RowQueriesAndAfterNextFrame) {
  Fixture f(800, 400);
  f.view.setItems(0, history(100), {});
  f.view.ensureLayout();
  // m99 is the newest, at the bottom above the 4 px padding.
  const QRectF rect = *f.view.rowRect("m99");
  EXPECT_DOUBLE_EQ(rect.bottom(), 400 - 4);
  EXPECT_DOUBLE_EQ(rect.left(), TimelineViewport::kSidePadding);
  EXPECT_EQ(f.view.visibility("m99"), std::make_pair(1.0, rect.height()));
  const auto hit = f.view.hitTest(QPointF(100, rect.bottom() - 1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->key, "m99");
  EXPECT_DOUBLE_EQ(hit->local.y(), rect.height() - 1);
  EXPECT_FALSE(f.view.hitTest(QPointF(100, 399)));  // the bottom padding
  EXPECT_EQ(f.view.revealOffset("m99", 0), 4.0);
  EXPECT_FALSE(f.view.revealOffset("nope", 0));
  EXPECT_EQ(f.view.visibility("m0"), std::make_pair(0.0, 0.0));

  int ran = 0;
  f.view.afterNextFrame([&] { ++ran; });
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);  // nothing painted yet
  f.view.grab();
  EXPECT_EQ(ran, 0);  // not inside the paint
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
  f.view.grab();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

// A painted row that animates asks for its next frame; static rows ask for none.
TEST(TimelineViewport, AnimatingRowsAskForTheirNextFrame) {
  struct AnimatedRow : FakeRow {
    using FakeRow::FakeRow;
    qint64 next = -1;
    qint64 nextFrameInMs(const app::TimelineRowLayout&) const override { return next; }
  };
  qint64 asked = -1;
  testing_support::FakeClock clock;
  TimelineViewport view{clock};
  int layouts = 0;
  view.setRowFactory([&](const QString& key) {
    auto row = std::make_unique<AnimatedRow>(key, 0, &layouts);
    if (key == "m1") row->next = asked;
    return row;
  });
  view.resize(800, 600);
  view.show();
  view.setItems(0, history(5), {});
  view.grab();
  const size_t idle = clock.pendingTimers();
  asked = 120;
  view.setItems(0, history(5), {});  // rows are built again with the animating one
  view.grab();
  EXPECT_EQ(clock.pendingTimers(), idle + 1);
  view.grab();  // a new paint asks again instead of adding a frame
  EXPECT_EQ(clock.pendingTimers(), idle + 1);
  clock.advance(std::chrono::milliseconds(120));
  EXPECT_EQ(clock.pendingTimers(), idle);
}

// A fake row that paints its paint key's own colour, so that a row left
// stale shows; a mark changes its paint key, not its revision (a flash).
class ColouredRow : public FakeRow {
 public:
  ColouredRow(QString key, int revision, int* layouts, int mark) : FakeRow(std::move(key), revision, layouts), _mark(mark) {}
  QString paintKey() const override { return revision() + "/" + QString::number(_mark); }
  void paint(QPainter& painter, const QRectF& rect, const app::TimelineRowLayout&,
             const app::TimelineRowEnvironment&) const override {
    painter.fillRect(rect.adjusted(0, 1, 0, -1), QColor::fromRgb(qHash(paintKey()) | 0xff000000u));
  }

 private:
  int _mark;
};

// What a widget is asked to paint.
class PaintSpy : public QObject {
 public:
  QRegion painted;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// Lets the window repaint what was asked.
void repaintAsked() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The area where the window's backing store differs from a fresh paint.
QRect staleArea(QWidget& window) {
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect stale;
  for (int y = 0; y < fresh.height(); ++y)
    for (int x = 0; x < fresh.width(); ++x)
      if (shown.pixel(x, y) != fresh.pixel(x, y)) stale |= QRect(x, y, 1, 1);
  return stale;
}

TEST(TimelineViewport, ABuildRepaintsOnlyTheRowsInViewWhosePictureChanged) {
  enum class Change { none, revision, paintKey };
  struct Case {
    const char* name;
    int messages;
    bool midHistory;
    bool olderPage;
    Change rowInView;
    bool rowsRepainted;
    bool keepUnchanged = false;  // rows whose revision stays are kept, not made again
  };
  for (const Case& c : {Case{"a page above the viewport", 400, true, true, Change::none, false},
                       Case{"a page that shows above a short list", 4, false, true, Change::none, true},
                       Case{"a page while a row in view changes", 400, true, true, Change::revision, true},
                       Case{"a build with nothing new", 400, true, false, Change::none, false},
                       Case{"a build where a row in view is selected", 400, true, false, Change::revision, true},
                       Case{"a build where a row in view flashes", 400, true, false, Change::paintKey, true},
                       Case{"a page above the viewport, its rows kept", 400, true, true, Change::none, false, true},
                       Case{"a page while a row in view changes, the others kept", 400, true, true, Change::revision, true,
                            true}}) {
    SCOPED_TRACE(c.name);
    Fixture f(800, 600);
    QHash<QString, int> marks;
    f.view.setRowFactory([&f, &marks](const QString& key) {
      return std::make_unique<ColouredRow>(key, f.revisions.value(key), &f.layouts, marks.value(key));
    });
    f.view.setItems(0, history(c.messages), {});
    f.view.ensureLayout();
    if (c.midHistory) f.view.jumpTo((f.view.minScrollExtent() + f.view.maxScrollExtent()) / 2);
    repaintAsked();
    ASSERT_TRUE(staleArea(f.view).isNull());
    QString changed;
    for (const QString& key : f.view.builtKeys())
      if (c.rowInView != Change::none && changed.isEmpty() && f.view.visibility(key).first == 1) changed = key;
    if (c.rowInView == Change::revision) f.revisions[changed] = 1;
    if (c.rowInView == Change::paintKey) marks[changed] = 1;
    const std::optional<QRectF> changedRect = changed.isEmpty() ? std::nullopt : f.view.rowRect(changed);
    PaintSpy spy;
    f.view.installEventFilter(&spy);
    const qint64 created = f.view.rowsCreated();
    const auto unchanged = [&f](const QString& key, const app::TimelineRow& row) {
      return row.revision() == key + "#" + QString::number(f.revisions.value(key));
    };
    f.view.spliceItems(0, 0, c.olderPage ? keys("older", 0, 60) : QVector<QString>(), {},
                       c.messages + (c.olderPage ? 60 : 0),
                       c.keepUnchanged ? TimelineViewport::RowStillShown(unchanged) : TimelineViewport::RowStillShown());
    // Kept: only the changed row is made again (the page lies beyond the built ones).
    if (c.keepUnchanged) {
      EXPECT_EQ(f.view.rowsCreated() - created, c.rowInView == Change::revision ? 1 : 0);
    }
    repaintAsked();
    f.view.removeEventFilter(&spy);
    const QRect stale = staleArea(f.view);
    EXPECT_TRUE(stale.isNull()) << "stale pixels in " << stale.width() << "x" << stale.height() << "+" << stale.x() << "+"
                                << stale.y();
    // The scroll bar repaints itself (and what lies under it); the rows only when they changed.
    const QRect bar = f.view.findChild<QScrollBar*>()->geometry();
    const QRegion rows = spy.painted - bar;
    EXPECT_EQ(!rows.isEmpty(), c.rowsRepainted);
    // A row that changed in a list that stays is repainted alone.
    if (changedRect && c.midHistory) {
      EXPECT_TRUE((rows - changedRect->toAlignedRect().adjusted(-20, -21, 20, 21)).isEmpty());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
