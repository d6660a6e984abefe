#include "data/app_repository/app_repository.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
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
// their turn are never written.
QCoro::Task<> drainMessages(std::shared_ptr<AppRepository::Impl> impl) {
  while (impl->pending) {
    const MessageCache list = *impl->pending;
    impl->pending.reset();
    const std::shared_ptr<QPromise<void>> batch = std::move(impl->pendingBatch);
    impl->pendingBatch.reset();
    try {
      QFuture<QByteArray> encoding = QtConcurrent::run(&encodeForCache, list);
      const QByteArray bytes = co_await encoding;
      try {
        co_await impl->writer.write(impl->messagesPath(), bytes);
        ++impl->writes;
      } catch (const FileWriteError& error) {
        appLogError(LogLabel::app, QStringLiteral("messages cache write"), std::current_exception());
      }
      batch->finish();
    } catch (...) {
      batch->setException(std::current_exception());
      batch->finish();
      impl->draining = false;
      co_return;
    }
  }
  impl->draining = false;
}

}  // namespace

QCoro::Task<> awaitFuture(QFuture<void> future) {
  co_await future;
  future.waitForFinished();  // rethrows a stored failure
}

AppRepository::AppRepository(PreferenceStore& preferences, SecureStorage* secrets, QString supportDir,
                             AtomicFileWriter& writer)
    : _impl(std::make_shared<Impl>(Impl{preferences, secrets, std::move(supportDir), writer})) {}

AppRepository::~AppRepository() = default;

QString AppRepository::messagesFilePath() const { return _impl->messagesPath(); }
int AppRepository::messageWrites() const { return _impl->writes; }

