/*
 * Places one child over the host and turns mouse drags into changes of a placement that may be
 * shared with others. relayout converts the stored offset into a box, keeps it within the margins
 * and cuts the host's mask to it. A press only records a point; movement past the drag threshold
 * makes it a drag, and the release then glides to a side if asked, while a release without a drag
 * counts as a tap.
 */
#include "ui/video_chat/call_floating_host.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <algorithm>

#include "app_ui_kit/motion.h"
#include "ui/video_chat/call_animations.h"

namespace app::calls {

namespace {

QPointF clampedOffset(const FloatingFrame& f, QPointF o) {
  const qreal minX = f.insets.right() + kFloatingMargin;
  // x grows to the left, so this is the left limit: a 100 wide child in a 400 wide window without
  // insets ranges from 12 to 288. The max keeps the range valid for std::clamp when the child does
  // not fit.
  const qreal maxX = std::max(minX, floatingLeftSideDx(f));
  const qreal minY = f.insets.top() + kFloatingMargin;
  const qreal maxY = std::max(minY, f.window.height() - f.insets.bottom() - f.child.height() - kFloatingMargin);
  return QPointF(std::clamp(o.x(), minX, maxX), std::clamp(o.y(), minY, maxY));
}

}  // namespace

QPointF floatingChildPosition(const FloatingFrame& f, QPointF offset, bool snappedLeft) {
  const qreal minX = f.insets.left() + kFloatingMargin;
  const qreal maxX = std::max(minX, f.window.width() - f.insets.right() - f.child.width() - kFloatingMargin);
  const qreal minY = f.insets.top() + kFloatingMargin;
  const qreal maxY = std::max(minY, f.window.height() - f.insets.bottom() - f.child.height() - kFloatingMargin);
  // A snapped child ignores the offset's x and so stays at the left edge when the window is
  // resized.
  const qreal x = snappedLeft ? minX : f.window.width() - offset.x() - f.child.width();
  return QPointF(std::clamp(x, minX, maxX), std::clamp(offset.y(), minY, maxY));
}

QPointF floatingDefaultOffset(bool snaps, qreal topPadding) { return QPointF(snaps ? 12 : 16, topPadding + 56 + 32); }

qreal floatingLeftSideDx(const FloatingFrame& f) {
  return f.window.width() - f.child.width() - kFloatingMargin - f.insets.left();
}

QPointF floatingDragged(const std::optional<FloatingFrame>& frame, QPointF offset, QPointF delta) {
  // Dragging right shortens the distance to the right edge, hence the minus for x.
  const QPointF moved(offset.x() - delta.x(), offset.y() + delta.y());
  return frame ? clampedOffset(*frame, moved) : moved;
}

FloatingSnap floatingSnapFor(const FloatingFrame& f, QPointF offset) {
  const qreal centre = f.window.width() - offset.x() - f.child.width() / 2;
  // With a window 400 wide, a child 100 wide and offset x 200, the centre is at 150, so the child
  // goes left, to x 288 without insets. A centre exactly in the middle goes right.
  const bool left = centre < f.window.width() / 2;
  return FloatingSnap{offset.x(), left ? floatingLeftSideDx(f) : f.insets.right() + kFloatingMargin, left};
}

QMarginsF floatingInsets(bool respects, QMarginsF padding, qreal keyboard) {
  if (!respects) return {};
  padding.setBottom(std::max(padding.bottom(), keyboard));
  return padding;
}

CallFloatingHost::CallFloatingHost(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), _o(std::move(options)) {
  setObjectName(QStringLiteral("CallFloatingHost"));
  setFocusPolicy(Qt::NoFocus);
  _placement = _o.placement ? _o.placement : std::make_shared<CallFloatingPlacement>();
  setChild(child);
}

// The glide's callbacks use the placement and the layout, so it is deleted before the members are.
CallFloatingHost::~CallFloatingHost() { delete _snap; }

void CallFloatingHost::setChild(QWidget* child) {
  if (_child == child) {
    relayout();
    return;
  }
  // Deferred deletion lets a child be replaced from within one of its own event handlers.
  if (_child) _child->deleteLater();
  _child = child;
  if (child) {
    child->setParent(this);
    child->setCursor(_o.cursor);
    child->show();
  }
  keepFocusOut();
  relayout();
}

void CallFloatingHost::keepFocusOut() {
  if (!_child) return;
  _child->setFocusPolicy(Qt::NoFocus);
  for (QWidget* w : _child->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
}

void CallFloatingHost::setViewInsets(QMarginsF padding, qreal keyboard) {
  _padding = padding;
  _keyboard = keyboard;
  relayout();
}

QMarginsF CallFloatingHost::insets() const { return floatingInsets(_o.respectsInsets, _padding, _keyboard); }

std::optional<FloatingFrame> CallFloatingHost::frame() const {
  if (!_child || width() <= 0 || height() <= 0) return std::nullopt;
  const QSize child = _child->sizeHint();
  if (!child.isValid()) return std::nullopt;
  return FloatingFrame{QSizeF(size()), QSizeF(child), insets()};
}

QPointF CallFloatingHost::offset() const {
  // Until the first move there is no stored offset, and the default keeps following the top
  // padding.
  if (_placement->offset) return QPointF(*_placement->offset);
  return floatingDefaultOffset(_o.snaps, _padding.top());
}

void CallFloatingHost::setOffset(QPointF offset) {
  _placement->offset = offset.toPoint();
  relayout();
}

QRect CallFloatingHost::childBox() const { return _child ? _child->geometry() : QRect(); }

void CallFloatingHost::relayout() {
  const std::optional<FloatingFrame> f = frame();
  if (!f) {
    // Nothing to show yet: every click goes through (an empty region would clear the mask).
    setMask(_child && !_child->geometry().isEmpty() ? QRegion(_child->geometry()) : QRegion(-2, -2, 1, 1));
    return;
  }
  const QPointF at = floatingChildPosition(*f, offset(), _placement->snappedLeft);
  const QRect box(at.toPoint(), f->child.toSize());
  if (_child->geometry() != box) _child->setGeometry(box);
  // Clicks outside the child reach the views below.
  setMask(QRegion(box));
}

bool CallFloatingHost::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    // Widgets added to the child since the last pass bring their own focus policy, so it is
    // cleared again here.
    keepFocusOut();
    relayout();
  }
  return QWidget::event(e);
}

