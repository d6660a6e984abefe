#pragma once
// What a push does for its chat while no main program runs to take it: the
// pushed chat's new messages are fetched into the saved document (and
// acknowledged as delivered), so that the chat opens with them, and the
// application badge is set to the total unread count. Both work on the saved
// document alone, never on a live AppController; their read-modify-saves of
// the document run one after another.
//
// One object per program, used on the thread that made it; it must outlive
// the work it started (a prefetch given up after its time limit runs on).

#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "data/app_repository/app_repository.h"
#include "domain/push/prefetch_throttle.h"
#include "models/push_ingest.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class BackgroundChatPrefetch {
 public:
  struct Deps {
    vcapp::VcAppApi* api = nullptr;
    AppRepository* repository = nullptr;
    Clock* clock = nullptr;
    // Whether the saved activation lets this program call the server.
    std::function<QCoro::Task<bool>()> ensureApiAccess;
    std::function<void(int total)> updateBadge;
  };
  static constexpr std::chrono::milliseconds kTimeLimit{15000};

  struct ServerUnread {
    bool changed = false;  // the chat list took the server's count
    AppData data;
    int total = 0;
  };

  explicit BackgroundChatPrefetch(Deps deps);

  // For a message push: fetches what its chat got since the newest saved
  // message, at most one start per chat in 3 s and none while one runs.
  QCoro::Task<> maybePrefetchChatMessages(std::optional<QString> declaredType, PushMap data);
  // For a message or read push: the chat's unread count from the server into
  // the saved document, and the badge from the new total.
  QCoro::Task<> maybeSyncUnreadBadge(std::optional<QString> declaredType, PushMap data);

  // The chat of a normalised push whose unread count may have changed: the
  // "RefNo" of a message push, the "chat-id" meta of a read push.
  static std::optional<QString> unreadChatIdOfPush(const QString& type, const PushMap& data);
  // The saved chats with the chat's count replaced by the server's, and the
  // sum of the unread counts (the server's counted once when the chat is not saved).
  static ServerUnread applyServerUnread(const AppData& saved, const QString& chatId, int serverCount);

 private:
  enum class Outcome { done, failed, timedOut };
  QCoro::Task<Outcome> runLimited(QCoro::Task<> task, std::exception_ptr* failure);
  QCoro::Task<> prefetchAndMerge(QString chatId);
  QCoro::Task<QList<ChatMessage>> ackDelivered(QString chatId, QList<ChatMessage> messages);
  QCoro::Task<bool> mergeFetched(QString chatId, QList<ChatMessage> fetched);
  QCoro::Task<> syncUnreadBadge(QString chatId);
  QCoro::Task<std::optional<int>> storeServerUnread(QString chatId, int serverCount);
  template <typename T>
  QCoro::Task<T> withCacheLock(std::function<QCoro::Task<T>()> action);

  Deps _deps;
  PrefetchThrottle _throttle;
  QFuture<void> _cacheTail;  // the end of the last read-modify-save queued
};

}  // namespace app
