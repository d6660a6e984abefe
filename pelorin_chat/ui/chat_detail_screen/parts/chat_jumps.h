#pragma once
// Jumps of the chat screen: the one routine that takes the list to a message
// (a reply quote, a search hit, a notification, the next unread reaction,
// the back button), loading history until the message is cached (the hint
// date, the fetch by id, at most 50 pages back), the scroll into view and
// the flash of the target; the back-to-reply stack; the notification jump
// that waits for this chat; and the jump to the first unread message.
// Every step after a wait checks that the screen is still shown.

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "domain/push/pel_message_push.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"

namespace app {

class ChatEntryAnchoring;
class ChatTimeline;

class ChatJumps : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxPagesBack = 50;
  static constexpr std::chrono::milliseconds kJumpFlash{3000};
  static constexpr std::chrono::milliseconds kDefaultFlash{1500};
  static constexpr std::chrono::milliseconds kReactionFlash{1500};
  static constexpr std::chrono::milliseconds kFirstScroll{320};
  static constexpr std::chrono::milliseconds kSecondScroll{220};
  static constexpr std::chrono::milliseconds kUnreadListTimeout{15000};
  static constexpr std::chrono::milliseconds kMarkAfterFlash{80};
  static constexpr qreal kFirstAlignment = 0.4;
  static constexpr qreal kSettleAlignment = 0.35;

  ChatJumps(ChatScreenCore& core, Clock& clock, QObject* parent);
  // The parts the jumps move the list with; set once by the screen.
  void wire(ChatEntryAnchoring& entry, ChatReadMarks& readMarks, ChatTimeline& timeline);

  // Set by the screen: the short notice over the list (4 s) and the error sheet.
  std::function<void(const QString& text)> showInlinePill;
  std::function<void(const QString& message)> showApiError;
  // The chat's messages as the screen last sorted them (empty: asked of the controller).
  std::function<QList<ChatMessage>()> chatMessagesSorted;

  struct JumpOptions {
    std::optional<DateTime> hintDate;
    bool notifyOnMiss = true;
    bool pushAnchor = true;
  };
  QCoro::Task<> _jumpToMessage(QString messageId, JumpOptions options);
  QCoro::Task<> _jumpToMessage(QString messageId) { return _jumpToMessage(std::move(messageId), JumpOptions{}); }
  // A tap on a message's reply quote: the replied message, with its date as the hint.
  void _onReplyQuoteTap(const ChatMessage& message);
  QCoro::Task<bool> _scrollToMessageInCache(QString messageId);
  void _flashAnchor(const QString& messageId, std::chrono::milliseconds duration = kDefaultFlash);
  // The reaction chip of that symbol on that message, for 1500 ms.
  void _flashReaction(const QString& messageId, const QString& symbol);
  bool _isBubbleFullyVerticallyVisible(const QString& messageId) const;
  BubbleVisibility visibilityOf(const QString& messageId) const;
  // The newest message that is at least partly visible.
  std::optional<QString> _topMostVisibleMessageId() const;

  // ---- the back-to-reply stack ----
  bool _shouldShowBackToReplyFab() const;
  void _clearReplyJumps();
  QCoro::Task<> _backToReplyAnchor();

  // ---- the notification jump ----
  void _onPendingChatJump();
  QCoro::Task<> _consumePendingChatJump(std::optional<QString> messageId, std::optional<QString> reactionId);
  // The last jump this screen took from the notifier.
  const std::optional<PendingChatJump>& takenJump() const { return _taken; }

  // ---- the unread button ----
  QCoro::Task<> _jumpToFirstUnread();
  QCoro::Task<bool> _settleAnchorIntoView(QString messageId);

  // For tests.
  int jumpsStarted() const { return _jumpsStarted; }

 private:
  QList<ChatMessage> chatMessages() const;
  bool cached(const QString& messageId) const;
  bool hasPosition() const;
  QCoro::Task<> runJump(QString id, JumpOptions options);
  // Loads the history before a time; false (after the error sheet) on an error text.
  QCoro::Task<bool> loadBefore(DateTime before);
  void showError(const QString& message);
  void rebuildIfShown();

  ChatScreenCore& _core;
  Clock& _clock;
  ChatEntryAnchoring* _entry = nullptr;
  ChatReadMarks* _readMarks = nullptr;
  ChatTimeline* _timeline = nullptr;
  ScopedTimer _flashEnd;
  ScopedTimer _reactionFlashEnd;
  std::optional<PendingChatJump> _taken;
  int _jumpsStarted = 0;
};

}  // namespace app
