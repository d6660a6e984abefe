// AppController: read and delivery marks, the unread counter with its read
// pin and reconcile, read-elsewhere banners and deleted messages that were read.

#include <QFuture>
#include <QPointer>
#include <QScopeGuard>
#include <exception>
#include <qcorofuture.h>

#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Five seconds in microseconds, the unit of nowMicros(). pinUnread adds it to the current time to
// get the deadline that isReadPinned tests.
constexpr qint64 kReadPinMicros = 5'000'000;
// Ninety seconds in microseconds: how long isPurgedReadDeletedSuppressed keeps answering true for
// a message that was read and then removed.
constexpr qint64 kPurgeMemoryMicros = 90'000'000;
constexpr auto kReconcileDelay = std::chrono::milliseconds(500);
constexpr auto kBannerFlushDelay = std::chrono::milliseconds(300);

QString pairKey(const QString& chatId, const QString& messageId) { return chatId + QStringLiteral("::") + messageId; }

// Ties a read guard to one revision of a message: chat "c1", message "m7" updated at 5000 ms gives
// "c1::m7::5000". An edit that moves updatedAt gives a new key, so the edited message can be read
// again. An uncached message has revision 0.
QString revisionKey(const QString& chatId, const QString& messageId, const std::optional<ChatMessage>& cached) {
  const qint64 revision = cached ? (*cached)->updatedAt.millisecondsSinceEpoch() : 0;
  return pairKey(chatId, messageId) + QStringLiteral("::") + QString::number(revision);
}

// Returns a copy of the entry, so a caller can keep it across a co_await while the cache changes.
// An unknown id gives nullopt.
std::optional<ChatMessage> cachedMessage(const AppData& d, const QString& chatId, const QString& id) {
  const MessageList& list = d.messages.chat(chatId);
  const auto at = list.indexOfId(id);
  if (!at) return std::nullopt;
  return list.at(*at);
}

// Never lowers a state: a message that became read while the delivered request was under way stays
// read.
ChatMessage toDelivered(const ChatMessage& m) {
  if (m->state == ChatMessageState::read) return m;
  return m.copyWith({.state = ChatMessageState::delivered});
}

ChatMessage toRead(const ChatMessage& m) { return m.copyWith({.state = ChatMessageState::read}); }

// Drops empty ids and repeats and keeps the order of first appearance: "a", "", "b", "a" becomes
// "a", "b". Without this a repeated id would be counted twice when the unread counter is lowered.
QStringList uniqueNonEmpty(const QStringList& ids) {
  QStringList result;
  QSet<QString> seen;
  for (const QString& id : ids) {
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    result << id;
  }
  return result;
}

}  // namespace

// Own messages don't count as unread, except in the chat with oneself, where every message counts.
bool AppController::isCountable(const ChatMessage& message, bool selfChat) const {
  return !message->isMe || selfChat;
}

int AppController::chatUnread(const QString& chatId) const {
  const auto chat = findChatByIdLocal(chatId);
  return chat ? (*chat)->unreadCount : 0;
}

// The deadline itself no longer counts: a pin set at 1,000,000 holds until 5,999,999 and is over
// at 6,000,000. Expired entries stay in the map and simply compare as past.
bool AppController::isReadPinned(const QString& chatId) const {
  const auto pin = _readPinnedUntilMicros.constFind(chatId);
  return pin != _readPinnedUntilMicros.cend() && *pin > _deps.clock->nowMicros();
}

// Folds both kinds of failure, a non-zero result and an exception, into false, so callers need one
// test to roll back their guard. It changes no local state itself.
QCoro::Task<bool> AppController::sendSetChatMessageStateApi(QString chatId, QString messageId, ChatMessageState state) {
  try {
    QCoro::Task<vcapp::SetChatMessagesStateResponse> call = _deps.api->setChatMessagesState({messageId}, state);
    const vcapp::SetChatMessagesStateResponse reply = co_await std::move(call);
    appLog(LogLabel::app, QStringLiteral("read-sync"),
           QStringLiteral("set-state chatId=%1 id=%2 state=%3 result=%4")
               .arg(chatId, messageId, toXmlValue(state))
               .arg(reply.result));
    co_return reply.result == 0;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("read-sync set-state chatId=%1 id=%2").arg(chatId, messageId),
                std::current_exception());
    co_return false;
  }
}

