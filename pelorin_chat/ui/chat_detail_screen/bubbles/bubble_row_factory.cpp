#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"

#include <QStandardPaths>

#include "ui/chat_detail_screen/bubbles/timeline_chip_rows.h"

namespace app {

BubbleRowContext bubbleRowContextFor(const AppData& data, const QString& chatId, const QList<ChatMessage>& messages,
                                     const QSet<QString>& selectedIds, std::shared_ptr<const AppLocalizations> texts,
                                     const QHash<QString, ChatMessage>* messagesById) {
  BubbleRowContext c;
  c.texts = std::move(texts);
  c.chatId = chatId;
  c.accountUserId = data.accountId;
  c.reactionUserId = data.accountQrId;
  c.selectedIds = selectedIds;
  c.chatInSecretMode = data.hvEncryptedChatIds.contains(chatId);
  c.uploadShowBytes = data.uploadProgressShowBytes;
  c.mePrefix = c.texts->chatListMePrefix();
  for (const Chat& chat : data.chats) {
    if ((*chat).id != chatId) continue;
    c.chatTitle = (*chat).title;
    c.isGroupChat = isMultiUser((*chat).type);
    int others = 0;
    for (const QString& id : (*chat).participantIds) others += id != data.accountId;
    // A one-to-one chat has one other by its kind, whatever ids its list holds.
    c.showSenderName = !isOneToOne((*chat).type) && others > 1;
    c.creator = (*chat).creator;
    if (isOneToOne((*chat).type)) c.oneToOneTitle = (*chat).title;
    for (const ChatMessage& pinned : (*chat).pinnedMessages) c.pinnedIds.insert(pinned->id);
    break;
  }
  for (const PelorinContact& contact : data.pelorinContacts) c.contactNames.insert(contact.id, contact.name);
  if (messagesById) {
    c.messagesById = *messagesById;
  } else {
    for (const ChatMessage& m : messages) c.messagesById.insert(m->id, m);
  }
  for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty()) c.avatarFolders.append(folder);
  }
  return c;
}

std::function<std::optional<QPixmap>(const QString&, qreal)> reactorAvatarFor(const AppData& data, const QString& chatId) {
  struct Person {
    QString name, url;
  };
  auto people = std::make_shared<QHash<QString, Person>>();
  for (const PelorinContact& contact : data.pelorinContacts) people->insert(contact.id, {contact.name, contact.avatarUrl});
  const QString me = data.accountQrId;
  if (!me.isEmpty()) people->insert(me, {data.accountName, data.accountAvatarUrl});
  Person chat;
  for (const Chat& c : data.chats)
    if ((*c).id == chatId) chat = {(*c).title, (*c).iconUrl};
  return [people, chat](const QString& userId, qreal size) -> std::optional<QPixmap> {
    if (userId.trimmed().isEmpty()) return std::nullopt;
    Person who = people->value(userId);
    if (who.name.trimmed().isEmpty() && who.url.trimmed().isEmpty()) who = chat;
    return reactorAvatarPixmap(who.url, who.name, size);
  };
}

namespace {

QString firstNonEmpty(std::initializer_list<QString> values) {
  for (const QString& v : values)
    if (!v.trimmed().isEmpty()) return v;
  return {};
}

}  // namespace

