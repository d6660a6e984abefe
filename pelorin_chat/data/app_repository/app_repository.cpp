#include "data/app_repository/app_repository.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "data/app_repository/app_repository_impl.h"
#include "models/simd_json_node.h"

namespace app {

namespace {

QCoro::Task<> drainMessages(std::shared_ptr<AppRepository::Impl> impl);

// The same records of the same chats in the same order.
bool sameRecords(const MessageCache& a, const MessageCache& b) {
  if (a.sharesWith(b)) return true;
  if (a.size() != b.size() || a.chatIds() != b.chatIds()) return false;
  for (const QString& chatId : a.chatIds()) {
    const MessageList& x = a.chat(chatId);
    const MessageList& y = b.chat(chatId);
    if (x.size() != y.size()) return false;
    if (x.sharesWith(y)) continue;
    for (qsizetype i = 0; i < x.size(); ++i) {
      if (!(x.at(i) == y.at(i))) return false;
    }
  }
  return true;
}

// Lets go of a list on the thread pool: freeing a whole cache's replaced
// messages would take the UI thread's time.
void releaseOnPool(std::optional<MessageCache>& list) {
  if (!list) return;
  QThreadPool::globalInstance()->start([gone = std::exchange(list, std::nullopt)]() mutable { gone.reset(); });
}

QFuture<void> queueMessages(const std::shared_ptr<AppRepository::Impl>& impl, const MessageCache& messages) {
  impl->pending = messages;
  if (!impl->pendingBatch) {
    impl->pendingBatch = std::make_shared<QPromise<void>>();
    impl->pendingBatch->start();
  }
  QFuture<void> done = impl->pendingBatch->future();
  if (!impl->draining) {
    impl->draining = true;
    fireAndForget(drainMessages(impl), QStringLiteral("AppRepository/messages cache"));
  }
  return done;
}

// Writes the newest pending list until none waits; lists replaced before
// their turn are never written. Every list taken completes its saves, written
// or failed, and the loop goes on with the newest one still waiting.
QCoro::Task<> drainMessages(std::shared_ptr<AppRepository::Impl> impl) {
  while (impl->pending) {
    const MessageCache list = *impl->pending;
    impl->pending.reset();
    const std::shared_ptr<QPromise<void>> batch = std::move(impl->pendingBatch);
    impl->pendingBatch.reset();
    std::exception_ptr failure;
    try {
      if (!(impl->written && impl->written->sharesWith(list))) {
        // Pruning runs on the thread pool. A list whose kept part is the one
        // the file holds (only messages older than the cache keeps changed)
        // is not written again.
        QFuture<std::optional<MessageCache>> pruning = QtConcurrent::run(
            [pruned = impl->prunedChats, list, before = impl->writtenKept]() -> std::optional<MessageCache> {
              MessageCache kept = pruned->prune(list);
              if (before && sameRecords(*before, kept)) return std::nullopt;
              return kept;
            });
        const std::optional<MessageCache> kept = co_await pruning;
        if (kept && !impl->closed) {
          releaseOnPool(impl->written);
          releaseOnPool(impl->writtenKept);
          // Encoding runs on the thread pool; the writer writes each piece
          // as soon as it is encoded.
          QCoro::Task<> writing = impl->writer.write(impl->messagesPath(), impl->messagesText(*kept));
          co_await writing;
          ++impl->writes;
          impl->writtenKept = *kept;
        }
        releaseOnPool(impl->written);
        impl->written = list;
      }
    } catch (const FileWriteError&) {
      appLogError(LogLabel::app, QStringLiteral("messages cache write"), std::current_exception());
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) batch->setException(failure);
    batch->finish();
  }
  impl->draining = false;
}

// Brings one token in secure storage up to date with the application's
// value. True when the document no longer has to keep its old copy.
QCoro::Task<bool> saveSecret(std::shared_ptr<AppRepository::Impl> impl, const Secret& secret, QString value) {
  SecureStorage& secrets = *impl->secrets;
  if (!impl->storedSecrets.contains(secret.key)) {
    std::optional<QString> stored;
    try {
      stored = co_await secrets.read(secret.key);
    } catch (...) {
      co_return false;  // still unknown
    }
    impl->storedSecrets.insert(secret.key, stored.value_or(QString()));
  }
  const QString stored = impl->storedSecrets.value(secret.key);
  const QString before = impl->appSecrets.value(secret.key);
  // The application cleared the token only when it had one; a value it did
  // not change replaces only an empty stored one (the store wins, as when
  // loading).
  const bool cleared = value.isEmpty() && !before.isEmpty();
  const bool change = value.isEmpty() ? cleared && !stored.isEmpty()
                                      : value != stored && (value != before || stored.isEmpty());
  if (change) {
    // A locked key store must not lose the document write: the token is
    // tried again with the next save.
    try {
      if (value.isEmpty()) {
        co_await secrets.remove(secret.key);
      } else {
        co_await secrets.write(secret.key, value);
      }
      impl->storedSecrets.insert(secret.key, value);
    } catch (...) {
      appLogError(LogLabel::app, QStringLiteral("app cache token write"), std::current_exception());
      co_return false;
    }
  }
  impl->appSecrets.insert(secret.key, value);
  if (impl->documentSecrets.contains(secret.key) && (!impl->storedSecrets.value(secret.key).isEmpty() || cleared)) {
    impl->documentSecrets.remove(secret.key);
    co_return true;
  }
  co_return false;
}

// After a save, old-format messages leave the document once the message
// file holds this state's list.
QCoro::Task<> releaseDocumentMessages(std::shared_ptr<AppRepository::Impl> impl, AppData data) {
  const quint64 written = impl->documentWrites;
  const bool holds = co_await messagesFileHolds(*impl, data.messages);
  if (!holds || impl->closed || !impl->documentKeepsMessages || impl->documentWrites != written) co_return;
  impl->documentKeepsMessages = false;
  co_await writeDocument(*impl, data);
}

}  // namespace

QCoro::Task<> awaitFuture(QFuture<void> future) {
  co_await future;
  future.waitForFinished();  // rethrows a stored failure
}

namespace {

using KeptSecrets = std::vector<std::pair<std::string, QString>>;

// The tokens of an old document that every document write still keeps.
KeptSecrets keptSecrets(const AppRepository::Impl& impl) {
  KeptSecrets kept;
  for (const Secret& secret : impl.secretFields) {
    const auto value = impl.documentSecrets.constFind(secret.key);
    if (value != impl.documentSecrets.cend()) kept.emplace_back(secret.documentKey, *value);
  }
  return kept;
}

QString encodeDocument(const AppData& data, bool keepsMessages, const KeptSecrets& kept) {
  Json json = data.toJson(keepsMessages);
  for (const auto& [key, value] : kept) json[key] = toUtf8(value);
  return jsonText(json);
}

}  // namespace

QString documentText(const AppRepository::Impl& impl, const AppData& data) {
  return encodeDocument(data, impl.documentKeepsMessages, keptSecrets(impl));
}

namespace {

// Encodes and stores the newest waiting document until none waits.
QCoro::Task<> drainDocuments(std::shared_ptr<AppRepository::Impl> impl) {
  while (impl->pendingDocument) {
    const AppData data = std::move(*impl->pendingDocument);
    impl->pendingDocument.reset();
    const quint64 number = impl->documentsHanded;
    const std::shared_ptr<QPromise<void>> batch = std::move(impl->pendingDocumentBatch);
    impl->pendingDocumentBatch.reset();
    std::exception_ptr failure;
    try {
      // The document's values are immutable shared data, so the worker reads its own copy.
      QFuture<QString> encoding = impl->documentEncoder->run(
          [data, keepsMessages = impl->documentKeepsMessages, kept = keptSecrets(*impl)] {
            return encodeDocument(data, keepsMessages, kept);
          });
      const QString text = co_await encoding;
      // A flush at quit stored a newer one already.
      if (number > impl->documentsStored && !impl->closed) {
        impl->documentsStored = number;
        QCoro::Task<> storing = impl->preferences.setString(AppRepository::kDocumentKey, text);
        co_await std::move(storing);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) batch->setException(failure);
    batch->finish();
  }
  impl->documentDraining = false;
}

}  // namespace

QCoro::Task<> writeDocument(AppRepository::Impl& impl, const AppData& data) {
  ++impl.documentWrites;
  ++impl.documentsHanded;
  impl.latestDocument = data;
  impl.pendingDocument = data;
  if (!impl.pendingDocumentBatch) {
    impl.pendingDocumentBatch = std::make_shared<QPromise<void>>();
    impl.pendingDocumentBatch->start();
  }
  QFuture<void> done = impl.pendingDocumentBatch->future();
  if (!impl.documentDraining) {
    impl.documentDraining = true;
    fireAndForget(drainDocuments(impl.self.lock()), QStringLiteral("AppRepository/document"));
  }
  QCoro::Task<> waiting = awaitFuture(done);
  co_await std::move(waiting);
}

void AppRepository::flushPendingNow() {
  Impl& impl = *_impl;
  if (impl.documentsHanded > impl.documentsStored) {
    impl.documentsStored = impl.documentsHanded;
    fireAndForget(impl.preferences.setString(kDocumentKey, documentText(impl, impl.latestDocument)),
                  QStringLiteral("AppRepository/document flush"));
  }
  // A list the writer has not taken yet goes to it now; the one it is
  // writing is in the file writer already.
  if (impl.pending) {
    impl.written.reset();
    impl.writtenKept.reset();
    fireAndForget(impl.writer.write(impl.messagesPath(), messagesFileText(*impl.pending)),
                  QStringLiteral("AppRepository/messages flush"));
  }
  impl.writer.flushAll();
}

QCoro::Task<bool> messagesFileHolds(const AppRepository::Impl& impl, MessageCache messages) {
  QFuture<bool> checking = QtConcurrent::run([path = impl.messagesPath(), messages] {
    const MessagesFileContent content = AppRepository::readMessagesFile(path);
    if (content.unreadable || content.droppedEntries > 0 || !content.messages) return false;
    QStringList expected;
    AppRepository::pruneMessagesForCache(messages).forEach([&](const ChatMessage& m) { expected << m.id(); });
    if (expected.size() != content.messages->size()) return false;
    for (qsizetype i = 0; i < expected.size(); ++i) {
      if (content.messages->at(i).id() != expected[i]) return false;
    }
    return true;
  });
  const bool holds = co_await checking;
  co_return holds;
}

AppRepository::AppRepository(PreferenceStore& preferences, SecureStorage* secrets, QString supportDir,
                             AtomicFileWriter& writer)
    : _impl(std::make_shared<Impl>(Impl{preferences, secrets, std::move(supportDir), writer})) {
  _impl->self = _impl;
}

AppRepository::~AppRepository() {
  if (_impl) _impl->closed = true;
}

QString AppRepository::messagesFilePath() const { return _impl->messagesPath(); }
int AppRepository::messageWrites() const { return _impl->writes; }

void AppRepository::setMessagesTextForTests(std::function<std::shared_ptr<FileText>(const MessageCache&)> make) {
  _impl->messagesText = std::move(make);
}

void AppRepository::runOnDocumentEncoderForTests(std::function<void()> job) {
  _impl->documentEncoder->run(std::move(job));
}

QCoro::Task<> AppRepository::saveCache(AppData data) {
  std::shared_ptr<Impl> impl = _impl;
  QFuture<void> messagesWritten = queueMessages(impl, data.messages);
  // Only the tokens are read after the first wait (and the state itself while
  // old-format messages are still in the document): saves that wait
  // together do not each keep their own state alive.
  std::array<QString, 3> tokens;
  for (size_t i = 0; i < tokens.size(); ++i) tokens[i] = data.*impl->secretFields[i].field;
  std::optional<AppData> held;
  if (impl->documentKeepsMessages) held = data;
  QCoro::Task<> writing = writeDocument(*impl, data);
  { const AppData released = std::move(data); }
  co_await std::move(writing);
  if (impl->secrets && !impl->closed) {
    bool documentChanged = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      QCoro::Task<bool> saving = saveSecret(impl, impl->secretFields[i], tokens[i]);
      const bool dropped = co_await saving;
      documentChanged = documentChanged || dropped;
      if (impl->closed) co_return;
    }
    // The old copies of tokens now in secure storage leave the document
    // (the newest document handed in covers this one).
    if (documentChanged) {
      QCoro::Task<> rewriting = writeDocument(*impl, AppData(impl->latestDocument));
      co_await std::move(rewriting);
    }
  }
  co_await awaitFuture(messagesWritten);
  if (held && impl->documentKeepsMessages && !impl->closed) co_await releaseDocumentMessages(impl, *held);
}

QCoro::Task<> AppRepository::saveDrafts(QMap<QString, ChatDraft> drafts) {
  co_await _impl->preferences.setString(kDraftsKey, jsonText(encodeDrafts(drafts)));
}

QCoro::Task<> AppRepository::saveHistoryCache(QList<HistoryItem> items) {
  Json list = Json::array();
  for (const HistoryItem& item : items) list.push_back(item.toJson());
  co_await _impl->preferences.setString(kHistoryKey, jsonText(list));
}

QList<HistoryItem> AppRepository::loadHistoryCache() const {
  QList<HistoryItem> items;
  const auto json = storedJson(_impl->preferences, kHistoryKey);
  if (!json || !json->is_array()) return items;
  try {
    for (const Json& entry : *json) {
      if (!entry.is_object()) return {};
      items.append(HistoryItem::fromJson(entry));
    }
  } catch (const JsonReadError&) {
    return {};
  }
  return items;
}

namespace {

// One chat's list without all but its newest server messages; the list
// itself when nothing is left out.
MessageList prunedChat(const MessageList& list) {
  constexpr qsizetype kKept = AppRepository::kMaxServerMessagesPerChat;
  // A chat of no more messages than are kept has nothing to leave out.
  if (list.size() <= kKept) return list;
  // The sent time and position of each server message. Among server
  // messages the timeline order is the order of the sent times, so the
  // smallest pairs are the oldest, equal times in their list order.
  std::vector<std::pair<qint64, qsizetype>> server;
  server.reserve(size_t(list.size()));
  qsizetype i = 0;
  list.forEach([&](const ChatMessage& m) {
    if (!m.isLocal()) server.emplace_back(m.sentAt().microsecondsSinceEpoch(), i);
    ++i;
  });
  if (qsizetype(server.size()) <= kKept) return list;
  // The pairs are distinct, so the first droppedCount after the partition
  // are exactly the oldest ones.
  const size_t droppedCount = server.size() - size_t(kKept);
  std::nth_element(server.begin(), server.begin() + qsizetype(droppedCount), server.end());
  std::vector<bool> dropped(size_t(list.size()), false);
  for (size_t j = 0; j < droppedCount; ++j) dropped[size_t(server[j].second)] = true;
  QList<ChatMessage> kept;
  kept.reserve(list.size() - qsizetype(droppedCount));
  i = 0;
  list.forEach([&](const ChatMessage& m) {
    if (!dropped[size_t(i++)]) kept.append(m);
  });
  return MessageList(kept);
}

}  // namespace

MessageCache AppRepository::pruneMessagesForCache(const MessageCache& messages) {
  MessageCache result = messages;
  for (const QString& chatId : messages.chatIds()) {
    const MessageList& list = messages.chat(chatId);
    const MessageList kept = prunedChat(list);
    if (!kept.sharesWith(list)) result = result.withChat(chatId, kept);
  }
  return result;
}

MessageCache PrunedChats::prune(const MessageCache& messages) {
  QMutexLocker lock(&_mutex);
  QHash<QString, Entry> now;
  MessageCache result = messages;
  for (const QString& chatId : messages.chatIds()) {
    const MessageList& list = messages.chat(chatId);
    if (list.size() <= AppRepository::kMaxServerMessagesPerChat) continue;
    const auto known = _chats.constFind(chatId);
    const bool same = known != _chats.cend() && known->source.sharesWith(list) && known->source.size() == list.size();
    const MessageList kept = same ? known->pruned : prunedChat(list);
    now.insert(chatId, Entry{list, kept});
    if (!kept.sharesWith(list)) result = result.withChat(chatId, kept);
  }
  _chats = std::move(now);  // chats gone from the cache are forgotten
  return result;
}

namespace {

// Messages per piece of the cache file text: small enough that the first
// pieces are written while the thread pool still encodes the later ones.
constexpr size_t kMessagesPerPiece = 256;

// The text of the message cache file, "[" then the messages joined by ","
// then "]", made on the thread pool: one task prunes the list (when asked)
// and lays out the pieces, then each piece is encoded by a task of its own.
// Each piece is a contiguous run of the messages with its own separators, so
// the pieces written one after the other are the file text.
class MessagesText : public FileText {
 public:
  enum class Prune { no, forCache };