// ---- one message ----------------------------------------------------------------

QCoro::Task<> AppController::markMessageRead(QString chatId, QString messageId) {
  if (chatId.isEmpty()) co_return;
  // Work goes through the dispatcher under the chat id, as in markMessagesRead. The lambda copies
  // its arguments because it may run after this call's caller has moved on.
  QCoro::Task<> chained = _readDispatcher.serialise(chatId, [this, chatId, messageId]() {
    return markMessageReadInternal(chatId, messageId);
  });
  co_await std::move(chained);
}

QCoro::Task<> AppController::markMessageReadInternal(QString chatId, QString messageId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  // Ids with this prefix are never sent to the server from here.
  if (messageId.startsWith(QLatin1String("local-"))) co_return;
  // Tested after each wait that has more work behind it; once it turns false the method stops
  // without touching the guards, the cache or the counter.
  const SignInFence self = signInFence();
  // Taken before the first wait and used to the end. The counter step at the bottom needs the
  // state from before the patch; a fresh lookup there would already say read.
  const std::optional<ChatMessage> cached = cachedMessage(_state.data(), chatId, messageId);
  const bool deleted = cached && (*cached)->status == ChatMessageStatus::deleted;
  const bool alreadyRead = cached && (*cached)->state == ChatMessageState::read;
  const QString key = revisionKey(chatId, messageId, cached);
  if (_readDispatcher.hasReadGuard(key)) co_return;
  // A deleted message is sent as read even if the cache already has it as read, since its removal
  // below follows a successful send. Any other message already read skips the requests and the
  // counter.
  if (!alreadyRead || deleted) {
    // Set before the first wait, so a second call for the same revision that arrives during the
    // request stops at the guard. Each failure path below forgets it again, or the message could
    // not be retried.
    _readDispatcher.rememberRead(key);
    // A message still in created goes through two requests, delivered and then read. If the first
    // fails, read is not sent and the cache stays as it was.
    if (cached && (*cached)->state == ChatMessageState::created) {
      QCoro::Task<bool> sending = sendSetChatMessageStateApi(chatId, messageId, ChatMessageState::delivered);
      const bool ok = co_await std::move(sending);
      if (!self) co_return;
      if (!ok) {
        _readDispatcher.forgetRead(key);
        console(QStringLiteral("[AppCtl/Read] markMessageRead delivered API failed → abort read (next "
                               "refreshChatMessagesInfo retry)"));
        co_return;
      }
      QCoro::Task<bool> patching = updateMessagesLocal(chatId, {messageId}, toDelivered);
      co_await std::move(patching);
      if (!self) co_return;
      _readDispatcher.rememberDelivered(pairKey(chatId, messageId));
    }
    QCoro::Task<bool> sending = sendSetChatMessageStateApi(chatId, messageId, ChatMessageState::read);
    const bool ok = co_await std::move(sending);
    if (!self) co_return;
    if (!ok) {
      _readDispatcher.forgetRead(key);
      console(QStringLiteral("[AppCtl/Read] markMessageRead apiOk=false → no local mutation chatId=%1 messageId=%2")
                  .arg(chatId, messageId));
      co_return;
    }
  }
  // A deleted message leaves the cache instead of being patched, and its id is remembered so that
  // isPurgedReadDeletedSuppressed can answer for it afterwards.
  if (deleted) {
    QCoro::Task<bool> removing = removeMessagesFromCache(chatId, {messageId});
    co_await std::move(removing);
    if (!self) co_return;
    rememberPurgedReadDeleted(chatId, {messageId});
  } else {
    QCoro::Task<bool> patching = updateMessagesLocal(chatId, {messageId}, toRead);
    co_await std::move(patching);
    if (!self) co_return;
  }
  // The counter drops only for a message that was cached, countable and not yet read at the start.
  // An uncached message is sent and patched but lowers nothing.
  if (cached && isCountable(*cached, chatIsSelf(chatId)) && !alreadyRead) {
    QCoro::Task<> lowering = decrementChatUnread(chatId, 1);
    co_await std::move(lowering);
  }
}

// ---- batches ----------------------------------------------------------------------

