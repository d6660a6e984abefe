/*
 * Lays out, scrolls and paints a vertical list of keyed rows, holding row objects only for the
 * stretch around the viewport. New items, sizes and scroll steps change _layout and then go
 * through relayout(), which builds and measures missing rows, erases those out of range and hands
 * the extents to the scroll bar; paintEvent() runs it once more and paints from _built. Wheel,
 * scroll bar, jumps and animation share _scrolling, so overlapping moves count as one scroll with
 * one start and one end. Offsets grow towards older messages, opposite to the bar's value.
 */
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

#include <QApplication>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/banded_scroll_bar.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/files/location_map_preview.h"

namespace app {

namespace {
// New heights can bring more rows into range, so relayout() repeats its build pass; this bounds
// the repetition.
constexpr int kMaxLayoutRounds = 20;
constexpr std::chrono::milliseconds kWheelIdle{150};
constexpr std::chrono::milliseconds kFrame{16};
// Pixels added above and below a row's rectangle when its area is repainted.
constexpr int kAnimationSlack = 20;
// With three wheel lines set, a notch of 120 angle units moves 120 / 120 * 3 * 20 = 60 px, the
// same as the bar's single step.
constexpr qreal kWheelLinePx = 20;
}  // namespace

TimelineViewport::TimelineViewport(Clock& clock, QWidget* parent)
    : QWidget(parent), _clock(clock), _wheelEnd(clock), _frame(clock), _rowFrame(clock), _cacheFill(clock) {
  // Promises Qt that every pixel gets painted, which holds only while the background is filled;
  // setFillsBackground() keeps the two in step.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::WheelFocus);
  _bar = new QScrollBar(Qt::Vertical, this);
  // QWidget::setStyle() takes no ownership, so the bar is made the style's parent to delete it.
  _bar->setStyle(new BandedScrollBarStyle(_bar));
  _bar->setSingleStep(3 * int(kWheelLinePx));
  connect(_bar, &QScrollBar::actionTriggered, this, &TimelineViewport::onScrollBarAction);
  connect(_bar, &QScrollBar::sliderMoved, this, &TimelineViewport::onScrollBarMoved);
  connect(_bar, &QScrollBar::sliderPressed, this, [this] {
    stopAnimation();
    beginScroll({true, QCursor::pos()});
  });
  connect(_bar, &QScrollBar::sliderReleased, this, [this] { endScroll(); });
  // Rows paint avatars whose pictures arrive later, or move to a new key.
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this, qOverload<>(&QWidget::update));
  _avatarEpochListener = kit::avatarCacheEpoch().listen([this](const int&) { update(); });
  // And location maps whose tiles arrive later.
  _mapTileListener = kit::mapTileArrivals().listen([this](const int&) { update(); });
}

TimelineViewport::~TimelineViewport() {
  // Both callbacks capture this, so they must be gone before the widget is. The picture connection
  // needs no such step, as Qt cuts it itself.
  kit::avatarCacheEpoch().unlisten(_avatarEpochListener);
  kit::mapTileArrivals().unlisten(_mapTileListener);
}

// Drops the old factory's rows without a relayout; the next paint builds their replacements.
void TimelineViewport::setRowFactory(RowFactory factory) {
  _factory = std::move(factory);
  dropAllRows();
  update();
}

void TimelineViewport::setItems(int epoch, QVector<QString> centre, QVector<QString> newer) {
  const bool rekeyed = _layout.setItems(epoch, std::move(centre), std::move(newer));
  if (rekeyed) {
    stopAnimation();
    dropAllRows();
    // Must come before relayout(), which reads the flag to choose between the rows in view and the
    // wider cached range.
    deferCache();
  } else {
    rebuildBuiltRows();
  }
  relayout();
  update();
}

