/*
 * Turns pushes, socket messages and banner clicks into banners, chat store updates and opened
 * chats. Most work needs the AppController, which may be missing or signed out at startup, so some
 * requests retry on a timer, openChatById waits, and others are dropped. Fire-and-forget work goes
 * through start(), which logs failures because no caller awaits them. Coroutines check a QPointer
 * after a wait before touching members again, since this object or the controller may be gone by
 * then. A chat list refresh that could not start stays flagged and is tried again when the
 * application resumes.
 */
#include "state/message_push/pel_message_push_impl.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <qcorosignal.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "utils/mention_parser.h"
#include "state/app_controller/app_controller.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kControllerLog(QStringLiteral("AppController"));
const QString kReplyFailedEnglish = QStringLiteral("Reply was not sent. Open the chat and try again.");

void push(const QString& text, const QString& details) { appLog(LogLabel::push, text, details); }

void print(const QString& operation, std::exception_ptr error) {
  qDebug().noquote() << QStringLiteral("[PelMessagePush.%1]").arg(operation) << describeException(error);
}

// Started work prints its failure under the operation's name instead of
// reaching the uncaught-error handling: none of these report to a caller.
QCoro::Task<> printed(QCoro::Task<> task, QString operation) {
  try {
    co_await std::move(task);
  } catch (...) {
    print(operation, std::current_exception());
  }
}

// Gives a task with a result the type that start() takes. The result is dropped, but an exception
// still passes through to printed().
template <typename T>
QCoro::Task<> discard(QCoro::Task<T> task) {
  co_await std::move(task);
}

// The operation name labels both the printed failure and the fire-and-forget task.
void start(QCoro::Task<> task, const QString& operation) {
  fireAndForget(printed(std::move(task), operation), QStringLiteral("PelMessagePush.") + operation);
}

bool isPersonal(ChatType type) { return type == ChatType::personal || type == ChatType::p2P; }

// The contact's name wins over the name carried by the message. The chat title is a last resort
// and used for personal chats alone, since a group's title does not name the sender. Empty when
// nothing fits.
QString senderName(const ChatMessage& message, const std::optional<Chat>& chat, const AppData& data) {
  const QString userId = message->userId.value_or(QString()).trimmed();
  if (!userId.isEmpty()) {
    for (const PelorinContact& c : data.pelorinContacts) {
      if (c.id == userId && !c.name.isEmpty()) return c.name;
    }
  }
  if (!message->senderName.isEmpty()) return message->senderName;
  if (!chat) return {};
  if (isPersonal((*chat)->type) && !(*chat)->title.isEmpty()) return (*chat)->title;
  return {};
}

// Finds the name for a mentioned user: first a contact with that id, then the title of a personal
// chat that lists the id among its participants. The first match wins, and an unknown user gives
// an empty string.
QString participantName(const QString& userId, const AppData& data) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) return {};
  for (const PelorinContact& c : data.pelorinContacts) {
    if (c.id.trimmed() == id && !c.name.trimmed().isEmpty()) return c.name.trimmed();
  }
  for (const Chat& chat : data.chats) {
    if (!isPersonal(chat->type) || chat->title.trimmed().isEmpty()) continue;
    for (const QString& p : chat->participantIds) {
      if (p.trimmed() == id) return chat->title.trimmed();
    }
  }
  return {};
}

// A raw action value as logs show it: its keys, never a typed reply.
QString describeRaw(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return QStringLiteral("map keys=") + value.toMap().keys().join(QLatin1Char(','));
  // Anything but a map shows its type alone, so a plain string appears as (QString) and its
  // content stays out of the log.
  return QStringLiteral("(%1)").arg(QString::fromLatin1(value.typeName() ? value.typeName() : "null"));
}

QString outcomeName(ChatOpenOutcome outcome) {
  switch (outcome) {
    case ChatOpenOutcome::pushed: return QStringLiteral("pushed");
    case ChatOpenOutcome::pane: return QStringLiteral("pane");
    case ChatOpenOutcome::samePane: return QStringLiteral("samePane");
    case ChatOpenOutcome::sameFullscreen: return QStringLiteral("sameFullscreen");
  }
  return {};
}

}  // namespace

