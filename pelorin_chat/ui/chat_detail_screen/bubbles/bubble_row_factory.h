#pragma once
// The rows of the timeline's items: bubbles for messages, the system chip,
// the date chip and the unread divider, with what the list resolves for each
// bubble (sender name and owner flag, the reply fields, selection, pins).

#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>

#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/sender_avatar.h"
#include "ui/chat_detail_screen/bubbles/sender_lookups.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"

namespace app {

struct BubbleRowContext {
  std::shared_ptr<const AppLocalizations> texts;
  QString chatId;
  QString chatTitle;
  QString chatIconUrl;
  bool isGroupChat = false;
  bool showSenderName = false;  // more than one other participant
  QString creator;
  QString accountUserId;
  QSet<QString> selectedIds;
  QSet<QString> pinnedIds;
  bool chatInSecretMode = false;
  // The companion link (armoured texts and container files); none: never paired.
  std::shared_ptr<const BubbleHvLink> hvLink;
  bool inChatPane = true;
  QStringList avatarFolders;
  SenderTables senders;  // names and pictures by user id
  QHash<QString, ChatMessage> messagesById;
  QString mePrefix;       // "Me"
  // Given by the list: its clock, the first-paint times of appearing bubbles,
  // the uploads of own files by local message id, and the uploads whose
  // download runs.
  Clock* clock = nullptr;
  std::shared_ptr<QHash<QString, qint64>> appearStarts;
  QHash<QString, BubbleUploadProgress> uploads;
  bool uploadShowBytes = false;
  QSet<qint64> downloadingUploads;
  std::shared_ptr<const BubbleSwipe> swipe;
  FileTileHost* fileTiles = nullptr;  // the screen's file tiles
  // The member cache's entry of a user, and the look-up of a group sender
  // that has neither a name nor an avatar.
  CachedMember member;
  SenderLookups* senderLookups = nullptr;
  // After a jump: the bubble that flashes (its key restarts the flash), and
  // the target that carries the jump-back sidecar with the stack's depth.
  std::optional<QString> flashMessageId;
  int flashKey = 0;
  qint64 flashStartMs = 0, flashDurationMs = 0;
  std::optional<QString> flashReactionMessageId;
  QString flashReactionSymbol;
  int flashReactionSeq = 0;
  // The message whose menu is open.
  std::optional<QString> menuMessageId;
  // The list's reaction chips (one piece per message, kept across rebuilds),
  // the account's public id that marks own chips, and the picture of a single
  // reactor (the account's own, else the app contact's, else the chat's).
  ReactionChipsRows* reactionChips = nullptr;
  QString reactionUserId;
  std::function<std::optional<QPixmap>(const QString& userId, qreal size)> reactorAvatar;
  QString ownName, ownAvatarUrl;  // the account's, which the picture of its reactions shows
  std::optional<QString> jumpBackTargetId;
  int jumpBackDepth = 0;
  // Users in message text as pills (and the user-info look-ups of system
  // chips' actors), and the user-info answers so far.
  std::shared_ptr<const UserPillState> userPills;
  int userPillAnswers = 0;
};

// The context of a chat from the application data and the shown messages;
// `messagesById`, when given, is the messages' index made before (the list
// rebuilds often while its messages stay the same).
BubbleRowContext bubbleRowContextFor(const AppData& data, const QString& chatId, const QList<ChatMessage>& messages,
                                     const QSet<QString>& selectedIds, std::shared_ptr<const AppLocalizations> texts,
                                     const QHash<QString, ChatMessage>* messagesById = nullptr);

// Whether rows made in two contexts look the same, message for message: what
// the contexts hold for every row is the same. Not compared: what stays the
// same for the life of the list (its clock, tiles, chips, swipe, look-ups),
// and the messages' index, which a quoting row checks itself.
bool sameRowInputs(const BubbleRowContext& a, const BubbleRowContext& b);

// The picture of a reactor inside a chip: nothing for an empty id; the
// account's name and avatar for its id; else the app contact's; when both are
// empty, the chat's title and icon. Painted once per look and size.
std::function<std::optional<QPixmap>(const QString& userId, qreal size)> reactorAvatarFor(const AppData& data,
                                                                                        const QString& chatId);

// What a bubble of the message is given.
MessageBubbleInputs bubbleInputsFor(const ChatMessage& message, const BubbleRowContext& context);

// The name of a system message's actor by internal user id: the server's
// user info (watched), named as the pills name users (app contacts, one-to-one
// chats and the member cache first); none without the pills' look-ups.
UserNameLookup systemActorLookup(const BubbleRowContext& context);

// The row of an item.
std::unique_ptr<TimelineRow> makeTimelineRow(const TimelineItem& item, const BubbleRowContext& context);

}  // namespace app