void TimelineViewport::spliceItems(int epoch, int dropOldest, const QVector<QString>& older, const QVector<QString>& newer,
                                   int centreCount, const RowStillShown& stillShown) {
  // Only rows that changed, moved, came or went in view are repainted (an
  // older page usually lands above the viewport; a tap changes one bubble).
  const bool sameEpoch = epoch == _layout.epoch();
  // Taken before the splice, because rowRect() reads positions from _layout and would give the new
  // places afterwards.
  const QHash<QString, ShownRow> before = sameEpoch ? shownRows() : QHash<QString, ShownRow>();
  const bool rekeyed = _layout.spliceItems(epoch, dropOldest, older, newer, centreCount);
  if (rekeyed) {
    stopAnimation();
    dropAllRows();
    deferCache();
  } else {
    rebuildBuiltRows(stillShown);
  }
  relayout();
  if (rekeyed) update();
  else if (const QRegion changed = changedSince(before); !changed.isEmpty()) update(changed);
}

// The snapshot shares ownership of each layout. An old layout thus stays alive until
// changedSince() has run, and no new one can take its address, which is what makes comparing the
// pointers valid.
QHash<QString, TimelineViewport::ShownRow> TimelineViewport::shownRows() const {
  QHash<QString, ShownRow> shown;
  const QRectF view(rect());
  for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
    const std::optional<QRectF> r = rowRect(it.key());
    if (r && r->intersects(view)) shown.insert(it.key(), {it->layout, it->paintKey, *r});
  }
  return shown;
}

QRegion TimelineViewport::changedSince(const QHash<QString, ShownRow>& before) const {
  // A row paints from its layout (cached by revision) at its place; a row
  // whose layout, paint key and place stay looks as it did. What a row may
  // draw beyond its rectangle is covered by the slack; rows keep clear of
  // the scroll bar's column.
  QRegion changed;
  const int areaWidth = _bar->isVisibleTo(this) ? width() - kScrollBarWidth : width();
  // The extra 1 makes up for flooring the top. A row from 10.7 to 31.2 has height 20.5, and 10 +
  // 21 ends at 31, short of its last 0.2 px; with the 1 it ends at 32, before the slack.
  const auto area = [areaWidth](const QRectF& r) {
    return QRect(0, int(std::floor(r.top())) - kAnimationSlack, areaWidth, int(std::ceil(r.height())) + 2 * kAnimationSlack + 1);
  };
  const QHash<QString, ShownRow> now = shownRows();
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    const auto was = before.constFind(it.key());
    if (was != before.cend() && was->layout == it->layout && was->rect == it->rect && was->paintKey == it->paintKey)
      continue;
    changed += area(it->rect);
    // A row that moved needs its old place repainted too, or its former picture would stay there.
    if (was != before.cend()) changed += area(was->rect);
  }
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!now.contains(it.key())) changed += area(it->rect);
  return changed & rect();
}

void TimelineViewport::setTextScale(qreal scale) {
  if (_textScale == scale) return;
  _textScale = scale;
  // relayout() sees that _textScale differs from _layoutScale and measures everything again.
  relayout();
  update();
}

TimelineRowEnvironment TimelineViewport::environment() const {
  return {rowWidth(), _textScale, _themeId, &_theme, _direction};
}

void TimelineViewport::dropAllRows() { _built.clear(); }

// Also cancels a fill still pending from an earlier epoch, which would otherwise build the cache
// before the new epoch's first frame. paintEvent() starts the next fill.
void TimelineViewport::deferCache() {
  _cacheDeferred = true;
  _cacheFill.cancel();
}

void TimelineViewport::fillCache() {
  if (!_cacheDeferred) return;
  _cacheDeferred = false;
  // The rows beyond the view are measured on the far side of it: the view
  // moves only when a correction moved the offset.
  const qreal before = _layout.offset();
  relayout();
  if (_layout.offset() != before) update();
}

// The result tells relayout() whether another round is needed: with a known extent of 48, a height
// of 48 returns false, while 52 is stored and returns true. Without a factory or a row the key
// stays out of _built and is tried again at the next relayout.
bool TimelineViewport::buildRow(const QString& key) {
  if (!_factory) return false;
  std::unique_ptr<TimelineRow> row = _factory(key);
  if (!row) return false;
  ++_rowsCreated;
  std::shared_ptr<const TimelineRowLayout> layout = _cache.layoutFor(*row, environment());
  const qreal height = layout->height;
  // Read before the insert below moves the row away.
  QString paintKey = row->paintKey();
  _built.insert(key, {std::move(row), std::move(layout), std::move(paintKey)});
  const std::optional<qreal> known = _layout.measuredExtent(key);
  if (known && *known == height) return false;
  _layout.setExtent(key, height);
  return true;
}

