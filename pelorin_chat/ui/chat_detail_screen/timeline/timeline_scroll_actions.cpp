/*
 * Runs the timeline's delayed scrolling: a send waits for the next frame before it moves the view,
 * and a date chip is put back at the top by a chain of timer rounds. A callback can come too late
 * for its purpose, so the first path checks a shared liveness flag and the second a sequence
 * number.
 */
#include "ui/chat_detail_screen/timeline/timeline_scroll_actions.h"

namespace app {

TimelineScrollActions::TimelineScrollActions(Clock& clock, TimelineViewport& view)
    : _clock(clock), _view(view), _settle(clock) {}

TimelineScrollActions::~TimelineScrollActions() { *_alive = false; }

void TimelineScrollActions::onOwnMessageAdded(TimelineUnreadState& unread, bool hasAnchor) {
  _ownMessageSentHere = true;
  // Sending removes the divider: the whole unread state goes in one step.
  if (unread.unreadAnchorId) unread = TimelineUnreadState{};
  scrollToTailAfterSend(hasAnchor);
}

void TimelineScrollActions::scrollToTailAfterSend(bool hasAnchor) {
  // The view may run the callback after this object is gone; the flag is then false or expired,
  // and `this` is not touched.
  std::weak_ptr<bool> alive = _alive;
  _view.afterNextFrame([this, alive, hasAnchor] {
    const auto lock = alive.lock();
    if (!lock || !*lock) return;
    if (_view.layout().count(TimelineSegment::centre) + _view.layout().count(TimelineSegment::newer) == 0) return;
    if (!hasAnchor) {
      if (_view.offset() > 0) _view.animateTo(0, kTailAnimation, QEasingCurve(QEasingCurve::OutCubic));
    } else if (reanchorToTail) {
      reanchorToTail();
    }
  });
}

void TimelineScrollActions::settleDateChipAtTop(const QString& chipKey) {
  const int seq = ++_settleSeq;
  _settle.start(kSettleInterval, [this, seq, chipKey] { settleRound(seq, chipKey, 1); });
}

void TimelineScrollActions::settleRound(int seq, QString chipKey, int round) {
  if (seq != _settleSeq) return;
  if (jumpInFlight && jumpInFlight()) return;
  if (_view.layout().count(TimelineSegment::centre) + _view.layout().count(TimelineSegment::newer) == 0) return;
  if (_view.isUserScrolling() || !_view.isBuilt(chipKey)) return;
  if (const std::optional<qreal> top = _view.revealOffset(chipKey, 1)) _view.jumpTo(*top);
  // Round 1 comes 100 ms after the call and each round arms the next, so round 15, at about 1.5 s,
  // is the last.
  if (round >= kSettleRounds) return;
  _settle.start(kSettleInterval, [this, seq, chipKey, round] { settleRound(seq, chipKey, round + 1); });
}

}  // namespace app
