/*
 * Turns socket events into changes of the controller's state and keeps the socket itself alive.
 * Message payloads pass through the pipeline, whose result clears typing marks, merges an
 * optimistic message and starts one task per server event; typing and presence events take shorter
 * ways to the same controller. Subscriptions and the watchdog timer are set up by wire() and taken
 * down by dispose(). A reconnect, a returning network or an app resume leads to a resync, which
 * reopens the channels and catches up on chats. Each connect attempt raises a generation number
 * that allows one new gap check per chat.
 */
#include "state/realtime/realtime_chat_handlers.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPromise>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/realtime/connectivity_service.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/last_activity.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kHandlersLog(QStringLiteral("AppController"));

// Whether the debug console lines are shown; hot paths ask before building one.
bool consoleOn() {
  const QLoggingCategory* category = QLoggingCategory::defaultCategory();
  return category && category->isDebugEnabled();
}

// What qDebug().noquote() << line prints, without building a text stream per line.
void console(const QString& line) {
  if (!consoleOn()) return;
  // A default-built context carries no category, so the default one's name is filled in; message
  // handlers and patterns then see the line as ordinary debug output.
  QMessageLogContext context;
  context.category = QLoggingCategory::defaultCategory()->categoryName();
  qt_message_output(QtDebugMsg, context, line);
}

QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// The label names the whole task ("Realtime/..."), given as one literal.
void start(QCoro::Task<> task, const QString& label) { fireAndForget(std::move(task), label); }

// Lets a task with a result be handed to start(), which takes only a task without one. The inner
// task is owned by this coroutine's frame until it ends; its value is dropped, while an exception
// still passes through.
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
  co_await std::move(task);
}

QString lifecycleName(std::optional<AppLifecycleState> s) { return s ? lifecycleStateName(*s) : QStringLiteral("null"); }

void socketLog(const QString& title, const QString& text) { appLog(LogLabel::socketio, title, text); }

}  // namespace

// The pipeline is given callbacks rather than values, so each payload is judged by the account
// data and the clock of its own moment, not those of construction time.
RealtimeChatHandlers::RealtimeChatHandlers(Deps deps, QObject* parent)
    : QObject(parent),
      _deps(std::move(deps)),
      _pipeline(
          [this]() -> const SocketPayloadContext& { return payloadContext(); },
          [this](const Payload& p) {
            return tryReactionsFromSocketPayload(p, payloadContext(), DateTime::utc(_deps.clock->nowMicros()));
          },
          [](const QString& text) { socketLog(QStringLiteral("chat-message-action.handle"), text); }) {}

// Listener and timer callbacks hold a bare pointer to this object, so they have to be cancelled
// before its members go.
RealtimeChatHandlers::~RealtimeChatHandlers() { dispose(); }

// Hands out one reused member, so a reference kept from an earlier call shows the values of the
// latest call. The contacts are a pointer into the controller's current data, not a copy, which is
// why it is set anew each time.
const SocketPayloadContext& RealtimeChatHandlers::payloadContext() const {
  // The lookups are set once (copying them per event would allocate); the
  // account's facts are taken from the current state each time.
  if (!_contextLookupsSet) {
    _context.cachedPublicId = _deps.cachedPublicId;
    if (_deps.resolvePublicId) {
      // Captures a copy of the resolver callback instead of this object. The answer is thrown away
      // here: the look-up is started only so that a later question to cachedPublicId can succeed.
      _context.startResolve = [resolve = _deps.resolvePublicId](qint64 id) {
        QCoro::Task<std::optional<QString>> resolving = resolve(id);
        start(discard(std::move(resolving)), QStringLiteral("Realtime/UserIdResolver.resolve"));
      };
    }
    _contextLookupsSet = true;
  }
  const AppData& d = _deps.controller->data();
  _context.accountInternalId = d.accountInternalId;
  _context.accountQrId = d.accountQrId;
  _context.contacts = &d.pelorinContacts;
  _context.socketUserId = _deps.socket ? _deps.socket->myUserId() : QString();
  return _context;
}

// ---- wiring --------------------------------------------------------------------

void RealtimeChatHandlers::wire() {
  // Undoing the earlier wiring first means a second wire() replaces the subscriptions and the
  // timer; otherwise each event would be handled twice.
  dispose();
  SocketIoService& s = *_deps.socket;
  _typingSub = s.typing().listen([this](const TypingEvent& e) { onTyping(e); });
  _longTypingSub = s.longTyping().listen([this](const LongTypingEvent& e) { onLongTyping(e); });
  _payloadSubs.push_back(s.chatMessageAction().listen([this](const Payload& p) { onChatMessageAction(p); }));
  _payloadSubs.push_back(s.messageUpdated().listen([this](const Payload& p) { onMessageUpdated(p); }));
  _payloadSubs.push_back(s.messageDeleted().listen([this](const Payload& p) { onMessageDeleted(p); }));
  _payloadSubs.push_back(s.systemNotification().listen([this](const Payload& p) { onSystemNotification(p); }));
  _presenceSub = s.userPresence().listen([this](const UserPresenceEvent& e) { onUserPresence(e); });
  _authReconnectSub = s.authDoneAfterReconnect().listen([this](const NoValue&) {
    resyncAfterWakeOrNetwork(QStringLiteral("auth-reconnect"));
  });
  if (_deps.connectivity) {
    // The present value is taken before listening, so that only a change from offline to online
    // counts. Offline then online starts a resync; online reported again while already online does
    // nothing.
    _lastOnline = _deps.connectivity->online().value();
    _onlineListener = _deps.connectivity->online().listen([this](const bool& online) {
      const bool cameBack = online && !_lastOnline;
      _lastOnline = online;
      if (cameBack) resyncAfterWakeOrNetwork(QStringLiteral("connectivity-online"));
    });
  }
  armSilenceWatchdog();
}

// Each firing runs the check and then arms the next timer. The id is zeroed first because the
// fired timer is spent, and 0 is what dispose() reads as nothing to cancel.
void RealtimeChatHandlers::armSilenceWatchdog() {
  _silenceTimer = _deps.clock->startTimer(std::chrono::milliseconds(kSilenceTickMs), [this] {
    _silenceTimer = 0;
    onSilenceWatchdogTick();
    armSilenceWatchdog();
  });
}