  MessagesText(MessageCache messages, Prune prune) : _state(std::make_shared<State>()) {
    _state->messages = std::move(messages);
    std::shared_ptr<State> shared = _state;
    QThreadPool::globalInstance()->start([shared, prune] { prepare(shared, prune); });
  }

  // Tasks still queued find nothing to do once the text is dropped.
  ~MessagesText() override { _state->abandoned.store(true); }

  std::optional<std::string_view> next() override {
    State& state = *_state;
    QMutexLocker lock(&state.mutex);
    while (!state.failure && !(state.prepared && (_next == state.pieces.size() || state.ready[_next]))) {
      state.readyChanged.wait(&state.mutex);
    }
    if (state.failure) std::rethrow_exception(state.failure);
    if (_next == state.pieces.size()) return std::nullopt;
    const std::string& piece = state.pieces[_next++];
    return std::string_view(piece);
  }

 private:
  struct State {
    MessageCache messages;  // keeps the records of `order` alive
    std::vector<const ChatMessage*> order;
    // Under the mutex once `prepared` is set.
    bool prepared = false;
    std::vector<std::string> pieces;
    std::vector<bool> ready;
    std::exception_ptr failure;
    std::atomic<bool> abandoned = false;
    QMutex mutex;
    QWaitCondition readyChanged;
  };

