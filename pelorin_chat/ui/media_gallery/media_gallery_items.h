#pragma once
// The gallery's items: the images and videos among a chat's shown messages
// (the timeline, or the search results while a search is active), in that
// order, one item per uploaded file, with the sender's name and avatar and
// the caption.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "models/chat_message.h"
#include "models/message_meta.h"

namespace app {

struct MediaGalleryItem {
  FileMessageMeta meta;
  QString messageId;
  QString senderName;  // may be empty
  QString senderAvatarUrl;
  QString senderUserId;  // empty when the message has none
  bool isMe = false;
  DateTime sentAt;
  QString caption;

  bool isVideo() const { return meta.isVideo(); }
};

// Where sender names and avatars come from, tried in this order; an empty
// text passes on to the next source (a missing function counts as empty).
struct MediaGallerySenders {
  QString accountName;
  QString accountAvatarUrl;
  std::function<QString(const QString& userId)> directChatTitle;
  std::function<QString(const QString& userId)> contactName;
  std::function<QString(const QString& userId)> memberName;
  std::function<QString(const QString& userId)> directChatIcon;
  std::function<QString(const QString& userId)> contactAvatar;
  std::function<QString(const QString& userId)> memberAvatar;
};

// A user the member look-ups resolved.
struct MediaGalleryMember {
  QString name;
  QString avatarUrl;
};

// The chat screen's sources: the account, the one-to-one chats and the
// contacts of the app state, then the resolved members (`member` gives none
// for a user it does not know). The sources read `data` by reference: build
// the items with them at once.
MediaGallerySenders mediaGallerySendersOf(const AppData& data,
                                          std::function<std::optional<MediaGalleryMember>(const QString& userId)> member);

// The message's text without surrounding blanks; when that is empty, the
// forwarded message's text as stored.
QString mediaGalleryCaption(const ChatMessage& message);

// Skips deleted messages, those without a file meta (own or forwarded),
// files that are neither images nor videos (audio typed as video included),
// files not uploaded yet and repeated upload ids (the first one wins).
QList<MediaGalleryItem> buildMediaGalleryItems(const QList<ChatMessage>& messages, const MediaGallerySenders& senders);

// The index of the item with that upload id, or -1.
int mediaGalleryIndexOf(const QList<MediaGalleryItem>& items, qint64 uploadId);

}  // namespace app