QCoro::Task<> AppController::markMessagesRead(QString chatId, QStringList ids, bool force) {
  const QStringList unique = uniqueNonEmpty(ids);
  if (chatId.isEmpty() || unique.isEmpty()) co_return;
  QCoro::Task<> chained = _readDispatcher.serialise(chatId, [this, chatId, unique, force]() {
    return markMessagesReadInternal(chatId, unique, force);
  });
  co_await std::move(chained);
}

// Runs in two stages, a delivered batch and then a read batch, and a failed first stage ends the
// call. Guards are set here but not consulted, so a batch also sends ids that a guard covers.
QCoro::Task<> AppController::markMessagesReadInternal(QString chatId, QStringList ids, bool force) {
  if (!_state.data().isLoggedIn) co_return;
  const SignInFence self = signInFence();
  // State of the messages before any request. The sorting, the guard keys, the deleted split and
  // the count all use it, so patches made in between don't alter the decisions.
  QHash<QString, ChatMessage> snapshot;
  for (const QString& id : ids) {
    if (auto m = cachedMessage(_state.data(), chatId, id)) snapshot.insert(id, *m);
  }
  QStringList delivered;
  QStringList read;
  // Without force, take a in created, b delivered, c read and d not cached: delivered gets a, read
  // gets a, b and d, and c is skipped unless it is deleted. With force each cached id goes into
  // both lists.
  for (const QString& id : ids) {
    const auto it = snapshot.constFind(id);
    if (it != snapshot.cend()) {
      const ChatMessage& m = *it;
      if (!force && m->state == ChatMessageState::read && m->status != ChatMessageStatus::deleted) continue;
      if (force || m->state == ChatMessageState::created) delivered << id;
    }
    read << id;
  }
  if (delivered.isEmpty() && read.isEmpty()) co_return;
  const QString forceText = boolText(force);
  if (!delivered.isEmpty()) {
    try {
      QCoro::Task<vcapp::SetChatMessagesStateResponse> call =
          _deps.api->setChatMessagesState(delivered, ChatMessageState::delivered);
      const vcapp::SetChatMessagesStateResponse reply = co_await std::move(call);
      if (!self) co_return;
      appLog(LogLabel::app, QStringLiteral("read-sync"),
             QStringLiteral("batch delivered chatId=%1 force=%2 ids=%3 result=%4")
                 .arg(chatId, forceText, delivered.join(QLatin1Char(',')))
                 .arg(reply.result));
      if (reply.result != 0) {
        console(QStringLiteral("[AppCtl/Read] markMessagesRead delivered batch failed → abort read (next "
                               "refreshChatMessagesInfo retry)"));
        co_return;
      }
    } catch (...) {
      appLogError(LogLabel::app, QStringLiteral("read-sync batch delivered chatId=%1").arg(chatId),
                  std::current_exception());
      // Ends the call before any read guard is set, so there is nothing to roll back.
      co_return;
    }
    const QSet<QString> set(delivered.begin(), delivered.end());
    QCoro::Task<bool> patching = updateMessagesLocal(chatId, set, toDelivered);
    co_await std::move(patching);
    if (!self) co_return;
    for (const QString& id : delivered) _readDispatcher.rememberDelivered(pairKey(chatId, id));
  }
  if (read.isEmpty()) co_return;
  QStringList keys;
  // Keys are built once from the snapshot and kept, so a failure forgets exactly the strings that
  // were remembered.
  for (const QString& id : read) {
    const auto it = snapshot.constFind(id);
    keys << revisionKey(chatId, id, it == snapshot.cend() ? std::nullopt : std::optional<ChatMessage>(*it));
  }
  for (const QString& key : keys) _readDispatcher.rememberRead(key);
  // Stays false when the request throws, so an exception and a non-zero result share the rollback
  // below.
  bool ok = false;
  try {
    QCoro::Task<vcapp::SetChatMessagesStateResponse> call = _deps.api->setChatMessagesState(read, ChatMessageState::read);
    const vcapp::SetChatMessagesStateResponse reply = co_await std::move(call);
    if (!self) co_return;
    appLog(LogLabel::app, QStringLiteral("read-sync"),
           QStringLiteral("batch read chatId=%1 force=%2 ids=%3 result=%4")
               .arg(chatId, forceText, read.join(QLatin1Char(',')))
               .arg(reply.result));
    ok = reply.result == 0;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("read-sync batch read chatId=%1").arg(chatId), std::current_exception());
  }
  // The catch block falls through to here without testing the fence, so it must be tested before
  // the guards are touched.
  if (!self) co_return;
  if (!ok) {
    for (const QString& key : keys) _readDispatcher.forgetRead(key);
    co_return;
  }
  QSet<QString> toPatch;
  QStringList deletedIds;
  // Ids missing from the snapshot go to the patch set: their status is unknown, and they may have
  // entered the cache during the request.
  for (const QString& id : read) {
    const auto it = snapshot.constFind(id);
    if (it != snapshot.cend() && (*it)->status == ChatMessageStatus::deleted) deletedIds << id;
    else toPatch.insert(id);
  }
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, toPatch, toRead);
  co_await std::move(patching);
  if (!self) co_return;
  if (!deletedIds.isEmpty()) {
    QCoro::Task<bool> removing = removeMessagesFromCache(chatId, QSet<QString>(deletedIds.begin(), deletedIds.end()));
    co_await std::move(removing);
    if (!self) co_return;
    rememberPurgedReadDeleted(chatId, deletedIds);
  }
  const bool selfChat = chatIsSelf(chatId);
  // Counts from the snapshot, since the cache now says read. Of an incoming message in created, an
  // own one in another person's chat and an uncached one, only the first counts, so the counter
  // drops by 1.
  int count = 0;
  for (const QString& id : read) {
    const auto it = snapshot.constFind(id);
    if (it != snapshot.cend() && isCountable(*it, selfChat) && (*it)->state != ChatMessageState::read) ++count;
  }
  if (count > 0) {
    QCoro::Task<> lowering = decrementChatUnread(chatId, count);
    co_await std::move(lowering);
  }
}

