/*
 * Takes each push through type, account and addressee checks, in that order, before a handler may
 * touch any chat state. The message and reaction handlers first bring chat data up to date through
 * the banner service, then choose between opening the chat after a tap, showing a banner and
 * skipping it with a logged reason. The class keeps nothing between pushes but its dependencies,
 * so what was notified or is on screen is asked of the banner service each time.
 */
#include "domain/push/notification_service_impl.h"

#include <QDebug>
#include <QSet>

#include "app_core_kit/limited_json.h"
#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "domain/push/signalr_service.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kNotificationLog(QStringLiteral("NotificationService"));

void note(LogLevel level, const QString& text) {
  LogOptions o;
  o.tagName = QStringLiteral("notification");
  kNotificationLog.log(level, text, o);
}

void push(const QString& type, const QString& details) { appLog(LogLabel::push, type, details); }

// The chat of a message or reaction push; logs and gives the empty text when there is none.
QString chatIdOf(const QString& type, const PushMap& data);

QString yesNo(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString orNa(const std::optional<QString>& v) { return v ? *v : QStringLiteral("n/a"); }

const QSet<QString>& callTypes() {
  static const QSet<QString> types = {"pel_vci", "pel_vcj", "pel_vcr", "pel_vcb", "pel_vcc", "pel_vce", "pel_vca"};
  return types;
}

}  // namespace

QStringList PushFollowUps::parseReadMessageIds(const QString& text) {
  QStringList ids;
  if (text.trimmed().isEmpty()) return ids;
  const std::optional<nlohmann::json> parsed = parseLimitedJson(text.toStdString());
  if (!parsed || !parsed->is_array()) return ids;
  for (const auto& item : *parsed) {
    if (!item.is_string()) continue;
    const QString id = QString::fromStdString(item.get<std::string>()).trimmed();
    // First occurrences keep their order: a list of " a ", "b", "a" and the number 5 gives a and
    // b.
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  }
  return ids;
}

QString NotificationServiceImpl::extractRefNo(const PushMap& payload) {
  for (const char* key : {"RefNo", "refNo"}) {
    const auto it = payload.find(key);
    // A null value counts as absent, but the first key with any other value decides, even when it
    // yields no text. RefNo null with refNo c7 gives c7, while RefNo empty with refNo c7 gives the
    // empty text.
    if (it == payload.end() || it->is_null()) continue;
    return PushIngest::readString(*it).value_or(QString());
  }
  return {};
}

namespace {
QString chatIdOf(const QString& type, const PushMap& data) {
  const QString chatId = NotificationServiceImpl::extractRefNo(data);
  if (chatId.isEmpty()) push(type, QStringLiteral("empty RefNo/chatId, skip type=") + type);
  return chatId;
}
}  // namespace

bool NotificationServiceImpl::isTagAllowedForNotificationCenter(const QString& tag, const QString& type) {
  static const QSet<QString> tags = {"pel-ar-accept", "pel-ar-new", "pel-ar-reject"};
  // The tag wins over the type, so a tag outside the list is refused even when the type is in it.
  // processNotification only logs the answer and does not hold a push back for it.
  const QString key = tag.isEmpty() ? type : tag;
  return !key.isEmpty() && tags.contains(key);
}

bool NotificationServiceImpl::isCallType(const QString& type) { return callTypes().contains(type); }

QString NotificationServiceImpl::lifecycle() const {
  return orNa(_deps.lifecycleState ? _deps.lifecycleState() : std::nullopt);
}

