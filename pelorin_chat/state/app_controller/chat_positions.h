#pragma once
// Where each chat of the document's ordered chat list was last seen, by id,
// so that a burst of merges into many chats finds each without scanning the
// list. A remembered place is checked against the list before it is used:
// a list changed elsewhere costs one scan for that chat, never a wrong chat.

#include <QHash>
#include <QList>
#include <QString>
#include <cstring>

#include "models/chat.h"
#include "models/same_text.h"

namespace app {

// The first chat of the list with this id, or -1.
inline qsizetype indexOfChat(const QList<Chat>& chats, const QString& chatId) {
  for (qsizetype i = 0; i < chats.size(); ++i) {
    if (sameText(chats.at(i)->id, chatId)) return i;
  }
  return -1;
}

// Moves the chat at `from` to `to`; the chats between shift by one place. A
// chat is one shared pointer that Qt may move bytewise, so the shift is one
// memory move.
inline void moveChat(QList<Chat>& chats, qsizetype from, qsizetype to) {
  static_assert(QTypeInfo<Chat>::isRelocatable);
  if (from == to) return;
  Chat* b = chats.data();
  alignas(Chat) unsigned char held[sizeof(Chat)];
  std::memcpy(held, static_cast<const void*>(b + from), sizeof(Chat));
  if (to < from) std::memmove(static_cast<void*>(b + to + 1), static_cast<const void*>(b + to), size_t(from - to) * sizeof(Chat));
  else std::memmove(static_cast<void*>(b + from), static_cast<const void*>(b + from + 1), size_t(to - from) * sizeof(Chat));
  std::memcpy(static_cast<void*>(b + to), held, sizeof(Chat));
}

class ChatPositions {
 public:
  // The place of the chat with this id, or -1 when the list has none.
  qsizetype find(const QList<Chat>& chats, const QString& chatId) {
    const auto it = _stored.constFind(chatId);
    if (it != _stored.cend()) {
      const qsizetype remembered = *it + _shift;
      if (remembered >= 0 && remembered < chats.size() && sameText(chats.at(remembered)->id, chatId)) return remembered;
    }
    const qsizetype at = indexOfChat(chats, chatId);
    if (at >= 0) remember(chats, chatId, at);
    return at;
  }

  // Follows a move of the chat now at `to` (see moveChat): a chat that went
  // to the front moved every chat before it one place on, which the common
  // offset follows; the places of the other chats that shifted are mended
  // when they are next looked up.
  void moved(const QList<Chat>& chats, qsizetype from, qsizetype to) {
    if (from == to) return;
    if (to == 0) ++_shift;
    remember(chats, chats.at(to)->id, to);
  }

 private:
  void remember(const QList<Chat>& chats, const QString& chatId, qsizetype at) {
    // Ids of chats long gone are let go with the rest now and then.
    if (_stored.size() > 2 * chats.size() + 64) _stored.clear();
    _stored.insert(chatId, at - _shift);
  }

  QHash<QString, qsizetype> _stored;  // place = stored value + _shift
  qsizetype _shift = 0;
};

}  // namespace app
