/*
 * Builds timeline rows in two stages. bubbleRowContextFor gathers once what the rows of a chat
 * share, such as titles, sender tables, selection and pins; makeTimelineRow then turns one
 * timeline item into a chip or a bubble, for which bubbleInputsFor resolves sender, reply, flash,
 * reactions and upload against that context. The first stage leaves hooks and passing state, among
 * them the pills, the chip store, uploads, flash and menu, at their defaults, so the caller sets
 * them before making rows. sameRowInputs tells whether two contexts agree on the values that it
 * compares.
 */
#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"

#include "ui/chat_detail_screen/bubbles/timeline_chip_rows.h"

namespace app {

BubbleRowContext bubbleRowContextFor(const AppData& data, const QString& chatId, const QList<ChatMessage>& messages,
                                     const QSet<QString>& selectedIds, std::shared_ptr<const AppLocalizations> texts,
                                     const QHash<QString, ChatMessage>* messagesById) {
  BubbleRowContext c;
  c.texts = std::move(texts);
  c.chatId = chatId;
  c.accountUserId = data.accountId;
  // Reactions identify the account by another id than messages and participants do, so this and
  // accountUserId are not interchangeable.
  c.reactionUserId = data.accountQrId;
  c.ownName = data.accountName;
  c.ownAvatarUrl = data.accountAvatarUrl;
  c.selectedIds = selectedIds;
  c.chatInSecretMode = data.hvEncryptedChatIds.contains(chatId);
  c.uploadShowBytes = data.uploadProgressShowBytes;
  // Read through `c` because `texts` was moved from above; the texts must not be null.
  c.mePrefix = c.texts->chatListMePrefix();
  for (const Chat& chat : data.chats) {
    if ((*chat).id != chatId) continue;
    c.chatTitle = (*chat).title;
    c.chatIconUrl = (*chat).iconUrl;
    c.isGroupChat = isMultiUser((*chat).type);
    // Counts the participants besides the account: own id, A and B give 2 and show sender names,
    // while own id and A give 1 and hide them, even in a group.
    int others = 0;
    for (const QString& id : (*chat).participantIds) others += id != data.accountId;
    // A one-to-one chat has one other by its kind, whatever ids its list holds.
    c.showSenderName = !isOneToOne((*chat).type) && others > 1;
    c.creator = (*chat).creator;
    for (const ChatMessage& pinned : (*chat).pinnedMessages) c.pinnedIds.insert(pinned->id);
    break;
  }
  c.senders = senderTablesOf(data);
  // Reply targets are looked up in this index alone. A caller's own index can therefore reach
  // replied-to messages that are not in `messages`.
  if (messagesById) {
    c.messagesById = *messagesById;
  } else {
    for (const ChatMessage& m : messages) c.messagesById.insert(m->id, m);
  }
  c.avatarFolders = ownAvatarFolders();
  return c;
}

// A new context field that changes how a row looks has to be compared here, or two differing
// contexts pass as equal. Hooks and stores such as clock, swipe and reactionChips are left out,
// and so is messagesById: a true result says nothing about changed messages.
bool sameRowInputs(const BubbleRowContext& a, const BubbleRowContext& b) {
  // Compared by locale, so a new object for the same language counts as equal; two null pointers
  // count as different.
  const auto sameTexts = [](const auto& x, const auto& y) { return x && y && x->localeName() == y->localeName(); };
  // Looks only at presence and localOnly, not at the other contents of the state; userPillAnswers
  // is compared separately.
  const auto samePills = [](const std::shared_ptr<const UserPillState>& x, const std::shared_ptr<const UserPillState>& y) {
    return bool(x) == bool(y) && (!x || x->localOnly == y->localOnly);
  };
  return sameTexts(a.texts, b.texts) && a.chatId == b.chatId && a.chatTitle == b.chatTitle &&
         a.chatIconUrl == b.chatIconUrl && a.isGroupChat == b.isGroupChat && a.showSenderName == b.showSenderName &&
         a.creator == b.creator && a.accountUserId == b.accountUserId && a.selectedIds == b.selectedIds &&
         a.pinnedIds == b.pinnedIds && a.chatInSecretMode == b.chatInSecretMode && a.inChatPane == b.inChatPane &&
         a.avatarFolders == b.avatarFolders && a.senders.contactNames == b.senders.contactNames &&
         a.senders.contactAvatars == b.senders.contactAvatars && a.senders.oneToOneTitles == b.senders.oneToOneTitles &&
         a.senders.oneToOneIcons == b.senders.oneToOneIcons && a.mePrefix == b.mePrefix && a.uploads == b.uploads &&
         a.uploadShowBytes == b.uploadShowBytes && a.downloadingUploads == b.downloadingUploads &&
         a.flashMessageId == b.flashMessageId && a.flashKey == b.flashKey && a.flashStartMs == b.flashStartMs &&
         a.flashDurationMs == b.flashDurationMs && a.flashReactionMessageId == b.flashReactionMessageId &&
         a.flashReactionSymbol == b.flashReactionSymbol && a.flashReactionSeq == b.flashReactionSeq &&
         a.menuMessageId == b.menuMessageId &&
         a.reactionUserId == b.reactionUserId && a.ownName == b.ownName && a.ownAvatarUrl == b.ownAvatarUrl &&
         a.jumpBackTargetId == b.jumpBackTargetId && a.jumpBackDepth == b.jumpBackDepth &&
         samePills(a.userPills, b.userPills) && a.userPillAnswers == b.userPillAnswers;
}

std::function<std::optional<QPixmap>(const QString&, qreal)> reactorAvatarFor(const AppData& data, const QString& chatId) {
  struct Person {
    QString name, url;
  };
  // Held by shared pointers, so the returned function stays usable after `data` is gone and its
  // copies share one table. It is a snapshot: later name or picture changes need a new function.
  auto people = std::make_shared<QHash<QString, Person>>();
  for (const PelorinContact& contact : data.pelorinContacts) people->insert(contact.id, {contact.name, contact.avatarUrl});
  const QString me = data.accountQrId;
  // Inserted after the contacts, so the account's own name and picture replace a contact entry
  // with the same id.
  if (!me.isEmpty()) people->insert(me, {data.accountName, data.accountAvatarUrl});
  Person chat;
  for (const Chat& c : data.chats)
    if ((*c).id == chatId) chat = {(*c).title, (*c).iconUrl};
  // Each address is checked once per build (a local path may name any file).
  auto usable = std::make_shared<QHash<QString, QString>>();
  return [people, chat, usable, folders = ownAvatarFolders()](const QString& userId, qreal size) -> std::optional<QPixmap> {
    if (userId.trimmed().isEmpty()) return std::nullopt;
    Person who = people->value(userId);
    // A reactor with neither name nor picture is shown as the chat itself; having just one of the
    // two is enough to avoid that.
    if (who.name.trimmed().isEmpty() && who.url.trimmed().isEmpty()) who = chat;
    auto at = usable->constFind(who.url);
    if (at == usable->constEnd()) at = usable->insert(who.url, usableAvatarAddress(who.url, folders));
    return reactorAvatarPixmap(*at, who.name, size);
  };
}

MessageBubbleInputs bubbleInputsFor(const ChatMessage& message, const BubbleRowContext& c) {
  MessageBubbleInputs in;
  const QString userId = message->userId.value_or(QString()).trimmed();
  in.showSenderName = c.showSenderName;
  in.isGroupChat = c.isGroupChat;
  in.chatTitle = c.chatTitle;
  in.chatIconUrl = c.chatIconUrl;
  const SenderDisplay sender = listSenderOf(userId, message->senderName, c.senders, c.member);
  in.senderName = sender.name;
  in.senderAvatarUrl = sender.avatarUrl;
  // Without the empty test, a message without a user id would match a group without a creator and
  // be marked as the owner's.
  in.senderIsOwner = c.isGroupChat && !c.creator.isEmpty() && c.creator == userId;
  if (c.isGroupChat && !message->isMe && !userId.isEmpty()) {
    in.cachedSender = c.member ? c.member(userId) : std::nullopt;
    // Neither name nor picture: one look-up (none once the member cache has the user).
    if (in.senderName.trimmed().isEmpty() && in.senderAvatarUrl.trimmed().isEmpty() && c.senderLookups)
      c.senderLookups->need(userId);
  }
  if (const auto reply = ReplyMessageMeta::tryParse(message->meta)) {
    in.replyToMessageId = reply->messageId;
    in.replySnapshot = reply->snapshot;
    // The replied-to message may not be in the index; replyTarget then stays empty and the
    // snapshot has to do.
    if (const auto it = c.messagesById.constFind(reply->messageId); it != c.messagesById.constEnd()) in.replyTarget = *it;
    // The snapshot's user id goes first, as it is there even without the target. If neither gives
    // an id and the target is not the account's own, no reply name is set.
    const QString replyUser = reply->snapshot && !reply->snapshot->userId.isEmpty()
                                  ? reply->snapshot->userId
                                  : (in.replyTarget ? (*in.replyTarget)->userId.value_or(QString()) : QString());
    const bool replyOwn = (!replyUser.isEmpty() && replyUser == c.accountUserId) || (in.replyTarget && (*in.replyTarget)->isMe);
    if (replyOwn)
      in.replySenderName = c.mePrefix;
    else if (!replyUser.isEmpty())
      in.replySenderName = firstNonBlank({c.senders.contactNames.value(replyUser), c.senders.oneToOneTitles.value(replyUser),
                                          in.replyTarget ? (*in.replyTarget)->senderName : QString()});
  }
  // One selected message puts every row of the chat into selection mode.
  in.selectionMode = !c.selectedIds.isEmpty();
  in.isSelected = c.selectedIds.contains(message->id);
  in.menuOpen = c.menuMessageId == message->id;
  in.isPinned = c.pinnedIds.contains(message->id);
  in.chatInSecretMode = c.chatInSecretMode;
  in.hvLink = c.hvLink;
  in.inChatPane = c.inChatPane;
  in.accountUserId = c.accountUserId;
  in.avatarFolders = c.avatarFolders;
  in.clock = c.clock;
  in.swipe = c.swipe;
  // Only the row that flashes gets the values; the others keep their defaults and do not vary with
  // the flash.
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
      // Relies on the flash fields having been filled above, which happens only for the message
      // whose reaction flashes.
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
  // The set is tested first so that the meta is not parsed for every row while nothing is
  // downloading.
  if (!c.downloadingUploads.isEmpty())
    if (const auto file = FileMessageMeta::tryParse(message->meta); file && file->uploadId > 0)
      in.mediaDownloading = c.downloadingUploads.contains(file->uploadId);
  return in;
}

UserNameLookup systemActorLookup(const BubbleRowContext& c) {
  // The result may be an empty function, which has to be tested before it is called.
  if (!c.userPills || !c.userPills->userInfoByInternalId) return {};
  // Watched: the list is built again when the answer arrives, and the chip's text goes into its revision.
  return [pills = c.userPills](qint64 internalId) {
    return resolveDisplayForUserInfo(*pills, pills->userInfoByInternalId(internalId, true)).name;
  };
}

std::unique_ptr<TimelineRow> makeTimelineRow(const TimelineItem& item, const BubbleRowContext& c) {
  // Needed by each kind of item, so the context must have its texts even when only a date chip is
  // made.
  const AppLocalizations& t = *c.texts;
  switch (item.kind) {
    case TimelineItemKind::dayChip:
      return std::make_unique<TimelineChipRow>(TimelineChipKind::date, item.key, formatTimelineDate(item.day), true);
    case TimelineItemKind::unreadDivider:
      return std::make_unique<TimelineChipRow>(TimelineChipKind::unreadDivider, item.key, t.chatUnreadDivider());
    case TimelineItemKind::systemChip: {
      // Items of the kinds systemChip and message must carry a message; it is read without a test.
      const ChatMessage& m = *item.message;
      const std::optional<SystemMessageMeta> meta = SystemMessageMeta::tryParse(m->meta);
      const QString text = systemChipText(m, meta, t, systemActorLookup(c));
      // The update time is part of the key, so an edited system message gets a new one: id m7
      // updated at 5 ms after the epoch gives "m7#5000".
      return std::make_unique<TimelineChipRow>(
          TimelineChipKind::system, m->id + QLatin1Char('#') + QString::number(m->updatedAt.microsecondsSinceEpoch()), text,
          !item.pinnedJumpTarget.isEmpty());
    }
    case TimelineItemKind::message: {
      MessageBubbleInputs in = bubbleInputsFor(*item.message, c);
      // The animation needs the shared store of start times; without it a new bubble simply stands
      // there.
      in.appear = item.appear && c.appearStarts;
      in.appearKey = item.appearKey;
      in.appearStarts = c.appearStarts;
      auto row = std::make_unique<MessageBubbleRow>(*item.message, std::move(in), c.texts);
      // An armoured text in secret mode asks the companion as its bubble is built.
      if (row->secretLook().autoDecrypt && c.hvLink && c.hvLink->autoDecrypt)
        c.hvLink->autoDecrypt((*item.message)->id, (*item.message)->text);
      return row;
    }
  }
  return nullptr;
}

}  // namespace app
