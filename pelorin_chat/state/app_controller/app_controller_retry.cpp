// AppController: what happens to an outgoing message after its first
// attempt (retries under the same local id, the auto-retry when the network
// comes back, deleting a failed one), the composer's drafts and edits.

#include <QFileInfo>

#include "app_log_kit/app_log.h"
#include "data/app_repository/app_repository.h"
#include "errors/api_error.h"
#include "models/message_meta.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Gives a message that did not get through another attempt, and applies draft and edit changes to
// the state. retrySendMessage is the hub: it marks the message as sending, then picks a dispatch
// by the message's type and rebuilds the arguments from its text and meta. The connectivity
// listener starts runAutoRetryFailed in the background, which passes failed messages through that
// same hub one at a time. Coroutines here that go on after a wait take a sign-in fence first and
// stop once it no longer holds.
QString quoted(const std::optional<QString>& text) { return QLatin1Char('"') + text.value_or(QString()) + QLatin1Char('"'); }
// A message's text stays out of the console: its length only.
QString lengthOf(const QString& text) { return QString::number(text.size()); }

}  // namespace

// True means that a dispatch reported success or that an over-long text was handed to sendMessage;
// skips and failures give false. The current send status is not looked at, so choosing a message
// that has failed is up to the caller.
QCoro::Task<bool> AppController::retrySendMessage(QString chatId, QString localId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty() || localId.isEmpty()) co_return false;
  const auto found = findMessage(chatId, localId);
  if (!found || !(*found)->isMe) {
    console(QStringLiteral("[AppCtl/Send] retry skip — local message not found chatId=%1 localId=%2").arg(chatId, localId));
    co_return false;
  }
  // Holds the message as it was found, so its type, text and meta can still be read after the
  // waits below, even though the patch replaces the entry in the state.
  const ChatMessage message = *found;
  const QString type = message->type.value_or(QString());
  console(QStringLiteral("[AppCtl/Send] retry chatId=%1 localId=%2 type=%3").arg(chatId, localId, type));
  // The age is in milliseconds, from clocks that count microseconds: a message sent 2,500,000
  // microseconds ago is logged as ageMs=2500.
  appLog(LogLabel::app, QStringLiteral("send retry chatId=%1 localId=%2 type=%3 sentAt=%4 ageMs=%5")
                            .arg(chatId, localId, type, message->sentAt.toIso8601())
                            .arg((_deps.clock->nowMicros() - message->sentAt.microsecondsSinceEpoch()) / 1000));
  const SignInFence self = signInFence();
  // Done before any dispatch, so the message no longer counts as failed while it is under way;
  // runAutoRetryFailed collects only failed ones. Every later exit that sends nothing while signed
  // in must therefore set failed again.
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, {localId}, [](const ChatMessage& m) {
    return m.copyWith({.localSendStatus = LocalSendStatus::sending});
  });
  co_await std::move(patching);
  if (!self) co_return false;
  const QString text = message->text;
  std::optional<QString> replyTo;
  // The id of the quoted message is kept in the meta alone. Without it the message is marked
  // failed, not sent as a plain text that has lost its quote.
  if (type == QStringLiteral("reply")) {
    const auto meta = ReplyMessageMeta::tryParse(message->meta);
    if (!meta || meta->messageId.isEmpty()) {
      console(QStringLiteral("[AppCtl/Send] retry: reply meta unparseable, fail meta=") + quoted(message->meta));
      QCoro::Task<> marking = markLocalMessageFailed(chatId, localId);
      co_await std::move(marking);
      co_return false;
    }
    // A reply goes on to the shared text path at the end, as does a message with an empty type;
    // the other types return or fail before it.
    replyTo = meta->messageId;
  } else if (type == QStringLiteral("contact")) {
    // A contact message keeps its contact's user id in its local meta.
    const std::optional<QString> contact = localContactUserId(message->meta);
    if (!contact) {
      console(QStringLiteral("[AppCtl/Send] retry: contact meta without user id, fail"));
      QCoro::Task<> marking = markLocalMessageFailed(chatId, localId);
      co_await std::move(marking);
      co_return false;
    }
    QCoro::Task<bool> sending = dispatchSendChatContact(chatId, localId, text, *contact);
    const bool ok = co_await std::move(sending);
    co_return ok;
  } else if (type == QStringLiteral("location")) {
    const auto meta = LocationMessageMeta::tryParse(message->meta);
    if (meta) {
      console(QStringLiteral("[AppCtl/Send] retry location chatId=%1 localId=%2 lat=%3 lon=%4 acc=%5 noteLen=")
                  .arg(chatId, localId)
                  .arg(meta->latitude)
                  .arg(meta->longitude)
                  .arg(meta->accuracy) +
              lengthOf(text));
      QCoro::Task<bool> sending = dispatchSendChatLocation(chatId, localId, meta->name.value_or(QString()).trimmed(),
                                                           text, meta->latitude, meta->longitude, meta->accuracy);
      const bool ok = co_await std::move(sending);
      co_return ok;
    }
    console(QStringLiteral("[AppCtl/Send] retry: location meta unparseable, fail meta=") + quoted(message->meta));
  } else if (type == QStringLiteral("file")) {
    const auto meta = FileMessageMeta::tryParse(message->meta);
    // Three cases: a file that is no longer optimistic is announced again, an optimistic one is
    // sent from its local path if that file still exists, and otherwise the code falls through to
    // the common failure step.
    if (!meta) {
      console(QStringLiteral("[AppCtl/Send] retry: file meta unparseable, fail"));
    } else if (!meta->isOptimistic()) {
      // Uploaded already: announced again without uploading.
      QCoro::Task<bool> sending = dispatchForwardChatFile(chatId, localId, *meta, text);
      const bool ok = co_await std::move(sending);
      co_return ok;
    } else if (QFileInfo::exists(meta->localPath)) {
      // An empty content type is passed on as absent, not as an empty string.
      const std::optional<QString> contentType =
          meta->contentType.isEmpty() ? std::nullopt : std::optional<QString>(meta->contentType);
      QCoro::Task<bool> sending = dispatchSendChatFile(chatId, contentType, meta->localPath, localId, text);
      const bool ok = co_await std::move(sending);
      co_return ok;
    } else {
      console(QStringLiteral("[AppCtl/Send] retry: localPath missing %1, fail").arg(meta->localPath));
    }
  } else if (type == QStringLiteral("forward")) {
    const auto meta = ForwardMessageMeta::tryParse(message->meta);
    if (meta && !meta->messageId.isEmpty()) {
      // An empty source chat stands for the chat the message is in: with chatId "c1" and no
      // sourceChatId, the original is looked for in "c1".
      const QString sourceChat = meta->sourceChatId.isEmpty() ? chatId : meta->sourceChatId;
      console(QStringLiteral("[AppCtl/Send] retry forward chatId=%1 localId=%2 sourceChatId=%3 sourceMessageId=%4 textLen=")
                  .arg(chatId, localId, sourceChat, meta->messageId) +
              lengthOf(text));
      QCoro::Task<bool> sending = dispatchForwardChatMessage(localId, sourceChat, meta->messageId, chatId, text);
      const bool ok = co_await std::move(sending);
      co_return ok;
    }
    console(QStringLiteral("[AppCtl/Send] retry: forward meta unparseable, fail meta=") + quoted(message->meta));
  }
  // Reached by a location, file or forward whose meta or local file could not be used, and by any
  // type without a branch above. Without this step such a message would stay marked as sending.
  if (!type.isEmpty() && type != QStringLiteral("reply")) {
    QCoro::Task<> marking = markLocalMessageFailed(chatId, localId);
    co_await std::move(marking);
    co_return false;
  }
  QCoro::Task<bool> splitting = resendOverLimitText(chatId, localId, text, replyTo);
  const bool resent = co_await std::move(splitting);
  // A true result ends the retry, since the message was removed and its text handled elsewhere.
  // False with the fence intact means the text fits in one part and is sent below under its old
  // id.
  if (!self || resent) co_return resent;
  QCoro::Task<bool> sending = dispatchSendMessage(chatId, localId, text, replyTo);
  const bool ok = co_await std::move(sending);
  co_return ok;
}