// Sends read in one request, with no delivered stage before it. It doesn't pass through the
// dispatcher's serialise, so the guards alone keep it from repeating work of the other read paths.
QCoro::Task<> AppController::markIncomingReadByIds(QString chatId, QStringList ids) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return;
  const SignInFence self = signInFence();
  // The guard is shared with markMessageRead: an id whose current revision is being read (or was) there is
  // not sent again here, and the revision key held here stops that road in turn. The plain key keeps this
  // road from reading the same id twice whatever its revision.
  QStringList fresh;
  QStringList keys;
  const bool selfChat = chatIsSelf(chatId);
  int count = 0;
  for (const QString& id : uniqueNonEmpty(ids)) {
    const auto m = cachedMessage(_state.data(), chatId, id);
    const QString revision = revisionKey(chatId, id, m);
    if (_readDispatcher.hasReadGuard(pairKey(chatId, id)) || _readDispatcher.hasReadGuard(revision)) continue;
    fresh << id;
    // Two keys per id, so keys is twice as long as fresh. Both are remembered before the request
    // and both are forgotten if it fails.
    keys << pairKey(chatId, id) << revision;
    if (m && isCountable(*m, selfChat) && (*m)->state != ChatMessageState::read) ++count;
  }
  if (fresh.isEmpty()) co_return;
  for (const QString& key : keys) _readDispatcher.rememberRead(key);
  try {
    QCoro::Task<vcapp::SetChatMessagesStateResponse> call = _deps.api->setChatMessagesState(fresh, ChatMessageState::read);
    const vcapp::SetChatMessagesStateResponse reply = co_await std::move(call);
    if (!self) co_return;
    appLog(LogLabel::app, QStringLiteral("read-sync"),
           QStringLiteral("fab read chatId=%1 ids=%2 result=%3").arg(chatId, fresh.join(QLatin1Char(','))).arg(reply.result));
    if (reply.result != 0) {
      for (const QString& key : keys) _readDispatcher.forgetRead(key);
      co_return;
    }
  } catch (...) {
    if (!self) co_return;
    for (const QString& key : keys) _readDispatcher.forgetRead(key);
    console(QStringLiteral("[AppCtl/Read] markIncomingReadByIds: ") + errorTextForm(std::current_exception()));
    co_return;
  }
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, QSet<QString>(fresh.begin(), fresh.end()), toRead);
  co_await std::move(patching);
  // The messages are patched before the counter is lowered; with nothing countable the counter and
  // its pin are left alone.
  if (!self || count <= 0) co_return;
  QCoro::Task<> lowering = decrementChatUnread(chatId, count);
  co_await std::move(lowering);
}