  static void fail(State& state, std::exception_ptr failure) {
    QMutexLocker lock(&state.mutex);
    if (!state.failure) state.failure = failure;
    state.readyChanged.wakeAll();
  }

  static void prepare(const std::shared_ptr<State>& shared, Prune prune) {
    State& state = *shared;
    if (state.abandoned.load()) return;
    size_t pieces = 0;
    try {
      if (prune == Prune::forCache) state.messages = AppRepository::pruneMessagesForCache(state.messages);
      state.order.reserve(size_t(state.messages.size()));
      for (const QString& chatId : state.messages.chatIds()) {
        state.messages.chat(chatId).forEach([&](const ChatMessage& m) { state.order.push_back(&m); });
      }
      pieces = std::max<size_t>(1, (state.order.size() + kMessagesPerPiece - 1) / kMessagesPerPiece);
      QMutexLocker lock(&state.mutex);
      state.pieces.resize(pieces);
      state.ready.resize(pieces, false);
      state.prepared = true;
    } catch (...) {
      fail(state, std::current_exception());
      return;
    }
    for (size_t i = 0; i < pieces; ++i) {
      QThreadPool::globalInstance()->start([shared, i] { encodePiece(*shared, i); });
    }
  }

  static void encodePiece(State& state, size_t index) {
    if (state.abandoned.load()) return;
    const size_t begin = index * kMessagesPerPiece;
    const size_t end = std::min(state.order.size(), begin + kMessagesPerPiece);
    const bool last = end == state.order.size();
    std::string out;
    try {
      // About the size of an ordinary message, so the text rarely grows,
      // and a whole piece stays under the 128 KiB from which allocations get
      // a fresh mapping: the heap's pages are reused from save to save.
      out.reserve((end - begin) * 480 + 2);
      out.push_back(begin == 0 ? '[' : ',');
      JsonTextWriter writer(out);
      for (size_t i = begin; i < end; ++i) {
        if (i != begin) out.push_back(',');
        writeChatMessage(writer, *state.order[i]);
      }
      if (last) out.push_back(']');
    } catch (...) {
      fail(state, std::current_exception());
      return;
    }
    QMutexLocker lock(&state.mutex);
    state.pieces[index] = std::move(out);
    state.ready[index] = true;
    state.readyChanged.wakeAll();
  }