MessageBubbleInputs bubbleInputsFor(const ChatMessage& message, const BubbleRowContext& c) {
  MessageBubbleInputs in;
  const QString userId = message->userId.value_or(QString()).trimmed();
  in.showSenderName = c.showSenderName;
  in.isGroupChat = c.isGroupChat;
  in.chatTitle = c.chatTitle;
  in.senderName = userId.isEmpty() ? message->senderName
                                   : firstNonEmpty({c.oneToOneTitle, c.contactNames.value(userId), message->senderName});
  in.senderIsOwner = c.isGroupChat && !c.creator.isEmpty() && c.creator == userId;
  if (c.isGroupChat && !message->isMe && !userId.isEmpty() && in.senderName.trimmed().isEmpty() &&
      in.senderAvatarUrl.trimmed().isEmpty()) {
    // Neither name nor picture: the member cache's name, else one look-up.
    if (c.memberName) in.senderName = c.memberName(userId);
    if (in.senderName.trimmed().isEmpty() && c.senderLookups) c.senderLookups->need(userId);
  }
  if (const auto reply = ReplyMessageMeta::tryParse(message->meta)) {
    in.replyToMessageId = reply->messageId;
    in.replySnapshot = reply->snapshot;
    if (const auto it = c.messagesById.constFind(reply->messageId); it != c.messagesById.constEnd()) in.replyTarget = *it;
    const QString replyUser = reply->snapshot && !reply->snapshot->userId.isEmpty()
                                  ? reply->snapshot->userId
                                  : (in.replyTarget ? (*in.replyTarget)->userId.value_or(QString()) : QString());
    const bool replyOwn = (!replyUser.isEmpty() && replyUser == c.accountUserId) || (in.replyTarget && (*in.replyTarget)->isMe);
    if (replyOwn)
      in.replySenderName = c.mePrefix;
    else if (!replyUser.isEmpty())
      in.replySenderName = firstNonEmpty({c.contactNames.value(replyUser), c.oneToOneTitle,
                                          in.replyTarget ? (*in.replyTarget)->senderName : QString()});
  }
  in.selectionMode = !c.selectedIds.isEmpty();
  in.isSelected = c.selectedIds.contains(message->id);
  in.isPinned = c.pinnedIds.contains(message->id);
  in.chatInSecretMode = c.chatInSecretMode;
  in.inChatPane = c.inChatPane;
  in.accountUserId = c.accountUserId;
  in.avatarFolders = c.avatarFolders;
  in.clock = c.clock;
  in.swipe = c.swipe;
  if (c.flashMessageId == message->id) {
    in.flashKey = c.flashKey;
    in.flashStartMs = c.flashStartMs;
    in.flashDurationMs = c.flashDurationMs;
  }
  if (c.flashReactionMessageId == message->id) {
    in.flashReactionSymbol = c.flashReactionSymbol;
    in.flashReactionSeq = c.flashReactionSeq;
  }
  in.reactionUserId = c.reactionUserId;
  in.reactorAvatar = c.reactorAvatar;
  if (c.reactionChips) {
    if (message->reactions.isEmpty() || message->status == ChatMessageStatus::deleted) {
      c.reactionChips->drop(message->id);  // a first reaction later shows at once, as a new row
    } else {
      ReactionChipsInputs chips{.reactions = message->reactions, .myUserId = c.reactionUserId, .isMe = message->isMe,
                                .avatarBuilder = c.reactorAvatar};
      if (!in.flashReactionSymbol.isEmpty()) {
        chips.highlightSymbol = in.flashReactionSymbol;
        chips.highlightToken = in.flashReactionSeq;
      }
      in.reactionChips = c.reactionChips->share(message->id, std::move(chips));
    }
  }
  if (c.jumpBackDepth > 0 && c.jumpBackTargetId == message->id) {
    in.jumpBack = true;
    in.jumpBackDepth = c.jumpBackDepth;
  }
  in.fileTiles = c.fileTiles;
  in.userPills = c.userPills;
  in.userPillAnswers = c.userPillAnswers;
  if (const auto upload = c.uploads.constFind(message->id); upload != c.uploads.constEnd()) {
    in.upload = *upload;
    in.uploadShowBytes = c.uploadShowBytes;
  }
  if (!c.downloadingUploads.isEmpty())
    if (const auto file = FileMessageMeta::tryParse(message->meta); file && file->uploadId > 0)
      in.mediaDownloading = c.downloadingUploads.contains(file->uploadId);
  return in;
}

std::unique_ptr<TimelineRow> makeTimelineRow(const TimelineItem& item, const BubbleRowContext& c) {
  const AppLocalizations& t = *c.texts;
  switch (item.kind) {
    case TimelineItemKind::dayChip:
      return std::make_unique<TimelineChipRow>(TimelineChipKind::date, item.key, formatTimelineDate(item.day), true);
    case TimelineItemKind::unreadDivider:
      return std::make_unique<TimelineChipRow>(TimelineChipKind::unreadDivider, item.key, t.chatUnreadDivider());
    case TimelineItemKind::systemChip: {
      const ChatMessage& m = *item.message;
      const std::optional<SystemMessageMeta> meta = SystemMessageMeta::tryParse(m->meta);
      const QString text = systemChipText(m, meta, t, {});
      return std::make_unique<TimelineChipRow>(
          TimelineChipKind::system, m->id + QLatin1Char('#') + QString::number(m->updatedAt.microsecondsSinceEpoch()), text,
          !item.pinnedJumpTarget.isEmpty());
    }
    case TimelineItemKind::message: {
      MessageBubbleInputs in = bubbleInputsFor(*item.message, c);
      in.appear = item.appear && c.appearStarts;
      in.appearKey = item.appearKey;
      in.appearStarts = c.appearStarts;
      return std::make_unique<MessageBubbleRow>(*item.message, std::move(in), c.texts);
    }
  }
  return nullptr;
}

}  // namespace app
