#include "data/app_repository/app_repository.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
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

AppRepository::AppRepository(PreferenceStore& preferences, SecretStore* secrets, QString supportDir,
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

QByteArray AppRepository::encodeMessages(const MessageCache& messages) {
  std::string out;
  out.reserve(size_t(messages.size()) * 400);
  JsonTextWriter writer(out);
  writer.beginArray();
  messages.forEach([&](const ChatMessage& m) { writeChatMessage(writer, m); });
  writer.end();
  return QByteArray(out.data(), qsizetype(out.size()));
}

MessagesFileContent AppRepository::decodeMessages(const QByteArray& bytes) {
  MessagesFileContent content;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::array array;
  if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) != simdjson::SUCCESS ||
      root.get_array().get(array) != simdjson::SUCCESS) {
    content.unreadable = true;
    content.messages = QList<ChatMessage>();
    return content;
  }
  QList<ChatMessage> messages;
  messages.reserve(qsizetype(array.size()));
  for (simdjson::dom::element element : array) {
    const SimdJsonNode node(element);
    if (!node.isObject()) {
      ++content.droppedEntries;
      continue;
    }
    try {
      messages.append(readChatMessage(node));
    } catch (const JsonReadError&) {
      ++content.droppedEntries;
    }
  }
  content.messages = std::move(messages);
  return content;
}

MessagesFileContent AppRepository::readMessagesFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    MessagesFileContent content;
    content.unreadable = true;
    content.messages = QList<ChatMessage>();
    return content;
  }
  return decodeMessages(file.readAll());
}

}  // namespace app
