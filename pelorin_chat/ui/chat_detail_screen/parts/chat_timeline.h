#pragma once
// The message list of the chat screen: the shown messages become timeline
// items (day chips, the unread divider, system chips, messages) and the
// viewport builds rows for them (bubbles and chips).
// The list is centred on the screen's centre message (none: the newest end)
// under its centre epoch; the unread divider stands above the unread anchor.
// Both come from the entry anchoring.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <QList>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_scroll_actions.h"
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"
#include "ui/message_actions/deleted_tombstone_dismiss.h"

namespace app {

class ProgramFileTiles;
class TimelineUserPills;

class ChatTimeline : public QObject {
  Q_OBJECT
 public:
  ChatTimeline(ChatScreenCore& core, Clock& clock, QObject* parent);
  ~ChatTimeline() override;
  // Installs the row factory on the viewport.
  void attach(TimelineViewport* viewport, StandInRowTexts texts);
  // The shown list; searchFiltering keeps the list without an anchor.
  void show(const QList<ChatMessage>& messages, bool selfChat, bool searchFiltering);
  const TimelineItemList& items() const { return _builder.list(); }
  const std::optional<QString>& unreadAnchorId() const;
  // The row key of a message's bubble; none when the list has no item for it.
  std::optional<QString> bubbleKeyOf(const QString& messageId) const;
  // An own message was sent from this screen: the unread state goes and the
  // newest end comes into view after the frame.
  void onOwnMessageAdded();
  // The built rows that watch an unread incoming message ("read-vd-").
  QList<ReadWatchedRow> builtReadWatchedRows() const;
  // Dismisses a deleted message's placeholder for the reason, through the store.
  void _dismissTombstone(const ChatMessage& message, TombstoneDismissReason reason);
  // Called after each build with whether messages newer than the centre are laid out.
  std::function<void(bool newerLaidOut)> listBuilt;
  // Re-anchors the list at its tail (a send while centred on a message).
  std::function<void()> reanchorToTail;
  // Swipe to reply: whether a message has a reply action, and the reply itself.
  std::function<bool(const ChatMessage& message)> canSwipeReply;
  std::function<void(const ChatMessage& message)> swipeReply;
  // What a shared contact's sheet offers when the user has no app (an invitation).
  std::function<QCoro::Task<>()> offerAppInstallInvite;
  // The chat's partner has a companion address (armoured texts hide outside secret mode).
  std::function<bool()> hvPartnerKnown;

 private:
  ChatScreenCore& _core;
  TimelineItemBuilder _builder;
  // The builder's items as the viewport has them, by key, under its centre epoch.
  void feedViewport();
  bool _viewportFed = false;
  TimelineViewport* _viewport = nullptr;
  Clock& _clock;
  std::unique_ptr<TimelineScrollActions> _scroll;
  StandInRowTexts _texts;
  TombstoneDismissals _dismissals;
  std::unique_ptr<TombstoneRows> _tombstones;
  std::unique_ptr<TimelineRow> placeholderFolding(const TimelineItem& item, std::unique_ptr<TimelineRow> row);
  QSet<QString> tombstoneKeys() const;
  BubbleRowContext _rowContext;
  QHash<QString, ChatMessage> _messagesById;  // of the builder's last messages, when _indexed
  bool _indexed = false;
  // When appearing bubbles were first painted, by appear key.
  std::shared_ptr<QHash<QString, qint64>> _appearStarts = std::make_shared<QHash<QString, qint64>>();
  // Rebuilds on upload progress and download state changes (their listener ids).
  // The controller is held here: the screen behind _core is already being
  // destroyed when this part is.
  QPointer<AppController> _uploadSource;
  int _uploadListener = 0;
  int _downloadListener = 0;
  std::shared_ptr<BubbleSwipe> _swipe;
  std::unique_ptr<SenderLookups> _senderLookups;
  std::unique_ptr<ProgramFileTiles> _fileTiles;  // the bubbles' file tiles
  std::unique_ptr<ReactionChipsRows> _reactionChips;  // the bubbles' chips, kept while built
  std::unique_ptr<TimelineUserPills> _userPills;      // users in the text as pills
  // The companion link's facts for the bubbles; the armoured texts asked to
  // decrypt while their bubbles stay built (by message id).
  std::shared_ptr<const BubbleHvLink> hvLinkForBubbles();
  std::shared_ptr<QSet<QString>> _hvAsked = std::make_shared<QSet<QString>>();
};

}  // namespace app
