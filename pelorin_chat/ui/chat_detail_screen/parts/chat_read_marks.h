#pragma once
// Read marks of the chat screen. A message is asked to be marked read at most
// once per revision (its read key: id + "#" + updatedAt in ms); the tail scan
// runs at most once per 180 ms (calls in between collapse into one deferred
// run) and passes the unread block, or else the newest 12 unread incoming
// messages; nothing is marked while the window lacks focus or in the opening
// pause, except by the flush when the screen is left, which marks every
// pending incoming message.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class AppController;

enum class BubbleVisibility { none, partial, full };

// Where a bubble of [top, top + height) stands in a viewport of the given
// height, with 4 px of slack at both edges for "full".
BubbleVisibility bubbleVisibilityIn(qreal top, qreal height, qreal viewportHeight);

// The key under which a revision of a message is marked read once.
QString readKeyOf(const ChatMessage& message);

// A row of the list that watches an unread incoming message.
struct ReadWatchedRow {
  ChatMessage message;
  QString rowKey;
};

// The chat's unread list from the server, or the time-out, whichever comes first.
struct UnreadListAnswer {
  bool timedOut = false;
  std::optional<QList<ChatMessage>> list;
  std::optional<QString> error;  // a thrown failure's text
};
QCoro::Task<UnreadListAnswer> fetchChatUnreadMessagesWithin(Clock& clock, QPointer<AppController> app, QString chatId,
                                                            std::chrono::milliseconds timeout);

class ChatReadMarks : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kUnreadListTimeout{15000};
  static constexpr qreal kVisibleFraction = 0.001;
  static constexpr qreal kVisiblePx = 6;
  static constexpr int kTailScanDelayMs = 250;
  static constexpr qint64 kTailScanSpacingMs = 180;
  static constexpr int kTailCandidates = 12;
  static constexpr int kOwnInfoRefresh = 30;
  ChatReadMarks(ChatScreenCore& core, Clock& clock, QObject* parent);

  // Set by the screen: the placeholder dismissal of the list for own deleted
  // messages the server reports read.
  std::function<void(const ChatMessage&)> dismissOwnReadPlaceholder;
  // The chat's messages as the screen last sorted them (empty: asked of the controller).
  std::function<QList<ChatMessage>()> chatMessages;
  // Checks the built rows watching unread messages again (the opening pause refused one).
  std::function<void()> recheckVisibleRows;

  // True when a read mark was asked for.
  bool _tryMarkIncomingRead(const ChatMessage& message, const QString& reason = QStringLiteral("viewport"));
  void _scanTailForRead();
  // After the frame: wait 250 ms, then scan while still mounted.
  void scheduleTailScan();
  void cancelTailScan();
  void _flushPendingIncomingReads();
  // The entry batch: the whole unread block in one mark, without the focus,
  // pause or lifecycle checks; its keys keep the other roads from sending them again.
  void _markUnreadBlockReadOnEnter(const QList<ChatMessage>& messages);
  // The first message of the unread block: counting back from the newest the
  // incoming messages that are neither read nor deleted, the one at which the
  // count reaches the chat's unread count at opening (else the oldest met).
  std::optional<QString> _firstIncomingNonReadMessageId(const QList<ChatMessage>& messages) const;
  // The incoming messages unread at opening (the block's, or neither read nor
  // deleted) reach back to the oldest cached incoming one and are fewer than
  // the chat's unread count: the first unread message is older than the cache.
  bool _firstUnreadBeyondCache(const QList<ChatMessage>& messages) const;
  // Some cached message of the block is neither deleted nor read.
  bool _unreadBlockStillUnread() const;
  // Some cached incoming message is neither deleted nor read.
  bool _hasLocalUnreadIncoming() const;
  // The unread pill's close button: the server's unread list (15 s at most)
  // is marked read; the pill goes whatever the answer.
  QCoro::Task<> _dismissUnreadMessages();
  // The rows watching unread messages were laid out or moved: each one more
  // than 0.1 % or 6 px in view is marked read (the "viewport" reason).
  void _onReadWatchedRowsVisible(const QList<ReadWatchedRow>& rows);
  BubbleVisibility _bubbleVisibility(const QString& key) const;
  bool _isBubbleVerticallyVisible(const QString& key) const { return _bubbleVisibility(key) != BubbleVisibility::none; }
  bool qualifiesAsUnreadIncoming(const ChatMessage& m) const;

  bool tailScanPending() const { return _tailScanTimer.active() || _deferredScan.active(); }
  int scans() const { return _scans; }
  int scanRuns() const { return _scanRuns; }
  const QSet<QString>& requestedReadKeys() const { return _requestedReadKeys; }

 private:
  QCoro::Task<> refreshOwnInfo(QString chatId, QStringList ids);
  // A row refused in the opening pause is checked again when the pause ends.
  void recheckWhenSuppressionEnds();
  ChatScreenCore& _core;
  Clock& _clock;
  ScopedTimer _tailScanTimer;  // the 250 ms after a new tail
  ScopedTimer _deferredScan;   // the one run deferred by the 180 ms spacing
  ScopedTimer _suppressionEnd;  // the end of the opening pause, after a refusal in it
  QSet<QString> _requestedReadKeys;
  std::optional<qint64> _lastTailScanAtMs;
  int _scans = 0;
  int _scanRuns = 0;
};

}  // namespace app
