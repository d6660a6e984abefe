#pragma once
// The private state of AppRepository, shared by its source files.

#include <QDir>
#include <QFuture>
#include <QMap>
#include <QPromise>
#include <array>
#include <memory>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "data/app_repository/app_repository.h"

namespace app {

// The message cache file text of the pruned messages, encoded on the thread
// pool while it is being written.
std::shared_ptr<FileText> messagesFileText(const MessageCache& messages);

// A stored JSON text, or none when absent, empty or undecodable.
inline std::optional<Json> storedJson(const PreferenceStore& preferences, const QString& key) {
  const auto text = preferences.getString(key);
  if (!text || text->isEmpty()) return std::nullopt;
  try {
    return Json::parse(toUtf8(*text));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

inline QString jsonText(const Json& json) { return toQString(json.dump(-1, ' ', false, Json::error_handler_t::replace)); }

struct Secret {
  const QString& key;
  QString AppData::*field;
};

struct AppRepository::Impl {
  PreferenceStore& preferences;
  SecureStorage* secrets;
  QString supportDir;
  AtomicFileWriter& writer;

  // The newest message list waiting for the writer, and the completion that
  // every save waiting for it shares.
  std::optional<MessageCache> pending;
  std::shared_ptr<QPromise<void>> pendingBatch;
  bool draining = false;
  int writes = 0;
  // Token values known to be in secure storage, so saves write only changes.
  QMap<QString, QString> storedSecrets;

  const std::array<Secret, 3> secretFields{{{kPushTokenKey, &AppData::pushToken},
                                           {kVoipTokenKey, &AppData::voipToken},
                                           {kSocketIoTokenKey, &AppData::socketIoSubscriptionToken}}};

  QString messagesPath() const { return QDir(supportDir).filePath(kMessagesFileName); }
};


// Waits for a future and passes on the failure stored in it.
QCoro::Task<> awaitFuture(QFuture<void> future);

}  // namespace app
