// AppRepository.loadCache: the saved state with its migrations; loadAccount:
// the account of the document alone.

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_log.h"
#include "data/app_repository/app_repository_impl.h"

namespace app {

namespace {

const QString kUnreadableDocumentKey = QStringLiteral("app_cache_v2.unreadable");

struct StoredDocument {
  AppData data;
  bool stored = false;          // a non-empty text was under the key
  bool legacyMessages = false;  // it still held the messages
};

QCoro::Task<StoredDocument> readDocument(AppRepository::Impl& impl) {
  StoredDocument result;
  const auto text = impl.preferences.getString(AppRepository::kDocumentKey);
  if (!text || text->isEmpty()) co_return result;
  result.stored = true;
  bool unreadable = false;
  try {
    const Json json = Json::parse(toUtf8(*text));
    result.data = AppData::fromJson(json);
    result.legacyMessages = json.contains("messages");
  } catch (const std::exception&) {
    appLogError(LogLabel::app, QStringLiteral("app cache unreadable, kept aside"), std::current_exception());
    result.data = AppData::empty();
    result.legacyMessages = false;
    unreadable = true;
  }
  if (!unreadable) co_return result;
  // The next save replaces the document; keep the unreadable text aside.
  try {
    co_await impl.preferences.setString(kUnreadableDocumentKey, *text);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("app cache keep aside"), std::current_exception());
  }
  co_return result;
}

QCoro::Task<std::optional<MessageCache>> readMessages(AppRepository::Impl& impl, QFuture<LoadedMessages> reading) {
  const QString path = impl.messagesPath();
  LoadedMessages content = co_await reading;
  if (content.droppedEntries > 0) {
    appLog(LogLabel::app, QStringLiteral("messages cache read"),
           QStringLiteral("dropped %1 unreadable entries").arg(content.droppedEntries));
  }
  if (content.unreadable) {
    const QString aside = keepFileAside(path);
    appLog(LogLabel::app, QStringLiteral("messages cache unreadable"),
           aside.isEmpty() ? QStringLiteral("could not move it aside") : QStringLiteral("kept aside as ") + aside);
  }
  co_return std::move(content.messages);
}

// Moves messages that older versions kept in the document into the file.
// The document keeps them until the file is written and reads back as
// written; until then every document write keeps them too.
QCoro::Task<> migrateLegacyMessages(AppRepository::Impl& impl, const AppData& data) {
  impl.documentKeepsMessages = true;
  impl.written.reset();
  impl.writtenKept.reset();
  try {
    QCoro::Task<> writing = impl.writer.write(impl.messagesPath(), messagesFileText(data.messages));
    co_await writing;
  } catch (const FileWriteError&) {
    appLogError(LogLabel::app, QStringLiteral("messages cache write"), std::current_exception());
    co_return;
  }
  QCoro::Task<bool> checking = messagesFileHolds(impl, data.messages);
  const bool holds = co_await checking;
  if (!holds) {
    appLog(LogLabel::app, QStringLiteral("messages cache migration"),
           QStringLiteral("the written file does not read back; the document keeps the messages"));
    co_return;
  }
  impl.documentKeepsMessages = false;
  co_await writeDocument(impl, data);
}

// Once per installation: documents with the legacy "homeTabIndex" are
// rewritten with the active tab by name.
QCoro::Task<> migrateHomeTabs(AppRepository::Impl& impl, bool documentStored, AppData& data) {
  if (impl.preferences.getBool(AppRepository::kHomeTabMigrationKey).value_or(false)) co_return;
  if (documentStored) {
    try {
      const auto json = storedJson(impl.preferences, AppRepository::kDocumentKey);
      if (json && json->is_object() && json->contains("homeTabIndex")) {
        AppData migrated = AppData::fromJson(*json);
        migrated.messages = data.messages;
        co_await writeDocument(impl, migrated);
        data = migrated;
      }
    } catch (const std::exception&) {
      appLogError(LogLabel::app, QStringLiteral("home tab migration skipped"), std::current_exception());
    }
  }
  co_await impl.preferences.setBool(AppRepository::kHomeTabMigrationKey, true);
}

QCoro::Task<> loadDrafts(AppRepository::Impl& impl, AppData& data) {
  if (!impl.preferences.contains(AppRepository::kDraftsKey)) {
    if (!data.drafts.isEmpty()) {
      co_await impl.preferences.setString(AppRepository::kDraftsKey, jsonText(encodeDrafts(data.drafts)));
    }
    co_return;
  }
  QMap<QString, ChatDraft> drafts;
  try {
    if (const auto json = storedJson(impl.preferences, AppRepository::kDraftsKey)) drafts = decodeDrafts(*json);
  } catch (const std::exception&) {
    drafts.clear();
  }
  data.drafts = drafts;
}

// The tokens come from secure storage; legacy values of the document move
// there once, and the document is rewritten without them. A token whose read
// fails is unknown, not empty: a legacy value of it stays in the document
// (every document write keeps it) until secure storage holds it.
QCoro::Task<> loadSecrets(AppRepository::Impl& impl, AppData& data) {
  if (!impl.secrets) co_return;
  bool migrated = false;
  for (const Secret& secret : impl.secretFields) {
    QString& field = data.*secret.field;
    std::optional<QString> stored;
    try {
      stored = co_await impl.secrets->read(secret.key);
    } catch (...) {
      appLogError(LogLabel::app, QStringLiteral("app cache token read"), std::current_exception());
      if (!field.isEmpty()) impl.documentSecrets.insert(secret.key, field);
      impl.appSecrets.insert(secret.key, field);
      continue;
    }
    if (stored && !stored->isEmpty()) {
      field = *stored;
      impl.storedSecrets.insert(secret.key, *stored);
    } else if (!field.isEmpty()) {
      impl.storedSecrets.insert(secret.key, QString());
      try {
        co_await impl.secrets->write(secret.key, field);
        impl.storedSecrets.insert(secret.key, field);
        migrated = true;
      } catch (...) {
        appLogError(LogLabel::app, QStringLiteral("app cache token write"), std::current_exception());
        impl.documentSecrets.insert(secret.key, field);
      }
    } else {
      impl.storedSecrets.insert(secret.key, QString());
    }
    impl.appSecrets.insert(secret.key, field);
  }
  if (migrated) co_await writeDocument(impl, data);
}

}  // namespace

