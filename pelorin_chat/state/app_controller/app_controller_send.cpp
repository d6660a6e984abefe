// AppController: the text outbox. Each part of a text is inserted at once
// as an optimistic local message whose id travels as the send's uid, then
// the parts are sent one after another; the server's copy takes the local
// message's place, and a failure leaves it marked failed for a retry.

#include <QElapsedTimer>
#include <algorithm>

#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "models/message_meta.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller_internal.h"
#include "utils/message_text_split.h"

namespace app {

// Takes a text from the composer to the server and keeps its local messages in step with the
// outcome. sendMessage prepares and splits the text, inserts one local message per part, and
// leaves the sending to dispatchSendMessageParts in the background. Each part passes through
// dispatchSendMessage, which, while the sign-in lasts, ends in settleSentMessage or
// markLocalMessageFailed. The insert must come before the dispatch, because both outcomes find the
// message by its local id. Of thrown errors, only a business error leaves its text on the message.
QString sendErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    return e.message();
  } catch (...) {
    return QString();
  }
}

// With a server copy the local message is swapped for it. Without one, only the sending status is
// cleared, and the message stays in the list under its local id.
QCoro::Task<> AppController::settleSentMessage(QString chatId, QString localId,
                                               std::optional<vcapp::ChatMessage> message) {
  const SignInFence self = signInFence();
  if (message) {
    QCoro::Task<> swapping = swapLocalForServerMessage(chatId, localId, messageFromApi(*message, chatId));
    co_await std::move(swapping);
  } else {
    QCoro::Task<bool> patching = updateMessagesLocal(chatId, {localId}, [](const ChatMessage& m) {
      return m.copyWith({.localSendStatus = LocalSendStatus::none});
    });
    co_await std::move(patching);
  }
  // The controller may be gone once the swap's save has ended.
  if (!self) co_return;
  if (_deps.donateAfterSend) startBackground(_deps.donateAfterSend(chatId, titleForChat(chatId)), QStringLiteral("share donation"));
}

// The random part, written in hex, separates ids made in the same microsecond: clock
// 1700000000000000 and random 255 give "local-1700000000000000-ff". deleteLocalFailedMessage
// relies on the "local-" prefix.
QString AppController::generateClientMessageId() {
  return QStringLiteral("local-%1-%2")
      .arg(_deps.clock->nowMicros())
      .arg(QString::number(_localIdRandom.generate(), 16));
}

// Trimming comes first, so a text of blanks comes out empty, which callers test for. Without an
// emoji service the trimmed text is returned as it is.
QString AppController::prepareOutboundText(const QString& text) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !_deps.emoji) return trimmed;
  return _deps.emoji->expandShortcodes(trimmed);
}

QString AppController::titleForChat(const QString& chatId) const {
  const auto chat = findChatByIdLocal(chatId);
  // A chat that is not in the state is named by its id.
  return chat ? (*chat)->title : chatId;
}

QList<ChatMessage> AppController::staleFailedMessages() const {
  const qint64 now = _deps.clock->nowMicros();
  QList<ChatMessage> result;
  _state.data().messages.forEach([&](const ChatMessage& m) {
    // Strictly older than the limit, so a message exactly at it is still left to the auto-retry.
    // Unlike that run, this also requires the message to be local.
    if (m.isMe() && m.isLocal() && m.localSendStatus() == LocalSendStatus::failed &&
        now - m.sentAt().microsecondsSinceEpoch() > kStaleFailedMicros) {
      result.append(m);
    }
  });
  std::stable_sort(result.begin(), result.end(), ChatMessage::timelineLess);
  return result;
}

QCoro::Task<> AppController::insertLocalMessage(ChatMessage message) {
  const QString chatId = message->chatId;
  QCoro::Task<> writing = commitChatMessages(chatId, _state.data().messages.chat(chatId).appended(message));
  co_await std::move(writing);
}

