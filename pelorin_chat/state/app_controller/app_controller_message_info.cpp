// AppController: the message info refresh. Delivery and read states, edits
// and deletions change on the server without the message being delivered
// again: the server's state and status of cached messages patch the cache,
// edited bodies are fetched again and read marks the server lacks are resent.

#include <QDateTime>

#include "errors/api_error.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Applies per chat and only to whole-chat refreshes; a call that names its message ids neither
// checks nor renews it.
constexpr qint64 kInfoThrottleMicros = 2'000'000;
constexpr qsizetype kMaxOwnIds = 100;

}  // namespace

// With ids given, asks about exactly those; without, about the chat's own messages that have an
// id. The reply goes to applyChatMessagesInfo. Failures end in the console, so a caller learns
// nothing of them.
QCoro::Task<> AppController::refreshChatMessagesInfo(QString chatId, std::optional<QStringList> messageIds,
                                                     bool skipFinalised) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return;
  const bool pointwise = messageIds.has_value();
  const QString pointwiseText = boolText(pointwise);
  QStringList ids;
  if (pointwise) {
    for (const QString& id : *messageIds) {
      // Drops empty and repeated ids but keeps the caller's order: "a", "", "b", "a" asks for "a",
      // "b".
      if (!id.isEmpty() && !ids.contains(id)) ids << id;
    }
  } else {
    for (const ChatMessage& m : chatMessagesInTimeline(chatId)) {
      if (m->isMe && !m->id.isEmpty()) ids << m->id;
    }
    // Keeps the end of the timeline order: of 130 ids the first 30 are dropped and the last 100
    // asked for.
    if (ids.size() > kMaxOwnIds) ids = ids.mid(ids.size() - kMaxOwnIds);
  }
  if (ids.isEmpty()) co_return;
  if (skipFinalised) {
    const qsizetype before = ids.size();
    // An id that is not in the cache stays in the request. Only the read state counts here, so
    // with skipFinalised a later edit or deletion of a read message is not picked up by this call.
    ids.removeIf([&](const QString& id) {
      const auto m = findMessage(chatId, id);
      return m && (*m)->state == ChatMessageState::read;
    });
    if (ids.isEmpty()) {
      console(QStringLiteral("[AppCtl/MsgInfo] skip chatId=%1 all %2 finalised locally (pointwise=%3)")
                  .arg(chatId)
                  .arg(before)
                  .arg(pointwiseText));
      co_return;
    }
    if (ids.size() < before) {
      console(QStringLiteral("[AppCtl/MsgInfo] filter chatId=%1 removed=%2 remain=%3 (pointwise=%4)")
                  .arg(chatId)
                  .arg(before - ids.size())
                  .arg(ids.size())
                  .arg(pointwiseText));
    }
  }
  // Comes after the filters, so a call with nothing to ask does not use up the window. A refresh
  // 1'500'000 µs after the last is skipped and logged as 1500ms; one at exactly 2'000'000 goes
  // ahead.
  if (!pointwise) {
    const qint64 now = _deps.clock->nowMicros();
    const auto last = _messageInfoRefreshedAtMicros.constFind(chatId);
    if (last != _messageInfoRefreshedAtMicros.cend() && now - *last < kInfoThrottleMicros) {
      console(QStringLiteral("[AppCtl/MsgInfo] skip chatId=%1 throttled (%2ms < 2000ms)").arg(chatId).arg((now - *last) / 1000));
      co_return;
    }
    // Stamped before the request is sent, so calls arriving while it runs are held back too, and a
    // failed request also counts.
    _messageInfoRefreshedAtMicros.insert(chatId, now);
  }
  console(QStringLiteral("[AppCtl/MsgInfo] dispatch chatId=%1 ids=%2 (pointwise=%3)").arg(chatId).arg(ids.size()).arg(pointwiseText));
  // Taken before the first suspension and tested after it, before the reply may touch the cache.
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetChatMessagesInfoResponse> call = _deps.api->getChatMessagesInfo(chatId, ids);
    const vcapp::GetChatMessagesInfoResponse reply = co_await std::move(call);
    if (!self) co_return;
    if (reply.result != 0) {
      console(QStringLiteral("[AppCtl/MsgInfo] api error chatId=%1 result=%2").arg(chatId).arg(reply.result));
      co_return;
    }
    if (!reply.list || reply.list->isEmpty()) {
      console(QStringLiteral("[AppCtl/MsgInfo] empty list chatId=%1").arg(chatId));
      co_return;
    }
    QCoro::Task<> applying = applyChatMessagesInfo(chatId, *reply.list);
    co_await std::move(applying);
  } catch (...) {
    console(QStringLiteral("[AppCtl/MsgInfo] exception chatId=%1 err=%2").arg(chatId, errorTextForm(std::current_exception())));
  }
}

