// AppController: the outbox's other message kinds: locations, shared
// contacts and forwards, each an optimistic local message sent in the
// background under its local id. A contact's user id stays in the local
// message's meta so a failed one can be sent again (the meta's "user_id" is
// always 0).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "data/file_transfer/file_uploader.h"
#include "errors/api_error.h"

#include "models/message_meta.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Contacts, locations and forwards share one course: optimisticFields builds the local message, it
// is inserted, and a background dispatch calls the server with the same local id. A reply with
// result 0 settles the message; other outcomes mark it failed, with a text where one is known.
// Contacts and locations end in finishKindSend, while the two forward dispatches handle their
// replies themselves. A sign-in fence is tested after waits, so a send whose fence no longer holds
// stops before touching state. The list of recent forward targets is kept here too.
const QString kLocalContactKey = QStringLiteral("local_contact_user_id");

// The built metadata is parsed again to add the user id. QJsonObject hands out copies, so the
// changed "data" object has to be put back into the top one.
QString contactMeta(const QString& name, const QString& userId) {
  QJsonObject top = QJsonDocument::fromJson(ContactMessageMeta::buildMetaJson(name).toUtf8()).object();
  QJsonObject data = top.value(QStringLiteral("data")).toObject();
  data.insert(kLocalContactKey, userId);
  top.insert(QStringLiteral("data"), data);
  return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
}

// A JSON string literal of the text.
QString jsonString(const QString& text) {
  // The text is wrapped in an array so that Qt does the quoting and escaping. The text hi becomes
  // ["hi"], six characters, and dropping the first and last leaves "hi" with its quotes.
  const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  return array.mid(1, array.size() - 2);
}

QString forwardMeta(const QString& messageId, const QString& sourceChatId) {
  // The ids go in as finished JSON literals, so quotes or backslashes in them can't break the
  // object. Passing both to one arg call also keeps a percent sign in the first from being read as
  // a place marker.
  return QStringLiteral("{\"type\":\"forward\",\"data\":{\"message_id\":%1,\"source_chat_id\":%2}}")
      .arg(jsonString(messageId), jsonString(sourceChatId));
}

// The text a failure of a location, contact or forward leaves on the message.
QString kindErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    return e.message();
  } catch (const FileTransferException& e) {
    return e.message();
  } catch (...) {
    // An empty text still marks the message as failed, just without a reason to show.
    return QString();
  }
}

}  // namespace

// Gives the three kinds the same starting state, so their senders differ in type, metadata and
// text alone.
ChatMessageFields AppController::optimisticFields(const QString& chatId, const QString& type, QString meta,
                                                  QString text) {
  ChatMessageFields f;
  f.id = generateClientMessageId();
  // The token repeats the local id. dispatchForwardChatMessage relies on this to find the server's
  // copy of a message it knows by local id.
  f.clientToken = f.id;
  f.chatId = chatId;
  f.type = type;
  f.meta = std::move(meta);
  f.text = std::move(text);
  f.sentAt = DateTime::local(_deps.clock->nowMicros());
  f.updatedAt = f.sentAt;
  f.isMe = true;
  f.state = ChatMessageState::created;
  f.localSendStatus = LocalSendStatus::sending;
  return f;
}