// Makes rows again in place and drops those whose key is no longer listed. Without a predicate
// every listed row is remade. Changed heights go straight into _layout, but rows they bring into
// range are left to relayout().
void TimelineViewport::rebuildBuiltRows(const RowStillShown& stillShown) {
  // A copy of the keys, since the loop removes from and inserts into _built.
  const QStringList keys = _built.keys();
  for (const QString& key : keys) {
    const bool listed = _layout.slotOf(key).has_value();
    if (listed && stillShown && stillShown(key, *_built.constFind(key)->row)) continue;
    _built.remove(key);
    if (listed) buildRow(key);
  }
}

// In a widget 400 px wide the bar's left edge is at 390, mirrored to 0 for right to left.
void TimelineViewport::placeScrollBar() {
  // At the trailing edge: the left one right to left.
  _bar->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(width() - kScrollBarWidth, 0, kScrollBarWidth, height())));
}

void TimelineViewport::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A mirrored layout places every row again.
  if (event->type() == QEvent::LayoutDirectionChange) {
    placeScrollBar();
    relayout();
    update();
  }
}

// Brings rows, extents and scroll bar in line with the current offset, size and theme. It never
// calls update() itself, so paintEvent() can run it without asking for another frame.
void TimelineViewport::relayout() {
  // A new width, text scale or theme invalidates every measurement; the
  // offset stays, and the rows built below are measured again.
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const int themeId = theme.isDark() ? 1 : 0;
  // The stored theme id and width start at -1, so the first call always enters here.
  if (themeId != _themeId || rowWidth() != _layoutWidth || _textScale != _layoutScale ||
      layoutDirection() != _direction) {
    // These fields are set before the rebuild because buildRow() measures with environment(),
    // which reads them.
    _theme = theme;
    _direction = layoutDirection();
    _themeId = themeId;
    _layoutWidth = rowWidth();
    _layoutScale = _textScale;
    // Clearing after the rebuild would wipe the fresh heights, and the loop below does not measure
    // rows that are already in _built.
    _layout.clearExtents();
    rebuildBuiltRows();
  }
  _layout.setViewportHeight(height());

  TimelineRange range;
  for (int round = 0; round < kMaxLayoutRounds; ++round) {
    // While the cache is deferred the margin is 0, which leaves only the rows in view.
    range = _layout.rangeAround(_cacheDeferred ? 0 : height());
    bool measured = false;
    auto build = [&](TimelineSegment segment, int first, int last) {
      for (int i = first; i <= last; ++i) {
        const QString& key = _layout.key({segment, i});
        // The |= always evaluates its right side; a short-circuiting || would stop building after
        // the first row that measured something new.
        if (!_built.contains(key)) measured |= buildRow(key);
      }
    };
    build(TimelineSegment::centre, range.firstCentre, range.lastCentre);
    build(TimelineSegment::newer, range.firstNewer, range.lastNewer);
    if (!measured) break;
  }
  // Corrections near an end may leave the offset outside the extents; a
  // running animation or drag settles it itself.
  if (!_animation && !_bar->isSliderDown()) {
    const qreal clamped = std::clamp(_layout.offset(), _layout.minScrollExtent(), _layout.maxScrollExtent());
    if (clamped != _layout.offset()) {
      _layout.setOffset(clamped);
      // The release below goes by this range, so it has to follow the clamped offset.
      range = _layout.rangeAround(_cacheDeferred ? 0 : height());
    }
  }

  // Release what left the viewport and its cache.
  for (auto it = _built.begin(); it != _built.end();) {
    const std::optional<TimelineSlot> slot = _layout.slotOf(it.key());
    // Stays false for a key that is no longer listed, so such a row is released as well.
    bool keep = false;
    if (slot) {
      keep = slot->segment == TimelineSegment::centre
                 ? slot->child >= range.firstCentre && slot->child <= range.lastCentre
                 : slot->child >= range.firstNewer && slot->child <= range.lastNewer;
    }
    it = keep ? std::next(it) : _built.erase(it);
  }
  syncScrollBar();
}

void TimelineViewport::ensureLayout() { relayout(); }

// ---- scrolling --------------------------------------------------------------------

