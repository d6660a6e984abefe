#include "ui/media_gallery/media_gallery_items.h"

#include <QSet>

namespace app {
namespace {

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
    if (meta->uploadId == 0 || taken.contains(meta->uploadId)) continue;
    taken.insert(meta->uploadId);
    MediaGalleryItem item;
    item.meta = *meta;
    item.messageId = message->id;
    item.senderUserId = message->userId.value_or(QString());
    item.isMe = message->isMe;
    item.sentAt = message->sentAt;
    item.caption = mediaGalleryCaption(message);
    if (item.isMe) {
      item.senderName = senders.accountName;
      item.senderAvatarUrl = senders.accountAvatarUrl;
    } else {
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

}  // namespace app