// Missing metadata, text that isn't JSON, an absent key and an empty id all end as nullopt,
// because Qt's lookups yield empty values instead of failing.
std::optional<QString> AppController::localContactUserId(const std::optional<QString>& meta) {
  if (!meta) return std::nullopt;
  const QJsonObject top = QJsonDocument::fromJson(meta->toUtf8()).object();
  const QString id = top.value(QStringLiteral("data")).toObject().value(kLocalContactKey).toString();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

QCoro::Task<ErrorText> AppController::sendChatContact(QString chatId, QString contactName, QString caption,
                                                      QString contactUserId) {
  // Without a chat or a contact id there is nothing to send, so the call returns quietly and no
  // bubble appears.
  if (!_state.data().isLoggedIn || chatId.isEmpty() || contactUserId.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  ChatMessageFields f = optimisticFields(chatId, QStringLiteral("contact"), contactMeta(contactName.trimmed(), contactUserId),
                                         prepareOutboundText(caption));
  // The id and the prepared text are copied out before f is moved into the message; afterwards f
  // no longer holds them reliably.
  const QString localId = f.id;
  const QString text = f.text;
  QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
  co_await std::move(inserting);
  if (!self) co_return std::nullopt;
  // The dispatch's result is dropped because the message itself shows how the send ended. The
  // prepared text is passed on, so the server gets the same caption as the bubble.
  startBackground(discardResult(dispatchSendChatContact(chatId, localId, text, contactUserId)),
                  QStringLiteral("contact send"));
  co_return std::nullopt;
}

QCoro::Task<bool> AppController::dispatchSendChatContact(QString chatId, QString localId, QString caption,
                                                         QString contactUserId) {
  console(QStringLiteral("[AppCtl/Send] contact dispatch START chatId=%1 localId=%2 userId=%3 captionLen=%4")
              .arg(chatId, localId, contactUserId)
              .arg(caption.size()));
  QCoro::Task<vcapp::SendChatContactResponse> call =
      _deps.api->sendChatContact(chatId, unlessEmpty(caption), contactUserId, localId);
  // The call is handed over without being awaited, so an exception from it surfaces inside
  // finishKindSend's try block.
  QCoro::Task<bool> sending = finishKindSend(QStringLiteral("contact"), chatId, localId, std::move(call));
  const bool sent = co_await std::move(sending);
  co_return sent;
}

// Works for any reply with a result and an optional message, which is what the contact and
// location replies have in common. Yields true once the message is settled.
template <typename Reply>
QCoro::Task<bool> AppController::finishKindSend(QString kind, QString chatId, QString localId,
                                                QCoro::Task<Reply> call) {
  const SignInFence self = signInFence();
  // Stays empty when the server answers with a non-zero result, so such a message is marked failed
  // without a text.
  QString failure;
  try {
    const Reply reply = co_await std::move(call);
    if (!self) co_return false;
    console(QStringLiteral("[AppCtl/Send] %1 dispatch DONE chatId=%2 localId=%3 result=%4 hasMessage=%5")
                .arg(kind, chatId, localId)
                .arg(reply.result)
                .arg(boolText(reply.message.has_value())));
    if (reply.result == 0) {
      if (reply.message) {
        console(QStringLiteral("[AppCtl/Send] %1 dispatch swap localId=%2 → serverId=%3")
                    .arg(kind, localId, reply.message->id.value_or(QString())));
      }
      // The reply may carry no message even on success; settling is then given the empty optional
      // together with the local id.
      QCoro::Task<> settling = settleSentMessage(chatId, localId, reply.message);
      co_await std::move(settling);
      co_return true;
    }
  } catch (...) {
    console(QStringLiteral("[AppCtl/Send] %1 dispatch EXCEPTION chatId=%2 localId=%3 err=%4")
                .arg(kind, chatId, localId, errorTextForm(std::current_exception())));
    failure = kindErrorText(std::current_exception());
  }
  // Reached after a refusal or an exception. The marking sits outside the catch block, where
  // co_await isn't allowed.
  if (!self) co_return false;
  QCoro::Task<> marking = markLocalMessageFailed(chatId, localId, failure);
  co_await std::move(marking);
  co_return false;
}

QCoro::Task<ErrorText> AppController::sendChatLocation(QString chatId, std::optional<QString> placeName, QString caption,
                                                       double latitude, double longitude, double accuracy) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  // Trimmed once for both the metadata and the dispatch, so a name of blanks counts as empty in
  // both.
  const QString place = placeName.value_or(QString()).trimmed();
  ChatMessageFields f = optimisticFields(chatId, QStringLiteral("location"),
                                         LocationMessageMeta::buildMetaJson(accuracy, latitude, longitude, place),
                                         prepareOutboundText(caption));
  const QString localId = f.id;
  const QString text = f.text;
  QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
  co_await std::move(inserting);
  if (!self) co_return std::nullopt;
  // The coordinates go on as numbers, so the request doesn't depend on reading them back from the
  // metadata.
  startBackground(discardResult(dispatchSendChatLocation(chatId, localId, place, text, latitude, longitude, accuracy)),
                  QStringLiteral("location send"));
  co_return std::nullopt;
}

QCoro::Task<bool> AppController::dispatchSendChatLocation(QString chatId, QString localId, QString placeName,
                                                          QString caption, double latitude, double longitude,
                                                          double accuracy) {
  console(QStringLiteral("[AppCtl/Send] location dispatch START chatId=%1 localId=%2 lat=%3 lon=%4 acc=%5 placeLen=%6 "
                         "noteLen=%7")
              .arg(chatId, localId)
              .arg(latitude)
              .arg(longitude)
              .arg(accuracy)
              .arg(placeName.size())
              .arg(caption.size()));
  // Longitude comes before latitude in this struct, the reverse of the parameter order. The named
  // fields keep the two from being mixed up.
  vcapp::LocationInfo location{.longitude = longitude, .latitude = latitude, .accuracy = accuracy,
                               .name = unlessEmpty(placeName.trimmed())};
  QCoro::Task<vcapp::SendChatLocationInfoResponse> call =
      _deps.api->sendChatLocationInfo(chatId, unlessEmpty(caption), location, localId);
  QCoro::Task<bool> sending = finishKindSend(QStringLiteral("location"), chatId, localId, std::move(call));
  const bool sent = co_await std::move(sending);
  co_return sent;
}

// The new message belongs to the target chat, while its metadata records where the original came
// from. The source id may still be a local one; the dispatch resolves that.
QCoro::Task<ErrorText> AppController::forwardChatMessage(QString sourceChatId, ChatMessage source,
                                                         QString sourceMessageId, QString targetChatId,
                                                         std::optional<QString> caption) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  ChatMessageFields f = optimisticFields(targetChatId, QStringLiteral("forward"), forwardMeta(sourceMessageId, sourceChatId),
                                         prepareOutboundText(caption.value_or(QString())));
  // The message holds its own copy of the source object, so the bubble doesn't depend on the
  // source staying in its chat's list.
  f.forwardedMessage = std::make_shared<const ChatMessage>(source);
  const QString localId = f.id;
  const QString text = f.text;
  QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
  co_await std::move(inserting);
  if (!self) co_return std::nullopt;
  startBackground(discardResult(dispatchForwardChatMessage(localId, sourceChatId, sourceMessageId, targetChatId, text)),
                  QStringLiteral("forward send"));
  co_return std::nullopt;
}

