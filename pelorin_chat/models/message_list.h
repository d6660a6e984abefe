#pragma once
// Immutable message lists whose one-message changes are cheap.
//
// MessageList keeps a chat's messages in chunks shared between copies: adding
// or replacing one message copies one chunk and the chunk index, never the
// whole list. MessageCache is the flat message cache of all chats, held per
// chat, so a change in one chat leaves every other chat's list shared.

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "models/chat_message.h"

namespace app {

class MessageList {
 public:
  static constexpr qsizetype kChunkSize = 64;

  MessageList() = default;
  explicit MessageList(const QList<ChatMessage>& messages);

  qsizetype size() const { return _size; }
  bool isEmpty() const { return _size == 0; }
  const ChatMessage& at(qsizetype index) const { return _chunks[index / kChunkSize]->messages[index % kChunkSize]; }
  const ChatMessage& first() const { return at(0); }
  const ChatMessage& last() const { return at(_size - 1); }

  MessageList appended(const ChatMessage& message) const;
  MessageList replacedAt(qsizetype index, const ChatMessage& message) const;
  // The same changes in place, for a list being built from another: chunks
  // held by this list alone change without a copy, shared ones are copied
  // once.
  void append(const ChatMessage& message);
  void replaceAt(qsizetype index, const ChatMessage& message);
  // The first message with that id.
  std::optional<qsizetype> indexOfId(const QString& id) const;
  // Every place of the id, in order.
  QList<qsizetype> indexesOfId(const QString& id) const;
  // The last position of the id at or after `from`, searched from the end
  // (where a page of the newest messages finds its ids).
  std::optional<qsizetype> lastIndexOfId(const QString& id, qsizetype from) const;
  // The message with the latest sentAt (the first of equals), or null.
  const ChatMessage* newest() const { return _newest < 0 ? nullptr : &at(_newest); }
  // The last message in timeline order (ChatMessage::compareTimeline, the
  // last of equals), or null.
  const ChatMessage* lastInTimeline() const { return _timelineLast < 0 ? nullptr : &at(_timelineLast); }

  QList<ChatMessage> toList() const;
  MessageList filtered(const std::function<bool(const ChatMessage&)>& keep) const;

  template <typename F>
  void forEach(F&& f) const {
    for (const auto& chunk : _chunks) {
      for (const ChatMessage& m : chunk->messages) f(m);
    }
  }

  // Same chunks: nothing changed between the two values.
  bool sharesWith(const MessageList& other) const { return _chunks.constData() == other._chunks.constData(); }
  // Whether this list's first messages are those of `prefix`, the same
  // records in the same places (messages were only added at the end since).
  // Costs a look at each chunk; a chunk's messages are compared only when
  // the chunk itself is not shared.
  bool startsWith(const MessageList& prefix) const;
  // The places whose record differs from `before`'s, for a list of the same
  // size (messages replaced where they stood); none when the sizes differ.
  // Compares records only in chunks the two lists do not share.
  std::optional<QList<qsizetype>> replacedSince(const MessageList& before) const;

 private:
  // A run of messages with a short key of each one's id beside it, so that
  // an id search reads the keys in a row and looks at a message only when
  // its key matches.
  struct Chunk {
    QList<ChatMessage> messages;
    QList<quint64> idKeys;
    void append(const ChatMessage& message);
  };
  // The id's hash: equal for equal ids.
  static quint64 idKey(const QString& id);
  // The chunk at `index`, held by this list alone (copied when shared).
  Chunk& ownChunk(qsizetype index);
  // Keep newest() and lastInTimeline() after the message at `index` was
  // added at the end, or replaced (`before` is the message it replaced).
  void noteAppended(qsizetype index);
  void noteReplaced(qsizetype index, const ChatMessage& before);
  void findNewestAndLast();
  // Made as non-const Chunks, so that one held by a single list may change.
  QList<std::shared_ptr<const Chunk>> _chunks;
  qsizetype _size = 0;
  qsizetype _newest = -1;
  qsizetype _timelineLast = -1;
};

class MessageCache {
 public:
  MessageCache() = default;
  // Groups a flat list by chat, keeping each chat's order.
  static MessageCache fromFlat(const QList<ChatMessage>& messages);

  qsizetype size() const { return _total; }
  bool isEmpty() const { return _total == 0; }
  // Chats in order of their first message.
  const QList<QString>& chatIds() const { return _chatOrder; }
  const MessageList& chat(const QString& chatId) const;

  // Replaces one chat's list; an empty list removes the chat.
  MessageCache withChat(const QString& chatId, const MessageList& messages) const;
  // The same in place: a cache held by no other value changes without copying its shelf.
  void setChat(const QString& chatId, const MessageList& messages);
  // Moves a chat's list out for a change in place (its chunks then held by
  // the caller alone): the chat keeps its place with no messages until
  // setChat puts a list back.
  MessageList takeChat(const QString& chatId);
  MessageCache appended(const ChatMessage& message) const;
  MessageCache filtered(const std::function<bool(const ChatMessage&)>& keep) const;

  // Same shelves: nothing changed between the two values.
  bool sharesWith(const MessageCache& other) const;

  // All messages, chat after chat.
  QList<ChatMessage> toFlat() const;
  template <typename F>
  void forEach(F&& f) const {
    for (const QString& chatId : _chatOrder) chat(chatId).forEach(f);
  }

 private:
  // The chats' lists on shelves by the hash of the chat id: a change in one
  // chat copies only its shelf, so a new cache costs little more than the
  // shelf pointers whatever the number of chats.
  static constexpr size_t kShelves = 32;
  using Shelf = QHash<QString, MessageList>;
  static size_t shelfOf(const QString& chatId) { return qHash(chatId) % kShelves; }

  QList<QString> _chatOrder;
  std::array<Shelf, kShelves> _shelves;
  qsizetype _total = 0;
};

}  // namespace app