// The push is taken by value because the coroutine may suspend: its frame owns the copy, whereas a
// reference could outlive the caller's object.
QCoro::Task<> NotificationServiceImpl::processNotification(PushNotification p) {
  const QString source = p.source.value_or(QStringLiteral("n/a"));
  // The handlers read *p.source without a test, so the source must be filled in before any of them
  // runs.
  p.source = source;
  const PushIngestResult result = PushIngest::mergeDeclaredType(p.declaredType, p.payload);
  const QString type = result.type.value_or(QString()).trimmed();
  if (type.isEmpty()) {
    note(LogLevel::warning, QStringLiteral("processNotification: SKIP empty type after unify (declared=%1)").arg(p.declaredType));
    co_return;
  }
  const PushMap data = result.data.value_or(PushMap::object());
  const QString callerTag = p.callerTag.value_or(QString());
  appLog(LogLabel::push, QStringLiteral("processNotification"),
         QStringLiteral("declared=%1 type=%2 tag=%3 callerTag=%4 bg=%5 src=%6")
             .arg(p.declaredType, type, orNa(result.tag), orNa(p.callerTag), yesNo(p.background), source));
  // The payload itself is described by its keys and length: it may carry message texts.
  note(LogLevel::info, QStringLiteral("processNotification declared=%1 type=%2 tag=%3 allowedForCenter=%4 bg=%5 payload=%6")
                           .arg(p.declaredType, type, orNa(p.callerTag),
                                yesNo(isTagAllowedForNotificationCenter(callerTag, type)), yesNo(p.background),
                                SignalRService::describe(data)));

  const std::optional<QString> account = _deps.accountId ? _deps.accountId() : std::nullopt;
  // Nobody signed in, an empty id and an unset accountId function all end the push here.
  if (!account || account->isEmpty()) {
    push(type, QStringLiteral("SKIP no accountId type=") + type);
    co_return;
  }
  QString addressee;
  for (const char* key : {"user", "User", "FxidTo"}) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) continue;
    addressee = PushIngest::readString(*it).value_or(QString());
    break;
  }
  // A push that names no addressee is let through. One that names somebody is dropped unless isMe
  // confirms it, and so also when isMe is unset.
  if (!addressee.isEmpty() && !(_deps.isMe && _deps.isMe(addressee))) {
    push(type, QStringLiteral("SKIP user mismatch: push=%1 me=%2 type=%3 src=%4").arg(addressee, *account, type, source));
    co_return;
  }

  if (isCallType(type)) {
    if (!_deps.calls) {
      push(type, QStringLiteral("SKIP call type=%1 (no call handling in this build)").arg(type));
      co_return;
    }
    auto handling = _deps.calls->handleCallPush(type, data, p);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel-message")) {
    auto handling = onMessage(type, data, p);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel-reaction")) {
    auto handling = onReaction(type, data, p);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel-read")) {
    auto handling = onRead(type, data, p);
    co_await std::move(handling);
  } else {
    push(type, QStringLiteral("SKIP unknown type=%1 (no handler)").arg(type));
  }
}

bool NotificationServiceImpl::skipLocalBanner(bool background, const QString& chatId) const {
  // A background push is not held back by this rule, whatever is on screen.
  return !background && _deps.banners->shouldSuppressForegroundBanner(chatId);
}