// Can be called any number of times: ids go back to 0 and the timer maps are emptied, so a further
// call finds nothing left to cancel. The connectivity listener is removed by its id, where 0 means
// that none was registered. Typing marks already published are not touched here.
void RealtimeChatHandlers::dispose() {
  _payloadSubs.clear();
  _typingSub.cancel();
  _longTypingSub.cancel();
  _presenceSub.cancel();
  _authReconnectSub.cancel();
  if (_deps.connectivity && _onlineListener) _deps.connectivity->online().unlisten(_onlineListener);
  _onlineListener = 0;
  for (auto* timers : {&_typingTimers, &_longTypingTimers}) {
    for (const auto& perUser : *timers) {
      for (TimerId t : perUser) _deps.clock->cancelTimer(t);
    }
    timers->clear();
  }
  if (_silenceTimer) _deps.clock->cancelTimer(_silenceTimer);
  _silenceTimer = 0;
}

// ---- ChatRealtime ------------------------------------------------------------------

void RealtimeChatHandlers::joinChats(const QStringList& chatIds) { _deps.socket->joinChats(chatIds); }
void RealtimeChatHandlers::leaveChat(const QString& chatId) { _deps.socket->leaveChat(chatId); }

void RealtimeChatHandlers::connect(const AppData&) { start(connectSocketIo(), QStringLiteral("Realtime/connectSocketIo")); }

QCoro::Task<> RealtimeChatHandlers::disconnect() {
  auto d = _deps.socket->disconnect();
  co_await std::move(d);
}

// An unset signalREnabled callback counts as enabled; only a callback that answers false stops the
// connect. An empty URL or an unset hub callback ends the call without a log line.
void RealtimeChatHandlers::connectSignalR(const AppData& data) {
  if (_deps.signalREnabled && !_deps.signalREnabled()) {
    appLog(LogLabel::push, QStringLiteral("#76670"), QStringLiteral("SignalR channel disabled on this platform/flag — skip connect"));
    return;
  }
  if (data.signalRUrl.isEmpty() || !_deps.connectSignalRHub) return;
  _deps.connectSignalRHub(data.signalRUrl);
}

QCoro::Task<> RealtimeChatHandlers::connectSocketIo() {
  if (_deps.socketIoDisabled && _deps.socketIoDisabled()) {
    appLog(LogLabel::push, QStringLiteral("#75731"), QStringLiteral("Socket.IO disabled by debug flag — skip connect"));
    co_return;
  }
  // A copy, not a reference: the coroutine suspends before it uses the host, path, port and token,
  // and the controller's state may have been replaced by then.
  const AppData d = _deps.controller->data();
  if (!d.isLoggedIn) co_return;
  // Raised before the token and host are checked, so an attempt that ends there counts too.
  // maybeFillRealtimeGap() compares this number: a chat scanned in generation 3 is scanned again
  // once an attempt has made it 4.
  _socketGeneration += 1;
  const QString token = d.socketIoSubscriptionToken.trimmed();
  const QString host = d.socketIoHost.trimmed();
  if (token.isEmpty()) {
    console(QStringLiteral("[AppController] _connectSocketIo: empty token (no socket-io in SubscribeWithMeta or an empty Token)"));
    co_return;
  }
  if (host.isEmpty()) {
    console(QStringLiteral("[AppController] _connectSocketIo: empty Host in socket-io"));
    co_return;
  }
  QPointer<RealtimeChatHandlers> self(this);
  try {
    // The session is fetched to its end before the socket connects; if that throws, the connect is
    // skipped. The object may be destroyed during the wait, hence the check before _deps is used
    // again.
    if (_deps.retrieveSession) {
      auto session = _deps.retrieveSession();
      co_await std::move(session);
      if (!self) co_return;
    }
    auto connecting = _deps.socket->connect(host, d.socketIoNamespace, d.socketIoPath, d.socketIoPort, token);
    co_await std::move(connecting);
  } catch (...) {
    console(QStringLiteral("[AppController] _connectSocketIo: ") + errorTextForm(std::current_exception()));
  }
}

// ---- intake ------------------------------------------------------------------------

void RealtimeChatHandlers::onChatMessageAction(const Payload& payload) {
  // The hold comes before anything that can publish, as in the other intake handlers below.
  _deps.controller->holdPublishesForThisTurn();
  if (consoleOn()) {
    // Both texts come from the payload, so they are cut to 128 and 64 characters to bound the
    // length of the line.
    console(joinedText({u"[Realtime/Ctl] chat-message-action chatId=", SocketIoService::pickText(payload, {"chat_id", "chatId"}).left(128),
                        u" action=", SocketIoService::pickText(payload, {"action"}).left(64)}));
  }
  applyResult(_pipeline.applyChatMessageAction(payload));
}

void RealtimeChatHandlers::onMessageUpdated(const Payload& payload) {
  _deps.controller->holdPublishesForThisTurn();
  const auto r = _pipeline.applyTrivial(payload, SocketChatMessagePipeline::Trivial::updated);
  // applyResult() would drop a noop as well. Leaving here instead records which ids and keys the
  // payload did have, which the general noop line does not show.
  if (r.isNoop()) {
    socketLog(QStringLiteral("messageupdated.handle"), QStringLiteral("skip: chatId=%1 messageId=%2 keys=%3")
                                                           .arg(pickChatIdFromPayload(payload), pickMessageIdFromPayload(payload), payloadKeys(payload)));
    return;
  }
  applyResult(r);
}

void RealtimeChatHandlers::onMessageDeleted(const Payload& payload) {
  _deps.controller->holdPublishesForThisTurn();
  const auto r = _pipeline.applyTrivial(payload, SocketChatMessagePipeline::Trivial::deleted);
  if (r.isNoop()) {
    socketLog(QStringLiteral("messagedeleted.handle"), QStringLiteral("skip: chatId=%1 messageId=%2 keys=%3")
                                                           .arg(pickChatIdFromPayload(payload), pickMessageIdFromPayload(payload), payloadKeys(payload)));
    return;
  }
  applyResult(r);
}