// The clock and banners are used without a null check and must outlive this object. _prefetch is
// built from _deps, so _deps has to stay declared before it.
PelMessagePushImpl::PelMessagePushImpl(Deps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _prefetch(*_deps.clock) {
  // The window's focus decides with the banners from the first message on.
  _deps.banners->setWindowFocused(desktopWindowFocused.value());
  _focusListener = desktopWindowFocused.listen([this](const bool& focused) { _deps.banners->setWindowFocused(focused); });
}

// The listener captures this, so a focus change after destruction would otherwise call into a dead
// object.
PelMessagePushImpl::~PelMessagePushImpl() { desktopWindowFocused.unlisten(_focusListener); }

// Keeps the banners and the socket's handlers in agreement about the open chat. Both calls belong
// together, as do the two in unregisterForegroundChat.
void PelMessagePushImpl::registerForegroundChat(const QString& chatId) {
  _deps.banners->registerForegroundChat(chatId);
  if (_deps.setSocketForegroundChat) _deps.setSocketForegroundChat(chatId.trimmed());
}

void PelMessagePushImpl::unregisterForegroundChat(const QString& chatId) {
  // A late call from a screen already replaced changes nothing: after registering A and then B,
  // unregistering A leaves B in the foreground.
  if (!_deps.banners->isForegroundChat(chatId)) return;
  _deps.banners->unregisterForegroundChat(chatId);
  if (_deps.setSocketForegroundChat) _deps.setSocketForegroundChat(QString());
}

// Completes at once and removes no banner; clearMessageNotifications does the removal by message
// id.
QCoro::Task<> PelMessagePushImpl::clearChatNotifications(QString) { co_return; }

// Returns null both without a controller and when signed out, so callers treat the two cases alike
// as not ready.
AppController* PelMessagePushImpl::signedInController() const {
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  return c && c->data().isLoggedIn ? c : nullptr;
}

// Runs the request again after a delay with the attempt count raised by one. The first call has
// attempt 0, so with a limit of 3 the attempts 0, 1 and 2 each schedule another and attempt 3
// gives up.
void PelMessagePushImpl::retry(int attempt, std::function<void(int)> again) {
  if (attempt >= kRootRetries) return;  // dropped without a trace, as asked
  QPointer<PelMessagePushImpl> self(this);
  _deps.clock->startTimer(kRootRetryDelay, [self, again = std::move(again), attempt] {
    // The callbacks passed in capture a plain this, and this check is what keeps them from running
    // after destruction.
    if (self) again(attempt + 1);
  });
}

// ---- the chat store's follow-ups ---------------------------------------------

void PelMessagePushImpl::applyMetaFromPush(const QString& chatId, const std::optional<QString>& messageId,
                                           const std::optional<QString>& state, const std::optional<QString>& status) {
  // Without a message id there is no cached message to patch.
  if (!messageId || messageId->isEmpty()) return;
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  if (!c) return;
  start(applyPelMessagePushMeta(*c, chatId, *messageId, state, status), QStringLiteral("applyMetaFromPush"));
}

// Patches the state and status of one cached message. Every use of the controller reference comes
// before the single co_await; code added after it would need a QPointer, as the controller may be
// destroyed during the wait.
QCoro::Task<> PelMessagePushImpl::applyPelMessagePushMeta(AppController& controller, QString chatId, QString messageId,
                                                         std::optional<QString> state, std::optional<QString> status) {
  if (!controller.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty()) co_return;
  std::optional<ChatMessageState> newState;
  std::optional<ChatMessageStatus> newStatus;
  if (state && !state->isEmpty()) {
    newState = chatMessageStateFromAny(*state);
    // A value that cannot be parsed is logged and then ignored, so a valid status still applies
    // beside a bad state, and the other way round.
    if (!newState) kControllerLog.log(LogLevel::warning, QStringLiteral("applyPelMessagePushMeta state parse failed: ") + *state);
  }
  if (status && !status->isEmpty()) {
    newStatus = chatMessageStatusFromAny(*status);
    if (!newStatus) kControllerLog.log(LogLevel::warning, QStringLiteral("applyPelMessagePushMeta status parse failed: ") + *status);
  }
  if (!newState && !newStatus) co_return;
  const MessageList& list = controller.data().messages.chat(chatId);
  const auto at = list.indexOfId(messageId);
  // A message that is not cached is left alone; nothing is loaded for it here.
  if (!at) co_return;
  const ChatMessage current = list.at(*at);
  const ChatMessageState nextState = newState.value_or(current->state);
  const ChatMessageStatus nextStatus = newStatus.value_or(current->status);
  // Skips the write when the push repeats what the cache already holds.
  if (nextState == current->state && nextStatus == current->status) co_return;
  auto patching = controller.updateMessagesLocal(chatId, {messageId}, [nextState, nextStatus](const ChatMessage& m) {
    return m.copyWith({.state = nextState, .status = nextStatus});
  });
  co_await std::move(patching);
}

void PelMessagePushImpl::markIncomingDelivered(const QString& chatId, const QString& messageId) {
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  if (chatId.isEmpty() || messageId.isEmpty() || !c) return;
  start(c->markIncomingMessageDelivered(chatId, messageId), QStringLiteral("markIncomingDelivered"));
}

// Unlike prefetch, this does not retry: when nobody is signed in the request is dropped.
void PelMessagePushImpl::refreshIfChatVisible(const QString& chatId) {
  const QString id = chatId.trimmed();
  if (id.isEmpty() || !_deps.banners->isForegroundChat(id)) return;
  if (AppController* c = signedInController()) start(c->refreshNewestMessagesForChat(id), QStringLiteral("refreshIfChatVisible"));
}

void PelMessagePushImpl::prefetchChatMessages(const QString& chatId) { prefetch(chatId, std::nullopt, 0); }

void PelMessagePushImpl::prefetchChatMessage(const QString& chatId, const QString& messageId) {
  // A blank id is refused here, since the shared prefetch would otherwise build a key without a
  // message part.
  if (messageId.trimmed().isEmpty()) return;
  prefetch(chatId, messageId, 0);
}

void PelMessagePushImpl::prefetch(const QString& chatId, const std::optional<QString>& messageId, int attempt) {
  const QString chat = chatId.trimmed();
  if (chat.isEmpty()) return;
  if (!signedInController()) {
    // The trimmed ids and the next attempt number are carried along, so the retry limit holds
    // across the whole chain of timers.
    retry(attempt, [this, chat, messageId](int next) { prefetch(chat, messageId, next); });
    return;
  }
  // Chat c1 has the key "c1" and its message m7 the key "c1#m7", so loading the whole chat and
  // loading one message are throttled apart from each other.
  const QString key = messageId ? chat + QLatin1Char('#') + messageId->trimmed() : chat;
  // A successful start must be matched by finish() with the same key, which runPrefetch does at
  // its end.
  if (!_prefetch.tryStart(key)) {
    push(QStringLiteral("prefetch"), messageId ? QStringLiteral("msg %1 throttled/in-flight, skip").arg(key)
                                               : QStringLiteral("chatId=%1 throttled/in-flight, skip").arg(chat));
    return;
  }
  fireAndForget(runPrefetch(chat, messageId ? std::optional<QString>(messageId->trimmed()) : std::nullopt, key),
                QStringLiteral("PelMessagePush.prefetch"));
}

QCoro::Task<> PelMessagePushImpl::runPrefetch(QString chatId, std::optional<QString> messageId, QString key) {
  QPointer<PelMessagePushImpl> self(this);
  // Not null here: prefetch has just checked it, and a QCoro task runs at once up to its first
  // wait. Neither branch uses it again after waiting.
  QPointer<AppController> c(signedInController());
  try {
    if (!messageId) {
      push(QStringLiteral("prefetch"), QStringLiteral("chatId=%1 start").arg(chatId));
      auto refreshing = c->refreshNewestMessagesForChat(chatId);
      co_await std::move(refreshing);
      push(QStringLiteral("prefetch"), QStringLiteral("chatId=%1 done").arg(chatId));
    } else {
      auto loading = c->loadChatMessageById(chatId, *messageId);
      co_await std::move(loading);
      push(QStringLiteral("prefetch"), QStringLiteral("msg %1 done").arg(key));
    }
  } catch (...) {
    // Failures end here, so the key below is released after a failed load as well.
    print(messageId ? QStringLiteral("prefetchChatMessage") : QStringLiteral("prefetchChatMessages"), std::current_exception());
  }
  // When this object is gone, its throttle is gone with it and there is nothing to release.
  if (self) _prefetch.finish(key);
}

void PelMessagePushImpl::requestUnreadReactionsRefresh(const QString& chatId, int attempt) {
  if (chatId.isEmpty()) return;
  AppController* c = signedInController();
  if (!c) {
    // Used for a missing controller as well as for a signed-out one, so a push that arrives during
    // startup still gets its refresh if sign-in comes within the retries.
    retry(attempt, [this, chatId](int next) { requestUnreadReactionsRefresh(chatId, next); });
    return;
  }
  start(discard(c->loadChatUnreadReactions(chatId)), QStringLiteral("requestUnreadReactionsRefresh"));
}

void PelMessagePushImpl::requestChatListRefresh(int attempt) {
  AppController* c = signedInController();
  if (!c) {
    // The flag outlasts the retries. If they run out before sign-in, onAppLifecycleResumed starts
    // a new round.
    _chatListRefreshPending = true;
    retry(attempt, [this](int next) { requestChatListRefresh(next); });
    return;
  }
  // A cleared flag means that a load was started, not that it succeeded.
  _chatListRefreshPending = false;
  try {
    start(discard(c->loadChatList()), QStringLiteral("requestChatListRefresh"));
  } catch (...) {
    print(QStringLiteral("requestChatListRefresh"), std::current_exception());
    _chatListRefreshPending = true;
  }
}

// Parameters are taken by value here and in the next two coroutines, so they stay valid while the
// banner work is suspended.
QCoro::Task<> PelMessagePushImpl::showForPayload(QString chatId, std::optional<QString> messageId, PushMap data) {
  auto showing = _deps.banners->showForPayload(chatId, messageId, std::move(data));
  co_await std::move(showing);
}

QCoro::Task<> PelMessagePushImpl::showForReactionPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                                         std::optional<QString> reactionId) {
  auto showing = _deps.banners->showForReactionPayload(chatId, messageId, std::move(data), reactionId);
  co_await std::move(showing);
}