// True means the caller has nothing left to dispatch, not that the text was delivered, because
// sendMessage does its sending in the background. A text of exactly kMaxPartLength is left to the
// caller. A longer one loses its old local message and comes back as parts with new ids and new
// times.
QCoro::Task<bool> AppController::resendOverLimitText(QString chatId, QString localId, QString text,
                                                     std::optional<QString> replyToMessageId) {
  if (text.size() <= kMaxPartLength) co_return false;
  const SignInFence self = signInFence();
  // Removed before sendMessage inserts the parts, so the old message and its parts do not stand
  // side by side.
  QCoro::Task<bool> removing = removeMessagesFromCache(chatId, {localId});
  co_await std::move(removing);
  // Nothing is sent here, but true still keeps the caller from dispatching a message that was
  // taken out of the cache.
  if (!self) co_return true;
  QCoro::Task<ErrorText> sending = sendMessage(chatId, text, replyToMessageId);
  co_await std::move(sending);
  co_return true;
}

QCoro::Task<> AppController::deleteLocalFailedMessage(QString chatId, QString localId) {
  // The prefix is the one generateClientMessageId writes. A message that has already been swapped
  // to its server id does not match and stays in the cache.
  if (!localId.startsWith(QLatin1String("local-"))) co_return;
  console(QStringLiteral("[AppCtl/Send] deleteLocalFailedMessage chatId=%1 localId=%2").arg(chatId, localId));
  QCoro::Task<bool> removing = removeMessagesFromCache(chatId, {localId});
  co_await std::move(removing);
}