// Online and offline commands are dealt with here and do not reach the pipeline; other commands
// do. For example, command "User-Went-Online" with user_id "42" is lower-cased, gives online =
// true and id 42, and, unless 42 is this socket's own user, becomes a UserPresenceChanged event
// under the public id belonging to 42.
void RealtimeChatHandlers::onSystemNotification(const Payload& payload) {
  _deps.controller->holdPublishesForThisTurn();
  const QString command = pickString(payload, {"command", "Command", "action", "Action"}).toLower();
  if (command == QLatin1String("user-went-online") || command == QLatin1String("userwentonline") ||
      command == QLatin1String("user-went-offline") || command == QLatin1String("userwentoffline")) {
    const bool online = command.contains(QLatin1String("online"));
    // The internal user id of the payload.
    std::optional<qint64> id;
    // The first spelling with a usable value wins. A null or unreadable value does not end the
    // search: with user_id "abc" and userId 42 the loop goes on and finds 42.
    for (const char* k : {"user_id", "userId", "UserId", "userid"}) {
      const auto it = payload.find(k);
      if (it == payload.end() || it->is_null()) continue;
      if (it->is_number_integer()) id = it->get<qint64>();
      else if (it->is_number_float() && std::isfinite(it->get<double>()) && std::abs(it->get<double>()) < 9e15) id = qint64(it->get<double>());
      else if (it->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) id = n;
      }
      if (id) break;
    }
    if (!id) {
      socketLog(QStringLiteral("presence"), QStringLiteral("skip: no int user_id online=%1 keys=%2").arg(boolText(online), payloadKeys(payload)));
      return;
    }
    bool ok = false;
    // The conversion on the left runs first and sets ok, which is then read on the right. Without
    // that second test an empty or non-numeric socket id, which converts to 0, would match a
    // payload id of 0.
    if (_deps.socket->myUserId().toLongLong(&ok) == *id && ok) {
      socketLog(QStringLiteral("presence"), QStringLiteral("skip echo intId=%1 online=%2").arg(*id).arg(boolText(online)));
      return;
    }
    const auto cached = _deps.cachedPublicId ? _deps.cachedPublicId(*id) : std::nullopt;
    // A cached but empty public id counts as unknown and goes the slower way through the resolver.
    if (cached && !cached->isEmpty()) {
      socketLog(QStringLiteral("presence"), QStringLiteral("cache_hit intId=%1 → %2 online=%3").arg(*id).arg(*cached, boolText(online)));
      start(applyServerEvent(UserPresenceChanged{*cached, online}), QStringLiteral("Realtime/presence"));
    } else {
      start(resolveAndApplyPresence(*id, online), QStringLiteral("Realtime/presence resolve"));
    }
    return;
  }
  applyResult(_pipeline.applySystemNotification(payload));
}

// No resolver, an exception and an empty answer all lead to the same resolve_failed line, and the
// presence is dropped: updatePeerOnlineInChats() looks users up among the chats' participants,
// where the internal number alone does not serve.
QCoro::Task<> RealtimeChatHandlers::resolveAndApplyPresence(qint64 internalId, bool online) {
  std::optional<QString> publicId;
  if (_deps.resolvePublicId) {
    QPointer<RealtimeChatHandlers> self(this);
    try {
      auto resolving = _deps.resolvePublicId(internalId);
      publicId = co_await std::move(resolving);
    } catch (...) {
      publicId.reset();
    }
    if (!self) co_return;
  }
  if (!publicId || publicId->isEmpty()) {
    socketLog(QStringLiteral("presence"), QStringLiteral("resolve_failed intId=%1 online=%2").arg(internalId).arg(boolText(online)));
    co_return;
  }
  socketLog(QStringLiteral("presence"),
            QStringLiteral("resolve_ok intId=%1 → %2 online=%3").arg(internalId).arg(*publicId, boolText(online)));
  auto applying = applyServerEvent(UserPresenceChanged{*publicId, online});
  co_await std::move(applying);
}

// Carries a pipeline result out in order: typing marks first, then the optimistic message, then
// the events. The marks are cleared before the call goes on, while the rest are started tasks that
// nobody awaits. Each runs at once up to its first real suspension, so they begin in this order
// but may finish in another.
void RealtimeChatHandlers::applyResult(const SocketChatMessageResult& r) {
  if (r.isNoop()) {
    console(QStringLiteral("[Realtime/Ctl] pipeline noop"));
    return;
  }
  if (consoleOn()) {
    console(joinedText({u"[Realtime/Ctl] pipeline applied optimistic=", r.optimistic ? u"id=" : u"",
                        r.optimistic ? QStringView((*r.optimistic)->id) : QStringView(u"no"), u" serverEvents=",
                        QString::number(r.events.size()), u" clearTyping=",
                        r.clearTypingChatId ? QStringView(*r.clearTypingChatId) : QStringView(u"no")}));
  }
  if (r.clearTypingChatId) clearTypingFor(*r.clearTypingChatId, r.clearTypingUserId);
  if (r.optimistic) start(applyOptimisticIncomingMessage((*r.optimistic)->chatId, *r.optimistic), QStringLiteral("Realtime/optimistic"));
  // The event is passed by value, so each task owns its copy and does not depend on the result
  // object, which is gone once the handler returns.
  for (const auto& e : r.events) start(applyServerEvent(e), QStringLiteral("Realtime/applyServerEvent"));
}

// Finds the own message that is still local and was sent with this token, so that the server's
// copy can take its place. A missing or empty token matches nothing, and of several matches the
// first one visited is kept.
std::optional<ChatMessage> RealtimeChatHandlers::pendingLocalByToken(const QString& chatId, const std::optional<QString>& token) const {
  if (!token || token->isEmpty()) return std::nullopt;
  std::optional<ChatMessage> found;
  _deps.controller->data().messages.chat(chatId).forEach([&](const ChatMessage& m) {
    // A local message reloaded after a restart has no token left: its id was the token it was sent with.
    if (!found && m->isMe && m.isLocal() && m->clientToken.value_or(m->id) == *token) found = m;
  });
  return found;
}

