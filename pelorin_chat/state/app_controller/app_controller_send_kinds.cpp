// AppController: the outbox's other message kinds. A shared contact is an
// optimistic local "contact" message sent in the background under its local
// id; the contact's user id stays in the local message's meta so a failed
// one can be sent again (the meta's "user_id" is always 0).

#include <QJsonDocument>
#include <QJsonObject>

#include "models/message_meta.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

const QString kLocalContactKey = QStringLiteral("local_contact_user_id");

QString contactMeta(const QString& name, const QString& userId) {
  QJsonObject top = QJsonDocument::fromJson(ContactMessageMeta::buildMetaJson(name).toUtf8()).object();
  QJsonObject data = top.value(QStringLiteral("data")).toObject();
  data.insert(kLocalContactKey, userId);
  top.insert(QStringLiteral("data"), data);
  return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
}

}  // namespace

std::optional<QString> AppController::localContactUserId(const std::optional<QString>& meta) {
  if (!meta) return std::nullopt;
  const QJsonObject top = QJsonDocument::fromJson(meta->toUtf8()).object();
  const QString id = top.value(QStringLiteral("data")).toObject().value(kLocalContactKey).toString();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

QCoro::Task<ErrorText> AppController::sendChatContact(QString chatId, QString contactName, QString caption,
                                                      QString contactUserId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || contactUserId.isEmpty()) co_return std::nullopt;
  QPointer<AppController> self(this);
  ChatMessageFields f;
  f.id = generateClientMessageId();
  f.clientToken = f.id;
  f.chatId = chatId;
  f.type = QStringLiteral("contact");
  f.meta = contactMeta(contactName.trimmed(), contactUserId);
  f.text = prepareOutboundText(caption);
  f.sentAt = DateTime::local(_deps.clock->nowMicros());
  f.updatedAt = f.sentAt;
  f.isMe = true;
  f.state = ChatMessageState::created;
  f.localSendStatus = LocalSendStatus::sending;
  const QString localId = f.id;
  const QString text = f.text;
  QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
  co_await std::move(inserting);
  if (!self) co_return std::nullopt;
  startBackground(discardResult(dispatchSendChatContact(chatId, localId, text, contactUserId)),
                  QStringLiteral("contact send"));
  co_return std::nullopt;
}

QCoro::Task<bool> AppController::dispatchSendChatContact(QString chatId, QString localId, QString caption,
                                                         QString contactUserId) {
  console(QStringLiteral("[AppCtl/Send] contact dispatch START chatId=%1 localId=%2 userId=%3 captionLen=%4")
              .arg(chatId, localId, contactUserId)
              .arg(caption.size()));
  QPointer<AppController> self(this);
  QString failure;
  try {
    const std::optional<QString> text = caption.isEmpty() ? std::nullopt : std::optional<QString>(caption);
    QCoro::Task<vcapp::SendChatContactResponse> call = _deps.api->sendChatContact(chatId, text, contactUserId, localId);
    const vcapp::SendChatContactResponse reply = co_await std::move(call);
    if (!self) co_return false;
    console(QStringLiteral("[AppCtl/Send] contact dispatch DONE chatId=%1 localId=%2 result=%3 hasMessage=%4")
                .arg(chatId, localId)
                .arg(reply.result)
                .arg(boolText(reply.message.has_value())));
    if (reply.result == 0) {
      if (reply.message) {
        console(QStringLiteral("[AppCtl/Send] contact dispatch swap localId=%1 → serverId=%2")
                    .arg(localId, reply.message->id.value_or(QString())));
      }
      QCoro::Task<> settling = settleSentMessage(chatId, localId, reply.message);
      co_await std::move(settling);
      co_return true;
    }
  } catch (...) {
    console(QStringLiteral("[AppCtl/Send] contact dispatch EXCEPTION chatId=%1 localId=%2 err=%3")
                .arg(chatId, localId, errorTextForm(std::current_exception())));
    failure = sendErrorText(std::current_exception());
  }
  if (!self) co_return false;
  QCoro::Task<> marking = markLocalMessageFailed(chatId, localId, failure);
  co_await std::move(marking);
  co_return false;
}

}  // namespace app
