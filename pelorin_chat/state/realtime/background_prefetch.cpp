/*
 * Reacts to a push by fetching a chat's new messages or its unread count and writing the result
 * into the saved document. Both entry points normalise the push, take a chat id from it and hand
 * the work to runLimited, which reports its end as an Outcome. Server calls are made outside
 * withCacheLock, while the load, edit and save of the document run inside it, chained through
 * _cacheTail.
 */
#include "state/realtime/background_prefetch.h"

#include <QPromise>
#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_run.h"
#include "app_log_kit/app_log.h"
#include "data/message_mapping/chat_message_from_api.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller.h"

namespace app {

namespace {

const QString kPrefetchTitle = QStringLiteral("bg-prefetch");
const QString kBadgeTitle = QStringLiteral("bg-badge");

void pushLog(const QString& title, const QString& text) { appLog(LogLabel::push, title, text); }

// The trimmed text of the first of the keys that has one.
std::optional<QString> firstText(const std::optional<PushMap>& data, std::initializer_list<const char*> keys) {
  if (!data || !data->is_object()) return std::nullopt;
  for (const char* key : keys) {
    const auto it = data->find(key);
    if (it == data->end()) continue;
    if (auto text = PushIngest::readString(*it)) return text;
  }
  return std::nullopt;
}

std::optional<QString> refNoOf(const std::optional<PushMap>& data) { return firstText(data, {"RefNo", "refNo"}); }

QFuture<void> finishedFuture() {
  QPromise<void> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

}  // namespace

// _deps is declared before _throttle, so the clock, which must not be null, is in place when the
// throttle is built. The tail begins as a finished future, because the first queued action has no
// predecessor.
BackgroundChatPrefetch::BackgroundChatPrefetch(Deps deps)
    : _deps(std::move(deps)), _throttle(*_deps.clock), _cacheTail(finishedFuture()) {}

// ---- prefetch ------------------------------------------------------------------------------

QCoro::Task<> BackgroundChatPrefetch::maybePrefetchChatMessages(std::optional<QString> declaredType, PushMap data) {
  const PushIngestResult push = PushIngest::mergeDeclaredType(declaredType.value_or(QString()), data);
  if (push.type != QStringLiteral("pel-message")) co_return;
  const std::optional<QString> chatId = refNoOf(push.data);
  // The id is tested first, so a push without one uses up no start. Once tryStart has agreed,
  // finish must follow for the same id.
  if (!chatId || !_throttle.tryStart(*chatId)) co_return;
  const QString id = *chatId;
  std::exception_ptr failure;
  QCoro::Task<Outcome> running = runLimited(prefetchAndMerge(id), &failure);
  const Outcome outcome = co_await std::move(running);
  _throttle.finish(id);
  if (outcome == Outcome::timedOut) pushLog(kPrefetchTitle, QStringLiteral("timeout chatId=") + id);
  if (outcome == Outcome::failed) appLogError(LogLabel::push, QStringLiteral("bg-prefetch chatId=") + id, failure);
}

// Races the task against a timer on one LimitedRun; the awaited bool tells which of them settled
// it. The run is shared with the timer callback and runToEnd, since a timeout does not cancel the
// task, which may end after this coroutine has. The failure pointer is written only for
// Outcome::failed and has to stay valid until then.
QCoro::Task<BackgroundChatPrefetch::Outcome> BackgroundChatPrefetch::runLimited(QCoro::Task<> task,
                                                                                 std::exception_ptr* failure) {
  auto run = std::make_shared<LimitedRun>();
  QFuture<bool> ended = run->done.future();
  const TimerId limit = _deps.clock->startTimer(kTimeLimit, [run] { run->settle(false); });
  fireAndForget(runToEnd(std::move(task), run), QStringLiteral("BackgroundChatPrefetch/run"));
  const bool inTime = co_await ended;
  _deps.clock->cancelTimer(limit);
  if (!inTime) co_return Outcome::timedOut;
  if (!run->failure) co_return Outcome::done;
  *failure = run->failure;
  co_return Outcome::failed;
}

// The document loaded here is a snapshot that picks the query and supplies the account and
// contacts for the mapping. It is read without the lock, so mergeFetched does not reuse it but
// loads again before saving.
QCoro::Task<> BackgroundChatPrefetch::prefetchAndMerge(QString chatId) {
  QCoro::Task<bool> asking = _deps.ensureApiAccess();
  const bool access = co_await std::move(asking);
  if (!access) {
    pushLog(kPrefetchTitle, QStringLiteral("no prefs -> skip chatId=") + chatId);
    co_return;
  }
  QCoro::Task<AppData> loading = _deps.repository->loadCache();
  const AppData saved = co_await std::move(loading);
  if (!saved.isLoggedIn || saved.accountQrId.isEmpty()) co_return;

  vcapp::MessageList wire;
  // If the newest saved message was sent at 12:00, the server is asked for what came after 12:00;
  // a chat with nothing saved takes the server's last messages instead.
  if (const ChatMessage* newest = saved.messages.chat(chatId).lastInTimeline()) {
    const ApiDateTime after = ApiDateTime::utc((*newest)->sentAt.microsecondsSinceEpoch());
    QCoro::Task<vcapp::GetChatMessagesAfterDateResponse> fetching = _deps.api->getChatMessagesAfterDate(chatId, after);
    const vcapp::GetChatMessagesAfterDateResponse reply = co_await std::move(fetching);
    if (reply.result != 0) {
      pushLog(kPrefetchTitle, QStringLiteral("getChatMessagesAfterDate err=%1 chatId=%2").arg(reply.result).arg(chatId));
      co_return;
    }
    wire = reply.list;
  } else {
    QCoro::Task<vcapp::GetLastChatMessagesResponse> fetching = _deps.api->getLastChatMessages(chatId);
    const vcapp::GetLastChatMessagesResponse reply = co_await std::move(fetching);
    if (reply.result != 0) {
      pushLog(kPrefetchTitle, QStringLiteral("getLastChatMessages err=%1 chatId=%2").arg(reply.result).arg(chatId));
      co_return;
    }
    wire = reply.list;
  }
  QList<ChatMessage> fetched;
  const QList<vcapp::ChatMessage> records = wire.value_or(QList<vcapp::ChatMessage>{});
  for (const vcapp::ChatMessage& record : records) {
    fetched.append(chatMessageFromApi(record, chatId, saved.accountQrId, saved.pelorinContacts));
  }
  if (fetched.isEmpty()) co_return;
  QCoro::Task<QList<ChatMessage>> acknowledging = ackDelivered(chatId, fetched);
  const QList<ChatMessage> acknowledged = co_await std::move(acknowledging);
  std::function<QCoro::Task<bool>()> merge = [this, chatId, acknowledged] { return mergeFetched(chatId, acknowledged); };
  QCoro::Task<bool> merging = withCacheLock<bool>(std::move(merge));
  co_await std::move(merging);
}

// The merge does not depend on the acknowledgement: on an exception or a non-zero result the
// messages come back unchanged, still in state created, and are merged all the same. Own messages,
// those without an id and those already past created are not sent.
QCoro::Task<QList<ChatMessage>> BackgroundChatPrefetch::ackDelivered(QString chatId, QList<ChatMessage> messages) {
  QStringList ids;
  for (const ChatMessage& m : std::as_const(messages)) {
    if (!m->isMe && !m->id.isEmpty() && m->state == ChatMessageState::created) ids << m->id;
  }
  if (ids.isEmpty()) co_return messages;
  try {
    QCoro::Task<vcapp::SetChatMessagesStateResponse> marking =
        _deps.api->setChatMessagesState(ids, ChatMessageState::delivered);
    const vcapp::SetChatMessagesStateResponse reply = co_await std::move(marking);
    pushLog(kPrefetchTitle,
            QStringLiteral("delivered chatId=%1 ids=%2 result=%3").arg(chatId, ids.join(',')).arg(reply.result));
    if (reply.result != 0) co_return messages;
  } catch (...) {
    appLogError(LogLabel::push, QStringLiteral("bg-prefetch delivered chatId=") + chatId, std::current_exception());
    co_return messages;
  }
  for (ChatMessage& m : messages) {
    if (ids.contains(m->id)) m = m.copyWith({.state = ChatMessageState::delivered});
  }
  co_return messages;
}

// Must run inside withCacheLock: it saves back the whole document it loaded, so another save in
// between would be overwritten. Returns false, with nothing saved, when no user is logged in or no
// message was new.
QCoro::Task<bool> BackgroundChatPrefetch::mergeFetched(QString chatId, QList<ChatMessage> fetched) {
  QCoro::Task<AppData> loading = _deps.repository->loadCache();
  AppData d = co_await std::move(loading);
  if (!d.isLoggedIn) co_return false;
  MessageList list = d.messages.chat(chatId);
  // Take four fetched messages: one already saved, one own, one deleted from the contact and one
  // ordinary from the contact. Then added becomes 3 and incoming 1, as own and deleted messages
  // are kept but do not raise the unread count.
  int added = 0;
  int incoming = 0;
  for (const ChatMessage& m : std::as_const(fetched)) {
    if (m->id.isEmpty() || list.indexOfId(m->id)) continue;
    list.append(m);
    ++added;
    if (!m->isMe && m->status != ChatMessageStatus::deleted) ++incoming;
  }
  if (added == 0) co_return false;
  d.messages = d.messages.withChat(chatId, list);
  // The preview needs timeline order, so a copy is sorted; the list already put into the document
  // is not touched. The stable sort leaves messages that compare equal as they stood.
  QList<ChatMessage> timeline = list.toList();
  std::stable_sort(timeline.begin(), timeline.end(), &ChatMessage::timelineLess);
  for (Chat& chat : d.chats) {
    if (chat->id != chatId) continue;
    chat = chatWithLastMessagePreview(chat, timeline);
    if (incoming != 0) chat = chat.copyWith({.unreadCount = chat->unreadCount + incoming});
  }
  d.chats = AppController::sortChats(d.chats);
  QCoro::Task<> saving = _deps.repository->saveCache(d);
  co_await std::move(saving);
  pushLog(kPrefetchTitle, QStringLiteral("merged added=%1 unread+=%2 chatId=%3").arg(added).arg(incoming).arg(chatId));
  co_return true;
}

// ---- badge ---------------------------------------------------------------------------------

std::optional<QString> BackgroundChatPrefetch::unreadChatIdOfPush(const QString& type, const PushMap& data) {
  std::optional<QString> chatId;
  if (type == QStringLiteral("pel-message")) chatId = refNoOf(data);
  else if (type == QStringLiteral("pel-read")) chatId = PushIngest::metaValue(data, QStringLiteral("chat-id"));
  if (chatId) chatId = chatId->trimmed();
  if (!chatId || chatId->isEmpty()) return std::nullopt;
  return chatId;
}

// Saved counts of 2 for chat A and 3 for chat B, with the server reporting 5 for A, give a total
// of 8 and set changed. If the server reports 2 for A, the total is 5 and changed stays false. For
// an unsaved chat with 4 the total is 9, again without a change, since no chat is added.
BackgroundChatPrefetch::ServerUnread BackgroundChatPrefetch::applyServerUnread(const AppData& saved,
                                                                               const QString& chatId,
                                                                               int serverCount) {
  ServerUnread out;
  QList<Chat> chats = saved.chats;
  bool found = false;
  for (Chat& chat : chats) {
    if (chat->id != chatId) {
      out.total += chat->unreadCount;
      continue;
    }
    found = true;
    out.total += serverCount;
    if (chat->unreadCount != serverCount) {
      chat = chat.copyWith({.unreadCount = serverCount});
      out.changed = true;
    }
  }
  if (!found) out.total += serverCount;
  out.data = saved;
  if (out.changed) out.data.chats = chats;
  return out;
}

QCoro::Task<> BackgroundChatPrefetch::maybeSyncUnreadBadge(std::optional<QString> declaredType, PushMap data) {
  const PushIngestResult push = PushIngest::mergeDeclaredType(declaredType.value_or(QString()), data);
  // A missing type or missing data becomes an empty one, for which no chat id is found. The
  // throttle is not asked on this path.
  const std::optional<QString> chatId =
      unreadChatIdOfPush(push.type.value_or(QString()), push.data.value_or(PushMap::object()));
  if (!chatId) co_return;
  const QString id = *chatId;
  std::exception_ptr failure;
  QCoro::Task<Outcome> running = runLimited(syncUnreadBadge(id), &failure);
  const Outcome outcome = co_await std::move(running);
  if (outcome == Outcome::timedOut) pushLog(kBadgeTitle, QStringLiteral("timeout chatId=") + id);
  if (outcome == Outcome::failed) appLogError(LogLabel::push, QStringLiteral("bg-badge chatId=") + id, failure);
}

QCoro::Task<> BackgroundChatPrefetch::syncUnreadBadge(QString chatId) {
  QCoro::Task<bool> asking = _deps.ensureApiAccess();
  const bool access = co_await std::move(asking);
  if (!access) {
    pushLog(kBadgeTitle, QStringLiteral("no prefs -> skip chatId=") + chatId);
    co_return;
  }
  QCoro::Task<vcapp::GetChatItemResponse> fetching = _deps.api->getChatItem(chatId);
  const vcapp::GetChatItemResponse reply = co_await std::move(fetching);
  if (reply.result != 0 || !reply.info) {
    pushLog(kBadgeTitle, QStringLiteral("getChatItem err=%1 chatId=%2").arg(reply.result).arg(chatId));
    co_return;
  }
  const int serverCount = int(reply.info->unreadCount);
  std::function<QCoro::Task<std::optional<int>>()> store = [this, chatId, serverCount] {
    return storeServerUnread(chatId, serverCount);
  };
  QCoro::Task<std::optional<int>> storing = withCacheLock<std::optional<int>>(std::move(store));
  const std::optional<int> total = co_await std::move(storing);
  // Asks whether a total exists, not whether it is above zero: a total of 0 still reaches
  // updateBadge. Without a logged-in user there is no total, and the badge stays as it was.
  if (!total) co_return;
  if (_deps.updateBadge) _deps.updateBadge(*total);
  pushLog(kBadgeTitle, QStringLiteral("chatId=%1 unread=%2 total=%3").arg(chatId).arg(serverCount).arg(*total));
}

// To be run inside withCacheLock, like mergeFetched. An unchanged count skips the save, yet the
// total is returned so that the badge is set anyway.
QCoro::Task<std::optional<int>> BackgroundChatPrefetch::storeServerUnread(QString chatId, int serverCount) {
  QCoro::Task<AppData> loading = _deps.repository->loadCache();
  const AppData saved = co_await std::move(loading);
  if (!saved.isLoggedIn) co_return std::nullopt;
  const ServerUnread applied = applyServerUnread(saved, chatId, serverCount);
  if (applied.changed) {
    QCoro::Task<> saving = _deps.repository->saveCache(applied.data);
    co_await std::move(saving);
  }
  const std::optional<int> total = applied.total;
  co_return total;
}

// ---- serialising -----------------------------------------------------------------------------

// The action starts once every earlier one ended; its failure reaches only its caller.
template <typename T>
QCoro::Task<T> BackgroundChatPrefetch::withCacheLock(std::function<QCoro::Task<T>()> action) {
  // The old tail is taken and replaced with no suspension in between, so two calls on the same
  // thread never wait for the same predecessor. An action must not await another withCacheLock
  // call, because the inner one would wait for the outer one to end.
  const QFuture<void> previous = _cacheTail;
  auto mine = std::make_shared<QPromise<void>>();
  mine->start();
  _cacheTail = mine->future();
  co_await previous;
  // Finishes this link when the body is left, by result or by exception, so a failed action still
  // lets the next one start. Finishing it earlier would let the next action overlap this one.
  const auto release = qScopeGuard([mine] { mine->finish(); });
  QCoro::Task<T> running = action();
  T result = co_await std::move(running);
  co_return result;
}

}  // namespace app