  std::shared_ptr<State> _state;
  size_t _next = 0;  // used by the one reader only
};

}  // namespace

std::shared_ptr<FileText> messagesFileText(const MessageCache& messages) {
  return std::make_shared<MessagesText>(messages, MessagesText::Prune::forCache);
}

std::shared_ptr<FileText> keptMessagesFileText(const MessageCache& kept) {
  return std::make_shared<MessagesText>(kept, MessagesText::Prune::no);
}

QByteArray AppRepository::encodeMessages(const MessageCache& messages) {
  MessagesText text(messages, MessagesText::Prune::no);
  QByteArray out;
  out.reserve(qsizetype(messages.size()) * 400 + 2);
  while (const std::optional<std::string_view> piece = text.next()) out.append(piece->data(), qsizetype(piece->size()));
  return out;
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Where in a block of 64 bytes the characters the split follows are: bit j
// stands for byte j.
struct BlockMasks {
  uint64_t quotes = 0;
  uint64_t backslashes = 0;
  uint64_t structural = 0;  // { } [ ] ,
};

BlockMasks classifyBlock(const char* p) {
  BlockMasks m;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // '[' and ']' are '{' and '}' without bit 5.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                          _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
    const __m128i structural = _mm_or_si128(brackets, _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    const int shift = 16 * k;
    m.quotes |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))))) << shift;
    m.backslashes |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))))) << shift;
    m.structural |= uint64_t(uint32_t(_mm_movemask_epi8(structural))) << shift;
  }
