#include "models/message_list.h"

#include <utility>

#include "models/same_text.h"

namespace app {

MessageList::MessageList(const QList<ChatMessage>& messages) {
  _size = messages.size();
  for (qsizetype start = 0; start < _size; start += kChunkSize) {
    _chunks.append(std::make_shared<Chunk>(messages.mid(start, kChunkSize)));
  }
}

MessageList MessageList::appended(const ChatMessage& message) const {
  MessageList next = *this;
  if (_size % kChunkSize == 0) {
    next._chunks.append(std::make_shared<Chunk>(Chunk{message}));
  } else {
    Chunk tail = *_chunks.last();
    tail.append(message);
    next._chunks.last() = std::make_shared<Chunk>(std::move(tail));
  }
  ++next._size;
  return next;
}

MessageList MessageList::replacedAt(qsizetype index, const ChatMessage& message) const {
  MessageList next = *this;
  Chunk chunk = *_chunks[index / kChunkSize];
  chunk[index % kChunkSize] = message;
  next._chunks[index / kChunkSize] = std::make_shared<Chunk>(std::move(chunk));
  return next;
}

MessageList::Chunk& MessageList::ownChunk(qsizetype index) {
  std::shared_ptr<const Chunk>& chunk = _chunks[index];  // detaches a chunk list shared with another
  // Only this list holds it: no other value can see the change.
  if (chunk.use_count() != 1) chunk = std::make_shared<Chunk>(*chunk);
  return const_cast<Chunk&>(*chunk);
}

void MessageList::append(const ChatMessage& message) {
  if (_size % kChunkSize == 0) {
    _chunks.append(std::make_shared<Chunk>(Chunk{message}));
  } else {
    ownChunk(_chunks.size() - 1).append(message);
  }
  ++_size;
}

void MessageList::replaceAt(qsizetype index, const ChatMessage& message) {
  ownChunk(index / kChunkSize)[index % kChunkSize] = message;
}

std::optional<qsizetype> MessageList::indexOfId(const QString& id) const {
  qsizetype index = 0;
  for (const auto& chunk : _chunks) {
    for (const ChatMessage& m : *chunk) {
      if (sameText(m->id, id)) return index;
      ++index;
    }
  }
  return std::nullopt;
}

QList<ChatMessage> MessageList::toList() const {
  QList<ChatMessage> result;
  result.reserve(_size);
  for (const auto& chunk : _chunks) result.append(*chunk);
  return result;
}

MessageList MessageList::filtered(const std::function<bool(const ChatMessage&)>& keep) const {
  QList<ChatMessage> kept;
  kept.reserve(_size);
  forEach([&](const ChatMessage& m) {
    if (keep(m)) kept.append(m);
  });
  if (kept.size() == _size) return *this;
  return MessageList(kept);
}

MessageCache MessageCache::fromFlat(const QList<ChatMessage>& messages) {
  QHash<QString, QList<ChatMessage>> groups;
  MessageCache cache;
  for (const ChatMessage& m : messages) {
    auto it = groups.find(m->chatId);
    if (it == groups.end()) {
      cache._chatOrder.append(m->chatId);
      it = groups.insert(m->chatId, {});
    }
    it->append(m);
  }
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    cache._shelves[shelfOf(it.key())].insert(it.key(), MessageList(it.value()));
  }
  cache._total = messages.size();
  return cache;
}

const MessageList& MessageCache::chat(const QString& chatId) const {
  static const MessageList kEmpty;
  const Shelf& shelf = _shelves[shelfOf(chatId)];
  const auto it = shelf.constFind(chatId);
  return it == shelf.cend() ? kEmpty : *it;
}

MessageCache MessageCache::withChat(const QString& chatId, const MessageList& messages) const {
  MessageCache next = *this;
  next.setChat(chatId, messages);
  return next;
}

void MessageCache::setChat(const QString& chatId, const MessageList& messages) {
  Shelf& shelf = _shelves[shelfOf(chatId)];
  const auto it = std::as_const(shelf).constFind(chatId);
  const bool had = it != shelf.cend();
  const qsizetype before = had ? it->size() : 0;
  if (messages.isEmpty()) {
    if (!had) return;
    shelf.remove(chatId);
    _chatOrder.removeOne(chatId);
  } else {
    if (!had) _chatOrder.append(chatId);
    shelf.insert(chatId, messages);
  }
  _total += messages.size() - before;
}

MessageCache MessageCache::appended(const ChatMessage& message) const {
  return withChat(message->chatId, chat(message->chatId).appended(message));
}

MessageCache MessageCache::filtered(const std::function<bool(const ChatMessage&)>& keep) const {
  MessageCache next = *this;
  for (const QString& chatId : _chatOrder) {
    const MessageList& list = chat(chatId);
    MessageList kept = list.filtered(keep);
    if (!kept.sharesWith(list)) next = next.withChat(chatId, kept);
  }
  return next;
}

bool MessageCache::sharesWith(const MessageCache& other) const {
  if (_total != other._total || !_chatOrder.isSharedWith(other._chatOrder)) return false;
  for (size_t i = 0; i < kShelves; ++i) {
    if (!_shelves[i].isSharedWith(other._shelves[i])) return false;
  }
  return true;
}

QList<ChatMessage> MessageCache::toFlat() const {
  QList<ChatMessage> result;
  result.reserve(_total);
  forEach([&](const ChatMessage& m) { result.append(m); });
  return result;
}

}  // namespace app