bool TimelineViewport::isUserScrolling() const { return _scrolling && (_wheelScroll || _bar->isSliderDown()); }

// A start inside a running scroll is ignored, so nested moves emit no second scrollStarted.
void TimelineViewport::beginScroll(const TimelineScrollStart& details) {
  if (_scrolling) return;
  _scrolling = true;
  emit scrollStarted(details);
}

void TimelineViewport::endScroll() {
  if (!_scrolling) return;
  // The state is cleared before the signal, so a slot may begin a new scroll from scrollEnded.
  _scrolling = false;
  _wheelScroll = false;
  _wheelEnd.cancel();
  emit scrollEnded();
}

void TimelineViewport::moveBy(qreal delta, bool user) {
  const qreal before = _layout.offset();
  // What could not be moved comes back as the rest. At offset 30 with a smallest extent of 0, a
  // delta of -50 moves -30 and leaves -20, which overscrolled() reports for user moves.
  const qreal rest = _layout.scrollBy(delta);
  // Taken before relayout(), so corrections from newly measured rows do not count as scrolled
  // distance.
  const qreal moved = _layout.offset() - before;
  if (moved != 0) {
    relayout();
    emit scrollUpdated(_layout.offset(), moved);
    update();
  }
  if (user && rest != 0) emit overscrolled(rest);
  syncScrollBar();
}

void TimelineViewport::jumpTo(qreal offset) {
  stopAnimation();
  // Read after stopAnimation(), which may just have ended the animation's scroll. If a wheel or
  // drag scroll is still open, the jump becomes part of it and does not end it.
  const bool wasScrolling = _scrolling;
  beginScroll({});
  const qreal before = _layout.offset();
  _layout.jumpTo(offset);
  relayout();
  if (_layout.offset() != before) emit scrollUpdated(_layout.offset(), _layout.offset() - before);
  if (!wasScrolling) endScroll();
  update();
}

void TimelineViewport::animateTo(qreal offset, std::chrono::milliseconds duration, QEasingCurve curve) {
  const qreal target = std::clamp(offset, _layout.minScrollExtent(), _layout.maxScrollExtent());
  if (duration.count() <= 0) {
    jumpTo(target);
    return;
  }
  stopAnimation();
  // The animation takes over a scroll the wheel left open; the idle timer must not end it halfway.
  _wheelEnd.cancel();
  _wheelScroll = false;
  _animation = Animation{_layout.offset(), target, 0, _clock.monotonicMs(), duration.count(), std::move(curve)};
  beginScroll({});
  _frame.start(kFrame, [this] { animationTick(); });
}

void TimelineViewport::animationTick() {
  if (!_animation) return;
  Animation& a = *_animation;
  const qreal t = std::clamp<qreal>(qreal(_clock.monotonicMs() - a.startMs) / a.durationMs, 0, 1);
  // Each frame covers its share of what is left to the target, so a
  // measurement that corrects the offset on the way is absorbed smoothly and
  // the animation still ends on the target.
  const qreal eased = a.curve.valueForProgress(t);
  const qreal left = 1 - a.applied;
  // Going from 0 to 100 with 0.5 applied at offset 50, an eased 0.75 gives a share of 0.25 / 0.5 =
  // 0.5 and a step of 25. Had a correction moved the offset to 60, the step would be 20. A curve
  // that reaches 1 early leaves nothing to divide by, hence the fallback of 1.
  const qreal share = left > 0 ? (eased - a.applied) / left : 1;
  a.applied = eased;
  // The last frame takes the whole remainder, so neither rounding nor the curve's end value can
  // miss the target.
  const qreal step = t >= 1 ? a.to - _layout.offset() : (a.to - _layout.offset()) * share;
  if (step != 0) {
    _layout.setOffset(_layout.offset() + step);
    relayout();
    emit scrollUpdated(_layout.offset(), step);
    update();
  }
  if (t >= 1) {
    // Reset first, because relayout() clamps the offset only when no animation is running.
    _animation.reset();
    relayout();
    endScroll();
    emit animationEnded(true);
    return;
  }
  _frame.start(kFrame, [this] { animationTick(); });
}

