/*
 * Turns a banner response or a variant map into a NotificationAction, giving none when a needed
 * field is missing, and carries an action out directly through the API. A reply is sent first; the
 * message is then marked delivered and read, unless the reply failed. Request failures become
 * result codes in the log, and a failed reply ends in a call to notifyReplyFailed.
 */
#include "domain/push/notification_action.h"

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/push/message_banners.h"
#include "errors/api_error.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

void actionLog(const QString& details) { appLog(LogLabel::push, QStringLiteral("notif-action"), details); }

bool known(const QString& id) { return id == QLatin1String("reply") || id == QLatin1String("mark_read"); }

}  // namespace

std::optional<NotificationAction> NotificationAction::fromResponse(const QString& actionId, const QString& payload,
                                                                   const std::optional<QString>& input) {
  if (!known(actionId)) return std::nullopt;
  const auto local = MessageBanners::parseLocalPayload(payload);
  // The direct path marks exactly this message, so a payload without its id is refused.
  if (!local || local->type != QLatin1String("pel-message") || !local->messageId || local->messageId->isEmpty()) {
    return std::nullopt;  // reaction banners have no actions
  }
  return NotificationAction{actionId, local->chatId, *local->messageId, input};
}

std::optional<NotificationAction> NotificationAction::fromMap(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  NotificationAction a{map.value("actionId").toString(), map.value("chatId").toString(), map.value("messageId").toString(), {}};
  if (a.actionId.isEmpty() || a.chatId.isEmpty() || a.messageId.isEmpty()) return std::nullopt;
  // A present key with empty text gives an empty input, a missing key gives none. toMap leaves the
  // key out likewise, so the two cases stay apart on a round trip.
  if (map.contains("input")) a.input = map.value("input").toString();
  return a;
}

QVariantMap NotificationAction::toMap() const {
  QVariantMap map{{"actionId", actionId}, {"chatId", chatId}, {"messageId", messageId}};
  if (input) map.insert("input", *input);
  return map;
}

QString NotificationAction::toString() const {
  return QStringLiteral("NotificationAction(%1 chatId=%2 msgId=%3 input=%4)")
      .arg(actionId, chatId, messageId, input ? QStringLiteral("%1 chars").arg(input->size()) : QStringLiteral("null"));
}

QCoro::Task<> NotificationActions::performNotificationActionDirect(NotificationAction action) {
  if (!_deps.signedIn || !_deps.signedIn()) {
    actionLog(QStringLiteral("direct: not logged in → skip"));
    co_return;
  }
  // Maps a failure to a number: a business error gives its code, anything else -1, while 0 stands
  // for success in the results below.
  const auto codeOf = [](std::exception_ptr e) -> qint64 {
    try {
      std::rethrow_exception(e);
    } catch (const BusinessApiError& b) {
      return b.code();
    } catch (...) {
      return -1;
    }
  };
  // A catch handler cannot contain co_await, so a failure only sets this flag and the banner is
  // awaited after the try block.
  bool replyFailed = false;
  try {
    if (action.actionId == QLatin1String("reply")) {
      const QString text = action.input.value_or(QString()).trimmed();
      // A blank reply ends here: nothing is sent, the message is not marked read and no failure is
      // shown.
      if (text.isEmpty()) co_return;
      const QString uid = QStringLiteral("local-%1-notif").arg(_deps.clock->nowMicros());
      qint64 result = 0;
      QString echo = QStringLiteral("none");
      try {
        auto sending = _deps.api->sendChatMessage(action.chatId, text, uid);
        const auto reply = co_await std::move(sending);
        if (reply.message) echo = reply.message->id.value_or(QStringLiteral("none"));
      } catch (...) {
        result = codeOf(std::current_exception());
      }
      actionLog(QStringLiteral("direct reply result=%1 echo=%2 chatId=%3").arg(result).arg(echo, action.chatId));
      if (result != 0) replyFailed = true;
    }
    if (!replyFailed) {
      qint64 delivered = 0, read = 0;
      try {
        auto marking = _deps.api->setChatMessagesState({action.messageId}, ChatMessageState::delivered);
        co_await std::move(marking);
      } catch (...) {
        delivered = codeOf(std::current_exception());
      }
      // Each request has its own try, so a failed delivered state still lets the read state be
      // sent.
      try {
        auto marking = _deps.api->setChatMessagesState({action.messageId}, ChatMessageState::read);
        co_await std::move(marking);
      } catch (...) {
        read = codeOf(std::current_exception());
      }
      actionLog(QStringLiteral("direct read chatId=%1 msgId=%2 delivered=%3 read=%4").arg(action.chatId, action.messageId).arg(delivered).arg(read));
    }
  } catch (...) {
    actionLog(QStringLiteral("direct ERROR ") + describeException(std::current_exception()));
    replyFailed = action.actionId == QLatin1String("reply");
  }
  if (replyFailed && _deps.notifyReplyFailed) {
    // For message m1 the id passed is m1-reply-failed, which differs from that of the message
    // itself.
    auto notifying = _deps.notifyReplyFailed(action.chatId, action.messageId + QStringLiteral("-reply-failed"));
    co_await std::move(notifying);
  }
}

}  // namespace app