// First turns a local source id into the server's, then asks for the forward. Success and failure
// are both recorded in the target chat, where the new bubble is.
QCoro::Task<bool> AppController::dispatchForwardChatMessage(QString localId, QString sourceChatId,
                                                            QString sourceMessageId, QString targetChatId,
                                                            QString caption) {
  const SignInFence self = signInFence();
  QString sourceId = sourceMessageId;
  if (sourceId.startsWith(QLatin1String("local-"))) {
    // An own source still known by its local id: its server copy carries that id as its token.
    const MessageList& list = _state.data().messages.chat(sourceChatId);
    for (qsizetype i = 0; i < list.size(); ++i) {
      const ChatMessage& m = list.at(i);
      // Both conditions are needed, as an unsent message carries its own id as token and would
      // match itself. For source "local-7", a server message with id "5012" and token "local-7"
      // makes sourceId "5012".
      if (m->clientToken == sourceMessageId && !m.isLocal()) {
        sourceId = m->id;
        break;
      }
    }
  }
  // Keeps the resolved and the original source id together, so a log line shows whether a local id
  // was replaced.
  const QString where = QStringLiteral("sourceChatId=%1 sourceMessageId=%2 (orig=%3) targetChatId=%4 localId=%5")
                            .arg(sourceChatId, sourceId, sourceMessageId, targetChatId, localId);
  QString failure;
  // Still local after the search means no server copy is in the list. The server can't be given a
  // usable id, so the call is skipped and the user is told to retry in a few seconds.
  if (sourceId.startsWith(QLatin1String("local-"))) {
    console(QStringLiteral("[AppCtl/Send] forward source not sent yet, skip API sourceChatId=%1 sourceMessageId=%2 "
                           "targetChatId=%3 localId=%4")
                .arg(sourceChatId, sourceId, targetChatId, localId));
    failure = QStringLiteral("Исходное сообщение ещё отправляется — повторите через несколько секунд.");
  } else {
    try {
      QCoro::Task<vcapp::ForwardChatMessageResponse> call =
          _deps.api->forwardChatMessage(sourceChatId, sourceId, targetChatId, unlessEmpty(caption), localId);
      const vcapp::ForwardChatMessageResponse reply = co_await std::move(call);
      if (!self) co_return false;
      if (reply.result == 0) {
        QCoro::Task<> settling = settleSentMessage(targetChatId, localId, reply.message);
        co_await std::move(settling);
        co_return true;
      }
      // A refusal is just logged with its number; failure stays empty, so the message gets no
      // text.
      console(QStringLiteral("[AppCtl/Send] forwardChatMessage ERROR result=%1 ").arg(reply.result) + where);
    } catch (...) {
      console(QStringLiteral("[AppCtl/Send] forwardChatMessage EXCEPTION ") + where +
              QStringLiteral(" err=") + errorTextForm(std::current_exception()));
      failure = kindErrorText(std::current_exception());
    }
  }
  // The skipped call, the refusal and the exception all come through here to be marked as failed.
  if (!self) co_return false;
  QCoro::Task<> marking = markLocalMessageFailed(targetChatId, localId, failure);
  co_await std::move(marking);
  co_return false;
}