QCoro::Task<> PelMessagePushImpl::clearMessageNotifications(QString chatId, QStringList messageIds) {
  auto clearing = _deps.banners->clearMessageNotifications(chatId, messageIds);
  co_await std::move(clearing);
}

void PelMessagePushImpl::applyReadElsewhere(const QString& chatId, const QStringList& messageIds) {
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  if (chatId.isEmpty() || messageIds.isEmpty() || !c) return;
  // Building a set drops message ids that the push listed twice.
  start(c->applyReadElsewhere(chatId, QSet<QString>(messageIds.begin(), messageIds.end())), QStringLiteral("applyReadElsewhere"));
}

void PelMessagePushImpl::requestSocketResync() {
  // Dropped when signed out, without a retry.
  if (!signedInController() || !_deps.forceSocketResync) return;
  start(_deps.forceSocketResync(), QStringLiteral("requestSocketResync"));
}

// ---- opening chats -------------------------------------------------------------

void PelMessagePushImpl::openChatById(const QString& chatId) { start(openChatById(chatId, false), QStringLiteral("openChatById")); }

void PelMessagePushImpl::openChatWithReaction(const QString& chatId, const std::optional<QString>& messageId,
                                              const std::optional<QString>& reactionId) {
  start(openChatWithReactionNow(chatId, messageId, reactionId), QStringLiteral("openChatWithReaction"));
}