// Returns whether any message matched; without a match nothing is committed. The patch runs once
// for each matching place, and the changed list is written in a single commit.
QCoro::Task<bool> AppController::updateMessagesLocal(QString chatId, QSet<QString> ids,
                                                     std::function<ChatMessage(const ChatMessage&)> patch) {
  if (ids.isEmpty()) co_return false;
  MessageList list = _state.data().messages.chat(chatId);
  bool matched = false;
  // A few ids (a read echo, a send) are looked up by their id keys, not by
  // hashing every id of the chat.
  QList<qsizetype> places;
  constexpr qsizetype kFewIds = 16;
  if (ids.size() <= kFewIds) {
    for (const QString& id : ids) places += list.indexesOfId(id);
    // A QSet has no fixed order, so the places found are sorted; the full scan below yields them
    // in ascending order anyway.
    std::sort(places.begin(), places.end());
  } else {
    for (qsizetype i = 0; i < list.size(); ++i)
      if (ids.contains(list.at(i)->id)) places.append(i);
  }
  for (const qsizetype i : places) {
    // Replacing keeps the length of the list, so the places collected above stay valid throughout
    // the loop.
    list = list.replacedAt(i, patch(list.at(i)));
    matched = true;
  }
  if (!matched) co_return false;
  QCoro::Task<> writing = commitChatMessages(chatId, list);
  co_await std::move(writing);
  co_return true;
}

// The text is stored beside the failed status. If no message has this id, for instance because it
// was deleted meanwhile, nothing changes.
QCoro::Task<> AppController::markLocalMessageFailed(QString chatId, QString localId, QString errorMessage) {
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, {localId}, [errorMessage](const ChatMessage& m) {
    return m.copyWith({.localSendStatus = LocalSendStatus::failed, .localSendError = errorMessage});
  });
  co_await std::move(patching);
}

