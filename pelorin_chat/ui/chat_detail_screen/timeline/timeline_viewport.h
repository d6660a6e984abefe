#pragma once
// The chat timeline's own virtualised list: a reversed two-segment axis on
// TimelineLayout, whose rows are painter objects built by index only for the
// viewport and one viewport height of cache on each side, and released
// outside it. Rows keep their keys across item updates; a new centre epoch
// rebuilds both segments: only the rows in view before its first frame, the
// cache around them one frame after it.

#include <QEasingCurve>
#include <algorithm>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app_core_kit/clock.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/timeline/timeline_layout.h"
#include "ui/chat_detail_screen/timeline/timeline_row.h"

class QScrollBar;

namespace app {

struct TimelineScrollStart {
  bool drag = false;        // started by dragging (the scroll bar's handle), not by the wheel or code
  QPointF globalPosition;   // where the drag started
};

struct TimelineHit {
  QString key;
  QPointF local;  // relative to the row's top left
};

class TimelineViewport : public QWidget {
  Q_OBJECT

 public:
  // Builds the row of a key; called only for rows the viewport needs.
  using RowFactory = std::function<std::unique_ptr<TimelineRow>(const QString& key)>;
  // Whether a built row still shows what the factory would build for its key now.
  using RowStillShown = std::function<bool(const QString& key, const TimelineRow& row)>;
  static constexpr qreal kSidePadding = 16;
  static constexpr int kScrollBarWidth = 10;

  explicit TimelineViewport(Clock& clock, QWidget* parent = nullptr);
  ~TimelineViewport() override;

  void setRowFactory(RowFactory factory);
  // Both segments under a centre epoch. Rows of keys that stay are rebuilt
  // through the factory when built (their layouts come from the cache by
  // revision); a new epoch drops every row and starts again at the origin.
  void setItems(int epoch, QVector<QString> centre, QVector<QString> newer);
  // The same for a change at the list's ends (see TimelineLayout::spliceItems),
  // at the cost of the change: nothing added or dropped only makes the built rows again.
  // Built rows for which `stillShown` holds are kept as they are, the others made again.
  // Under the same epoch only the rows in view whose picture (layout, place
  // or paint key) changed are repainted: none for a page above the viewport,
  // the tapped bubble for a selection tap.
  void spliceItems(int epoch, int dropOldest, const QVector<QString>& older, const QVector<QString>& newer, int centreCount,
                   const RowStillShown& stillShown = {});
  void setTextScale(qreal scale);
  qreal textScale() const { return _textScale; }
  // Off: the rows are painted over what lies behind the viewport (the chat wallpaper).
  void setFillsBackground(bool fills);

  const TimelineLayout& layout() const { return _layout; }
  qreal offset() const { return _layout.offset(); }
  qreal minScrollExtent() const { return _layout.minScrollExtent(); }
  qreal maxScrollExtent() const { return _layout.maxScrollExtent(); }

  // Moves at once (clamped), as a code-driven scroll with its notifications.
  void jumpTo(qreal offset);
  // Moves by the clock to the offset (clamped at the end) over the duration.
  void animateTo(qreal offset, std::chrono::milliseconds duration,
                 QEasingCurve curve = QEasingCurve(QEasingCurve::OutCubic));
  bool isAnimating() const { return _animation.has_value(); }
  bool isScrolling() const { return _scrolling; }
  // Scrolling by the wheel or a drag of the scroll bar (not by code).
  bool isUserScrolling() const;
  // Offset that shows the row at an alignment 0 (bottom edge) … 1 (top edge); none for an unknown key.
  std::optional<qreal> revealOffset(const QString& key, qreal alignment) const;