QCoro::Task<> PelMessagePushImpl::openChatWithReactionNow(QString chatId, std::optional<QString> messageId,
                                                          std::optional<QString> reactionId) {
  if (chatId.isEmpty()) co_return;
  // Empty ids become absent ones, so whoever reads the jump sees just one form of "none".
  const auto nonEmpty = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? v : std::nullopt; };
  // Set before the chat is opened, so the jump target is already there when the chat screen
  // appears.
  pendingChatJumpNotifier.set(PendingChatJump{chatId, nonEmpty(messageId), nonEmpty(reactionId)});
  auto opening = openChatById(chatId, false);
  co_await std::move(opening);
}

// Opens a chat in stages: wait for a controller, wait for sign-in, open the screen, then refresh.
// The wait for a controller is limited by kRootRetries; the wait for sign-in has no time limit.
QCoro::Task<> PelMessagePushImpl::openChatById(QString chatId, bool knownChatOnly) {
  const QString log = QStringLiteral("openChatById");
  if (chatId.isEmpty()) {
    push(log, QStringLiteral("empty chatId, skip"));
    co_return;
  }
  QPointer<PelMessagePushImpl> self(this);
  for (int attempt = 0; !(_deps.controller && _deps.controller()); ++attempt) {
    if (attempt >= kRootRetries) {
      push(log, QStringLiteral("navigator never appeared chatId=%1 — giving up").arg(chatId));
      co_return;
    }
    // Logs attempts 0, 10, 20 and so on, to keep a long wait from flooding the log.
    if (attempt % 10 == 0) push(log, QStringLiteral("no navigator yet chatId=%1 attempt=%2").arg(chatId).arg(attempt));
    Clock::SleepAwaiter pause = _deps.clock->sleep(kRootRetryDelay);
    co_await pause;
    // The loop condition reads _deps, which belongs to this object, so it must be known to exist
    // after each sleep.
    if (!self) co_return;
  }
  QPointer<AppController> waiting(_deps.controller());
  if (!waiting->data().isLoggedIn) {
    push(log, QStringLiteral("waiting login chatId=") + chatId);
    // stateChanged may report other changes too, hence the test in a loop. The QPointer also ends
    // the loop when the controller is destroyed.
    while (waiting && !waiting->data().isLoggedIn) {
      auto changed = qCoro(waiting.data(), &AppController::stateChanged);
      co_await std::move(changed);
      if (!self) co_return;
    }
    push(log, QStringLiteral("login ready chatId=") + chatId);
  }
  // Looked up afresh, because the controller seen before the wait may have been destroyed or
  // replaced.
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  if (!c) {
    push(log, QStringLiteral("navigator gone after login wait chatId=") + chatId);
    co_return;
  }
  // Checked after sign-in, and against the local list alone: a chat the server knows but the list
  // lacks is skipped.
  if (knownChatOnly && !c->findChatByIdLocal(chatId)) {
    push(log, QStringLiteral("chat is not in the list, skip chatId=") + chatId);
    co_return;
  }
  std::optional<ChatOpenOutcome> outcome;
  if (_deps.openChatDetail) {
    auto opening = _deps.openChatDetail(chatId);
    outcome = co_await std::move(opening);
    if (!self) co_return;
  }
  // Opening the screen was another wait, so the controller is fetched once more.
  QPointer<AppController> owner(_deps.controller ? _deps.controller() : nullptr);
  if (outcome && owner) {
    const QString name = outcomeName(*outcome);
    // A chat already on screen gets its newest messages here, while a newly shown one leads to a
    // reload of the chat list.
    if (*outcome == ChatOpenOutcome::samePane || *outcome == ChatOpenOutcome::sameFullscreen) {
      push(log, QStringLiteral("same chat already open → refresh chatId=%1 %2").arg(chatId, name));
      start(owner->refreshNewestMessagesForChat(chatId), QStringLiteral("openChatById"));
    } else {
      push(log, QStringLiteral("navigated chatId=%1 %2").arg(chatId, name));
      start(discard(owner->loadChatList()), QStringLiteral("openChatById"));
    }
  } else if (!outcome) {
    push(log, QStringLiteral("no chat screen to open chatId=") + chatId);
  }
  // Reached even when no screen could be opened, so the list is still brought up to date.
  requestChatListRefresh();
}