// Gathers calls for one chat made in the same event-loop turn into a single send. The first call
// opens a gathering and does the work; later ones wait on its future and return when the send is
// over.
QCoro::Task<> AppController::markIncomingDelivered(QString chatId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return;
  if (const std::shared_ptr<PendingRun> gathering = _deliveredTurns.value(chatId)) {
    QFuture<void> sent = gathering->done.future();
    co_await sent;
    co_return;
  }
  // The wait below may outlast the controller, so members are reached only after this pointer has
  // been tested.
  QPointer<AppController> alive(this);
  const auto gathering = std::make_shared<PendingRun>();
  _deliveredTurns.insert(chatId, gathering);
  // The end of this event-loop turn; the posted call owns the promise, so a
  // call dropped with the controller still ends the wait.
  QFuture<void> turnEnd;
  {
    auto turn = std::make_shared<PendingRun>();
    turnEnd = turn->done.future();
    QMetaObject::invokeMethod(this, [turn] { turn->done.finish(); }, Qt::QueuedConnection);
  }
  co_await turnEnd;
  // Closed before sending: a call that comes during the request opens a new gathering, and so
  // covers messages that arrived too late for this one. The comparison keeps a different gathering
  // under the same chat from being removed.
  if (alive && _deliveredTurns.value(chatId) == gathering) _deliveredTurns.remove(chatId);
  std::exception_ptr thrown;
  if (alive) {
    try {
      QCoro::Task<> sending = sendIncomingDelivered(chatId);
      co_await std::move(sending);
    } catch (...) {
      // Held back so that finish() below runs first; otherwise the waiting calls would hang. Only
      // the call that opened the gathering gets the exception, the others just resume.
      thrown = std::current_exception();
    }
  }
  gathering->done.finish();
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> AppController::sendIncomingDelivered(QString chatId) {
  if (!_state.data().isLoggedIn) co_return;
  const SignInFence self = signInFence();
  QPointer<AppController> alive(this);
  const bool selfChat = chatIsSelf(chatId);
  // Ids whose delivered request is still running for this chat. Sends of successive turns can
  // overlap, and this set keeps the second from repeating the first. The reference is used only
  // before the first wait, because the map may change during it.
  QSet<QString>& inFlight = _deliveredInFlight[chatId];
  QStringList ids;
  _state.data().messages.chat(chatId).forEach([&](const ChatMessage& m) {
    if (m->state == ChatMessageState::created && isCountable(m, selfChat) && !inFlight.contains(m->id)) ids << m->id;
  });
  if (ids.isEmpty()) co_return;
  for (const QString& id : std::as_const(ids)) inFlight.insert(id);
  // Runs on every way out, including failures and a changed sign-in, so no id stays blocked. On
  // success it runs after the cache patch, so the ids aren't picked up again in between. It looks
  // the set up anew and drops the entry once empty.
  const auto answered = qScopeGuard([alive, chatId, ids] {
    if (!alive) return;
    QSet<QString>& sent = alive->_deliveredInFlight[chatId];
    for (const QString& id : ids) sent.remove(id);
    if (sent.isEmpty()) alive->_deliveredInFlight.remove(chatId);
  });
  try {
    QCoro::Task<vcapp::SetChatMessagesStateResponse> call = _deps.api->setChatMessagesState(ids, ChatMessageState::delivered);
    const vcapp::SetChatMessagesStateResponse reply = co_await std::move(call);
    if (!self) co_return;
    appLog(LogLabel::app, QStringLiteral("read-sync"),
           QStringLiteral("incoming delivered chatId=%1 ids=%2 result=%3")
               .arg(chatId, ids.join(QLatin1Char(',')))
               .arg(reply.result));
    // The messages stay in created, so the next call for this chat collects them again.
    if (reply.result != 0) co_return;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("read-sync incoming delivered chatId=%1").arg(chatId),
                std::current_exception());
    co_return;
  }
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, QSet<QString>(ids.begin(), ids.end()), toDelivered);
  co_await std::move(patching);
}