// Tells whether an own incoming message is already represented in the chat. If it carries a token,
// the token alone decides. Without one, an equal id counts, and so does a local message with the
// same text whose time differs by at most kOwnEchoWindowMicros, earlier or later.
bool RealtimeChatHandlers::hasPendingOwnOptimistic(const QString& chatId, const ChatMessage& incoming) const {
  bool pending = false;
  const bool hasToken = incoming->clientToken && !incoming->clientToken->isEmpty();
  _deps.controller->data().messages.chat(chatId).forEach([&](const ChatMessage& m) {
    if (pending || !m->isMe) return;
    if (hasToken) {
      // Server messages that kept their token are compared too, so a repeated echo is recognised
      // after the swap if the stored copy still has its token. A server message without a token
      // becomes an empty string here, which cannot equal the non-empty incoming token.
      pending = (m.isLocal() ? m->clientToken.value_or(m->id) : m->clientToken.value_or(QString())) == *incoming->clientToken;
      return;
    }
    if (m->id == incoming->id) pending = true;
    else if (m.isLocal() && std::abs(m->sentAt.microsecondsSinceEpoch() - incoming->sentAt.microsecondsSinceEpoch()) <= kOwnEchoWindowMicros &&
             m->text == incoming->text) {
      pending = true;
    }
  });
  return pending;
}

// Shows a pushed message without waiting for a refresh from the server. An own message is first
// matched with what the chat holds: it replaces its local twin, or is dropped when already
// represented, or is merged like any other when neither applies. Both arguments are taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<> RealtimeChatHandlers::applyOptimisticIncomingMessage(QString chatId, ChatMessage message) {
  QPointer<RealtimeChatHandlers> self(this);
  AppController* c = _deps.controller;
  if (message->isMe) {
    // This question has to come before hasPendingOwnOptimistic(), which is also true for a local
    // message with the same token. Asked the other way round, the echo would be dropped and the
    // local message would keep its place instead of being swapped.
    if (const auto local = pendingLocalByToken(chatId, message->clientToken)) {
      socketLog(QStringLiteral("chat-message-action.handle"), QStringLiteral("swap own echo chatId=%1 id=%2 localId=%3 type=%4")
                                                                  .arg(chatId, message->id, (*local)->id, (*local)->type.value_or(QString())));
      auto swapping = c->swapLocalForServerMessage(chatId, (*local)->id, message);
      co_await std::move(swapping);
      co_return;
    }
    if (hasPendingOwnOptimistic(chatId, message)) {
      socketLog(QStringLiteral("chat-message-action.handle"), QStringLiteral("skip own echo (pending optimistic) chatId=%1 id=%2 localId=%3")
                                                                  .arg(chatId, message->id, message->clientToken.value_or(QStringLiteral("(no token)"))));
      console(QStringLiteral("[Realtime/Ctl] optimistic skip-own-echo chatId=%1 id=%2").arg(chatId, message->id));
      co_return;
    }
  }
  if (consoleOn()) {
    console(joinedText({u"[Realtime/Ctl] optimistic merge chatId=", chatId, u" id=", message->id, u" isMe=",
                        message->isMe ? u"true" : u"false", u" text=", QString::number(message->text.size()), u"b"}));
  }
  // Read before the merge: afterwards the incoming message may itself be the newest, and the
  // distance to the last known one could no longer be seen.
  const auto newest = c->newestLocalMessage(chatId);
  auto merging = c->mergeChatMessages(chatId, {message});
  co_await std::move(merging);
  if (!self) co_return;
  maybeFillRealtimeGap(chatId, newest, message);
  bumpPeerLastActivityOnIncoming(chatId, message);
  // Own messages are not incoming, so they mark nothing as delivered, except in the chat with
  // oneself, where the account is also the receiver.
  if (!message->isMe || c->chatIsSelf(chatId)) {
    auto marking = c->markIncomingDelivered(chatId);
    co_await std::move(marking);
    if (!self) co_return;
  }
  // Own echoes that were swapped or skipped have returned above, so they raise no banner; a merged
  // message does so only after it is in the chat.
  if (_socketBanner) _socketBanner(chatId, message);
}

// A message shows that its sender was active when it was sent, so the last-seen date moves forward
// without a question to the server. Chats with several users are left out. With 10:05 cached, a
// message sent at 10:03 changes nothing and one sent at 10:07 stores 10:07; a missing entry or one
// without a date is filled.
void RealtimeChatHandlers::bumpPeerLastActivityOnIncoming(const QString& chatId, const ChatMessage& message) {
  if (message->isMe) return;
  const QString userId = message->userId.value_or(QString()).trimmed();
  if (userId.isEmpty()) return;
  const auto chat = _deps.controller->findChatByIdLocal(chatId);
  if (!chat || isMultiUser((*chat)->type)) return;
  const ApiDateTime seen = toLocalForDisplay(ApiDateTime::utc(message->sentAt.microsecondsSinceEpoch()));
  auto& cache = lastActivityCache();
  const auto cached = cache.constFind(userId);
  if (cached != cache.cend() && *cached && (*cached)->microsecondsSinceEpoch() >= seen.microsecondsSinceEpoch()) return;
  cache.insert(userId, seen);
}

// Looks once per chat and socket generation for messages missed while the socket was down. If the
// newest known message is of 10:00 and the first one pushed after a reconnect is of 10:30,
// everything after 10:00 is requested. The next push at 10:31 finds the generation already noted
// and asks for nothing.
void RealtimeChatHandlers::maybeFillRealtimeGap(const QString& chatId, const std::optional<ChatMessage>& newest,
                                                const ChatMessage& incoming) {
  if (_gapScanGeneration.value(chatId, -1) == _socketGeneration) return;
  // Noted before the dates are compared, so a first message that shows no gap also uses up this
  // generation's check. The default of -1 above stands for a chat not scanned so far.
  _gapScanGeneration.insert(chatId, _socketGeneration);
  if (!newest || !(*newest)->sentAt.isBefore(incoming->sentAt)) return;
  const DateTime after = (*newest)->sentAt;
  socketLog(QStringLiteral("gap-fill"), QStringLiteral("chatId=%1 gen=%2 after=%3 inserted=%4")
                                            .arg(chatId)
                                            .arg(_socketGeneration)
                                            .arg(after.toIso8601(), incoming->id));
  console(QStringLiteral("[Realtime/Ctl] gap-fill chatId=%1 gen=%2 after=%3").arg(chatId).arg(_socketGeneration).arg(after.toIso8601()));
  start(discard(_deps.controller->loadChatMessagesAfter(chatId, after)), QStringLiteral("Realtime/gap-fill"));
}