void PelMessagePushImpl::routeLocalNotificationTap(const QString& payload) {
  push(QStringLiteral("routeLocalNotificationTap"), QStringLiteral("payload=") + (payload.isNull() ? QStringLiteral("(null)") : payload));
  // An empty or unreadable payload, or one without a chat id, stops here or just below, before the
  // window is raised.
  if (payload.isEmpty()) return;
  const auto parsed = MessageBanners::parseLocalPayload(payload);
  if (!parsed || parsed->chatId.isEmpty()) return;
  if (_deps.bringWindowToFront) _deps.bringWindowToFront();
  // A reaction banner also leaves a jump to its message; other types simply open the chat.
  if (parsed->type == QLatin1String("pel-reaction")) openChatWithReaction(parsed->chatId, parsed->messageId, parsed->reactionId);
  else openChatById(parsed->chatId);
}

void PelMessagePushImpl::onNotificationResponse(const QString&, const QString& actionKey, const QString& payload) {
  // No action key means that the banner itself was clicked and not one of its buttons.
  if (actionKey.isEmpty()) {
    routeLocalNotificationTap(payload);
    return;
  }
  const auto action = NotificationAction::fromResponse(actionKey, payload, std::nullopt);
  push(QStringLiteral("notif-action"),
       QStringLiteral("onDidReceiveNotificationResponse action=") + (action ? action->toString() : QStringLiteral("ignored")));
  // Passed on as a map, because handleNotificationActionInMain accepts raw values and parses them
  // itself.
  if (action) start(handleNotificationActionInMain(action->toMap()), QStringLiteral("handleNotificationActionInMain"));
}