QCoro::Task<> AppController::markIncomingMessageDelivered(QString chatId, QString messageId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  const QString key = pairKey(chatId, messageId);
  // Uses the plain key without revision. It therefore meets the guards of markIncomingReadByIds,
  // which stores that form, but not those of markMessageRead, which stores only the revision key.
  if (_readDispatcher.hasDeliveredGuard(key) || _readDispatcher.hasReadGuard(key)) co_return;
  const auto m = cachedMessage(_state.data(), chatId, messageId);
  const bool selfChat = chatIsSelf(chatId);
  if (m && (*m)->isMe && !selfChat) co_return;
  // Nothing to send if the cache already has it as delivered or read. A message that isn't cached
  // passes both tests and is still reported.
  if (m && isCountable(*m, selfChat) &&
      ((*m)->state == ChatMessageState::delivered || (*m)->state == ChatMessageState::read)) {
    co_return;
  }
  const SignInFence self = signInFence();
  // Remembered before the wait to stop a second call for the same message, and forgotten on
  // failure so that a later one can try again.
  _readDispatcher.rememberDelivered(key);
  QCoro::Task<bool> sending = sendSetChatMessageStateApi(chatId, messageId, ChatMessageState::delivered);
  const bool ok = co_await std::move(sending);
  if (!self) co_return;
  if (!ok) {
    _readDispatcher.forgetDelivered(key);
    co_return;
  }
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, {messageId}, toDelivered);
  co_await std::move(patching);
}

// ---- the unread counter ---------------------------------------------------------------

void AppController::pinUnread(const QString& chatId) {
  // Each call moves the deadline to five seconds from now, so repeated reads keep the pin alive.
  if (!chatId.isEmpty()) _readPinnedUntilMicros.insert(chatId, _deps.clock->nowMicros() + kReadPinMicros);
}

QCoro::Task<> AppController::decrementChatUnread(QString chatId, int n) {
  if (chatId.isEmpty() || n <= 0) co_return;
  // The pin is set before the chat is looked up, so it holds even if the counter is already 0 or
  // the chat is not in the list.
  pinUnread(chatId);
  AppData d = _state.data();
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    const Chat& chat = d.chats.at(i);
    if (chat->id != chatId) continue;
    if (chat->unreadCount <= 0) co_return;
    // Never goes below zero: 2 unread lowered by 3 gives 0.
    d.chats[i] = chat.copyWith({.unreadCount = std::max(chat->unreadCount - n, 0)});
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    // Must leave the loop here, since d was moved into commit.
    co_return;
  }
}

// Sets the counter to zero whatever it was. Unlike decrementChatUnread it commits even if nothing
// changed.
QCoro::Task<> AppController::markChatRead(QString chatId) {
  pinUnread(chatId);
  AppData d = _state.data();
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    if (d.chats.at(i)->id == chatId) d.chats[i] = d.chats.at(i).copyWith({.unreadCount = 0});
  }
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// Each call restarts the delay for its chat: calls at 0, 200 and 400 ms lead to one refresh at
// about 900 ms.
void AppController::scheduleUnreadReconcile(const QString& chatId) {
  if (chatId.isEmpty()) return;
  if (const auto it = _unreadReconcileTimers.constFind(chatId); it != _unreadReconcileTimers.cend()) {
    _deps.clock->cancelTimer(*it);
  }
  const SignInFence self = signInFence();
  const TimerId timer = _deps.clock->startTimer(kReconcileDelay, [self, chatId] {
    if (!self) return;
    // The timer has fired, so its id is dropped first; a later schedule or cancel must not find
    // it.
    self->_unreadReconcileTimers.remove(chatId);
    self->startBackground(self->runUnreadReconcile(chatId), QStringLiteral("unread reconcile"));
  });
  _unreadReconcileTimers.insert(chatId, timer);
}