void CallFloatingHost::resizeEvent(QResizeEvent*) { relayout(); }

void CallFloatingHost::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _pressAt = e->globalPosition();
  _lastAt = e->globalPosition();
  _dragging = false;
  e->accept();
}

void CallFloatingHost::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  if (!_dragging) {
    if ((e->globalPosition() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    _dragging = true;
    dragStart();
    // The way covered up to the threshold is not applied, so the child does not jump when the drag
    // begins.
    _lastAt = e->globalPosition();
    return;
  }
  const QPointF delta = e->globalPosition() - _lastAt;
  _lastAt = e->globalPosition();
  setOffset(floatingDragged(frame(), offset(), delta));
}

void CallFloatingHost::mouseReleaseEvent(QMouseEvent* e) {
  if (!_pressAt || e->button() != Qt::LeftButton) return;
  // Cleared before the tap callback runs, so the host is no longer in a press if that callback
  // changes it.
  _pressAt.reset();
  if (_dragging) {
    _dragging = false;
    dragEnd();
  } else if (_o.onTap && childBox().contains(e->position().toPoint())) {
    _o.onTap();
  }
}

void CallFloatingHost::dragStart() {
  delete _snap;
  if (_placement->snappedLeft) {
    _placement->snappedLeft = false;
    // After a resize the stored x may no longer match the left edge. It is set to the x of the
    // place where the child is shown, or the child would jump as soon as the flag is dropped.
    if (const std::optional<FloatingFrame> f = frame()) {
      _placement->offset = QPointF(floatingLeftSideDx(*f), offset().y()).toPoint();
    }
    relayout();
  }
}

void CallFloatingHost::dragEnd() {
  const std::optional<FloatingFrame> f = frame();
  // A first drag that ends right at the threshold has stored no offset yet, so there is nothing to
  // glide from.
  if (!_o.snaps || !f || !_placement->offset) return;
  const FloatingSnap snap = floatingSnapFor(*f, offset());
  const qreal y = offset().y();
  _snap = kit::animate(
      this, kSnapMs, 0, 1, callEasingCurve(CallCurve::easeOut),
      [this, snap, y](qreal t) { setOffset(QPointF(snap.fromX + (snap.toX - snap.fromX) * t, y)); },
      [this, snap] {
        // Set only when the glide is over: with the flag on, the offset's x is ignored and the
        // child would be at the left edge at once.
        _placement->snappedLeft = snap.left;
        relayout();
      });
}

}  // namespace app::calls