#else
  for (int j = 0; j < 64; ++j) {
    const char c = p[j];
    const uint64_t bit = uint64_t(1) << j;
    if (c == '"') m.quotes |= bit;
    else if (c == '\\') m.backslashes |= bit;
    else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',') m.structural |= bit;
  }
#endif
  return m;
}

// Bit j set when an odd number of the bits 0..j are set.
uint64_t prefixXor(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// Gives the byte ranges of the elements of a JSON array text to onElement,
// found by following strings and brackets only; each element is checked when
// it is parsed. False when the text is not one array: no opening bracket, an
// empty element, an unterminated string or bracket, or anything but spaces
// after the array. Blocks of 64 bytes without a backslash are classified at
// once (the strings' extent from the quotes' positions); the others and the
// last bytes are followed a byte at a time.
template <typename OnElement>
bool splitArray(const char* p, size_t n, OnElement&& onElement) {
  const auto skipSpaces = [&](size_t at) {
    while (at < n && isJsonSpace(p[at])) ++at;
    return at;
  };
  const auto trimmedEnd = [&](size_t begin, size_t end) {
    while (end > begin && isJsonSpace(p[end - 1])) --end;
    return end;
  };
  const auto restIsSpace = [&](size_t at) { return skipSpaces(at) == n; };
  size_t i = skipSpaces(0);
  if (i == n || p[i] != '[') return false;
  i = skipSpaces(i + 1);
  if (i < n && p[i] == ']') return restIsSpace(i + 1);
  size_t begin = i;
  int depth = 0;
  enum class Step { more, done, bad };
  // A bracket or comma outside strings at `at`.
  const auto structural = [&](size_t at) {
    switch (p[at]) {
      case '{':
      case '[':
        ++depth;
        return Step::more;
      case '}':
      case ']':
        if (depth > 0) {
          --depth;
          return Step::more;
        }
        if (p[at] != ']' || trimmedEnd(begin, at) == begin) return Step::bad;
        onElement(begin, trimmedEnd(begin, at));
        return restIsSpace(at + 1) ? Step::done : Step::bad;
      default:  // ','
        if (depth > 0) return Step::more;
        if (trimmedEnd(begin, at) == begin) return Step::bad;
        onElement(begin, trimmedEnd(begin, at));
        begin = skipSpaces(at + 1);
        return Step::more;
    }
  };
  bool inString = false;
  bool escaped = false;  // the next byte is escaped by a backslash
  while (i < n) {
    if (n - i >= 64 && !escaped) {
      const BlockMasks m = classifyBlock(p + i);
      if (m.backslashes == 0) {
        const uint64_t inside = prefixXor(m.quotes) ^ (inString ? ~uint64_t(0) : 0);
        inString = (inside >> 63) != 0;
        for (uint64_t bits = m.structural & ~inside; bits != 0; bits &= bits - 1) {
          const Step step = structural(i + size_t(std::countr_zero(bits)));
          if (step != Step::more) return step == Step::done;
        }
        i += 64;
        continue;
      }
    }
    for (const size_t blockEnd = std::min(n, i + 64); i < blockEnd; ++i) {
      const char c = p[i];
      if (inString) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',') {
        const Step step = structural(i);
        if (step != Step::more) return step == Step::done;
      }
    }
  }
  return false;
}

