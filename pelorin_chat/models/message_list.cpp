/*
 * Builds, edits, searches and compares chunked message lists, and groups them by chat in a cache.
 * Changes go through append and replaceAt, which update the newest and last positions after the
 * message is in place; the const variants run the same steps on a copy. Searches scan the keys
 * beside the messages, so the two lists in a chunk must stay equally long and in the same order.
 * Comparisons skip chunks that both lists hold by the same pointer. MessageCache finds a list
 * through a shelf picked by the chat id's hash, and its chat order and total must change together
 * with the shelves.
 */
#include "models/message_list.h"

#include <algorithm>
#include <utility>

#include "models/same_text.h"

namespace app {

// The fixed seed keeps keys comparable between lists that share chunks. Different ids may get the
// same key, so the searches compare the id's text as well.
quint64 MessageList::idKey(const QString& id) { return quint64(qHash(QStringView(id), 0)); }

void MessageList::Chunk::append(const ChatMessage& message) {
  messages.append(message);
  idKeys.append(idKey(message.id()));
}

// Cuts the input at multiples of 64: 130 messages give chunks of 64, 64 and 2. Only the last chunk
// may be short, because at() finds a message by division and remainder.
MessageList::MessageList(const QList<ChatMessage>& messages) {
  _size = messages.size();
  for (qsizetype start = 0; start < _size; start += kChunkSize) {
    auto chunk = std::make_shared<Chunk>();
    chunk->messages = messages.mid(start, kChunkSize);
    chunk->idKeys.reserve(chunk->messages.size());
    for (const ChatMessage& m : std::as_const(chunk->messages)) chunk->idKeys.append(idKey(m.id()));
    _chunks.append(std::move(chunk));
  }
  findNewestAndLast();
}

void MessageList::findNewestAndLast() {
  _newest = _timelineLast = -1;
  for (qsizetype i = 0; i < _size; ++i) noteAppended(i);
}

// The first test is strict and the second is not, so a tie keeps the earlier newest message but
// moves the timeline's last one. Sent times 5, 9, 9 leave _newest at 1.
void MessageList::noteAppended(qsizetype index) {
  const ChatMessage& m = at(index);
  if (_newest < 0 || at(_newest).sentAt().isBefore(m.sentAt())) _newest = index;
  if (_timelineLast < 0 || ChatMessage::compareTimeline(at(_timelineLast), m) <= 0) _timelineLast = index;
}

void MessageList::noteReplaced(qsizetype index, const ChatMessage& before) {
  // Either stays unless the new message may take its place, or the replaced
  // message was it and the new one is earlier (an edit keeps its time, so
  // that is rare); only then is the list searched again.
  const ChatMessage& m = at(index);
  // An equal time at another place also forces a search, since that place may come first among the
  // equals.
  const bool newestStays = index == _newest ? !m.sentAt().isBefore(before.sentAt())
                                            : m.sentAt().isBefore(at(_newest).sentAt());
  const bool lastStays = [&] {
    if (index == _timelineLast) return ChatMessage::compareTimeline(before, m) <= 0;
    const int order = ChatMessage::compareTimeline(m, at(_timelineLast));
    return order < 0 || (order == 0 && index < _timelineLast);
  }();
  if (!newestStays || !lastStays) findNewestAndLast();
}

MessageList MessageList::appended(const ChatMessage& message) const {
  MessageList next = *this;
  next.append(message);
  return next;
}

MessageList MessageList::replacedAt(qsizetype index, const ChatMessage& message) const {
  MessageList next = *this;
  next.replaceAt(index, message);
  return next;
}

MessageList::Chunk& MessageList::ownChunk(qsizetype index) {
  // The detach has to come before the count is read. Two lists sharing one chunk array hold a
  // chunk through a single pointer, so its count could read 1; detaching copies the pointers and
  // raises it to 2.
  std::shared_ptr<const Chunk>& chunk = _chunks[index];  // detaches a chunk list shared with another
  // Only this list holds it: no other value can see the change.
  if (chunk.use_count() != 1) chunk = std::make_shared<Chunk>(*chunk);
  return const_cast<Chunk&>(*chunk);
}

void MessageList::append(const ChatMessage& message) {
  // At sizes 0, 64 and 128 there is no chunk with room, so a new one starts and no existing chunk
  // is copied.
  if (_size % kChunkSize == 0) {
    auto chunk = std::make_shared<Chunk>();
    chunk->messages.reserve(kChunkSize);
    chunk->idKeys.reserve(kChunkSize);
    chunk->append(message);
    _chunks.append(std::move(chunk));
  } else {
    ownChunk(_chunks.size() - 1).append(message);
  }
  ++_size;
  noteAppended(_size - 1);
}

void MessageList::replaceAt(qsizetype index, const ChatMessage& message) {
  Chunk& chunk = ownChunk(index / kChunkSize);
  const ChatMessage before = std::exchange(chunk.messages[index % kChunkSize], message);
  // The new message may have another id; with the old key left here, a search for it would miss
  // this place.
  chunk.idKeys[index % kChunkSize] = idKey(message.id());
  noteReplaced(index, before);
}

std::optional<qsizetype> MessageList::indexOfId(const QString& id) const {
  const quint64 key = idKey(id);
  qsizetype start = 0;
  for (const auto& chunk : _chunks) {
    const quint64* keys = chunk->idKeys.constData();
    for (qsizetype i = 0, n = chunk->idKeys.size(); i < n; ++i) {
      if (keys[i] == key && sameText(chunk->messages.at(i).id(), id)) return start + i;
    }
    start += chunk->messages.size();
  }
  return std::nullopt;
}

QList<qsizetype> MessageList::indexesOfId(const QString& id) const {
  const quint64 key = idKey(id);
  QList<qsizetype> places;
  for (qsizetype c = 0; c < _chunks.size(); ++c) {
    const auto& chunk = _chunks.at(c);
    const quint64* keys = chunk->idKeys.constData();
    for (qsizetype i = 0, n = chunk->idKeys.size(); i < n; ++i)
      if (keys[i] == key && sameText(chunk->messages.at(i).id(), id)) places.append(c * kChunkSize + i);
  }
  return places;
}

// Positions fall steadily, so the first one below `from` ends the search. With 130 messages and
// `from` 100 it looks at 129 down to 100 and stops at 99.
std::optional<qsizetype> MessageList::lastIndexOfId(const QString& id, qsizetype from) const {
  const quint64 key = idKey(id);
  for (qsizetype c = _chunks.size() - 1; c >= 0; --c) {
    const qsizetype start = c * kChunkSize;
    const auto& chunk = _chunks.at(c);
    const quint64* keys = chunk->idKeys.constData();
    for (qsizetype i = chunk->idKeys.size() - 1; i >= 0; --i) {
      if (start + i < from) return std::nullopt;
      if (keys[i] == key && sameText(chunk->messages.at(i).id(), id)) return start + i;
    }
  }
  return std::nullopt;
}

bool MessageList::startsWith(const MessageList& prefix) const {
  if (prefix._size > _size) return false;
  // Every chunk but the last is full, so the chunks of both lists cover the same places.
  for (qsizetype c = 0; c < prefix._chunks.size(); ++c) {
    if (_chunks.at(c) == prefix._chunks.at(c)) continue;
    const QList<ChatMessage>& mine = _chunks.at(c)->messages;
    const QList<ChatMessage>& theirs = prefix._chunks.at(c)->messages;
    // The prefix's last chunk may be the shorter one, so its size bounds the loop: a prefix of 70
    // compares 6 messages in the second chunk.
    for (qsizetype i = 0; i < theirs.size(); ++i)
      if (!(mine.at(i) == theirs.at(i))) return false;
  }
  return true;
}

std::optional<QList<qsizetype>> MessageList::replacedSince(const MessageList& before) const {
  // No result means the sizes differ; an empty list means the same size and no differing record.
  if (before._size != _size) return std::nullopt;
  QList<qsizetype> places;
  for (qsizetype c = 0; c < _chunks.size(); ++c) {
    if (_chunks.at(c) == before._chunks.at(c)) continue;
    const QList<ChatMessage>& mine = _chunks.at(c)->messages;
    const QList<ChatMessage>& theirs = before._chunks.at(c)->messages;
    for (qsizetype i = 0; i < mine.size(); ++i)
      if (!(mine.at(i) == theirs.at(i))) places.append(c * kChunkSize + i);
  }
  return places;
}

QList<ChatMessage> MessageList::toList() const {
  QList<ChatMessage> result;
  result.reserve(_size);
  for (const auto& chunk : _chunks) result.append(chunk->messages);
  return result;
}

MessageList MessageList::filtered(const std::function<bool(const ChatMessage&)>& keep) const {
  QList<ChatMessage> kept;
  kept.reserve(_size);
  forEach([&](const ChatMessage& m) {
    if (keep(m)) kept.append(m);
  });
  // Returning the same chunks when nothing was dropped lets MessageCache::filtered see through
  // sharesWith that the chat is unchanged.
  if (kept.size() == _size) return *this;
  return MessageList(kept);
}

MessageCache MessageCache::fromFlat(const QList<ChatMessage>& messages) {
  QHash<QString, QList<ChatMessage>> groups;
  MessageCache cache;
  for (const ChatMessage& m : messages) {
    auto it = groups.find(m.chatId());
    if (it == groups.end()) {
      // The order is recorded at a chat's first message, because the hash walked below has no
      // order of its own.
      cache._chatOrder.append(m.chatId());
      it = groups.insert(m.chatId(), {});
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
  // Read before the shelf changes, since remove and insert can invalidate the iterator. After
  // takeChat this is 0 and the chat still counts as present, so the total regains the full new
  // size and the order gets no second entry.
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

MessageList MessageCache::takeChat(const QString& chatId) {
  Shelf& shelf = _shelves[shelfOf(chatId)];
  // The non-const find detaches the shelf, so a cache copied earlier keeps its own entry.
  const auto it = shelf.find(chatId);
  if (it == shelf.end()) return {};
  MessageList taken = std::exchange(*it, MessageList());
  _total -= taken.size();
  return taken;
}

MessageCache MessageCache::appended(const ChatMessage& message) const {
  return withChat(message.chatId(), chat(message.chatId()).appended(message));
}

MessageCache MessageCache::filtered(const std::function<bool(const ChatMessage&)>& keep) const {
  MessageCache next = *this;
  for (const QString& chatId : _chatOrder) {
    const MessageList& list = chat(chatId);
    MessageList kept = list.filtered(keep);
    // Unchanged chats are skipped to keep their shelves shared; a chat left with no messages is
    // removed by withChat.
    if (!kept.sharesWith(list)) next = next.withChat(chatId, kept);
  }
  return next;
}

bool MessageCache::sharesWith(const MessageCache& other) const {
  // This compares storage and not records, so false does not prove that the contents differ.
  if (_total != other._total || !_chatOrder.isSharedWith(other._chatOrder)) return false;
  for (size_t i = 0; i < kShelves; ++i) {
    if (!_shelves[i].isSharedWith(other._shelves[i])) return false;
  }
  return true;
}

QList<ChatMessage> MessageCache::toFlat() const {
  QList<ChatMessage> result;
  result.reserve(_total);
  // Chats are not interleaved again: a flat list a1, b1, a2 comes back as a1, a2, b1.
  forEach([&](const ChatMessage& m) { result.append(m); });
  return result;
}

}  // namespace app
