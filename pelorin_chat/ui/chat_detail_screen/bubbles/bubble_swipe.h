#pragma once
// Swipe to reply: a horizontal drag on a bubble with any pointer but the mouse
// pulls the bubble toward the reading start (left, right in a right-to-left
// list; at most 80 px); released at 56 px or more it replies once, and the
// bubble springs back in 220 ms.
//
// BubbleSwipe is the swipe of one bubble at a time on the clock; BubbleSwipeInput
// reads the viewport's pointer events (a touch screen, pen or touchpad arrives
// as mouse events of that device; the mouse itself never swipes) and drives it.

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"

class QPointingDevice;

namespace app {

class TimelineViewport;

class BubbleSwipe {
 public:
  static constexpr qreal kMaxPull = 80;
  static constexpr qreal kArmAt = 56;
  static constexpr qint64 kSpringBackMs = 220;

  explicit BubbleSwipe(Clock& clock) : _clock(clock), _frame(clock) {}

  // A drag on the bubble of this message begins, moves by dx (toward the
  // reading end: negative toward the start), ends or is cancelled.
  void begin(const QString& messageId);
  void update(qreal dx);
  void end();
  void cancel();

  // The bubble's offset now (−80 … 0, toward the reading start), the
  // spring-back included; 0 for other messages.
  qreal offsetFor(const QString& messageId) const;
  bool armed() const { return _armed; }
  // Whether the bubble of this message is pulled or springing back.
  bool movingFor(const QString& messageId) const;

  std::function<void(const QString& messageId)> onReply;
  std::function<void()> onArmed;    // the light haptic as the threshold is crossed toward the start
  std::function<void()> onChanged;  // repaint

 private:
  qreal offsetNow() const;
  void springBack();
  void tick();
  Clock& _clock;
  ScopedTimer _frame;
  QString _messageId;
  qreal _offset = 0;
  bool _armed = false;
  std::optional<qint64> _backStartMs;
  qreal _backFrom = 0;
};

// Whether a pointer device may swipe: every kind but the mouse.
bool swipesWith(const QPointingDevice* device);

class BubbleSwipeInput : public QObject {
 public:
  static constexpr qreal kSlop = 8;

  BubbleSwipeInput(TimelineViewport& viewport, std::shared_ptr<BubbleSwipe> swipe, QObject* parent);
  // Whether a message's bubble may be swiped (it has a reply action, is not
  // deleted, the screen is not selecting).
  std::function<bool(const ChatMessage& message)> canSwipe;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TimelineViewport& _viewport;
  std::shared_ptr<BubbleSwipe> _swipe;
  struct Drag {
    QString messageId;
    QPointF start;
    QPointF last;
    bool swiping = false;
  };
  std::optional<Drag> _drag;
};

}  // namespace app