MessagesFileContent unreadableContent() {
  MessagesFileContent content;
  content.unreadable = true;
  content.messages = QList<ChatMessage>();
  return content;
}

// Elements handed to one parse task.
constexpr size_t kElementsPerBatch = 2048;

struct ParsedBatch {
  QList<ChatMessage> messages;
  int dropped = 0;
  bool syntaxError = false;
};

// The text the messages are read from, kept by the messages read from it:
// `readable` bytes of it may be read (an element followed by fewer than the
// parser's padding is parsed from a padded copy of its own).
struct SourceText {
  std::shared_ptr<const void> owner;
  const char* text = nullptr;
  size_t readable = 0;
};

// Messages of the file as stored: one element, or a piece of the array
// (elements between commas) whose elements are found when one is first
// asked for. Most runs are never asked: the split is not paid while reading.
class StoredRun : public StoredMessageRun {
 public:
  enum class Holds { oneElement, piece };
  StoredRun(const SourceText& source, size_t begin, size_t end, Holds holds, size_t messages)
      : StoredMessageRun(messages),
        _owner(source.owner),
        _text(source.text + begin, end - begin),
        _readable(source.readable - begin) {
    // One element is its own split: the run never splits it again.
    if (holds == Holds::oneElement) std::call_once(_split, [&] { _elements.emplace_back(0, _text.size()); });
  }

  Element element(size_t index) const override {
    std::call_once(_split, [this] { splitPiece(); });
    if (index >= _elements.size()) return {};
    const auto [begin, end] = _elements[index];
    return {_text.substr(begin, end - begin), _readable - end < simdjson::SIMDJSON_PADDING};
  }

