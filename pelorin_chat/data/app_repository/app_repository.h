#pragma once
// Stores and restores the saved application state between runs:
// - the document (AppData without messages) under the preference "app_cache_v2";
// - the message cache file "messages_cache_v1.json" in the support folder,
//   written by one queued writer that keeps only the newest pending list;
// - the drafts under "chat_drafts_v1" and the History entries under "history_cache";
// - the push, VoIP and socket.io tokens in secure storage.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"
#include "models/history_item.h"
#include "utils/storage/secure_storage.h"

namespace app {

class AtomicFileWriter;
class FileText;
class PreferenceStore;

// What the message cache file gave: the messages it held, or none when there
// is no file; entries that could not be read are counted and left out.
struct MessagesFileContent {
  std::optional<QList<ChatMessage>> messages;
  int droppedEntries = 0;
  bool unreadable = false;  // the file as a whole could not be read
};

class AppRepository {
 public:
  static inline const QString kDocumentKey = QStringLiteral("app_cache_v2");
  static inline const QString kDraftsKey = QStringLiteral("chat_drafts_v1");
  static inline const QString kHistoryKey = QStringLiteral("history_cache");
  static inline const QString kHomeTabMigrationKey = QStringLiteral("migration_v3_home_tab_ids");
  static inline const QString kMessagesFileName = QStringLiteral("messages_cache_v1.json");
  static inline const QString kPushTokenKey = QStringLiteral("app_push_token");
  static inline const QString kVoipTokenKey = QStringLiteral("app_voip_token");
  static inline const QString kSocketIoTokenKey = QStringLiteral("app_socketio_subscription_token");
  static constexpr qsizetype kMaxServerMessagesPerChat = 300;

  // secrets may be null (the tokens are then kept in memory only).
  AppRepository(PreferenceStore& preferences, SecureStorage* secrets, QString supportDir, AtomicFileWriter& writer);
  ~AppRepository();
  // One repository for its state: a copy would close the other's writes with it.
  AppRepository(const AppRepository&) = delete;
  AppRepository& operator=(const AppRepository&) = delete;

  // Completes when the document, the tokens and the message write that
  // covers this state are done. Preference failures are passed on; message
  // file failures are logged and retried with the next save; any other
  // failure of the message write is passed on to the saves it covered.
  QCoro::Task<> saveCache(AppData data);
  // Never fails for bad stored data.
  QCoro::Task<AppData> loadCache();
  // The signed-in account of the saved document alone: the message file is
  // neither read nor decoded, no migration runs and no token is read. Never
  // fails for bad stored data (an unreadable document gives a signed-out one).
  struct SavedAccount {
    bool isLoggedIn = false;
    QString accountId;
    QString accountQrId;
  };
  QCoro::Task<SavedAccount> loadAccount();
  // At quit: hands the newest saved document and message list that are not
  // yet written to their stores and blocks until the file writer is done.
  void flushPendingNow();
  QCoro::Task<> saveDrafts(QMap<QString, ChatDraft> drafts);
  QCoro::Task<> saveHistoryCache(QList<HistoryItem> items);
  QList<HistoryItem> loadHistoryCache() const;

  QString messagesFilePath() const;
  // How many message files were written (tests of the coalescing).
  int messageWrites() const;
  // Tests: replaces how the message cache file text of a pruned list is made.
  void setMessagesTextForTests(std::function<std::shared_ptr<FileText>(const MessageCache&)> make);
  // Tests: the document encoder runs this job before any encode handed in later.
  void runOnDocumentEncoderForTests(std::function<void()> job);

  // All but the newest 300 server messages of each chat are left out; local
  // messages are always kept. Gives the input itself when nothing is left out.
  static MessageCache pruneMessagesForCache(const MessageCache& messages);
  static QByteArray encodeMessages(const MessageCache& messages);
  static MessagesFileContent decodeMessages(const QByteArray& bytes);
  static MessagesFileContent readMessagesFile(const QString& path);

  struct Impl;  // private state, shared with the writer loop

 private:
  std::shared_ptr<Impl> _impl;
};

}  // namespace app