// Chooses the controller work for each kind of event; while signed out, events are ignored. The
// event is owned by the coroutine's frame, which keeps the pointers from get_if valid across the
// waits. After a wait only locals and the controller are used, not this object. Awaited steps run
// in sequence, while started ones are follow-ups that the event does not wait for.
QCoro::Task<> RealtimeChatHandlers::applyServerEvent(ChatServerEvent event) {
  AppController* c = _deps.controller;
  if (!c->data().isLoggedIn) co_return;
  console(QStringLiteral("[AppCtl/Event] %1 %2").arg(eventTypeName(event), eventText(event)));
  console(QStringLiteral("[Realtime/Ctl] applyServerEvent ") + eventTypeName(event));
  if (auto* e = std::get_if<UserPresenceChanged>(&event)) {
    auto t = updatePeerOnlineInChats(e->userId, e->online);
    co_await std::move(t);
  } else if (auto* e = std::get_if<ChatDeleted>(&event)) {
    console(QStringLiteral("[AppCtl/Event] ChatDeleted chatId=") + e->chatId);
    start(c->removeChatsLocal({e->chatId}), QStringLiteral("Realtime/removeChatsLocal"));
  } else if (auto* e = std::get_if<ChatCleared>(&event)) {
    const QString chatId = e->chatId;
    // A known clearing date is passed on to the item refresh and is enough. Without one it is
    // unclear which messages remain, so the newest ones are loaded again after the refresh.
    const bool noDate = !e->clearedAt;
    auto t = c->refreshChatItem(chatId, e->clearedAt);
    co_await std::move(t);
    if (noDate) start(c->refreshNewestMessagesForChat(chatId), QStringLiteral("Realtime/refreshNewest"));
  } else if (auto* e = std::get_if<ChatPinsChanged>(&event)) {
    auto t = c->loadPinnedMessages(e->chatId);
    co_await std::move(t);
  } else if (auto* e = std::get_if<ChatUpdated>(&event)) {
    const QString chatId = e->chatId;
    auto t = c->refreshChatItem(chatId);
    co_await std::move(t);
    start(c->refreshNewestMessagesForChat(chatId), QStringLiteral("Realtime/refreshNewest"));
  } else if (auto* e = std::get_if<MessageReceived>(&event)) {
    auto t = c->refreshNewestMessagesForChat(e->chatId);
    co_await std::move(t);
  } else if (auto* e = std::get_if<MessageReactionsChanged>(&event)) {
    const QString chatId = e->chatId;
    auto t = c->loadChatMessageById(chatId, e->messageId);
    co_await std::move(t);
    // Tested after the wait, against the state as it is then. The unread reactions are reloaded
    // only for a chat that already has an entry, so this event does not create one.
    if (c->data().unreadReactionsByChat.contains(chatId)) {
      start(discard(c->loadChatUnreadReactions(chatId)), QStringLiteral("Realtime/loadChatUnreadReactions"));
    }
  } else if (auto* e = std::get_if<MessageDeleted>(&event)) {
    // The store's own soft delete: the pins and read guards of the message go too.
    auto t = c->softDeleteMessagesLocal(e->chatId, {e->messageId});
    co_await std::move(t);
  } else if (auto* e = std::get_if<MessageEdited>(&event)) {
    auto t = c->refreshChatMessagesInfo(e->chatId, QStringList{e->messageId}, false);
    co_await std::move(t);
  } else if (auto* e = std::get_if<MessageStateChanged>(&event)) {
    auto t = c->applyMessageStateChanged(e->chatId, e->messageId, e->state, e->actionUserId);
    co_await std::move(t);
  }
}

// ---- typing and presence -------------------------------------------------------------

void RealtimeChatHandlers::setUserTyping(const QString& chatId, const QString& userId, bool typing, bool longTyping) {
  const AppState& s = _deps.controller->state();
  const TypingByChat& current = longTyping ? s.longTypingByChat() : s.typingByChat();
  const bool has = current.value(chatId).contains(userId);
  // Nothing is published unless the mark really changes, so a stream of typing events from one
  // user leads to a single publish, and clearing a user who is not typing costs nothing.
  if (typing == has) return;
  TypingByChat next = current;
  if (typing) {
    next[chatId].insert(userId);
  } else {
    next[chatId].remove(userId);
    // A chat whose last typer is gone leaves the map altogether. The quick exit in
    // clearTypingFor() relies on this: contains(chatId) has to mean that somebody types there.
    if (next[chatId].isEmpty()) next.remove(chatId);
  }
  AppState::Changes ch;
  if (longTyping) ch.longTypingByChat = next;
  else ch.typingByChat = next;
  _deps.controller->publish(s.copyWith(ch));
  // On expiry the timer has already fired, so its entry is only removed, not cancelled.
  // clearTypingFor() cancels and takes out its timers before it comes here and so leaves nothing
  // for this step.
  if (!typing && !longTyping) {
    auto it = _typingTimers.find(chatId);
    if (it != _typingTimers.end()) {
      it->remove(userId);
      if (it->isEmpty()) _typingTimers.erase(it);
    }
  }
}