QCoro::Task<> NotificationServiceImpl::onMessage(QString type, PushMap data, PushNotification p) {
  PushFollowUps& banners = *_deps.banners;
  const QString source = *p.source;
  const QString chatId = chatIdOf(type, data);
  if (chatId.isEmpty()) co_return;
  const auto messageId = PushIngest::metaValue(data, QStringLiteral("msg-id"));
  const auto state = PushIngest::metaValue(data, QStringLiteral("msg-state"));
  const auto status = PushIngest::metaValue(data, QStringLiteral("msg-status"));
  const bool tap = p.openedFromNotificationTap;
  push(type, QStringLiteral("rcvd src=%1 tag=%2 bg=%3 tap=%4 lifecycle=%5 chatId=%6 msgId=%7")
                 .arg(source, orNa(p.callerTag), yesNo(p.background), yesNo(tap), lifecycle(), chatId, orNa(messageId)));
  runSilenceKillerIfNeeded(chatId, type, messageId.value_or(QString()), tap, p.callerTag.value_or(QString()));
  banners.applyMetaFromPush(chatId, messageId, state, status);
  // A missing msg-state counts as created, and letter case does not matter; any other state leaves
  // the delivered mark alone, as does a tap.
  if (messageId && !tap && (!state || state->compare(QLatin1String("created"), Qt::CaseInsensitive) == 0)) {
    banners.markIncomingDelivered(chatId, *messageId);
  }
  banners.refreshIfChatVisible(chatId);
  // A tap opens the chat further down, and the foreground chat has just been offered to
  // refreshIfChatVisible, so neither gets a prefetch.
  if (!tap && !banners.isForegroundChat(chatId)) banners.prefetchChatMessages(chatId);

  QString reason;
  // The order matters: a message notified before keeps that reason even when the foreground rule
  // applies too. This first test holds for background pushes as well.
  if (messageId && banners.wasNotified(*messageId)) reason = QStringLiteral("alreadyNotified");
  else if (skipLocalBanner(p.background, chatId)) reason = QStringLiteral("foreground-ui");
  // A banner held back for the foreground counts as notified, so that a second push for the same
  // message, perhaps in the background after the user has left, finds alreadyNotified and stays
  // silent.
  if (reason == QLatin1String("foreground-ui") && messageId) banners.rememberNotified(*messageId);
  // The record depends on the reason and the tap alone, so with pushShowAll on a push can be
  // recorded as filtered and still get its banner.
  if (!reason.isEmpty() && !tap && _deps.recordFilter) {
    _deps.recordFilter(chatId, messageId.value_or(QString()), reason, QStringLiteral("pel-message"), source);
  }
  const bool showAll = _deps.pushShowAll && _deps.pushShowAll();
  if (tap) {
    push(type, QStringLiteral("opened from tap -> chatId=") + chatId);
    banners.openChatById(chatId);
  } else if (reason.isEmpty() || showAll) {
    if (!reason.isEmpty()) {
      push(type, QStringLiteral("DEBUG show-anyway (would skip: %1) src=%2 chatId=%3 msgId=%4").arg(reason, source, chatId, orNa(messageId)));
    }
    push(type, QStringLiteral("local notify src=%1 chatId=%2 bg=%3").arg(source, chatId, yesNo(p.background)));
    auto showing = banners.showForPayload(chatId, messageId, data);
    co_await std::move(showing);
  } else {
    push(type, QStringLiteral("skip banner (%1) src=%2 chatId=%3 msgId=%4").arg(reason, source, chatId, orNa(messageId)));
  }
  // All three branches lead here, but only once the banner task has finished; if it throws, the
  // exception goes to the caller and no refresh is asked.
  banners.requestChatListRefresh();
}

QCoro::Task<> NotificationServiceImpl::onReaction(QString type, PushMap data, PushNotification p) {
  PushFollowUps& banners = *_deps.banners;
  const QString source = *p.source;
  const QString chatId = chatIdOf(type, data);
  if (chatId.isEmpty()) co_return;
  const auto messageId = PushIngest::metaValue(data, QStringLiteral("msg-id"));
  const auto reactionId = PushIngest::metaValue(data, QStringLiteral("reaction-id"));
  const bool tap = p.openedFromNotificationTap;
  push(type, QStringLiteral("rcvd src=%1 tag=%2 bg=%3 tap=%4 lifecycle=%5 chatId=%6 msgId=%7 reactionId=%8")
                 .arg(source, orNa(p.callerTag), yesNo(p.background), yesNo(tap), lifecycle(), chatId, orNa(messageId),
                      orNa(reactionId)));
  runSilenceKillerIfNeeded(chatId, type, messageId.value_or(QString()), tap, p.callerTag.value_or(QString()));
  // Unlike in onMessage, the refresh is asked before the banner is awaited and does not depend on
  // how that task ends.
  banners.requestChatListRefresh();
  if (!tap) {
    banners.requestUnreadReactionsRefresh(chatId);
    if (messageId) banners.prefetchChatMessage(chatId, *messageId);
  }
  QString reason;
  // This test ignores the background flag, so a visible chat holds back the banner of a background
  // push too. wasNotified is not asked, because the message id names the message reacted to, which
  // may have had its own banner before.
  if (banners.isChatVisibleToUser(chatId)) reason = QStringLiteral("foreground-chat");
  else if (skipLocalBanner(p.background, chatId)) reason = QStringLiteral("foreground-ui");
  if (!reason.isEmpty() && !tap && _deps.recordFilter) {
    _deps.recordFilter(chatId, messageId.value_or(QString()), reason, QStringLiteral("pel-reaction"), source);
  }
  const bool showAll = _deps.pushShowAll && _deps.pushShowAll();
  if (tap) {
    push(type, QStringLiteral("opened from tap -> chatId=") + chatId);
    banners.openChatWithReaction(chatId, messageId, reactionId);
  } else if (reason.isEmpty() || showAll) {
    if (!reason.isEmpty()) {
      push(type, QStringLiteral("DEBUG show-anyway (would skip: %1) src=%2 chatId=%3 msgId=%4").arg(reason, source, chatId, orNa(messageId)));
    }
    push(type, QStringLiteral("local notify src=%1 chatId=%2 bg=%3").arg(source, chatId, yesNo(p.background)));
    auto showing = banners.showForReactionPayload(chatId, messageId, data, reactionId);
    co_await std::move(showing);
  } else {
    push(type, QStringLiteral("skip banner (%1) src=%2 chatId=%3").arg(reason, source, chatId));
  }
}

