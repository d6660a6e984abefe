#pragma once
// What the recipient picker offers for a search text and the chats picked so
// far: recent forward targets, the other chats newest first, and the app
// contacts without a one-to-one chat; and what a share into the program
// becomes once its target chats are picked. Plain functions over AppData, so
// the picker's lists are tested without painting.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "models/chat.h"
#include "models/contacts.h"

namespace app::people {

struct RecipientFilter {
  QSet<QString> excludeChatIds;
  QSet<QString> excludeContactUserIds;
  std::function<bool(const Chat&)> chatFilter;  // none: every chat passes
};

struct RecipientLists {
  QList<Chat> recent;
  QList<Chat> chats;
  QList<PelorinContact> contacts;  // app contacts with whom no one-to-one chat exists
  bool isEmpty() const { return recent.isEmpty() && chats.isEmpty() && contacts.isEmpty(); }
};

// The query is trimmed and lower-cased here; picked chats are left out of every list.
RecipientLists recipientLists(const AppData& data, const RecipientFilter& filter, const QString& query,
                              const QStringList& pickedChatIds);
// The picked ids in picking order as chats; ids without a chat are skipped.
QList<Chat> pickedChatsInOrder(const AppData& data, const QStringList& pickedChatIds);
// The ids of users with a one-to-one chat (Personal or P2P whose participants
// other than the own id and empty ids are exactly that one user).
QSet<QString> usersWithOneToOneChat(const AppData& data);

// One item shared into the program: a file path, a link or the text itself.
struct SharedItem {
  QString path;
  QString type;  // "image", "video", "file", "url" or "text"
  std::optional<QString> mimeType;
  std::optional<QString> message;  // the sender's accompanying message
};

// The files of the "image", "video" and "file" items with a path that is an
// existing file now; other items and missing files are dropped.
QList<SharedItem> existingSharedFiles(const QList<SharedItem>& items);
// The paths and messages of the "text" and "url" items, joined by line feeds; none without any.
std::optional<QString> sharedText(const QList<SharedItem>& items);

}  // namespace app::people

namespace app::people {

// The app contacts offered for a contact card: a non-empty id and the
// trimmed, lower-cased query in the lower-cased name; by lower-cased name.
QList<PelorinContact> pickableContacts(const QList<PelorinContact>& contacts, const QString& query);

}  // namespace app::people