// Waits for the banners to initialise and drops their result, so a caller cannot tell from this
// whether it succeeded.
QCoro::Task<> PelMessagePushImpl::init() {
  QCoro::Task<bool> initialising = banners().init();
  co_await std::move(initialising);
}

// Opens the chat whose banner launched the application. The launch id is read after the banners
// have initialised. The pointer is used unchecked before the first wait, which holds because the
// caller passes a live object and the task starts at once.
QCoro::Task<> consumeLaunch(QPointer<PelMessagePushImpl> self) {
  auto initialising = self->banners().init();
  co_await std::move(initialising);
  if (!self) co_return;
  const std::optional<QString> chatId = self->banners().takePendingLaunchChatId();
  appLog(LogLabel::push, QStringLiteral("#75641 consumePendingLaunch"), QStringLiteral("chatId=") + chatId.value_or(QStringLiteral("none")));
  if (!chatId) co_return;
  // After the next frame.
  QTimer::singleShot(0, self.data(), [self, id = *chatId] {
    if (self) self->openChatById(id);
  });
}

void PelMessagePushImpl::consumePendingLaunch() {
  start(consumeLaunch(QPointer<PelMessagePushImpl>(this)), QStringLiteral("consumePendingLaunch"));
}

void PelMessagePushImpl::onAppLifecycleResumed() {
  // Resuming clears the shown banners, then picks up a chat list refresh that found no signed-in
  // controller earlier.
  start(_deps.banners->clearAllNotifications(), QStringLiteral("clearAllNotifications"));
  if (_chatListRefreshPending) requestChatListRefresh();
}

// ---- the socket's banner -------------------------------------------------------

void PelMessagePushImpl::maybeShowSocketChatNotification(const QString& chatId, const ChatMessage& message) {
  // The user's own messages, deleted ones and those without a chat or message id get no banner.
  if (message->isMe || message->status == ChatMessageStatus::deleted || chatId.isEmpty() || message->id.isEmpty()) return;
  const QString id = message->id;
  const std::optional<QString> lifecycle = _deps.lifecycleState ? _deps.lifecycleState() : std::nullopt;
  QString reason;
  // An absent lifecycle state does not equal "resumed", so without a root the foreground rule
  // cannot hold a banner back. This rule is tested first and gives the recorded reason when both
  // apply.
  if (lifecycle == QLatin1String("resumed") && _deps.banners->shouldSuppressForegroundBanner(chatId)) {
    reason = QStringLiteral("foreground-ui");
  } else if (_deps.signalRConnected && _deps.signalRConnected()) {
    reason = QStringLiteral("signalr-connected");
  }
  // Just the foreground case remembers the id; a skip because SignalR is connected leaves it
  // unremembered.
  if (reason == QLatin1String("foreground-ui")) rememberNotified(id);
  if (!reason.isEmpty()) {
    // Recorded before the debug switch is read, so the report also lists messages that the switch
    // then lets through.
    if (_deps.recordFilter) _deps.recordFilter(chatId, id, reason, QStringLiteral("socket-banner"), QStringLiteral("socket-io"));
    if (!(_deps.pushShowAll && _deps.pushShowAll())) {
      push(QStringLiteral("socket-banner"), QStringLiteral("skip banner (%1) src=socket-io chatId=%2 msgId=%3").arg(reason, chatId, id));
      return;
    }
    push(QStringLiteral("socket-banner"), QStringLiteral("DEBUG show-anyway (would skip: %1) src=socket-io chatId=%2 msgId=%3").arg(reason, chatId, id));
  }
  AppController* c = _deps.controller ? _deps.controller() : nullptr;
  // Without a controller the data is empty and there is no chat, so the title falls back to the
  // sender name in the message and the icon stays empty.
  const AppData data = c ? c->data() : AppData();
  const std::optional<Chat> chat = c ? c->findChatByIdLocal(chatId) : std::nullopt;
  const QString sender = senderName(message, chat, data);
  QString title;
  if (chat && isMultiUser((*chat)->type) && !(*chat)->title.isEmpty()) {
    // Sender "Anna" in the group "Team" gives "Anna · Team", and an unknown sender gives "Team".
    // Other chats use their title, or the sender when that is empty.
    title = sender.isEmpty() ? (*chat)->title : sender + QStringLiteral(" · ") + (*chat)->title;
  } else {
    title = chat && !(*chat)->title.isEmpty() ? (*chat)->title : sender;
  }
  // Replaces mentions with names found by participantName. The lambda holds its own copy of the
  // data, so it does not depend on this scope.
  const QString body = MentionParser::renderPlain(message->text, [data](const QString& userId) { return participantName(userId, data); });
  start(_deps.banners->showForChatMessage(body, chatId, id, title, chat ? (*chat)->iconUrl : QString()),
        QStringLiteral("showForChatMessage"));
}