// This kind of typing has no stop event: the mark ends when kTypingMs pass without a further
// event, or when a message clears it. Each event restarts the time, so events at 0 s and 1 s let
// the mark end kTypingMs after the second.
void RealtimeChatHandlers::onTyping(const TypingEvent& e) {
  _deps.controller->holdPublishesForThisTurn();
  if (e.chatId.isEmpty() || e.userId.isEmpty()) return;
  // Has to be read before the mark is set, after which the user would always be found. It limits
  // the public id look-up to the first event of a typing run.
  const bool fresh = !_deps.controller->state().typingByChat().value(e.chatId).contains(e.userId);
  setUserTyping(e.chatId, e.userId, true, false);
  if (fresh) learnTyperPublicId(e.userId);
  auto& timers = _typingTimers[e.chatId];
  if (const TimerId old = timers.value(e.userId)) _deps.clock->cancelTimer(old);
  const QString chatId = e.chatId, userId = e.userId;
  timers.insert(userId, _deps.clock->startTimer(std::chrono::milliseconds(kTypingMs), [this, chatId, userId] {
    setUserTyping(chatId, userId, false, false);
  }));
}

// Here a start and a stop are sent, and the timer is the fallback that removes the mark after
// kLongTypingMs when no stop arrives. A repeated start replaces the running timer and so prolongs
// the mark.
void RealtimeChatHandlers::onLongTyping(const LongTypingEvent& e) {
  _deps.controller->holdPublishesForThisTurn();
  if (e.chatId.isEmpty() || e.userId.isEmpty()) return;
  kHandlersLog.log(LogLevel::info, QStringLiteral("long-typing %1 apply chatId=%2 userId=%3").arg(e.started ? "START" : "STOP", e.chatId, e.userId));
  const QString chatId = e.chatId, userId = e.userId;
  if (e.started) {
    const bool fresh = !_deps.controller->state().longTypingByChat().value(chatId).contains(userId);
    setUserTyping(chatId, userId, true, true);
    if (fresh) learnTyperPublicId(userId);
    auto& timers = _longTypingTimers[chatId];
    if (const TimerId old = timers.value(userId)) _deps.clock->cancelTimer(old);
    timers.insert(userId, _deps.clock->startTimer(std::chrono::milliseconds(kLongTypingMs), [this, chatId, userId] {
      setUserTyping(chatId, userId, false, true);
    }));
    return;
  }
  auto it = _longTypingTimers.find(chatId);
  if (it != _longTypingTimers.end()) {
    // For a user without a timer take() gives 0 and nothing is cancelled, so a stop that had no
    // start passes through without effect.
    if (const TimerId t = it->take(userId)) _deps.clock->cancelTimer(t);
    if (it->isEmpty()) _longTypingTimers.erase(it);
  }
  setUserTyping(chatId, userId, false, true);
}

// Typers come by numeric internal id while a message names its sender by
// public id (or the other way round): the public id of a numeric typer is
// asked for when the typing starts, so that the sender's message clears it.
void RealtimeChatHandlers::learnTyperPublicId(const QString& typerId) {
  bool numeric = false;
  const qint64 id = typerId.trimmed().toLongLong(&numeric);
  // Only a positive whole number is taken for an internal id: "42" is looked up, while an id with
  // letters is taken to be public already and needs no question.
  if (!numeric || id <= 0 || !_deps.resolvePublicId) return;
  if (_deps.cachedPublicId && _deps.cachedPublicId(id)) return;
  QCoro::Task<std::optional<QString>> resolving = _deps.resolvePublicId(id);
  start(discard(std::move(resolving)), QStringLiteral("Realtime/UserIdResolver.resolve"));
}

// The chat's typer ids that name this user: the id itself, and an id of the
// other kind whose public id the resolver already knows to be the same.
QSet<QString> RealtimeChatHandlers::typersMatching(const QString& chatId, const QString& userId) const {
  // The given id is in the result even if that user is not typing, since clearing an absent mark
  // does nothing. Without a cache of public ids it is the only entry.
  QSet<QString> out{userId};
  if (!_deps.cachedPublicId) return out;
  auto publicOf = [this](const QString& id) -> std::optional<QString> {
    bool numeric = false;
    const qint64 n = id.trimmed().toLongLong(&numeric);
    if (!numeric || n <= 0) return std::nullopt;
    return _deps.cachedPublicId(n);
  };
  const std::optional<QString> ownPublic = publicOf(userId);
  const AppState& s = _deps.controller->state();
  for (const TypingByChat* typing : {&s.typingByChat(), &s.longTypingByChat()}) {
    for (const QString& typer : typing->value(chatId)) {
      if (typer == userId) continue;
      const std::optional<QString> typerPublic = publicOf(typer);
      // Both directions are needed. If 42 is cached as "p7", a message from "p7" finds the typer
      // "42" through the first test, and a message from "42" finds the typer "p7" through the
      // second. Ids whose pairing is not cached stay unmatched.
      if ((typerPublic && *typerPublic == userId) || (ownPublic && *ownPublic == typer)) out.insert(typer);
    }
  }
  return out;
}

// With a user id only that user's marks and timers go, under each id known for the user; without
// one the whole chat is cleared. Timers are cancelled before the marks, so none fires later for a
// typing run that has ended.
void RealtimeChatHandlers::clearTypingFor(const QString& chatId, const std::optional<QString>& userId) {
  // Most messages arrive in chats where nobody types: nothing to clear.
  const AppState& now = _deps.controller->state();
  if (!_typingTimers.contains(chatId) && !_longTypingTimers.contains(chatId) && !now.typingByChat().contains(chatId) &&
      !now.longTypingByChat().contains(chatId)) {
    return;
  }
  if (userId && !userId->isEmpty()) {
    for (const QString& typer : typersMatching(chatId, *userId)) {
      for (auto* timers : {&_typingTimers, &_longTypingTimers}) {
        auto it = timers->find(chatId);
        if (it == timers->end()) continue;
        if (const TimerId t = it->take(typer)) _deps.clock->cancelTimer(t);
        if (it->isEmpty()) timers->erase(it);
      }
      // Both kinds of typing are ended, whichever one was shown; the call for a kind that was not
      // set returns without publishing.
      setUserTyping(chatId, typer, false, false);
      setUserTyping(chatId, typer, false, true);
    }
    return;
  }
  for (auto* timers : {&_typingTimers, &_longTypingTimers}) {
    for (TimerId t : timers->take(chatId)) _deps.clock->cancelTimer(t);
  }
  const AppState& s = _deps.controller->state();
  if (!s.typingByChat().contains(chatId) && !s.longTypingByChat().contains(chatId)) return;
  // Both maps go into one set of changes, so that listeners get a single new state. A map without
  // this chat stays unset and is not copied.
  AppState::Changes ch;
  if (s.typingByChat().contains(chatId)) {
    TypingByChat t = s.typingByChat();
    t.remove(chatId);
    ch.typingByChat = t;
  }
  if (s.longTypingByChat().contains(chatId)) {
    TypingByChat t = s.longTypingByChat();
    t.remove(chatId);
    ch.longTypingByChat = t;
  }
  _deps.controller->publish(s.copyWith(ch));
}