void TimelineViewport::stopAnimation() {
  if (!_animation) return;
  // Cleared before the signals, so slots see isAnimating() as false and a nested call returns at
  // the check above.
  _animation.reset();
  _frame.cancel();
  // The scroll the animation started ends with it; a wheel or drag goes on as its own.
  if (!isUserScrolling()) endScroll();
  emit animationEnded(false);
}

// A wheel notch has no release, so 150 ms without another step counts as the end. The flag check
// leaves scrolls begun by other means alone.
void TimelineViewport::scheduleWheelEnd() {
  _wheelEnd.start(kWheelIdle, [this] {
    if (_wheelScroll) endScroll();
  });
}

void TimelineViewport::wheelEvent(QWheelEvent* event) {
  qreal delta = 0;
  // Pixel deltas are used as they come when the device reports them; otherwise the angle is
  // converted to lines.
  if (!event->pixelDelta().isNull()) delta = event->pixelDelta().y();
  else delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * kWheelLinePx;
  // A purely horizontal turn yields 0 and leaves a running animation alone.
  if (delta == 0) return;
  event->accept();
  // Done before _scrolling is read, so that the animation's scroll ends and the wheel opens its
  // own. With the slider held down the scroll stays the drag's, and _wheelScroll stays unset.
  stopAnimation();
  if (!_scrolling) {
    beginScroll({});
    _wheelScroll = true;
  }
  // Turning the wheel up moves towards older messages: a larger offset.
  moveBy(delta, true);
  scheduleWheelEnd();
}

// ---- the scroll bar ---------------------------------------------------------------

void TimelineViewport::syncScrollBar() {
  if (!_bar) return;
  // Changing the range under a held slider can make Qt emit sliderMoved; the flag keeps
  // onScrollBarMoved() from taking that for a drag and re-entering relayout().
  _syncingBar = true;
  const qreal min = _layout.minScrollExtent();
  const qreal max = _layout.maxScrollExtent();
  // The bar's top is the oldest end: value 0 at the largest offset.
  _bar->setRange(0, qRound(max - min));
  _bar->setPageStep(std::max(1, height()));
  // With extents from -200 to 1000 the range is 0 to 1200, and offset 0 gives value 1000. A held
  // slider keeps its value, so the handle does not slip away from the pointer.
  if (!_bar->isSliderDown()) _bar->setValue(qRound(max - _layout.offset()));
  _bar->setVisible(max > min);
  _syncingBar = false;
}

// Add actions go down the bar, towards newer messages, hence the negative delta. Slider moves fall
// to the default, as onScrollBarMoved() handles them.
void TimelineViewport::onScrollBarAction(int action) {
  qreal delta = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: delta = -_bar->singleStep(); break;
    case QAbstractSlider::SliderSingleStepSub: delta = _bar->singleStep(); break;
    case QAbstractSlider::SliderPageStepAdd: delta = -height(); break;
    case QAbstractSlider::SliderPageStepSub: delta = height(); break;
    default: return;
  }
  stopAnimation();
  const bool wasScrolling = _scrolling;
  beginScroll({});
  moveBy(delta, true);
  // A single step or page is a complete scroll of its own unless it happens inside another.
  if (!wasScrolling) endScroll();
  // The bar applies its slider position after this signal: keep ours.
  _bar->setSliderPosition(qRound(_layout.maxScrollExtent() - _layout.offset()));
}

void TimelineViewport::onScrollBarMoved(int value) {
  if (_syncingBar) return;
  const qreal before = _layout.offset();
  // The inverse of the value set in syncScrollBar(): with a largest offset of 1000, value 300
  // means offset 700.
  _layout.jumpTo(_layout.maxScrollExtent() - value);
  relayout();
  if (_layout.offset() != before) emit scrollUpdated(_layout.offset(), _layout.offset() - before);
  update();
}

// ---- queries ------------------------------------------------------------------------

std::optional<qreal> TimelineViewport::revealOffset(const QString& key, qreal alignment) const {
  // Needs only a listed key, so it also answers for rows that are not built.
  const std::optional<TimelineSlot> slot = _layout.slotOf(key);
  if (!slot) return std::nullopt;
  return _layout.revealOffset(*slot, alignment);
}

std::pair<qreal, qreal> TimelineViewport::visibility(const QString& key) const {
  const std::optional<TimelineSlot> slot = _layout.slotOf(key);
  if (!slot) return {0, 0};
  return _layout.visibility(*slot);
}