// Sends a file that is already on the server by announcing its existing upload id again under a
// new local id. No bytes are uploaded and no progress is published.
QCoro::Task<bool> AppController::dispatchForwardChatFile(QString chatId, QString localId, FileMessageMeta meta,
                                                         QString caption) {
  const SignInFence self = signInFence();
  QString failure;
  try {
    vcapp::UploadInfo upload;
    upload.id = meta.uploadId;
    upload.name = unlessEmpty(meta.filename);
    upload.type = unlessEmpty(meta.contentType);
    upload.size = meta.filesize;
    vcapp::NameAndValueList entries;
    const std::pair<const char*, qint64> facts[] = {
        {"duration_ms", meta.durationMs}, {"width", meta.width}, {"height", meta.height}};
    for (const auto& [name, value] : facts) {
      // Facts of 0 count as unknown and are left out: width 640, height 480 and duration 0 give
      // two entries.
      if (value > 0) entries.append(vcapp::NameAndValue{.name = QString::fromLatin1(name), .value = QString::number(value)});
    }
    // With no facts at all the metadata field stays unset instead of going out as an empty list.
    if (!entries.isEmpty()) upload.meta = entries;
    QCoro::Task<vcapp::SendChatFileResponse> call = _deps.api->sendChatFile(chatId, unlessEmpty(caption), upload, localId);
    const vcapp::SendChatFileResponse reply = co_await std::move(call);
    if (!self) co_return false;
    if (reply.result == 0) {
      QCoro::Task<> settling = settleSentMessage(chatId, localId, reply.message);
      co_await std::move(settling);
      co_return true;
    }
    console(QStringLiteral("[AppCtl/Send] forward dispatch ERROR result=%1 chatId=%2 localId=%3")
                .arg(reply.result)
                .arg(chatId, localId));
  } catch (...) {
    console(QStringLiteral("[AppCtl/Send] forward dispatch EXCEPTION chatId=%1 localId=%2 err=%3")
                .arg(chatId, localId, errorTextForm(std::current_exception())));
    failure = kindErrorText(std::current_exception());
  }
  if (!self) co_return false;
  QCoro::Task<> marking = markLocalMessageFailed(chatId, localId, failure);
  co_await std::move(marking);
  co_return false;
}

// Puts the new targets in front of the earlier ones, without duplicates or empty ids. Targets C
// and A with an earlier list of A and B give C, A, B.
QCoro::Task<> AppController::markChatsForwardedTo(QStringList chatIds) {
  chatIds.removeAll(QString());
  if (chatIds.isEmpty()) co_return;
  QStringList next;
  for (const QString& id : std::as_const(chatIds)) {
    // The first occurrence wins, which keeps the order in which the targets were given.
    if (!next.contains(id)) next << id;
  }
  for (const QString& id : _state.data().recentForwardChatIds) {
    // An earlier entry that was just used again is skipped here, so it effectively moves up to its
    // new place.
    if (!id.isEmpty() && !next.contains(id)) next << id;
  }
  // Cutting the tail after the merge drops the oldest entries first: three new targets and six
  // other old ones make nine, and the last two go.
  if (next.size() > 7) next = next.mid(0, 7);
  // Forwarding again to the same leading chats changes nothing, so the commit is spared.
  if (next == _state.data().recentForwardChatIds) co_return;
  // The state is changed on a copy and handed over whole through commit, so the list isn't altered
  // in place.
  AppData d = _state.data();
  d.recentForwardChatIds = next;
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

}  // namespace app
