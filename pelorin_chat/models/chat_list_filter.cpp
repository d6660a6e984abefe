/*
 * Sorts the chats newest first, then keeps those the mode asks for. The simple modes return from
 * the switch after one pass over the sorted list, while favourites breaks out of it because it
 * needs the contacts and two passes. Each pass appends in sorted order, so each part of a result
 * stays newest first.
 */
#include "models/chat_list_filter.h"

#include <QSet>
#include <algorithm>

namespace app {

QList<Chat> filterChatsForListMode(const QList<Chat>& chats, ChatListFilterMode mode,
                                   const QList<PelorinContact>& contacts) {
  // Chats of the same time keep their order; a list that is already in
  // order (the usual case) is not copied.
  const auto newer = [](const Chat& a, const Chat& b) {
    return a->lastMessageAt.microsecondsSinceEpoch() > b->lastMessageAt.microsecondsSinceEpoch();
  };
  QList<Chat> sorted = chats;
  // The copy shares its data with chats until the non-const begin() detaches it, hence cbegin()
  // and cend() for the check.
  if (!std::is_sorted(sorted.cbegin(), sorted.cend(), newer)) std::stable_sort(sorted.begin(), sorted.end(), newer);
  const auto where = [&](auto keep) {
    QList<Chat> result;
    for (const Chat& chat : sorted) {
      if (keep(chat)) result.append(chat);
    }
    return result;
  };
  switch (mode) {
    case ChatListFilterMode::all:
      return sorted;
    case ChatListFilterMode::unread:
      return where([](const Chat& c) { return c->unreadCount > 0; });
    case ChatListFilterMode::aiBot:
      return where([](const Chat& c) { return c->type == ChatType::aiBot; });
    case ChatListFilterMode::service:
      return where([](const Chat& c) { return c->type == ChatType::service; });
    case ChatListFilterMode::favorites:
      break;
  }
  QSet<QString> favourites;
  for (const PelorinContact& contact : contacts) {
    if (contact.isFavorite) favourites.insert(contact.id);
  }
  QList<Chat> result = where([](const Chat& c) { return c->type == ChatType::personal; });
  result.append(where([&](const Chat& c) {
    // The first pass already took the personal chats; without this line one with a favourite
    // participant would be listed twice.
    if (c->type == ChatType::personal) return false;
    return std::any_of(c->participantIds.cbegin(), c->participantIds.cend(),
                       [&](const QString& id) { return favourites.contains(id); });
  }));
  return result;
}

}  // namespace app