QCoro::Task<> AppController::runUnreadReconcile(QString chatId) {
  // One refresh per chat at a time. A call during a running one returns at once and leaves only a
  // mark, so its caller can't count on a fresh counter afterwards.
  if (_unreadReconcileInFlight.contains(chatId)) {
    _unreadReconcileRerun.insert(chatId);
    co_return;
  }
  const SignInFence self = signInFence();
  _unreadReconcileInFlight.insert(chatId);
  std::exception_ptr failure;
  try {
    QCoro::Task<ErrorText> refreshing = refreshChatItem(chatId);
    co_await std::move(refreshing);
  } catch (...) {
    // Kept until the in-flight mark is cleared; thrown straight away, it would leave the chat
    // blocked for later refreshes.
    failure = std::current_exception();
  }
  if (!self) co_return;
  _unreadReconcileInFlight.remove(chatId);
  // Any number of calls during the refresh become one more run, through the usual delay. This
  // happens after a failed refresh too.
  if (_unreadReconcileRerun.remove(chatId)) scheduleUnreadReconcile(chatId);
  if (failure) std::rethrow_exception(failure);
}

// Stops a waiting refresh and the follow-up of a running one. The running one itself goes on to
// its end.
void AppController::cancelUnreadReconcile(const QString& chatId) {
  if (const auto it = _unreadReconcileTimers.constFind(chatId); it != _unreadReconcileTimers.cend()) {
    _deps.clock->cancelTimer(*it);
    _unreadReconcileTimers.remove(chatId);
  }
  _unreadReconcileRerun.remove(chatId);
}

// ---- read elsewhere and realtime state changes -----------------------------------------------

QCoro::Task<> AppController::applyMessageStateChanged(QString chatId, QString messageId, ChatMessageState state,
                                                      std::optional<QString> actingUserId) {
  if (!_state.data().isLoggedIn) co_return;
  const auto cached = cachedMessage(_state.data(), chatId, messageId);
  // This account read the message on another device: its banner here goes.
  // A read of the account's own message by this account is this session's echo.
  if (state == ChatMessageState::read && actingUserId &&
      *actingUserId == QString::number(_state.data().accountInternalId)) {
    if (cached && (*cached)->isMe) {
      console(QStringLiteral("[AppCtl/Event] MessageStateChanged(read) skip — own session echo (action_user_id=%1) "
                             "chatId=%2 messageId=%3")
                  .arg(*actingUserId, chatId, messageId));
      co_return;
    }
    queueReadElsewhereBannerClear(chatId, messageId);
  }
  // An echo of what the cache already holds (the store applied the mark when the server took it) changes nothing.
  if (cached && (*cached)->state == state && (*cached)->statusCode == toXmlValue(state)) co_return;
  const SignInFence self = signInFence();
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, {messageId}, [state](const ChatMessage& m) {
    return m.copyWith({.state = state, .statusCode = toXmlValue(state)});
  });
  const bool matched = co_await std::move(patching);
  // The chat list entry is patched separately only if updateMessagesLocal reported false.
  if (!self || matched) co_return;
  QCoro::Task<> preview = patchChatLastMessageStateIfMatches(chatId, messageId, state);
  co_await std::move(preview);
}

// Refreshes the counter first and then marks the messages, because applyMessageStateChanged
// doesn't touch the counter.
QCoro::Task<> AppController::applyReadElsewhere(QString chatId, QSet<QString> ids) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || ids.isEmpty()) co_return;
  const SignInFence self = signInFence();
  const int before = chatUnread(chatId);
  QCoro::Task<> reconciling = runUnreadReconcile(chatId);
  co_await std::move(reconciling);
  if (!self) co_return;
  appLog(LogLabel::push, QStringLiteral("read-elsewhere"),
         QStringLiteral("state chatId=%1 read=%2 unread %3 -> %4").arg(chatId).arg(ids.size()).arg(before).arg(chatUnread(chatId)));
  for (const QString& id : ids) {
    // No acting user is passed, so neither the echo test nor the banner queue of
    // applyMessageStateChanged comes into play.
    QCoro::Task<> applying = applyMessageStateChanged(chatId, id, ChatMessageState::read);
    co_await std::move(applying);
    if (!self) co_return;
  }
}

QCoro::Task<> AppController::patchChatLastMessageStateIfMatches(QString chatId, QString messageId,
                                                                ChatMessageState state) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  AppData d = _state.data();
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    const Chat& chat = d.chats.at(i);
    if (chat->id != chatId) continue;
    // Leaves without a commit if the preview shows another message or already has this state.
    if (chat->lastMessageId != messageId || chat->lastMessageState == state) co_return;
    d.chats[i] = chat.copyWith({.lastMessageState = state});
    d.chats = sortChats(d.chats);
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    co_return;
  }
}