// Patches a local copy of the chat's list in one pass, commits it once, then starts the follow-up
// work. Infos for messages not in the cache are ignored.
QCoro::Task<> AppController::applyChatMessagesInfo(QString chatId, QList<vcapp::ChatMessageInfo> infos) {
  QHash<QString, vcapp::ChatMessageInfo> byId;
  for (const vcapp::ChatMessageInfo& info : std::as_const(infos)) {
    // If an id occurs twice in the reply, the later info wins.
    if (info.id && !info.id->isEmpty()) byId.insert(*info.id, info);
  }
  if (byId.isEmpty()) co_return;
  // Nothing suspends between this read and the commit below, so no merge can slip in and be
  // overwritten by the patched copy.
  MessageList list = _state.data().messages.chat(chatId);
  const bool selfChat = chatIsSelf(chatId);
  QStringList refetch;
  QStringList markRead;
  int changed = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    const ChatMessage m = list.at(i);
    const auto info = byId.constFind(m->id);
    if (info == byId.cend()) continue;
    // Compared with the cached status before the patch: only the change to updated asks for the
    // body, and the next refresh finds both sides equal.
    if (info->status == ChatMessageStatus::updated && m->status != ChatMessageStatus::updated) refetch << m->id;
    if (chat_message_read_flow::needsReadAfterInfo(m, selfChat, info->state, info->status)) markRead << m->id;
    const QString statusName = toXmlValue(info->status);
    if (m->state == info->state && m->status == info->status && m->statusCode == statusName) continue;
    ChatMessageChanges changes{.state = info->state, .status = info->status, .statusCode = statusName};
    // An empty text is set explicitly, so the deleted message loses its cached body; other
    // messages keep theirs.
    if (info->status == ChatMessageStatus::deleted) changes.text = QString();
    list = list.replacedAt(i, m.copyWith(changes));
    ++changed;
  }
  const SignInFence self = signInFence();
  // Without a difference nothing is written, but the refetch and read marks below still run.
  if (changed > 0) {
    QCoro::Task<> writing = commitChatMessages(chatId, list);
    co_await std::move(writing);
    if (!self) co_return;
  }
  console(QStringLiteral("[AppCtl/MsgInfo] applied chatId=%1 infos=%2 changed=%3 refetchUpdated=%4 "
                         "markReadNotReadOnServer=%5 selfChat=%6")
              .arg(chatId)
              .arg(infos.size())
              .arg(changed)
              .arg(refetch.size())
              .arg(markRead.size())
              .arg(boolText(selfChat)));
  // Started after the commit, so the background work finds the patched states in the cache.
  if (!refetch.isEmpty()) startBackground(discardResult(refetchUpdatedMessageBodies(chatId, refetch)), QStringLiteral("refetch bodies"));
  if (!markRead.isEmpty()) {
    // Guards go first, so that one left by an earlier read mark does not hold back the resend.
    for (const QString& id : std::as_const(markRead)) _readDispatcher.clearReadGuardsForMessage(chatId, id);
    startBackground(markMessagesRead(chatId, markRead), QStringLiteral("info mark read"));
  }
}

}  // namespace app
