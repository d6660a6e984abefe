#pragma once
// Where a freshly opened chat comes to rest, and the re-anchoring tools the
// jumps use.
//
// The entry hold: while the list stands at its newest end, it is centred on
// the newest cached message, so the messages the first load adds are laid out
// below the viewport instead of pushing the visible ones up; after each frame
// that laid such messages out, a 320 ms glide reveals them and stops with the
// unread divider at the top, or at the newest end, where the list is anchored
// at its tail again.
//
// The unread anchor: the first unread incoming message from the cache (the
// divider stands above it) and the unread block from it on; on entry the
// divider is brought to the top unless it is already in view, then corrected
// up to three times when it drifted. After the first load, an anchor taken
// before the tail was loaded is recomputed once, and a server unread count
// that no cached message explains is healed by sending the read marks again.

#include <QObject>
#include <QList>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_entry_hold/chat_entry_hold.h"

namespace app {

class ChatEntryAnchoring : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kGlide{320};
  static constexpr std::chrono::milliseconds kPillFirst{320};
  static constexpr std::chrono::milliseconds kPillSecond{140};
  static constexpr std::chrono::milliseconds kCorrection{180};
  static constexpr std::chrono::milliseconds kRoundWaits[3] = {std::chrono::milliseconds(300),
                                                                std::chrono::milliseconds(800),
                                                                std::chrono::milliseconds(1500)};
  static constexpr qreal kUserScrolledPx = 50;
  static constexpr qreal kDriftPx = 48;

  ChatEntryAnchoring(ChatScreenCore& core, Clock& clock, QObject* parent);

  // Set by the screen: the scroll state's recheck (paging), the reply jumps'
  // reset, the read marks' entry batch and first unread message, and the row
  // key of a message's bubble (none when the list has no row for it).
  std::function<void()> recheckScrollState;
  std::function<void()> clearReplyJumps;
  std::function<void(const QList<ChatMessage>&)> markUnreadBlockReadOnEnter;
  std::function<std::optional<QString>(const QList<ChatMessage>&)> firstIncomingNonReadMessageId;
  std::function<std::optional<QString>(const QString& messageId)> bubbleKeyOf;

  // ---- the hold ----
  void _armEntryHold();
  void _scheduleEntryHoldSettle();
  // The settle, shared while it runs: every caller waits for the same run.
  QCoro::Task<> _settleEntryHold();
  bool _entryHoldIsOurs(const QString& holdId) const;
  bool _entryHoldCovers(const QString& messageId) const;
  void _leaveEntryHold(const QString& holdId);
  // The list was built: a hold with newer messages laid out queues a settle.
  void onListBuilt(bool newerLaidOut);

  // ---- re-anchoring ----
  QCoro::Task<> _anchorTo(QString messageId);
  QCoro::Task<> _reanchorToTail();

  // ---- the unread anchor ----
  void _syncUnreadDividerAnchorFromCache();
  void _rebuildUnreadBlockIdsForAnchor(const QString& anchorId, const QList<ChatMessage>& messages);
  void _settleUnreadAnchorOnEnter(const QString& anchorId);
  void _bringUnreadAnchorIntoViewOnEnter(const QString& anchorId);
  QCoro::Task<> _settleAnchorOnEnter(QString anchorId);
  QCoro::Task<bool> _settleUnreadPillIntoView(QString anchorId);
  std::optional<qreal> _unreadPillOffset(const QString& anchorId) const;
  bool _unreadPillInView() const;
  void _markInitialUnreadSettled();

  // ---- after the first load ----
  void _reconcileUnreadAnchorAfterTail();
  void _reconcileServerUnreadIfStuck();
  // The four steps after the first load's frame, in their order.
  void afterFirstLoadFrame();

  // ---- shared tools ----
  // Completes right after the next frame (and asks for one).
  QCoro::Task<> _afterNextFrame();
  // Animates to the offset (clamped to the extents) unless it is within 0.5 px.
  QCoro::Task<> _animateListTo(std::chrono::milliseconds duration, qreal offset);

  // For tests and the bench.
  int settleRuns() const { return _settleRuns; }
  int correctionAnimations() const { return _corrections; }
  bool settleRunning() const { return _settleRunning; }
  // The entry settle at the divider is over (its correction rounds too); until
  // then, and while the first load runs, an earlier unread message that comes
  // in moves the anchor.
  bool entrySettleOver() const { return _entrySettleOver; }

 signals:
  void entryHoldSettleEnded();

 private:
  QCoro::Task<> _runEntryHoldSettle();
  QCoro::Task<> settleHoldThenMarkSettled();
  // Marks read what the server's unread list of the chat names.
  QCoro::Task<> healStuckUnread();
  QList<ChatMessage> chatMessages() const;
  bool hasPosition() const;
  // The laid-out row of a key as the geometry reads it; none when it is not built.
  std::optional<ChatListElement> elementOf(const QString& rowKey) const;
  std::optional<ChatListElement> dividerElement() const;
  bool incomingForReading(const ChatMessage& m) const;
  // Moves a set anchor to an earlier unread message of the cache (see entrySettleOver).
  void moveAnchorToEarlierUnread(const QList<ChatMessage>& messages);
  void endEntrySettle(int seq);

  ChatScreenCore& _core;
  Clock& _clock;
  bool _settleRunning = false;
  int _settleRuns = 0;
  int _corrections = 0;
  bool _entrySettleOver = false;
  int _entrySettleSeq = 0;  // raised when the anchor moves: the settle of the former one gives up
};

}  // namespace app