 private:
  void splitPiece() const {
    std::string array;
    array.reserve(_text.size() + 2);
    array.push_back('[');
    array.append(_text);
    array.push_back(']');
    // The array's places are the piece's shifted by its bracket.
    splitArray(array.data(), array.size(), [&](size_t first, size_t last) { _elements.emplace_back(first - 1, last - 1); });
  }

  std::shared_ptr<const void> _owner;
  std::string_view _text;
  size_t _readable;
  mutable std::once_flag _split;
  mutable std::vector<std::pair<size_t, size_t>> _elements;
};

// One element of the file into the batch: a message, or dropped.
void readElement(simdjson::dom::element element, const std::shared_ptr<StoredMessageRun>& run, size_t index,
                 TextPool& repeatedTexts, ParsedBatch& batch) {
  const SimdJsonNode node(element, &repeatedTexts);
  try {
    if (!node.isObject()) throw JsonReadError(QStringLiteral("ChatMessage: not an object"));
    batch.messages.append(readStoredChatMessage(node, run, index));
  } catch (const JsonReadError&) {
    ++batch.dropped;
  }
}

// Parses the elements one by one: neither a tree of the whole file nor a
// second copy of its text is ever held.
ParsedBatch parseBatch(SourceText source, const std::vector<std::pair<size_t, size_t>>& elements) {
  ParsedBatch batch;
  batch.messages.reserve(qsizetype(elements.size()));
  simdjson::dom::parser parser;
  TextPool repeatedTexts;
  for (const auto& [begin, end] : elements) {
    auto run = std::make_shared<StoredRun>(source, begin, end, StoredRun::Holds::oneElement, 1);
    const StoredMessageRun::Element stored = run->element(0);
    simdjson::dom::element element;
    if (parser.parse(stored.text.data(), stored.text.size(), stored.needsCopy).get(element) != simdjson::SUCCESS) {
      batch.syntaxError = true;
      return batch;
    }
    readElement(element, run, 0, repeatedTexts, batch);
  }
  return batch;
}

// The fast way through a file the writer wrote: the text between the
// array's brackets is cut before messages near every kPieceBytes, found by
// how the writer starts one ("},{"id":"…","chatId":"), and each piece is
// parsed as an array of its own ('[' piece ']'), a task holding
// kPiecesPerTask consecutive pieces with one parser. No scan of the whole
// text is needed: if every piece parses, the file is that array and its
// elements are the pieces' elements in order, however the cuts fell. A
// piece that does not parse (a syntax error, or a cut inside a value of a
// file written otherwise) sends the file to the element-by-element split.
constexpr size_t kPieceBytes = 8 * 1024;
constexpr size_t kPiecesPerTask = 96;
// A longer piece (a message of that size, or a file written otherwise)
// sends the file to the element-by-element split: no tree of more is made.
constexpr size_t kMaxPieceBytes = 4 * 1024 * 1024;

// The comma before the first message at or after `from` that starts as the
// writer starts one, or `end` when there is none.
size_t nextMessageCut(const char* p, size_t from, size_t end) {
  constexpr std::string_view kStart = "},{\"id\":\"";
  constexpr std::string_view kThen = "\",\"chatId\":\"";
  const std::string_view text(p, end);
  for (size_t at = text.find(kStart, from); at != std::string_view::npos; at = text.find(kStart, at + 1)) {
    const size_t idBegin = at + kStart.size();
    const size_t idEnd = text.find_first_of("\"\\", idBegin);
    if (idEnd != std::string_view::npos && text[idEnd] == '"' && text.substr(idEnd, kThen.size()) == kThen) {
      return at + 1;
    }
  }
  return end;
}

ParsedBatch parsePieces(SourceText source, const std::vector<std::pair<size_t, size_t>>& pieces) {
  ParsedBatch batch;
  // Room for messages of a few hundred bytes, as most are.
  batch.messages.reserve(qsizetype((pieces.back().second - pieces.front().first) / 256));
  simdjson::dom::parser parser;
  TextPool repeatedTexts;
  std::vector<char> buffer;
  for (const auto& [begin, end] : pieces) {
    const size_t size = end - begin + 2;
    buffer.resize(size + simdjson::SIMDJSON_PADDING);
    buffer[0] = '[';
    std::memcpy(buffer.data() + 1, source.text + begin, end - begin);
    buffer[size - 1] = ']';
    simdjson::dom::array elements;
    if (parser.parse(buffer.data(), size, false).get_array().get(elements) != simdjson::SUCCESS) {
      batch.syntaxError = true;
      return batch;
    }
    const auto run = std::make_shared<StoredRun>(source, begin, end, StoredRun::Holds::piece, elements.size());
    size_t index = 0;
    for (simdjson::dom::element element : elements) readElement(element, run, index++, repeatedTexts, batch);
  }
  return batch;
}