// ---- banner actions ------------------------------------------------------------

QCoro::Task<> PelMessagePushImpl::handleNotificationActionInMain(QVariant value) {
  // A value that is not a valid action is logged by its keys or type and then ignored.
  const std::optional<NotificationAction> action = NotificationAction::fromMap(value);
  push(QStringLiteral("notif-action"), QStringLiteral("main isolate ← ") + (action ? action->toString() : describeRaw(value)));
  if (!action) co_return;
  QPointer<AppController> c(_deps.controller ? _deps.controller() : nullptr);
  if (!c) {
    // Without a controller the action goes to NotificationActions, which works on the server API
    // directly.
    if (_deps.directActions) {
      auto direct = _deps.directActions->performNotificationActionDirect(*action);
      co_await std::move(direct);
    }
    co_return;
  }
  try {
    if (action->actionId == QLatin1String("reply")) {
      const QString text = action->input.value_or(QString()).trimmed();
      // A blank reply ends here: nothing is sent and the message is not marked read.
      if (text.isEmpty()) co_return;
      auto sending = c->sendMessage(action->chatId, text);
      co_await std::move(sending);
      push(QStringLiteral("notif-action"), QStringLiteral("reply via AppController chatId=%1 queued").arg(action->chatId));
      // The controller may have been destroyed while the reply was being sent.
      if (!c) co_return;
      // Answering also marks the message read. This comes after the send, so a send that throws
      // leaves the message unread.
      auto marking = c->markMessagesRead(action->chatId, {action->messageId});
      co_await std::move(marking);
    } else if (action->actionId == QLatin1String("mark_read")) {
      auto marking = c->markMessagesRead(action->chatId, {action->messageId});
      co_await std::move(marking);
    }
  } catch (...) {
    // Errors end in the push log, so a failed action does not reach the awaiting caller.
    push(QStringLiteral("notif-action"), QStringLiteral("main handler ERROR ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> PelMessagePushImpl::notifyReplyFailed(QString chatId, QString messageId) {
  const std::optional<QString> localized = _deps.replyFailedText ? _deps.replyFailedText() : std::nullopt;
  // An empty translation counts as missing, so the banner does not appear without text.
  const QString text = localized && !localized->isEmpty() ? *localized : kReplyFailedEnglish;
  // The suffix gives the failure its own id: for message m7 it is "m7-reply-failed", distinct from
  // the id of the message's own banner.
  auto showing = _deps.banners->showForChatMessage(text, chatId, messageId + QStringLiteral("-reply-failed"),
                                                   QStringLiteral("Pelorin"), QString(), false);
  co_await std::move(showing);
}

}  // namespace app