std::optional<QRectF> TimelineViewport::rowRect(const QString& key) const {
  if (!_built.contains(key)) return std::nullopt;
  // Checked as well as _built, which can still hold keys the layout has just dropped during an
  // item change.
  const std::optional<TimelineSlot> slot = _layout.slotOf(key);
  if (!slot) return std::nullopt;
  const auto [top, bottom] = _layout.viewportRange(*slot);
  return QRectF(kSidePadding, top, rowWidth(), bottom - top);
}

// The pointers are borrowed: a later relayout or item update may release or replace the row.
std::pair<const TimelineRow*, const TimelineRowLayout*> TimelineViewport::builtRow(const QString& key) const {
  const auto at = _built.constFind(key);
  if (at == _built.constEnd()) return {nullptr, nullptr};
  return {at->row.get(), at->layout.get()};
}

std::optional<TimelineHit> TimelineViewport::hitTest(const QPointF& point) const {
  for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
    const std::optional<QRectF> rect = rowRect(it.key());
    if (!rect || !rect->contains(point)) continue;
    const QPointF local = point - rect->topLeft();
    // A row can refuse a point inside its rectangle; the search then goes on and may end with no
    // hit.
    if (it->row->hitTest(local, *it->layout)) return TimelineHit{it.key(), local};
  }
  return std::nullopt;
}

void TimelineViewport::afterNextFrame(std::function<void()> callback) {
  _afterFrame.push_back(std::move(callback));
  update();
}

// ---- painting -----------------------------------------------------------------------

void TimelineViewport::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeScrollBar();
  relayout();
}

void TimelineViewport::setFillsBackground(bool fills) {
  if (fills == _fillsBackground) return;
  _fillsBackground = fills;
  // With the attribute left on, Qt would not draw what lies behind the widget before the rows are
  // painted.
  setAttribute(Qt::WA_OpaquePaintEvent, fills);
  update();
}

void TimelineViewport::paintEvent(QPaintEvent* event) {
  // Catches a theme change or a new factory since the last layout, and must precede the loop, as
  // it can change _built.
  relayout();
  QPainter painter(this);
  if (_fillsBackground) painter.fillRect(event->rect(), _theme.colors.surface);
  painter.setRenderHint(QPainter::Antialiasing);
  const TimelineRowEnvironment env = environment();
  qint64 nextFrame = -1;
  QRect animating;  // the rows that asked for a frame
  for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
    const std::optional<QRectF> rect = rowRect(it.key());
    if (!rect || rect->bottom() < 0 || rect->top() > height()) continue;
    if (!rect->intersects(QRectF(event->rect()))) continue;
    // Keeps a row's pen, clip or transform from leaking into the next row.
    painter.save();
    it->row->paint(painter, *rect, *it->layout, env);
    painter.restore();
    const qint64 rowNext = it->row->nextFrameInMs(*it->layout);
    if (rowNext < 0) continue;
    // The soonest wish wins, and a negative one means no animation. Answers of 40, -1 and 5 give
    // 5, which the timer raises to 16 ms.
    if (nextFrame < 0 || rowNext < nextFrame) nextFrame = rowNext;
    // A row may draw a little beyond its rectangle while it animates (a bubble rising into place).
    animating |= rect->toAlignedRect().adjusted(0, -kAnimationSlack, 0, kAnimationSlack);
  }
  // Rows that animate ask for their next frame; at most one frame per kFrame.
  if (nextFrame >= 0)
    _rowFrame.start(std::max(kFrame, std::chrono::milliseconds(nextFrame)), [this, animating] { update(animating); });
  // The check for a running timer keeps repeated paints from pushing the fill back.
  if (_cacheDeferred && !_cacheFill.active()) _cacheFill.start(kFrame, [this] { fillCache(); });
  if (!_afterFrame.empty()) {
    // Run after this frame is done, never inside the paint.
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback that calls afterNextFrame() again is queued for a later
    // frame.
    callbacks.swap(_afterFrame);
    // With this as the context, Qt discards the queued call if the widget is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [callbacks = std::move(callbacks)] {
          for (const auto& callback : callbacks) callback();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace app
