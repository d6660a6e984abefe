#pragma once
// The private state of AppRepository, shared by its source files.

#include <QDir>
#include <QFuture>
#include <QMap>
#include <QMutex>
#include <QPromise>
#include <array>
#include <functional>
#include <memory>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/serial_worker.h"
#include "data/app_repository/app_repository.h"

namespace app {

// The pruned list of each chat over the cache's limit, kept with the list it
// was made from: a save prunes again only the chats changed since the last.
// Used from the thread pool.
class PrunedChats {
 public:
  MessageCache prune(const MessageCache& messages);

 private:
  struct Entry {
    MessageList source;
    MessageList pruned;
  };
  QMutex _mutex;
  QHash<QString, Entry> _chats;
};

// The message cache file text of the pruned messages, encoded on the thread
// pool while it is being written; the second of messages pruned already.
std::shared_ptr<FileText> messagesFileText(const MessageCache& messages);
std::shared_ptr<FileText> keptMessagesFileText(const MessageCache& kept);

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
  const char* documentKey;  // where old documents held it
};

// The message cache file read and grouped by chat, on the thread pool.
struct LoadedMessages {
  std::optional<MessageCache> messages;
  int droppedEntries = 0;
  bool unreadable = false;  // the file as a whole could not be read
};
LoadedMessages loadMessagesFile(const QString& path);

struct AppRepository::Impl {
  PreferenceStore& preferences;
  SecureStorage* secrets;
  QString supportDir;
  AtomicFileWriter& writer;
  // Encodes the document off the UI thread, one at a time. Documents saved
  // while one is on its way wait as one: only the newest of them is encoded
  // and stored, and every save that waited completes with it.
  std::shared_ptr<SerialWorker> documentEncoder = std::make_shared<SerialWorker>();
  std::optional<AppData> pendingDocument;
  std::shared_ptr<QPromise<void>> pendingDocumentBatch;
  bool documentDraining = false;
  // The newest document handed in, its number, and the number of the newest
  // one given to the preference store (a flush at quit stores the newest at
  // once; an older one finishing later is then not stored over it).
  AppData latestDocument;
  std::weak_ptr<Impl> self;  // the writer loops keep the state alive
  // Set when the repository goes: the preference store, key store and file
  // writer are its owner's and may be gone, so a loop still on its way stores
  // nothing more (an owner that quits flushes first).
  bool closed = false;
  quint64 documentsHanded = 0;
  quint64 documentsStored = 0;

  // The newest message list waiting for the writer, and the completion that
  // every save waiting for it shares.
  std::optional<MessageCache> pending;
  std::shared_ptr<QPromise<void>> pendingBatch;
  bool draining = false;
  int writes = 0;
  // The list the writer loop last saved and the pruned list the file holds
  // for it: a save of the same list, or of one whose pruned list is the same
  // records, writes nothing.
  std::optional<MessageCache> written;
  std::optional<MessageCache> writtenKept;
  std::shared_ptr<PrunedChats> prunedChats = std::make_shared<PrunedChats>();
  // Makes the message cache file text of a pruned list (tests make it fail).
  std::function<std::shared_ptr<FileText>(const MessageCache&)> messagesText = keptMessagesFileText;

  // Token values known to be in secure storage, so saves write only changes.
  // A token without an entry is unknown (its read failed): nothing is
  // removed or written for it until a read succeeds.
  QMap<QString, QString> storedSecrets;
  // The token values the application last had: an empty value clears a
  // token only when the application had one.
  QMap<QString, QString> appSecrets;
  // Tokens of an old document not yet in secure storage; every document
  // write keeps them until they are.
  QMap<QString, QString> documentSecrets;
  // Old-format messages stay in the document until the message file is
  // written and read back.
  bool documentKeepsMessages = false;
  // Document writes so far (a check that finished late does not rewrite a
  // newer document).
  quint64 documentWrites = 0;

  const std::array<Secret, 3> secretFields{{{kPushTokenKey, &AppData::pushToken, "pushToken"},
                                           {kVoipTokenKey, &AppData::voipToken, "voipToken"},
                                           {kSocketIoTokenKey, &AppData::socketIoSubscriptionToken,
                                            "socketIoSubscriptionToken"}}};

  QString messagesPath() const { return QDir(supportDir).filePath(kMessagesFileName); }
};


// Waits for a future and passes on the failure stored in it.
QCoro::Task<> awaitFuture(QFuture<void> future);

// Writes the document: the state without messages, plus what it must still
// keep (old-format messages, tokens not yet in secure storage). Completes
// when this document, or a newer one, is in the preference store.
QCoro::Task<> writeDocument(AppRepository::Impl& impl, const AppData& data);
// The document's text as writeDocument stores it.
QString documentText(const AppRepository::Impl& impl, const AppData& data);
// True when the message file reads back as exactly the list written for
// these messages (read on the thread pool).
QCoro::Task<bool> messagesFileHolds(const AppRepository::Impl& impl, MessageCache messages);

}  // namespace app
