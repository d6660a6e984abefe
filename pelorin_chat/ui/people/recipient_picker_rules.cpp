/*
 * Works out what the recipient picker offers and what shared items contain, as free functions that
 * keep no state and compute from their arguments. recipientLists() is the centre: it divides the
 * data into recent chats, other chats and contacts, leaning on usersWithOneToOneChat() and
 * pickableContacts() for the last group. Searches compare lower-cased text, so the query is
 * trimmed and lowered once before it is matched.
 */
#include "ui/people/recipient_picker_rules.h"

#include <QFileInfo>
#include <algorithm>

namespace app::people {

namespace {

// The query must arrive in lower case, because just the text is lowered here: "nn" finds "Anna"
// while "NN" would not.
bool matches(const QString& text, const QString& query) { return query.isEmpty() || text.toLower().contains(query); }

// The chat may be offered at all (picked or not, recent or not).
bool offerable(const Chat& chat, const RecipientFilter& filter) {
  if (filter.excludeChatIds.contains(chat->id) || chat->readonly) return false;
  return !filter.chatFilter || filter.chatFilter(chat);
}

}  // namespace

// Counts distinct participants other than the account itself, and one such participant makes the
// chat one-to-one. For account A, the members A, B, B give B, while A, B, C give nothing.
QSet<QString> usersWithOneToOneChat(const AppData& data) {
  const QString me = data.accountQrId.trimmed();
  QSet<QString> users;
  for (const Chat& chat : data.chats) {
    if (chat->type != ChatType::personal && chat->type != ChatType::p2P) continue;
    QSet<QString> others;
    for (const QString& id : chat->participantIds) {
      if (!id.isEmpty() && id != me) others.insert(id);
    }
    if (others.size() == 1) users.insert(*others.begin());
  }
  return users;
}

// Chats appear in one group at most, and picked chats in none, since they are shown as pills.
RecipientLists recipientLists(const AppData& data, const RecipientFilter& filter, const QString& query,
                              const QStringList& pickedChatIds) {
  const QString q = query.trimmed().toLower();
  const QSet<QString> picked(pickedChatIds.begin(), pickedChatIds.end());
  RecipientLists out;
  QHash<QString, Chat> byId;
  for (const Chat& chat : data.chats) byId.insert(chat->id, chat);
  QSet<QString> recentIds;
  for (const QString& id : data.recentForwardChatIds) {
    const auto it = byId.constFind(id);
    // Skips a remembered id whose chat no longer exists, and a repeated one.
    if (it == byId.cend() || recentIds.contains(id)) continue;
    const Chat& chat = *it;
    if (!offerable(chat, filter) || picked.contains(id) || !matches(chat->title, q)) continue;
    out.recent << chat;
    // Noted only after passing the checks; this is what keeps the chat out of the second group.
    recentIds.insert(id);
  }
  for (const Chat& chat : data.chats) {
    if (!offerable(chat, filter) || picked.contains(chat->id) || recentIds.contains(chat->id)) continue;
    if (matches(chat->title, q)) out.chats << chat;
  }
  // Newest first; chats with equal times keep their order from the data.
  std::stable_sort(out.chats.begin(), out.chats.end(),
                   [](const Chat& a, const Chat& b) { return a->lastMessageAt.isAfter(b->lastMessageAt); });
  if (data.pelorinContacts.isEmpty()) return out;
  // Every chat counts here, even one that is excluded or already picked, so a contact does not
  // turn up as a substitute for a hidden chat.
  const QSet<QString> withChat = usersWithOneToOneChat(data);
  for (const PelorinContact& c : pickableContacts(data.pelorinContacts, q)) {
    if (!withChat.contains(c.id) && !filter.excludeContactUserIds.contains(c.id)) out.contacts << c;
  }
  return out;
}

// Follows the picking order, not the data's order. An id without a chat is left out, so the result
// can be shorter than the input.
QList<Chat> pickedChatsInOrder(const AppData& data, const QStringList& pickedChatIds) {
  QList<Chat> out;
  for (const QString& id : pickedChatIds) {
    for (const Chat& chat : data.chats) {
      if (chat->id != id) continue;
      out << chat;
      break;
    }
  }
  return out;
}

QList<SharedItem> existingSharedFiles(const QList<SharedItem>& items) {
  QList<SharedItem> out;
  for (const SharedItem& item : items) {
    if (item.type != u"image" && item.type != u"video" && item.type != u"file") continue;
    // Folders and paths that do not exist both fail isFile().
    if (item.path.isEmpty() || !QFileInfo(item.path).isFile()) continue;
    out << item;
  }
  return out;
}

// For text and url items the path field holds the text itself. An item with path "A" and message
// "B" followed by one with path "C" gives three lines, A, B and C.
std::optional<QString> sharedText(const QList<SharedItem>& items) {
  QStringList pieces;
  for (const SharedItem& item : items) {
    if (item.type != u"text" && item.type != u"url") continue;
    if (!item.path.isEmpty()) pieces << item.path;
    if (item.message && !item.message->isEmpty()) pieces << *item.message;
  }
  if (pieces.isEmpty()) return std::nullopt;
  return pieces.join(QLatin1Char('\n'));
}

}  // namespace app::people

namespace app::people {

// Normalizes the query itself, so raw text and the prepared query of recipientLists() both work.
// Contacts without an id are dropped.
QList<PelorinContact> pickableContacts(const QList<PelorinContact>& contacts, const QString& query) {
  const QString q = query.trimmed().toLower();
  // The lowered name is stored beside the contact and serves both search and sorting, so it is
  // computed once per contact.
  QList<std::pair<QString, PelorinContact>> keyed;
  for (const PelorinContact& c : contacts) {
    if (c.id.isEmpty()) continue;
    QString lowered = c.name.toLower();
    if (!q.isEmpty() && !lowered.contains(q)) continue;
    keyed.append({std::move(lowered), c});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<PelorinContact> out;
  for (const auto& [key, c] : keyed) out << c;
  return out;
}

}  // namespace app::people