// The first id starts the timer and later ones join it without restarting it: ids queued at 0, 100
// and 250 ms are all cleared at about 300 ms, with one callback per chat.
void AppController::queueReadElsewhereBannerClear(const QString& chatId, const QString& messageId) {
  if (chatId.isEmpty() || messageId.isEmpty()) return;
  _readElsewhereBannerIds[chatId].insert(messageId);
  if (_readElsewhereBannerTimer) return;
  const SignInFence self = signInFence();
  _readElsewhereBannerTimer = _deps.clock->startTimer(kBannerFlushDelay, [self] {
    if (!self) return;
    // Timer id and queue are both reset before the callbacks run, so an id queued from a callback
    // starts a new round and doesn't disturb the loop. Zero means that no timer is pending.
    self->_readElsewhereBannerTimer = 0;
    const auto queued = std::exchange(self->_readElsewhereBannerIds, {});
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
      if (self->_clearMessageNotifications) self->_clearMessageNotifications(it.key(), it.value());
    }
  });
}

// ---- deleted messages that were read -----------------------------------------------------------

void AppController::rememberPurgedReadDeleted(const QString& chatId, const QStringList& ids) {
  const qint64 now = _deps.clock->nowMicros();
  for (const QString& id : ids) {
    if (!id.isEmpty()) _purgedReadDeletedAtMicros.insert(purgedDeletedKey(chatId, id), now);
  }
}

// Exactly 90 seconds after the removal still answers true. An older entry is erased by the query
// itself, so this is not a pure lookup.
bool AppController::isPurgedReadDeletedSuppressed(const QString& chatId, const QString& messageId) {
  const QString key = purgedDeletedKey(chatId, messageId);
  const auto it = _purgedReadDeletedAtMicros.constFind(key);
  if (it == _purgedReadDeletedAtMicros.cend()) return false;
  if (_deps.clock->nowMicros() - *it <= kPurgeMemoryMicros) return true;
  _purgedReadDeletedAtMicros.remove(key);
  return false;
}

// Removes a deleted message whatever its read state, without telling the server and without
// remembering it as purged.
QCoro::Task<> AppController::purgeDeletedTombstoneSilent(QString chatId, QString messageId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  const auto m = cachedMessage(_state.data(), chatId, messageId);
  if (!m || (*m)->status != ChatMessageStatus::deleted) co_return;
  QCoro::Task<bool> removing = removeMessagesFromCache(chatId, {messageId});
  co_await std::move(removing);
}

// Stricter than purgeDeletedTombstoneSilent: the message must be both deleted and read, otherwise
// it stays.
QCoro::Task<> AppController::dismissReadDeletedTombstone(QString chatId, QString messageId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  const auto m = cachedMessage(_state.data(), chatId, messageId);
  if (!m || (*m)->status != ChatMessageStatus::deleted || (*m)->state != ChatMessageState::read) co_return;
  QCoro::Task<bool> removing = removeMessagesFromCache(chatId, {messageId});
  co_await std::move(removing);
}

// An empty list means the server had no unread messages; nullopt means no answer could be used:
// signed out, a changed sign-in, a non-zero result or an exception, also one from the merge.
QCoro::Task<std::optional<QList<ChatMessage>>> AppController::fetchChatUnreadMessages(QString chatId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetChatUnreadMessagesResponse> call = _deps.api->getChatUnreadMessages(chatId);
    const vcapp::GetChatUnreadMessagesResponse reply = co_await std::move(call);
    if (!self || reply.result != 0) co_return std::nullopt;
    QList<ChatMessage> mapped;
    // The reply may come without a list; that counts as no messages, not as a failure.
    if (reply.list) {
      for (const vcapp::ChatMessage& record : *reply.list) mapped.append(messageFromApi(record, chatId));
    }
    if (!mapped.isEmpty()) {
      QCoro::Task<> merging = mergeChatMessages(chatId, mapped);
      co_await std::move(merging);
    }
    co_return mapped;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace app