// The messages of the batches in order; none when any had a syntax error.
// Each batch's messages are moved out of its task's result, not copied.
std::optional<MessagesFileContent> joinBatches(QList<QFuture<ParsedBatch>>& batches) {
  for (QFuture<ParsedBatch>& batch : batches) batch.waitForFinished();
  MessagesFileContent content;
  QList<ChatMessage> messages;
  qsizetype count = 0;
  for (QFuture<ParsedBatch>& batch : batches) {
    if (batch.result().syntaxError) return std::nullopt;
    count += batch.result().messages.size();
  }
  messages.reserve(count);
  for (QFuture<ParsedBatch>& future : batches) {
    ParsedBatch batch = future.takeResult();
    messages.append(std::move(batch.messages));
    content.droppedEntries += batch.dropped;
  }
  content.messages = std::move(messages);
  return content;
}

// The file cut into pieces as above; none when it is not of that form or a
// piece does not parse.
std::optional<MessagesFileContent> decodeInPieces(const SourceText& source, size_t size) {
  const char* text = source.text;
  size_t begin = 0;
  while (begin < size && isJsonSpace(text[begin])) ++begin;
  size_t end = size;
  while (end > begin && isJsonSpace(text[end - 1])) --end;
  if (end - begin < 2 || text[begin] != '[' || text[end - 1] != ']') return std::nullopt;
  ++begin;
  --end;
  QList<QFuture<ParsedBatch>> batches;
  std::vector<std::pair<size_t, size_t>> pieces;
  while (begin < end) {
    const size_t cut = end - begin > kPieceBytes ? nextMessageCut(text, begin + kPieceBytes, end) : end;
    if (cut - begin > kMaxPieceBytes) {
      joinBatches(batches);  // the tasks read the text: they end first
      return std::nullopt;
    }
    pieces.emplace_back(begin, cut);
    begin = cut + 1;
    if (pieces.size() == kPiecesPerTask || begin >= end) {
      batches.append(QtConcurrent::run(&parsePieces, source, std::move(pieces)));
      pieces = {};
    }
  }
  // The tasks read the text: all of them end before it may go.
  return joinBatches(batches);
}

// Decodes the first `size` bytes of the source (a padded text is parsed
// where it is; elements near the end of one that is not are copied). Tried
// in pieces first; otherwise the scan for the elements hands them in batches
// to parse tasks on the thread pool as it goes, so parsing runs while the
// rest is scanned. A JSON syntax error
// anywhere makes the whole file unreadable; an element that is valid JSON but
// not a readable message is dropped alone.
MessagesFileContent decodeText(const SourceText& source, size_t size) {
  if (std::optional<MessagesFileContent> content = decodeInPieces(source, size)) return std::move(*content);
  QList<QFuture<ParsedBatch>> batches;
  std::vector<std::pair<size_t, size_t>> elements;
  const auto startBatch = [&] {
    batches.append(QtConcurrent::run(&parseBatch, source, std::move(elements)));
    elements = {};
    elements.reserve(kElementsPerBatch);
  };
  elements.reserve(kElementsPerBatch);
  const bool isArray = splitArray(source.text, size, [&](size_t begin, size_t end) {
    elements.emplace_back(begin, end);
    if (elements.size() == kElementsPerBatch) startBatch();
  });
  if (isArray && !elements.empty()) startBatch();
  std::optional<MessagesFileContent> content = joinBatches(batches);
  if (!isArray || !content) return unreadableContent();
  return std::move(*content);
}

}  // namespace

MessagesFileContent AppRepository::decodeMessages(const QByteArray& bytes) {
  // The messages share the bytes' buffer, not a copy of it.
  auto owner = std::make_shared<const QByteArray>(bytes);
  return decodeText(SourceText{owner, owner->constData(), size_t(owner->size())}, size_t(owner->size()));
}

MessagesFileContent AppRepository::readMessagesFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return unreadableContent();
  // Read straight into a padded buffer: the parser needs the padding, and a
  // second copy of the file text is not made.
  const qint64 size = file.size();
  auto padded = std::make_shared<simdjson::padded_string>(size_t(std::max<qint64>(size, 0)));
  if (size > 0 && file.read(padded->data(), size) != size) return unreadableContent();
  return decodeText(SourceText{padded, padded->data(), padded->size() + simdjson::SIMDJSON_PADDING}, padded->size());
}

}  // namespace app
