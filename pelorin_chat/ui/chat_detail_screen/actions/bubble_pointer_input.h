#pragma once
// The pointer on the timeline's bubbles: a press-and-release of the primary
// button is a tap on the part of the bubble it landed on, a primary press
// held for 500 ms without moving is a long press, a secondary press and
// release is a secondary tap (the message menu). Every press reports its
// buttons first (the bubble text selection is frozen at a secondary press),
// and every press anywhere on the viewport is reported (the reaction toolbar
// hides on it).

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"

namespace app {

class TimelineViewport;

class BubblePointerInput : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kLongPress{500};
  static constexpr qreal kSlop = 8;

  BubblePointerInput(TimelineViewport& viewport, Clock& clock, QObject* parent);

  std::function<void()> onAnyPointerDown;
  std::function<void(Qt::MouseButtons buttons)> onBubblePointerDown;
  std::function<void(const ChatMessage& message, const BubbleHit& hit)> onTap;
  std::function<void(const ChatMessage& message)> onLongPress;
  // A long press on a reaction chip (its emoji; empty on a chip shrinking away);
  // empty: onLongPress.
  std::function<void(const ChatMessage& message, const QString& symbol)> onReactionLongPress;
  std::function<void(const ChatMessage& message)> onSecondaryTap;
  // A secondary tap on a picture's tile (its media menu); empty: onSecondaryTap.
  std::function<void(const ChatMessage& message)> onMediaSecondaryTap;

  // The message bubble under a viewport point and the part hit; none elsewhere.
  std::optional<std::pair<ChatMessage, BubbleHit>> bubbleAt(const QPointF& point) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Press {
    ChatMessage message;
    BubbleHit hit;
    QPointF at;
    Qt::MouseButton button;
    bool longPressed = false;
  };
  TimelineViewport& _viewport;
  ScopedTimer _longPress;
  std::optional<Press> _press;
};

}  // namespace app