QCoro::Task<> NotificationServiceImpl::onRead(QString type, PushMap data, PushNotification p) {
  // Read pushes name the chat in the meta value chat-id, not in RefNo as messages and reactions
  // do.
  const QString chatId = PushIngest::metaValue(data, QStringLiteral("chat-id")).value_or(QString()).trimmed();
  const QStringList ids = PushFollowUps::parseReadMessageIds(PushIngest::metaValue(data, QStringLiteral("msg-ids")).value_or(QString()));
  push(type, QStringLiteral("rcvd src=%1 bg=%2 chatId=%3 ids=%4").arg(*p.source, yesNo(p.background), chatId).arg(ids.size()));
  if (chatId.isEmpty() || ids.isEmpty()) {
    push(type, QStringLiteral("empty chat-id/msg-ids, skip"));
    co_return;
  }
  // The banners go first and the read state follows once that task is done; if clearing throws,
  // applyReadElsewhere is not reached.
  auto clearing = _deps.banners->clearMessageNotifications(chatId, ids);
  co_await std::move(clearing);
  _deps.banners->applyReadElsewhere(chatId, ids);
}

void NotificationServiceImpl::runSilenceKillerIfNeeded(const QString& chatId, const QString& type, const QString& messageId,
                                                       bool openedFromTap, const QString& callerTag) {
  const std::optional<SocketState> socket = _deps.socket ? _deps.socket() : std::nullopt;
  std::optional<qint64> silence;
  if (socket && socket->lastRealtimeEventAt) silence = socket->lastRealtimeEventAt->secsTo(_deps.clock->now());
  qDebug().noquote() << QStringLiteral("[Realtime/Push] type=%1 tag=%2 chatId=%3 msgId=%4 connected=%5 silence=%6 lifecycle=%7")
                            .arg(type, callerTag.isEmpty() ? QStringLiteral("?") : callerTag, chatId, messageId,
                                 yesNo(socket && socket->connected),
                                 silence ? QString::number(*silence) + QLatin1Char('s') : QStringLiteral("n/a"), lifecycle());
  // A resync needs a connected socket with a known silence above 60 s: 60 does nothing, 61 asks
  // for it. Without any event so far the silence is unknown and nothing is asked. The line above
  // is logged in each case.
  if (!socket || !socket->connected || !silence || *silence <= 60 || openedFromTap) return;
  push(type, QStringLiteral("sio silent %1s while connected → force resync").arg(*silence));
  qDebug().noquote() << QStringLiteral("[Realtime/Push] force socket resync (silent %1s)").arg(*silence);
  _deps.banners->requestSocketResync();
}

QCoro::Task<> NotificationServiceImpl::initPushMessaging() {
  // The co_return below is not reached, yet it makes this function a coroutine: the exception is
  // kept in the task and comes out when the caller awaits it, not at the call.
  throw TextError(QStringLiteral("Unsupported ecosystem!"));
  co_return;
}

}  // namespace app
