/*
 * Turns pointer events on the viewport into one bubble's horizontal offset and, on a far enough
 * release, a reply. The input filter remembers a press on a bubble, waits until the movement
 * proves horizontal, then calls begin, update for each move, and end or cancel. BubbleSwipe holds
 * either a dragged offset or a running spring-back, whose position is computed from the clock; its
 * timer only asks for repaints.
 */
#include "ui/chat_detail_screen/bubbles/bubble_swipe.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPointingDevice>
#include <cmath>

#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

void BubbleSwipe::begin(const QString& messageId) {
  if (messageId != _messageId) {
    _frame.cancel();
    _backStartMs.reset();
    _offset = 0;
  } else if (_backStartMs) {
    // A new drag stops the spring-back where it is.
    _offset = offsetNow();
    _backStartMs.reset();
    _frame.cancel();
  }
  _messageId = messageId;
  _armed = false;
}

void BubbleSwipe::update(qreal dx) {
  if (_backStartMs) {
    _offset = offsetNow();
    _backStartMs.reset();
    _frame.cancel();
  }
  // Pull beyond the limit is dropped, not stored: at -70 a move of -30 gives -80, and moving back
  // by 10 gives -70 at once.
  _offset = std::clamp<qreal>(_offset + dx, -kMaxPull, 0);
  if (!_armed && _offset <= -kArmAt) {
    _armed = true;
    if (onArmed) onArmed();
  } else if (_armed && _offset > -kArmAt) {
    _armed = false;
  }
  if (onChanged) onChanged();
}

void BubbleSwipe::end() {
  // Taken before springBack zeroes the offset. A release at -60 replies, one at -50 only springs
  // back.
  const qreal released = offsetNow();
  _armed = false;
  springBack();
  if (released <= -kArmAt && onReply) onReply(_messageId);
}

void BubbleSwipe::cancel() {
  _armed = false;
  springBack();
}

qreal BubbleSwipe::offsetNow() const {
  if (!_backStartMs) return _offset;
  const qreal t = std::clamp<qreal>(qreal(_clock.monotonicMs() - *_backStartMs) / kSpringBackMs, 0, 1);
  // Fast at first, then slowing: from -80, halfway through at 110 ms the curve is at 0.875 and the
  // offset at -10.
  return _backFrom * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
}

qreal BubbleSwipe::offsetFor(const QString& messageId) const { return messageId == _messageId ? offsetNow() : 0; }

bool BubbleSwipe::movingFor(const QString& messageId) const {
  if (messageId != _messageId) return false;
  return _backStartMs ? _clock.monotonicMs() - *_backStartMs < kSpringBackMs : _offset != 0;
}

void BubbleSwipe::springBack() {
  if (_offset == 0 && !_backStartMs) return;
  // Starts from the visible position, so a spring-back begun during another one continues without
  // a jump.
  _backFrom = offsetNow();
  _offset = 0;
  _backStartMs = _clock.monotonicMs();
  tick();
}

void BubbleSwipe::tick() {
  if (!_backStartMs) return;
  // Cleared before onChanged, so the last repaint shows the bubble at 0 and no further frame is
  // scheduled.
  if (_clock.monotonicMs() - *_backStartMs >= kSpringBackMs) _backStartMs.reset();
  if (onChanged) onChanged();
  if (_backStartMs) _frame.start(std::chrono::milliseconds(16), [this] { tick(); });
}

bool swipesWith(const QPointingDevice* device) {
  return !device || device->type() != QInputDevice::DeviceType::Mouse;
}

BubbleSwipeInput::BubbleSwipeInput(TimelineViewport& viewport, std::shared_ptr<BubbleSwipe> swipe, QObject* parent)
    : QObject(parent), _viewport(viewport), _swipe(std::move(swipe)) {
  viewport.installEventFilter(this);
}

bool BubbleSwipeInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &_viewport) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      _drag.reset();
      if (e->button() != Qt::LeftButton || !swipesWith(e->pointingDevice())) return false;
      const std::optional<TimelineHit> hit = _viewport.hitTest(e->position());
      if (!hit) return false;
      const auto [row, layout] = _viewport.builtRow(hit->key);
      const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
      if (!bubble || !layout || bubble->hitAt(hit->local, *layout).part == BubbleHitPart::none) return false;
      // Without a canSwipe callback, every bubble that was hit may be swiped.
      if (canSwipe && !canSwipe(bubble->message())) return false;
      _drag = Drag{bubble->message()->id, e->position(), e->position()};
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!_drag) return false;
      if (!_drag->swiping) {
        const QPointF moved = e->position() - _drag->start;
        // Ties count as vertical: a move of (9, 9) drops the drag, (12, 9) starts a swipe. Once
        // swiping, the direction is not tested again.
        if (std::abs(moved.y()) > kSlop && std::abs(moved.y()) >= std::abs(moved.x())) {
          _drag.reset();  // a vertical drag is not a swipe
          return false;
        }
        if (std::abs(moved.x()) <= kSlop) return false;
        _drag->swiping = true;
        _swipe->begin(_drag->messageId);
      }
      // The pull runs toward the reading start: the right one right to left.
      const qreal dx = e->position().x() - _drag->last.x();
      _swipe->update(_viewport.layoutDirection() == Qt::RightToLeft ? -dx : dx);
      _drag->last = e->position();
      return false;  // the bubble's own pointer handling sees the move too (no tap, no long press)
    }
    case QEvent::MouseButtonRelease: {
      // The drag is cleared first, so callbacks run by end() find no drag in progress.
      const std::optional<Drag> drag = std::exchange(_drag, std::nullopt);
      if (drag && drag->swiping) _swipe->end();
      return false;
    }
    case QEvent::Leave:
    case QEvent::UngrabMouse:
      // The pointer was lost without a release, so the bubble springs back and no reply is sent,
      // however far it was pulled.
      if (_drag && _drag->swiping) _swipe->cancel();
      _drag.reset();
      return false;
    default:
      return false;
  }
}

}  // namespace app