LoadedMessages loadMessagesFile(const QString& path) {
  MessagesFileContent content = AppRepository::readMessagesFile(path);
  LoadedMessages loaded{.droppedEntries = content.droppedEntries, .unreadable = content.unreadable};
  if (content.messages) loaded.messages = MessageCache::fromFlat(*content.messages);
  return loaded;
}

QCoro::Task<AppData> AppRepository::loadCache() {
  std::shared_ptr<Impl> impl = _impl;
  // The message cache file is read and grouped by chat on the thread pool
  // while the document is read here.
  QFuture<LoadedMessages> reading = QtConcurrent::run(&loadMessagesFile, impl->messagesPath());
  StoredDocument document = co_await readDocument(*impl);
  AppData data = document.data;
  std::optional<MessageCache> fileMessages = co_await readMessages(*impl, reading);
  if (fileMessages) {
    data.messages = std::move(*fileMessages);
  } else if (document.legacyMessages && !data.messages.isEmpty()) {
    co_await migrateLegacyMessages(*impl, data);
  }
  co_await migrateHomeTabs(*impl, document.stored, data);
  co_await loadDrafts(*impl, data);
  co_await loadSecrets(*impl, data);
  co_return data;
}

QCoro::Task<AppRepository::SavedAccount> AppRepository::loadAccount() {
  std::shared_ptr<Impl> impl = _impl;
  const StoredDocument document = co_await readDocument(*impl);
  co_return SavedAccount{document.data.isLoggedIn, document.data.accountId, document.data.accountQrId};
}

}  // namespace app
