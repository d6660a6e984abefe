#pragma once
// What the timeline does around sending and the dates sheet: an own message
// sent from the screen removes the unread divider and brings the newest end
// into view; a date chip chosen in the dates sheet is held at the top edge
// while the rows around it settle.

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

// The unread state the divider is drawn from.
struct TimelineUnreadState {
  std::optional<QString> unreadAnchorId;
  bool unreadAnchorTentative = false;
  QSet<QString> unreadBlockIds;
  int initialUnreadCount = 0;
};

class TimelineScrollActions {
 public:
  static constexpr int kSettleRounds = 15;
  static constexpr std::chrono::milliseconds kSettleInterval{100};
  static constexpr std::chrono::milliseconds kTailAnimation{280};

  TimelineScrollActions(Clock& clock, TimelineViewport& view);
  ~TimelineScrollActions();

  // Re-anchoring on the newest end while the list is centred on a message.
  std::function<void()> reanchorToTail;
  // Whether a jump to a message runs.
  std::function<bool()> jumpInFlight;

  // An own message was added to the chat from this screen. `hasAnchor`: the
  // list is centred on a message.
  void onOwnMessageAdded(TimelineUnreadState& unread, bool hasAnchor);
  bool ownMessageSentHere() const { return _ownMessageSentHere; }
  // After the next frame: to offset 0 in 280 ms, or re-anchored on the tail.
  void scrollToTailAfterSend(bool hasAnchor);

  // Holds the chip of a day at the top edge, every 100 ms for up to 15
  // rounds; stops when a newer settle starts, a jump runs, the user scrolls,
  // the list is empty or the chip is not built.
  void settleDateChipAtTop(const QString& chipKey);
  int dateChipSettleSeq() const { return _settleSeq; }

 private:
  void settleRound(int seq, QString chipKey, int round);

  Clock& _clock;
  TimelineViewport& _view;
  bool _ownMessageSentHere = false;
  int _settleSeq = 0;
  ScopedTimer _settle;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace app