void RealtimeChatHandlers::onUserPresence(const UserPresenceEvent& e) {
  _deps.controller->holdPublishesForThisTurn();
  if (e.userId.isEmpty()) return;
  start(applyServerEvent(UserPresenceChanged{e.userId, e.online}), QStringLiteral("Realtime/presence"));
}

// Writes the presence into each chat the user takes part in and commits once for all of them. If
// "p7" is already online in chat A but not in chat B, an online event changes only B; if no chat
// differs, nothing is committed. The account's own id is ignored.
QCoro::Task<> RealtimeChatHandlers::updatePeerOnlineInChats(QString userId, bool online) {
  AppController* c = _deps.controller;
  const AppData& d = c->data();
  if (!d.isLoggedIn || userId.isEmpty()) co_return;
  if (!d.accountQrId.trimmed().isEmpty() && userId == d.accountQrId.trimmed()) co_return;
  // The list and each altered chat are copies, so the current state stays as it was until commit()
  // receives the new one.
  QList<Chat> chats = d.chats;
  bool changed = false;
  for (Chat& chat : chats) {
    if (!chat->participantIds.contains(userId)) continue;
    const bool has = chat->onlineParticipantIds.contains(userId);
    if (online == has) continue;
    QSet<QString> ids = chat->onlineParticipantIds;
    if (online) ids.insert(userId);
    else ids.remove(userId);
    Chat::Changes ch;
    ch.onlineParticipantIds = ids;
    chat = chat.copyWith(ch);
    changed = true;
  }
  if (!changed) co_return;
  AppData next = d;
  next.chats = chats;
  auto committing = c->commit(std::move(next));
  co_await std::move(committing);
  console(QStringLiteral("[AppCtl/Presence] peer=%1 online=%2 updated").arg(userId, boolText(online)));
}

QCoro::Task<> RealtimeChatHandlers::refreshUserPresence(QString userId) {
  AppController* c = _deps.controller;
  const AppData& d = c->data();
  if (!d.isLoggedIn || userId.isEmpty() || userId == d.accountQrId.trimmed()) co_return;
  QPointer<RealtimeChatHandlers> self(this);
  auto fetching = fetchLastActivityInfo(*c->_deps.api, userId);
  const std::optional<LastActivityInfo> info = co_await std::move(fetching);
  // No information means that the request gave no answer, which is not the same as offline: the
  // marks in the chats then stay as they are.
  if (!self || !info) co_return;
  auto updating = updatePeerOnlineInChats(userId, info->isOnline);
  co_await std::move(updating);
}

QCoro::Task<> RealtimeChatHandlers::refreshPeerPresenceFor(QString chatId) {
  const AppData& d = _deps.controller->data();
  if (!d.isLoggedIn || chatId.isEmpty()) co_return;
  const auto chat = _deps.controller->findChatByIdLocal(chatId);
  if (!chat || ((*chat)->type != ChatType::personal && (*chat)->type != ChatType::p2P)) co_return;
  const QString own = d.accountQrId.trimmed();
  for (const QString& id : (*chat)->participantIds) {
    if (id.isEmpty() || id == own) continue;
    auto refreshing = refreshUserPresence(id);
    co_await std::move(refreshing);
    // Ends after the first participant that is neither empty nor the account itself, which in a
    // chat of two is the other person.
    co_return;
  }
}

QCoro::Task<> RealtimeChatHandlers::refreshGroupMembersPresence(QString chatId) {
  const AppData& d = _deps.controller->data();
  if (!d.isLoggedIn || chatId.isEmpty()) co_return;
  const auto chat = _deps.controller->findChatByIdLocal(chatId);
  if (!chat) co_return;
  const ChatType type = (*chat)->type;
  if (type != ChatType::privateGroup && type != ChatType::publicGroup && type != ChatType::privateChannel &&
      type != ChatType::publicChannel) {
    co_return;
  }
  const QString own = d.accountQrId.trimmed();
  QSet<QString> seen;
  std::vector<QCoro::Task<>> refreshes;
  for (const QString& id : (*chat)->participantIds) {
    // Each member is asked for once, and never the account itself: participants "p1", own, "p2",
    // "p1" lead to two requests.
    if (id.isEmpty() || id == own || seen.contains(id)) continue;
    seen.insert(id);
    refreshes.push_back(refreshUserPresence(id));  // all start at once
  }
  // The requests are already running, so waiting for them in turn takes about as long as the
  // slowest one, not as long as all of them together.
  for (QCoro::Task<>& refresh : refreshes) {
    QCoro::Task<> waiting = std::move(refresh);
    co_await std::move(waiting);
  }
}

// ---- resync and the silence watchdog ------------------------------------------------------

