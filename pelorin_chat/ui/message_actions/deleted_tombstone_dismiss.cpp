/*
 * Takes each placeholder from first sight to its outcome and draws its row at the share still
 * shown. A paint or resize of the viewport queues check(), which passes changed visibility to
 * report(); that starts the delay, the delay starts the collapse, and TombstoneDismissRow reads
 * the resulting share for its height and opacity. The state is kept in TombstoneRows by row key
 * and shared with the rows, so rebuilding a row does not restart its delay. The reports hold weak
 * pointers and do not keep a state alive.
 */
#include "ui/message_actions/deleted_tombstone_dismiss.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The standard ease-out: a cubic from (0, 0) through (0.58, 1) to (1, 1).
double easeOut(double t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Carries the child's whole layout beside the reduced height, because paint and hitTest must hand
// the child its own layout. Its type also tells them that the row is folding.
struct CutLayout : TimelineRowLayout {
  std::shared_ptr<const TimelineRowLayout> inner;
};

}  // namespace

DeletedTombstoneDismiss::DeletedTombstoneDismiss(Clock& clock, std::function<void(TombstoneDismissReason)> onDismiss)
    : _clock(clock), _onDismiss(std::move(onDismiss)), _ctrl(clock, kCollapse) {
  _ctrl.setOnTick([this] {
    if (onChanged) onChanged();
  });
}

DeletedTombstoneDismiss::~DeletedTombstoneDismiss() {
  // The timer's callback captures this object, so it must not outlive it. The collapse is stopped
  // by _ctrl's own destructor.
  if (_timer) _clock.cancelTimer(_timer);
}

bool DeletedTombstoneDismiss::countsAsVisible(qreal fraction, qreal height) { return fraction > 0.001 || height > 6; }

void DeletedTombstoneDismiss::report(qreal fraction, qreal height) {
  const bool visible = countsAsVisible(fraction, height);
  // _seen is never reset, so the delay counts from the first visible report and later ones do not
  // restart it.
  if (visible && !_seen) {
    _seen = true;
    _timer = _clock.startTimer(kSeenDelay, [this] {
      _timer = 0;
      startCollapse();
    });
    return;
  }
  // Leaving the screen matters only between first sight and the start of the collapse. Once
  // collapsing, the run goes on to its end and reports `animated`.
  if (!visible && _seen && !_collapsing && !_dismissed) {
    if (_timer) _clock.cancelTimer(_timer);
    _timer = 0;
    finish(TombstoneDismissReason::silent);
  }
}

void DeletedTombstoneDismiss::startCollapse() {
  _collapsing = true;
  _ctrl.forward([this] {
    if (!_dismissed) finish(TombstoneDismissReason::animated);
  });
}

void DeletedTombstoneDismiss::finish(TombstoneDismissReason reason) {
  // Set before the callback, so that a report arriving from inside it cannot finish a second time.
  _dismissed = true;
  if (_onDismiss) _onDismiss(reason);
}

double DeletedTombstoneDismiss::shownFraction() const {
  const double t = _ctrl.value();
  // Returns exactly 1 before the collapse, which the row tests to pass its child through
  // untouched. The ease-out folds fast at first: about 120 ms into the 350, half is already gone.
  if (t <= 0) return 1;
  return std::clamp(1 - easeOut(t), 0.0, 1.0);
}

TombstoneDismissRow::TombstoneDismissRow(std::unique_ptr<TimelineRow> child,
                                         std::shared_ptr<const DeletedTombstoneDismiss> state)
    : _child(std::move(child)), _state(std::move(state)) {}

QString TombstoneDismissRow::foldMark() const {
  const double f = _state ? _state->shownFraction() : 1;
  if (f >= 1) return QString();
  // A share of 0.5 gives "|fold:500". The mark goes into both revision and paintKey, so they
  // change as the row folds, in steps of a thousandth.
  return QStringLiteral("|fold:") + QString::number(std::lround(f * 1000));
}

QString TombstoneDismissRow::revision() const { return _child->revision() + foldMark(); }

QString TombstoneDismissRow::paintKey() const { return _child->paintKey() + foldMark(); }

std::shared_ptr<const TimelineRowLayout> TombstoneDismissRow::computeLayout(const TimelineRowEnvironment& env) const {
  auto inner = _child->computeLayout(env);
  const double f = _state ? _state->shownFraction() : 1;
  if (f >= 1) return inner;
  auto cut = std::make_shared<CutLayout>();
  cut->inner = inner;
  cut->height = inner->height * f;
  return cut;
}