// Each path returns nullopt, so the caller learns nothing of a failed send from the result; it
// shows as the failed status of the local messages. The task ends once the parts are inserted,
// without waiting for the network.
QCoro::Task<ErrorText> AppController::sendMessage(QString chatId, QString text, std::optional<QString> replyToMessageId) {
  const QString prepared = prepareOutboundText(text);
  if (prepared.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  const QString replyId = replyToMessageId.value_or(QString()).trimmed();
  const bool isReply = !replyId.isEmpty();
  std::optional<DateTime> replyDate;
  if (isReply) {
    const MessageList& cached = _state.data().messages.chat(chatId);
    // If the quoted message is not cached the date stays unset, and the reply is still sent by its
    // id.
    if (const auto at = cached.indexOfId(replyId)) replyDate = cached.at(*at)->sentAt;
  }
  // Splitting works on the prepared text, because expanding shortcodes can change its length.
  const QStringList parts = splitMessageText(prepared);
  if (parts.size() > 1) {
    QStringList lengths;
    for (const QString& part : parts) lengths << QString::number(part.size());
    appLog(LogLabel::app, QStringLiteral("send split chatId=%1 len=%2 parts=%3")
                              .arg(chatId)
                              .arg(prepared.size())
                              .arg(lengths.join(QLatin1Char('+'))));
  }
  // Read once for all parts. With base 5,000,000 three parts get 5,000,000, 5,001,000 and
  // 5,002,000, one millisecond apart, so sorting by sentAt keeps their order.
  const qint64 base = _deps.clock->nowMicros();
  QStringList ids;
  for (int i = 0; i < parts.size(); ++i) {
    ChatMessageFields f;
    f.id = generateClientMessageId();
    f.clientToken = f.id;
    f.chatId = chatId;
    // Only the first part carries the quote. The others have no reply type, so a later retry sends
    // them as plain text.
    if (i == 0 && isReply) {
      f.type = QStringLiteral("reply");
      f.meta = ReplyMessageMeta::buildMetaJson(replyDate, replyId);
    }
    f.text = parts.at(i);
    f.sentAt = DateTime::local(base + qint64(i) * 1000);
    f.updatedAt = f.sentAt;
    f.isMe = true;
    f.state = ChatMessageState::created;
    f.localSendStatus = LocalSendStatus::sending;
    ids << f.id;
    QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
    co_await std::move(inserting);
    if (!self) co_return std::nullopt;
  }
  // Started after all inserts, so every id in the list has its local message before the first
  // answer can arrive.
  startBackground(dispatchSendMessageParts(chatId, ids, parts, isReply ? std::optional<QString>(replyId) : std::nullopt),
                  QStringLiteral("send"));
  co_return std::nullopt;
}

QCoro::Task<> AppController::dispatchSendMessageParts(QString chatId, QStringList ids, QStringList parts,
                                                      std::optional<QString> replyTo) {
  const SignInFence self = signInFence();
  for (int i = 0; i < ids.size(); ++i) {
    QCoro::Task<bool> sending = dispatchSendMessage(chatId, ids.at(i), parts.at(i), i == 0 ? replyTo : std::nullopt);
    const bool ok = co_await std::move(sending);
    if (!self) co_return;
    if (ok) continue;
    // Parts after a failed one are not sent, since the text would arrive with a gap, and would
    // otherwise stay marked as sending. If index 1 of four fails, dispatchSendMessage has marked
    // it already, and this loop marks 2 and 3.
    for (int j = i + 1; j < ids.size(); ++j) {
      QCoro::Task<> marking = markLocalMessageFailed(chatId, ids.at(j));
      co_await std::move(marking);
      if (!self) co_return;
    }
    co_return;
  }
}

// Used for first attempts and for retries alike. The local id goes along with the request, so a
// retry carries the same one. The result is true only if the server accepted the message and the
// sign-in still held when it answered.
QCoro::Task<bool> AppController::dispatchSendMessage(QString chatId, QString localId, QString text,
                                                     std::optional<QString> replyToMessageId) {
  const SignInFence self = signInFence();
  QElapsedTimer stopwatch;
  stopwatch.start();
  const QString replyId = replyToMessageId.value_or(QString()).trimmed();
  const bool isReply = !replyId.isEmpty();
  const QString operation = isReply ? QStringLiteral("ReplyChatMessage") : QStringLiteral("SendChatMessage");
  // Declared outside the try block because C++ forbids co_await inside a catch handler; the
  // failure is marked after the block, using this pointer.
  std::exception_ptr error;
  appLog(LogLabel::app,
         QStringLiteral("send %1 start chatId=%2 localId=%3 len=%4").arg(operation, chatId, localId).arg(text.size()));
  try {
    qint64 result = 0;
    std::optional<vcapp::ChatMessage> message;
    if (isReply) {
      QCoro::Task<vcapp::ReplyChatMessageResponse> call = _deps.api->replyChatMessage(chatId, replyId, text, localId);
      const vcapp::ReplyChatMessageResponse reply = co_await std::move(call);
      result = reply.result;
      message = reply.message;
    } else {
      QCoro::Task<vcapp::SendChatMessageResponse> call = _deps.api->sendChatMessage(chatId, text, localId);
      const vcapp::SendChatMessageResponse reply = co_await std::move(call);
      result = reply.result;
      message = reply.message;
    }
    if (!self) co_return false;
    // A non-zero result is a refusal that arrived without an exception. The message is marked
    // failed without an error text of its own.
    if (result != 0) {
      console(QStringLiteral("[AppCtl/Send] dispatch ERROR result=%1 chatId=%2 localId=%3 reply=%4")
                  .arg(result)
                  .arg(chatId, localId, boolText(isReply)));
      appLog(LogLabel::app, QStringLiteral("send %1 ERROR result=%2 chatId=%3 localId=%4 api_ms=%5")
                                .arg(operation)
                                .arg(result)
                                .arg(chatId, localId)
                                .arg(stopwatch.elapsed()));
      QCoro::Task<> marking = markLocalMessageFailed(chatId, localId);
      co_await std::move(marking);
      co_return false;
    }
    // "none" is logged both when the reply has no message and when its message has no id.
    const QString echo = message ? message->id.value_or(QStringLiteral("none")) : QStringLiteral("none");
    appLog(LogLabel::app, QStringLiteral("send %1 ok chatId=%2 localId=%3 api_ms=%4 echo=%5")
                              .arg(operation, chatId, localId)
                              .arg(stopwatch.elapsed())
                              .arg(echo));
    QCoro::Task<> settling = settleSentMessage(chatId, localId, message);
    co_await std::move(settling);
    // Sharing suggestions after a send do nothing on this platform.
    co_return true;
  } catch (...) {
    error = std::current_exception();
  }
  console(QStringLiteral("[AppCtl/Send] dispatch EXCEPTION chatId=%1 localId=%2 err=%3")
              .arg(chatId, localId, errorTextForm(error)));
  appLog(LogLabel::app, QStringLiteral("send %1 EXCEPTION chatId=%2 localId=%3 api_ms=%4 err=%5")
                            .arg(operation, chatId, localId)
                            .arg(stopwatch.elapsed())
                            .arg(errorTextForm(error)));
  // The log lines come before this check, so a failure is recorded even if the sign-in has ended;
  // the state is not touched then.
  if (!self) co_return false;
  QCoro::Task<> marking = markLocalMessageFailed(chatId, localId, sendErrorText(error));
  co_await std::move(marking);
  co_return false;
}

QCoro::Task<> AppController::swapLocalForServerMessage(QString chatId, QString localId, ChatMessage serverCopy) {
  MessageList list = _state.data().messages.chat(chatId);
  const auto at = list.indexOfId(localId);
  // The local message may have left the cache while the send was under way. The server's copy is
  // then merged by itself, so the sent message still appears.
  if (!at) {
    console(QStringLiteral("[AppCtl/Send] swap: local not found chatId=%1 localId=%2 → merge server only")
                .arg(chatId, localId));
    QCoro::Task<> merging = mergeChatMessages(chatId, {serverCopy});
    co_await std::move(merging);
    co_return;
  }
  const ChatMessage local = list.at(*at);
  ChatMessage swapped = reduceMessage(local, Swapped{serverCopy});
  appLog(LogLabel::app, QStringLiteral("send swap chatId=%1 localId=%2 → %3 sentAt_shift_ms=%4")
                            .arg(chatId, localId, swapped->id)
                            .arg((serverCopy->sentAt.microsecondsSinceEpoch() - local->sentAt.microsecondsSinceEpoch()) /
                                 1000));
  // A copy the realtime path merged earlier under the server id.
  std::optional<qsizetype> earlier;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // The local message's own place is skipped, so only a second entry with the server id counts.
    if (i != *at && list.at(i)->id == swapped->id) {
      earlier = i;
      break;
    }
  }
  if (earlier) {
    const ChatMessage& copy = list.at(*earlier);
    // The earlier copy is about to be dropped, so a state it holds that differs is carried over
    // together with its status.
    if (copy->state != swapped->state) swapped = swapped.copyWith({.state = copy->state, .status = copy->status});
    console(QStringLiteral("[AppCtl/Send] swap: server id already in cache, merged state from socket chatId=%1 id=%2")
                .arg(chatId, swapped->id));
  }
  // Replaced before the duplicate is dropped, because both positions refer to the list as it is
  // now. With the local message at 5 and the copy at 3, place 5 is replaced, then 3 is removed,
  // and the result stands at 4.
  list = list.replacedAt(*at, swapped);
  if (earlier) {
    const qsizetype drop = *earlier;
    qsizetype index = 0;
    // The counter stands for the position, so this depends on filtered calling the predicate once
    // per message, in order.
    list = list.filtered([&](const ChatMessage&) { return index++ != drop; });
  }
  // Replacement and removal go out in one commit, so the state never shows the message twice in
  // between.
  QCoro::Task<> writing = commitChatMessages(chatId, list);
  co_await std::move(writing);
}

}  // namespace app