// ---- the auto-retry ----------------------------------------------------------------

void AppController::wireConnectivityAutoRetry() {
  if (!_deps.online) {
    console(QStringLiteral("[AppCtl/Send] connectivity service unavailable: no connectivity flag"));
    return;
  }
  // A second call changes nothing, so one return of the network does not start the retry through
  // two listeners.
  if (_onlineListener) return;
  // Seeded with the present value, so only a change from offline to online counts. Seeded with
  // true and then told false, true, true, the listener starts one run, at the second value.
  _lastOnline = _deps.online->value();
  QPointer<AppController> listener(this);
  _onlineListener = _deps.online->listen([listener](const bool& online) {
    if (!listener) return;
    const bool was = listener->_lastOnline;
    // Stored before the early return so that going offline is recorded too; a run in progress
    // reads this field between messages.
    listener->_lastOnline = online;
    if (was || !online) return;
    console(QStringLiteral("[AppCtl/Send] connectivity online → trigger auto-retry"));
    listener->startBackground(listener->runAutoRetryFailed(), QStringLiteral("auto-retry"));
  });
}

void AppController::disposeConnectivityListener() {
  // The handle is cleared in any case, which makes a repeated call harmless and lets
  // wireConnectivityAutoRetry register again.
  if (_onlineListener && _deps.online) _deps.online->unlisten(*_onlineListener);
  _onlineListener.reset();
}