QCoro::Task<> AppRepository::saveCache(AppData data) {
  std::shared_ptr<Impl> impl = _impl;
  QFuture<void> messagesWritten = queueMessages(impl, data.messages);
  co_await impl->preferences.setString(kDocumentKey, jsonText(data.toJson(false)));
  if (impl->secrets) {
    for (const Secret& secret : impl->secretFields) {
      const QString& value = data.*secret.field;
      const auto known = impl->storedSecrets.constFind(secret.key);
      if (known != impl->storedSecrets.cend() && *known == value) continue;
      // A locked key store must not lose the document write: the token is
      // tried again with the next save.
      try {
        if (value.isEmpty()) co_await impl->secrets->remove(secret.key);
        else co_await impl->secrets->write(secret.key, value);
        impl->storedSecrets.insert(secret.key, value);
      } catch (...) {
        appLogError(LogLabel::app, QStringLiteral("app cache token write"), std::current_exception());
      }
    }
  }
  co_await awaitFuture(messagesWritten);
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

MessageCache AppRepository::pruneMessagesForCache(const MessageCache& messages) {
  MessageCache result = messages;
  for (const QString& chatId : messages.chatIds()) {
    const MessageList& list = messages.chat(chatId);
    QList<ChatMessage> server;
    list.forEach([&](const ChatMessage& m) {
      if (!m.isLocal()) server.append(m);
    });
    if (server.size() <= kMaxServerMessagesPerChat) continue;
    std::stable_sort(server.begin(), server.end(), &ChatMessage::timelineLess);
    QSet<const ChatMessageFields*> dropped;
    for (qsizetype i = 0; i < server.size() - kMaxServerMessagesPerChat; ++i) dropped.insert(&*server[i]);
    result = result.withChat(chatId, list.filtered([&](const ChatMessage& m) { return !dropped.contains(&*m); }));
  }
  return result;
}

namespace {

// Bulk work of the message cache file is split into this many parts, run on
// the thread pool; each part is a contiguous run, so the order is kept.
constexpr int kParts = 8;

std::string encodeChats(const MessageCache& messages, const QList<QString>& chatIds) {
  qsizetype count = 0;
  for (const QString& chatId : chatIds) count += messages.chat(chatId).size();
  std::string out;
  // About the size of an ordinary message, so the text rarely grows twice.
  out.reserve(size_t(count) * 512);
  JsonTextWriter writer(out);
  writer.beginArray();
  for (const QString& chatId : chatIds) {
    messages.chat(chatId).forEach([&](const ChatMessage& m) { writeChatMessage(writer, m); });
  }
  writer.end();
  return out;
}

}  // namespace

QByteArray AppRepository::encodeMessages(const MessageCache& messages) {
  // Parts of about equal message counts, each written as an array whose
  // brackets are dropped when the parts are joined.
  QList<QList<QString>> parts(1);
  const qsizetype perPart = messages.size() / kParts + 1;
  qsizetype inPart = 0;
  for (const QString& chatId : messages.chatIds()) {
    if (inPart >= perPart) {
      parts.append(QList<QString>());
      inPart = 0;
    }
    parts.last().append(chatId);
    inPart += messages.chat(chatId).size();
  }
  const QList<std::string> texts = QtConcurrent::blockingMapped(
      parts, [&messages](const QList<QString>& chatIds) { return encodeChats(messages, chatIds); });
  QByteArray out;
  out.reserve(qsizetype(messages.size()) * 400);
  out.append('[');
  bool first = true;
  for (const std::string& text : texts) {
    if (text.size() <= 2) continue;  // "[]"
    if (!first) out.append(',');
    out.append(text.data() + 1, qsizetype(text.size()) - 2);
    first = false;
  }
  out.append(']');
  return out;
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The byte ranges of the elements of a JSON array text, found by following
// strings and brackets only; each element is checked when it is parsed. False
// when the text is not one array: no opening bracket, an empty element, an
// unterminated string or bracket, or anything but spaces after the array.
bool splitArray(const char* p, size_t n, std::vector<std::pair<size_t, size_t>>& elements) {
  size_t i = 0;
  const auto skipSpaces = [&](size_t at) {
    while (at < n && isJsonSpace(p[at])) ++at;
    return at;
  };
  const auto trimmedEnd = [&](size_t begin, size_t end) {
    while (end > begin && isJsonSpace(p[end - 1])) --end;
    return end;
  };
  const auto restIsSpace = [&](size_t at) { return skipSpaces(at) == n; };
  i = skipSpaces(i);
  if (i == n || p[i] != '[') return false;
  i = skipSpaces(i + 1);
  if (i < n && p[i] == ']') return restIsSpace(i + 1);
  size_t begin = i;
  int depth = 0;
  for (; i < n; ++i) {
    switch (p[i]) {
      case '"':
        // The closing quote is the next one not escaped by an odd run of
        // backslashes.
        for (++i;; ++i) {
          const void* quote = std::memchr(p + i, '"', n - i);
          if (!quote) return false;
          i = size_t(static_cast<const char*>(quote) - p);
          size_t backslashes = 0;
          while (p[i - 1 - backslashes] == '\\') ++backslashes;
          if (backslashes % 2 == 0) break;
        }
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        if (depth > 0) {
          --depth;
          break;
        }
        if (p[i] != ']') return false;
        if (trimmedEnd(begin, i) == begin) return false;
        elements.emplace_back(begin, trimmedEnd(begin, i));
        return restIsSpace(i + 1);
      case ',':
        if (depth > 0) break;
        if (trimmedEnd(begin, i) == begin) return false;
        elements.emplace_back(begin, trimmedEnd(begin, i));
        begin = skipSpaces(i + 1);
        i = begin - 1;
        break;
      default:
        break;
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

// Decodes a file text followed by at least SIMDJSON_PADDING readable bytes.
// The elements are parsed one by one on the thread pool, so neither a tree
// of the whole file nor a second copy of its text is ever held. A JSON
// syntax error anywhere makes the whole file unreadable; an element that is
// valid JSON but not a readable message is dropped alone.
MessagesFileContent decodePadded(const char* text, size_t size) {
  std::vector<std::pair<size_t, size_t>> elements;
  if (!splitArray(text, size, elements)) return unreadableContent();
  struct Part {
    QList<ChatMessage> messages;
    int dropped = 0;
    bool syntaxError = false;
  };
  QList<std::pair<size_t, size_t>> ranges;
  const size_t perPart = elements.size() / kParts + 1;
  for (size_t begin = 0; begin < elements.size(); begin += perPart) {
    ranges.append(std::make_pair(begin, std::min(elements.size(), begin + perPart)));
  }
  const QList<Part> parts =
      QtConcurrent::blockingMapped(ranges, [&elements, text](const std::pair<size_t, size_t>& range) {
        Part part;
        part.messages.reserve(qsizetype(range.second - range.first));
        simdjson::dom::parser parser;
        for (size_t i = range.first; i < range.second; ++i) {
          const auto [begin, end] = elements[i];
          simdjson::dom::element element;
          // The bytes after the element are the rest of the padded text.
          if (parser.parse(text + begin, end - begin, false).get(element) != simdjson::SUCCESS) {
            part.syntaxError = true;
            return part;
          }
          const SimdJsonNode node(element);
          try {
            if (!node.isObject()) throw JsonReadError(QStringLiteral("ChatMessage: not an object"));
            part.messages.append(readChatMessage(node));
          } catch (const JsonReadError&) {
            ++part.dropped;
          }
        }
        return part;
      });
  MessagesFileContent content;
  QList<ChatMessage> messages;
  messages.reserve(qsizetype(elements.size()));
  for (const Part& part : parts) {
    if (part.syntaxError) return unreadableContent();
    messages.append(part.messages);
    content.droppedEntries += part.dropped;
  }
  content.messages = std::move(messages);
  return content;
}

}  // namespace

MessagesFileContent AppRepository::decodeMessages(const QByteArray& bytes) {
  const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
  return decodePadded(padded.data(), padded.size());
}

MessagesFileContent AppRepository::readMessagesFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return unreadableContent();
  // Read straight into a padded buffer: the parser needs the padding, and a
  // second copy of the file text is not made.
  const qint64 size = file.size();
  simdjson::padded_string padded(size_t(std::max<qint64>(size, 0)));
  if (size > 0 && file.read(padded.data(), size) != size) return unreadableContent();
  return decodePadded(padded.data(), padded.size());
}

}  // namespace app