void TombstoneDismissRow::paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout& layout,
                                const TimelineRowEnvironment& env) const {
  const auto* cut = dynamic_cast<const CutLayout*>(&layout);
  if (!cut) {
    _child->paint(painter, rect, layout, env);
    return;
  }
  // The share is taken from the layout and not from the state, which may have moved on since, so
  // opacity and clip match the height laid out. A child of zero height gives 0 and is not painted.
  const double f = cut->inner->height > 0 ? cut->height / cut->inner->height : 0;
  if (f <= 0) return;
  painter.save();
  painter.setOpacity(painter.opacity() * f);
  painter.setClipRect(QRectF(rect.topLeft(), QSizeF(rect.width(), cut->height)), Qt::IntersectClip);
  // The child gets its full height and the clip hides the rest: a 60 pixel row at 0.5 is painted
  // into 60 pixels and cut at 30, not squeezed.
  _child->paint(painter, QRectF(rect.topLeft(), QSizeF(rect.width(), cut->inner->height)), *cut->inner, env);
  painter.restore();
}

bool TombstoneDismissRow::hitTest(const QPointF& local, const TimelineRowLayout& layout) const {
  const auto* cut = dynamic_cast<const CutLayout*>(&layout);
  if (!cut) return _child->hitTest(local, layout);
  // Points below the cut miss, even where the child's full layout would accept them.
  return local.y() < cut->height && _child->hitTest(local, *cut->inner);
}

TombstoneVisibilityReports::TombstoneVisibilityReports(QWidget* viewport, Query visibility)
    : QObject(viewport), _viewport(viewport), _query(std::move(visibility)) {
  if (viewport) viewport->installEventFilter(this);
}

void TombstoneVisibilityReports::watch(const QString& rowKey, std::weak_ptr<DeletedTombstoneDismiss> tombstone) {
  // Watching a key again replaces its entry and clears `reported`, so the next check reports
  // whatever it reads.
  _watched.insert(rowKey, Watched{std::move(tombstone)});
}

void TombstoneVisibilityReports::unwatch(const QString& rowKey) { _watched.remove(rowKey); }

void TombstoneVisibilityReports::check() {
  // Cleared first, so that a paint during the reports can queue another check.
  _checkPosted = false;
  if (!_query) return;
  // Reports may end tombstones and change the watch list: walk a copy of the keys.
  const QStringList keys = _watched.keys();
  for (const QString& key : keys) {
    // Looked up afresh for each key, since an earlier report may have removed it.
    auto it = _watched.find(key);
    if (it == _watched.end()) continue;
    // The locked pointer keeps the placeholder alive through report(), even if its outcome drops
    // it from the list.
    std::shared_ptr<DeletedTombstoneDismiss> tombstone = it->tombstone.lock();
    if (!tombstone) {
      _watched.erase(it);
      continue;
    }
    const auto [fraction, height] = _query(key);
    // `reported` lets the first reading through even when it is 0 and 0, the values an entry
    // starts with.
    if (it->reported && it->fraction == fraction && it->height == height) continue;
    // The entry is updated before report(), which may change the watch list and leave `it`
    // invalid.
    it->reported = true;
    it->fraction = fraction;
    it->height = height;
    tombstone->report(fraction, height);
  }
}

bool TombstoneVisibilityReports::eventFilter(QObject* watched, QEvent* event) {
  // _checkPosted folds several paints into one queued check.
  if (watched == _viewport && (event->type() == QEvent::Paint || event->type() == QEvent::Resize) && !_checkPosted &&
      !_watched.isEmpty()) {
    // After the paint: the layout it used is the one to read.
    _checkPosted = true;
    QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
  }
  // The event is only observed; the viewport still handles it.
  return false;
}

TombstoneRows::TombstoneRows(Clock& clock, QWidget* viewport, TombstoneVisibilityReports::Query visibility)
    : _clock(clock), _reports(new TombstoneVisibilityReports(viewport, std::move(visibility))) {}

std::unique_ptr<TimelineRow> TombstoneRows::wrap(const QString& rowKey, const ChatMessage& message,
                                                 std::unique_ptr<TimelineRow> row) {
  // A new key gets a null pointer here, which marks a state still to be made. For a known key the
  // message passed in is ignored.
  std::shared_ptr<DeletedTombstoneDismiss>& state = _states[rowKey];
  if (!state) {
    // The message as it was when its placeholder first showed.
    state = std::make_shared<DeletedTombstoneDismiss>(_clock, [this, message](TombstoneDismissReason reason) {
      if (onDismiss) onDismiss(message, reason);
    });
    state->onChanged = [this] {
      if (onFold) onFold();
    };
    if (_reports) _reports->watch(rowKey, state);
  }
  return std::make_unique<TombstoneDismissRow>(std::move(row), state);
}

void TombstoneRows::retain(const QSet<QString>& rowKeys) {
  for (auto it = _states.begin(); it != _states.end();) {
    if (rowKeys.contains(it.key())) {
      ++it;
      continue;
    }
    // Dropping a state here gives up the list's share of it. When no row holds it either, its
    // destructor cancels the delay and no outcome is reported.
    if (_reports) _reports->unwatch(it.key());
    it = _states.erase(it);
  }
}

}  // namespace app