QFuture<void> RealtimeChatHandlers::resyncAfterWakeOrNetwork(const QString& reason) {
  // Gives an already finished future, so that a caller always has something to wait on, also when
  // no resync takes place.
  auto done = [] {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
  };
  if (!_deps.controller->data().isLoggedIn) return done();
  // While the app is known to be in another state than resumed, network and reconnect events do
  // not start a resync; the later resume does. If no state was ever reported, the app is treated
  // as active.
  const bool runs = reason == QLatin1String("lifecycle-resumed") || !_lifecycle || *_lifecycle == AppLifecycleState::resumed;
  if (!runs) {
    console(QStringLiteral("[Realtime/Ctl] resync (%1) → skip (lifecycle=%2)").arg(reason, lifecycleName(_lifecycle)));
    return _resyncInFlight.value_or(done());
  }
  const qint64 now = _deps.clock->nowMicros();
  // Several triggers can come close together, and only the first does the work. By the 3 s named
  // in the log line, after a resync at 10 s one at 11.5 s is turned away and one at 13 s runs. A
  // throttled call does not move the stored time, so repeated triggers cannot put the next run
  // off. Its caller gets the future of the run in progress, if there is one.
  if (_lastResyncAtMicros && now - *_lastResyncAtMicros < kResyncThrottleMicros) {
    console(QStringLiteral("[Realtime/Ctl] resync (%1) → throttled (<3s since last)").arg(reason));
    return _resyncInFlight.value_or(done());
  }
  // Set before the channels are reopened, because the new connection may itself report a
  // reconnect, which then falls inside the throttle time instead of starting another round.
  _lastResyncAtMicros = now;
  console(QStringLiteral("[Realtime/Ctl] resync (%1)").arg(reason));
  if (_deps.connectivity) start(_deps.connectivity->recheck(), QStringLiteral("Realtime/connectivity recheck"));
  connectSignalR(_deps.controller->data());
  start(connectSocketIo(), QStringLiteral("Realtime/connectSocketIo"));
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  // The future and the run number have to be in place before runCatchUp() starts. The coroutine
  // reads the number at its beginning and could finish without suspending; a future stored after
  // that would remain as in flight although it had ended.
  _resyncInFlight = future;
  _resyncRun += 1;
  _resyncEpoch.set(_resyncEpoch.value() + 1);
  start(runCatchUp(reason, promise), QStringLiteral("Realtime/resync catch-up"));
  return future;
}

// Brings the chats up to date, by delta sync where possible and by loading the whole list when the
// delta is switched off or reports false. An unset deltaSyncEnabled counts as on. The promise is
// shared with the frame and finished on each way out, also after an error or when this object is
// gone, so nobody waits on it for ever.
QCoro::Task<> RealtimeChatHandlers::runCatchUp(QString reason, std::shared_ptr<QPromise<void>> done) {
  QPointer<RealtimeChatHandlers> self(this);
  const quint64 mine = _resyncRun;
  try {
    AppController* c = _deps.controller;
    const bool delta = !_deps.deltaSyncEnabled || _deps.deltaSyncEnabled();
    bool caughtUp = false;
    if (delta) {
      auto syncing = c->syncChatUpdates(reason);
      caughtUp = co_await std::move(syncing);
      if (!self) {
        done->finish();
        co_return;
      }
      if (caughtUp) c->kickHistoryReverify();
    }
    if (!caughtUp) {
      auto loading = c->loadChatList();
      co_await std::move(loading);
    }
  } catch (...) {
    console(QStringLiteral("[Realtime/Ctl] resync (%1) catch-up: %2").arg(reason, errorTextForm(std::current_exception())));
  }
  // Reached after an error too, so a finished future tells that the catch-up has ended, not that
  // it succeeded.
  done->finish();
  // A newer resync may have begun during the waits. If run 4 ends while run 5 is under way, the
  // numbers differ and the stored future, which belongs to run 5, is kept.
  if (self && _resyncRun == mine) _resyncInFlight.reset();
}

void RealtimeChatHandlers::notifyAppLifecycleState(AppLifecycleState state, bool keepSocketsAlive) {
  // Stored for each state, not only for resumed, because later network and reconnect triggers are
  // judged by it.
  _lifecycle = state;
  if (state != AppLifecycleState::resumed) return;
  kHandlersLog.log(LogLevel::info, QStringLiteral("[#75655] lifecycle=resumed keepSocketsAlive=") + boolText(keepSocketsAlive));
  resyncAfterWakeOrNetwork(QStringLiteral("lifecycle-resumed"));
}

// The disconnect is awaited to its end before the new connect begins, so the two do not overlap.
// When a call is in progress nothing is done; if the silence lasts, a later watchdog tick asks
// again.
QCoro::Task<> RealtimeChatHandlers::forceSocketResync() {
  if (!_deps.socket) co_return;
  if (_deps.callInProgress && _deps.callInProgress()) {
    socketLog(QStringLiteral("forceSocketResync"), QStringLiteral("skip: call in progress (#75655 — disconnect = leave room)"));
    co_return;
  }
  console(QStringLiteral("[Realtime/Ctl] forceSocketResync → disconnect + connect"));
  QPointer<RealtimeChatHandlers> self(this);
  auto d = _deps.socket->disconnect();
  co_await std::move(d);
  if (!self) co_return;
  auto c = connectSocketIo();
  co_await std::move(c);
}

// Catches a connection that still reports itself as connected but delivers nothing. Signed out,
// without a socket or while disconnected there is nothing to judge, and before the first recorded
// event there is no point from which to measure.
void RealtimeChatHandlers::onSilenceWatchdogTick() {
  if (!_deps.controller->data().isLoggedIn || !_deps.socket || !_deps.socket->isConnected()) return;
  const auto last = _deps.socket->lastRealtimeEventAt();
  if (!last) return;
  // The event time has milliseconds, the clock microseconds. A last event at 1,000,000 ms becomes
  // 1,000,000,000 µs; with the clock at 1,090,000,000 µs the silence is 90,000,000 µs, logged as
  // 90 s. Silence exactly at the limit already forces the resync.
  const qint64 silence = _deps.clock->nowMicros() - last->toMSecsSinceEpoch() * 1000;
  if (silence < kSilenceLimitMicros) return;
  const qint64 seconds = silence / 1000000;
  console(QStringLiteral("[Realtime/Ctl] silence watchdog: socket silent for %1s while connected → force resync").arg(seconds));
  kHandlersLog.log(LogLevel::warning, QStringLiteral("Socket.IO silent for %1s while connected, force resync").arg(seconds));
  start(forceSocketResync(), QStringLiteral("Realtime/forceSocketResync"));
}

}  // namespace app
