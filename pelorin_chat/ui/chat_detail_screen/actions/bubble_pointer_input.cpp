/*
 * Watches the viewport's mouse events through an event filter and turns them into callbacks by way
 * of one pending press. A press on a bubble fills _press, a move beyond kSlop or a release empties
 * it, and the long-press timer marks it so that the release is not also a tap. The release reports
 * the part that was pressed, not what lies under the pointer by then. The filter returns false
 * throughout, so the viewport still gets every event.
 */
#include "ui/chat_detail_screen/actions/bubble_pointer_input.h"

#include <QMouseEvent>

#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

BubblePointerInput::BubblePointerInput(TimelineViewport& viewport, Clock& clock, QObject* parent)
    : QObject(parent), _viewport(viewport), _longPress(clock) {
  viewport.installEventFilter(this);
}

std::optional<std::pair<ChatMessage, BubbleHit>> BubblePointerInput::bubbleAt(const QPointF& point) const {
  const std::optional<TimelineHit> hit = _viewport.hitTest(point);
  if (!hit) return std::nullopt;
  const auto [row, layout] = _viewport.builtRow(hit->key);
  // The cast also gives null for a null row, so one test covers a row that is not built and a row
  // that is no bubble.
  const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
  if (!bubble || !layout) return std::nullopt;
  const BubbleHit part = bubble->hitAt(hit->local, *layout);
  if (part.part == BubbleHitPart::none) return std::nullopt;
  return std::pair{bubble->message(), part};
}

bool BubblePointerInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &_viewport) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (onAnyPointerDown) onAnyPointerDown();
      // A second button pressed while the first is held replaces it. Dropping the old press before
      // the hit test means that a press beside the bubbles leaves nothing pending.
      _longPress.cancel();
      _press.reset();
      const auto at = bubbleAt(e->position());
      if (!at) return false;
      if (onBubblePointerDown) onBubblePointerDown(e->buttons());
      _press = Press{at->first, at->second, e->position(), e->button()};
      if (e->button() == Qt::LeftButton) {
        QPointer<BubblePointerInput> self(this);
        _longPress.start(kLongPress, [self] {
          if (!self || !self->_press) return;
          // Set before the callback runs, so a release handled while the callback is still busy is
          // not taken for a tap.
          self->_press->longPressed = true;
          if (self->_press->hit.part == BubbleHitPart::reaction && self->onReactionLongPress)
            self->onReactionLongPress(self->_press->message, self->_press->hit.reactionSymbol);
          else if (self->onLongPress)
            self->onLongPress(self->_press->message);
        });
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // The distance is the sum of both axes: 5 across and 3 down is 8 and still a press, 5 and 4
      // is 9 and ends it.
      if (_press && (e->position() - _press->at).manhattanLength() > kSlop) {
        _longPress.cancel();
        _press.reset();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      _longPress.cancel();
      // Emptied before any callback, and also when a different button is released, which then
      // reports nothing.
      std::optional<Press> press = std::exchange(_press, std::nullopt);
      if (!press || press->longPressed || press->button != e->button()) return false;
      if (press->button == Qt::LeftButton) {
        if (onTap) onTap(press->message, press->hit);
      } else if (press->button == Qt::RightButton) {
        if (press->hit.tileMediaMenu && onMediaSecondaryTap) onMediaSecondaryTap(press->message);
        else if (onSecondaryTap) onSecondaryTap(press->message);
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace app