QCoro::Task<> AppController::runAutoRetryFailed() {
  // Set before the first wait, so a second trigger during a run returns here and does not send the
  // same messages again.
  if (_autoRetryRunning) co_return;
  _autoRetryRunning = true;
  const SignInFence self = signInFence();
  // Cleared however the run ends.
  struct RunFlag {
    // A weak pointer, because the coroutine may end after the controller is gone, and the
    // destructor must not write to it then.
    QPointer<AppController> owner;
    ~RunFlag() {
      if (owner) owner->_autoRetryRunning = false;
    }
  } flag{QPointer<AppController>(this)};
  QList<ChatMessage> failed;
  // Copies the failed messages out first: each retry below replaces entries in the state, which
  // must not happen while that state is being walked.
  _state.data().messages.forEach([&](const ChatMessage& m) {
    if (m.isMe() && m.localSendStatus() == LocalSendStatus::failed) failed.append(m);
  });
  if (failed.isEmpty()) {
    console(QStringLiteral("[AppCtl/Send] auto-retry: no failed messages, skip"));
    co_return;
  }
  std::stable_sort(failed.begin(), failed.end(), ChatMessage::timelineLess);
  // Age counts from sentAt, not from the moment of failure. With the 60 minutes named in the log
  // line, a message sent 59 minutes ago is retried and one sent 61 minutes ago is not. One exactly
  // at the limit is fresh, which agrees with the strict comparison in staleFailedMessages.
  const qint64 cutOff = _deps.clock->nowMicros() - kStaleFailedMicros;
  QList<ChatMessage> fresh;
  for (const ChatMessage& m : std::as_const(failed)) {
    if (m->sentAt.microsecondsSinceEpoch() >= cutOff) fresh.append(m);
  }
  if (fresh.size() < failed.size()) {
    console(QStringLiteral("[AppCtl/Send] auto-retry: %1 stale failed message(s) (older than 60m) → prompt instead")
                .arg(failed.size() - fresh.size()));
    // Called once per run however many messages are stale, and only if a handler is set. The stale
    // messages themselves stay failed.
    if (staleFailedMessagesHandler) staleFailedMessagesHandler();
  }
  if (fresh.isEmpty()) co_return;
  console(QStringLiteral("[AppCtl/Send] auto-retry: %1 fresh failed message(s), starting sequence").arg(fresh.size()));
  for (const ChatMessage& m : std::as_const(fresh)) {
    if (!self) co_return;
    // The messages not yet reached keep their failed status, so the next return of the network
    // picks them up.
    if (!_lastOnline) {
      console(QStringLiteral("[AppCtl/Send] auto-retry: offline again, stopping"));
      co_return;
    }
    // Waiting for each retry keeps the sends in timeline order. The result is ignored, so one
    // message that fails again does not hold back those after it.
    QCoro::Task<bool> retrying = retrySendMessage(m->chatId, m->id);
    co_await std::move(retrying);
  }
}

// ---- drafts -------------------------------------------------------------------------

QCoro::Task<> AppController::setDraft(QString chatId, ChatDraft draft) {
  if (chatId.isEmpty()) co_return;
  AppData d = _state.data();
  const auto stored = d.drafts.constFind(chatId);
  // An empty draft means removal, so no empty entries are stored. Both branches return early when
  // nothing would change, which spares a publish and a save.
  if (draft.isEmpty()) {
    if (stored == d.drafts.cend()) co_return;
    d.drafts.remove(chatId);
  } else {
    if (stored != d.drafts.cend() && *stored == draft) co_return;
    d.drafts.insert(chatId, draft);
  }
  // Taken before d is moved away in the next line; the save needs the same map that is published.
  const QMap<QString, ChatDraft> drafts = d.drafts;
  publishData(std::move(d));
  QCoro::Task<> saving = _deps.repository->saveDrafts(drafts);
  co_await std::move(saving);
}

QCoro::Task<> AppController::clearDraft(QString chatId) {
  QCoro::Task<> clearing = setDraft(chatId, ChatDraft{});
  co_await std::move(clearing);
}

// A chat without a draft gives a default ChatDraft, so callers need no separate check.
ChatDraft AppController::draftFor(const QString& chatId) const { return _state.data().drafts.value(chatId); }

// ---- edits ----------------------------------------------------------------------------

QCoro::Task<ErrorText> AppController::updateMessage(QString chatId, QString messageId, QString text, bool allowEmpty) {
  const QString prepared = prepareOutboundText(text);
  // Judged after trimming, so a text of spaces alone counts as empty. The nullopt returned here
  // and when signed out looks the same to the caller as a successful edit.
  if (prepared.isEmpty() && !allowEmpty) co_return std::nullopt;
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::UpdateChatMessageResponse> call = _deps.api->updateChatMessage(chatId, messageId, prepared);
    const vcapp::UpdateChatMessageResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> lookUp = errorTextFor(reply.result);
      const QString error = co_await std::move(lookUp);
      co_return error;
    }
    // The cached message changes only through the server's copy. A successful reply without one
    // leaves the state as it was.
    if (reply.message) {
      QCoro::Task<> merging = mergeChatMessages(chatId, {messageFromApi(*reply.message, chatId)});
      co_await std::move(merging);
    }
    co_return std::nullopt;
  } catch (...) {
    co_return getApiErrorMessageFromException(std::current_exception());
  }
}

}  // namespace app
