/*
 * Turns a chat's messages into gallery items and supplies the look-ups that name their senders.
 * One pass over the messages filters, removes repeats and fills each item, asking the sender
 * sources in turn until one gives a text. The sources made from the app state hold a pointer to it
 * and search its lists on each call, so that state must outlive them.
 */
#include "ui/media_gallery/media_gallery_items.h"

#include <QSet>

namespace app {
namespace {

// Asks the sources from left to right and stops at the first non-empty answer. A sender without an
// id skips them all and gets `last` directly. The sources come as pointers, so the functions are
// not copied for each message.
QString firstOf(const QString& userId, std::initializer_list<const std::function<QString(const QString&)>*> sources,
                const QString& last = {}) {
  if (!userId.isEmpty()) {
    for (const auto* source : sources) {
      if (!*source) continue;
      QString value = (*source)(userId);
      if (!value.isEmpty()) return value;
    }
  }
  return last;
}

}  // namespace

QString mediaGalleryCaption(const ChatMessage& message) {
  QString own = message->text.trimmed();
  if (!own.isEmpty()) return own;
  if (const ChatMessage* forwarded = message.forwarded()) return (*forwarded)->text;
  return {};
}

QList<MediaGalleryItem> buildMediaGalleryItems(const QList<ChatMessage>& messages, const MediaGallerySenders& senders) {
  QList<MediaGalleryItem> items;
  QSet<qint64> taken;
  for (const ChatMessage& message : messages) {
    if (message->status == ChatMessageStatus::deleted) continue;
    std::optional<FileMessageMeta> meta = effectiveFileMeta(message);
    if (!meta || !(meta->isImage() || meta->isVideo())) continue;
    // The page view keys its live pages by upload id, so two items with the same id would share
    // one page. An id of 0 means there is no upload to load or to tell apart.
    if (meta->uploadId == 0 || taken.contains(meta->uploadId)) continue;
    taken.insert(meta->uploadId);
    MediaGalleryItem item;
    item.meta = *meta;
    item.messageId = message->id;
    item.senderUserId = message->userId.value_or(QString());
    item.isMe = message->isMe;
    item.sentAt = message->sentAt;
    item.caption = mediaGalleryCaption(message);
    // Own messages take the account's name and picture and never ask the sources, so a one-to-one
    // chat that lists the account as participant cannot give them the chat's title.
    if (item.isMe) {
      item.senderName = senders.accountName;
      item.senderAvatarUrl = senders.accountAvatarUrl;
    } else {
      // The name stored in the message is the last resort. The avatar below has no such fallback
      // and stays empty when no source knows the user.
      item.senderName = firstOf(item.senderUserId, {&senders.directChatTitle, &senders.contactName, &senders.memberName},
                                message->senderName);
      item.senderAvatarUrl =
          firstOf(item.senderUserId, {&senders.directChatIcon, &senders.contactAvatar, &senders.memberAvatar});
    }
    items.append(std::move(item));
  }
  return items;
}

int mediaGalleryIndexOf(const QList<MediaGalleryItem>& items, qint64 uploadId) {
  for (int i = 0; i < items.size(); ++i)
    if (items[i].meta.uploadId == uploadId) return i;
  return -1;
}

MediaGallerySenders mediaGallerySendersOf(const AppData& data,
                                          std::function<std::optional<MediaGalleryMember>(const QString& userId)> member) {
  MediaGallerySenders senders;
  senders.accountName = data.accountName;
  senders.accountAvatarUrl = data.accountAvatarUrl;
  const AppData* d = &data;
  // The first one-to-one chat with that participant wins; group chats are passed over, since their
  // title names no single person.
  const auto directChat = [d](const QString& userId) -> const Chat* {
    for (const Chat& c : d->chats)
      if (isOneToOne(c->type) && c->participantIds.contains(userId)) return &c;
    return nullptr;
  };
  const auto contact = [d](const QString& userId) -> const PelorinContact* {
    for (const PelorinContact& c : d->pelorinContacts)
      if (c.id == userId) return &c;
    return nullptr;
  };
  senders.directChatTitle = [directChat](const QString& id) {
    const Chat* c = directChat(id);
    return c ? (*c)->title : QString();
  };
  senders.directChatIcon = [directChat](const QString& id) {
    const Chat* c = directChat(id);
    return c ? (*c)->iconUrl : QString();
  };
  senders.contactName = [contact](const QString& id) {
    const PelorinContact* c = contact(id);
    return c ? c->name : QString();
  };
  senders.contactAvatar = [contact](const QString& id) {
    const PelorinContact* c = contact(id);
    return c ? c->avatarUrl : QString();
  };
  // Without a member look-up both functions stay empty and firstOf skips them. Wrapping an empty
  // function instead would throw on the first call.
  if (member) {
    senders.memberName = [member](const QString& id) {
      const std::optional<MediaGalleryMember> m = member(id);
      return m ? m->name : QString();
    };
    senders.memberAvatar = [member](const QString& id) {
      const std::optional<MediaGalleryMember> m = member(id);
      return m ? m->avatarUrl : QString();
    };
  }
  return senders;
}

}  // namespace app