  // The visible fraction (0..1) and visible height of a keyed row (0, 0 when not in view or unknown).
  std::pair<qreal, qreal> visibility(const QString& key) const;
  // A row's rectangle in viewport coordinates, when it is built.
  std::optional<QRectF> rowRect(const QString& key) const;
  std::optional<TimelineHit> hitTest(const QPointF& point) const;
  // The built row of a key and its layout; null when the row is not built.
  std::pair<const TimelineRow*, const TimelineRowLayout*> builtRow(const QString& key) const;

  bool isBuilt(const QString& key) const { return _built.contains(key); }
  int builtRowCount() const { return int(_built.size()); }
  QStringList builtKeys() const { return _built.keys(); }
  qint64 rowsCreated() const { return _rowsCreated; }  // factory calls so far
  const TimelineRowLayoutCache& layoutCache() const { return _cache; }

  // Runs the callback after the next painted frame (a repaint is requested).
  void afterNextFrame(std::function<void()> callback);
  // Builds, measures and releases rows for the current offset at once (the paint does it too).
  void ensureLayout();

 signals:
  void scrollStarted(const app::TimelineScrollStart& details);
  void scrollUpdated(qreal offset, qreal delta);
  // The part of a wheel or scroll bar step that could not move past an end
  // (positive past the oldest end, negative past the newest).
  void overscrolled(qreal amount);
  void scrollEnded();
  // An animation reached its target (completed) or was cut short by another move or new items.
  void animationEnded(bool completed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int _avatarEpochListener = 0;
  int _mapTileListener = 0;
  struct BuiltRow {
    std::shared_ptr<TimelineRow> row;  // shared only so that QHash can hold it
    std::shared_ptr<const TimelineRowLayout> layout;
    QString paintKey;  // the row's, when it was built
  };
  // The built rows that meet the viewport, with the layout and paint key they paint from and their place.
  struct ShownRow {
    std::shared_ptr<const TimelineRowLayout> layout;
    QString paintKey;
    QRectF rect;
  };
  QHash<QString, ShownRow> shownRows() const;
  // The area of the rows that changed, moved, came into or left view since `before`.
  QRegion changedSince(const QHash<QString, ShownRow>& before) const;
  TimelineRowEnvironment environment() const;
  qreal rowWidth() const { return std::max<qreal>(0, width() - 2 * kSidePadding); }
  bool buildRow(const QString& key);  // true when a new extent was measured
  void relayout();
  void placeScrollBar();
  void rebuildBuiltRows(const RowStillShown& stillShown = {});
  void dropAllRows();
  void moveBy(qreal delta, bool user);
  void beginScroll(const TimelineScrollStart& details);
  void endScroll();
  void scheduleWheelEnd();
  void animationTick();
  void stopAnimation();
  void syncScrollBar();
  void onScrollBarAction(int action);
  void onScrollBarMoved(int value);

  Clock& _clock;
  RowFactory _factory;
  TimelineLayout _layout;
  TimelineRowLayoutCache _cache;
  QHash<QString, BuiltRow> _built;
  qint64 _rowsCreated = 0;
  qreal _textScale = 1;
  bool _fillsBackground = true;
  kit::ThemeData _theme;
  int _themeId = -1;
  Qt::LayoutDirection _direction = Qt::LeftToRight;
  qreal _layoutWidth = -1;
  qreal _layoutScale = 1;
  bool _scrolling = false;
  bool _wheelScroll = false;
  bool _syncingBar = false;
  ScopedTimer _wheelEnd;
  struct Animation {
    qreal from, to;
    qreal applied;  // the eased progress (0..1) already covered
    qint64 startMs;
    qint64 durationMs;
    QEasingCurve curve;
  };
  std::optional<Animation> _animation;
  ScopedTimer _frame;
  ScopedTimer _rowFrame;  // the next frame a painted row asked for
  bool _cacheDeferred = false;  // a new epoch's first frame has the rows in view only
  ScopedTimer _cacheFill;
  void deferCache();
  void fillCache();
  std::vector<std::function<void()>> _afterFrame;
  QScrollBar* _bar = nullptr;
};

}  // namespace app
