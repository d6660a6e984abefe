// The companion's events on the adopted client: its shutdown and unlink, the
// armoured texts and containers it asks the chat store to send (each
// answered with a verdict on the client that delivered it), its "who"
// questions, and the peer names and avatars told to it. No failure leaves
// the dispatch: each ends in a log line and, for a send, in a verdict.

#include <QStringList>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_files.h"
#include "domain/hv/hv_link_service.h"

namespace app {

namespace {

// The parameter as a trimmed text; empty when absent or not a text.
QString textParam(const HvJson& params, const char* key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string()) return {};
  return hvText(it->get<std::string>()).trimmed();
}

// Keeps the value's JSON type, so that reportOutgoing can tell a text id from anything else; an
// absent key gives a default HvJson.
HvJson rawParam(const HvJson& params, const char* key) {
  const auto it = params.find(key);
  return it == params.end() ? HvJson() : *it;
}

// Lists the keys without their values, which keeps an armoured text or a path out of the event's
// log line; parameters that are not an object give an empty text.
QString paramNames(const HvJson& params) {
  QStringList names;
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) names << hvText(it.key());
  }
  return names.join(QLatin1Char(','));
}

}  // namespace

// Logs the event, starts the matching handler without waiting for it, then emits companionEvent
// for known and unknown events alike. The handlers are coroutines that can outlast this call, so
// they take the parameters by value and the client as a QPointer.
void HvLinkService::onClientEvent(HvIpcClient* client, const HvIpcEvent& event) {
  log(QStringLiteral("event recv: ") + event.event + QStringLiteral(" params=") + paramNames(event.params));
  // The verdict on a send must go back to the client that delivered it, even when another one has
  // been adopted by then; the QPointer turns null if that client is deleted first.
  const QPointer<HvIpcClient> from(client);
  if (event.event == QLatin1String("shutting_down")) {
    setOffline(true);
  } else if (event.event == QLatin1String("unlinked")) {
    fireAndForget(forgetToken(), QStringLiteral("HV forget token"));
  } else if (event.event == QLatin1String("outgoing_message")) {
    fireAndForget(handleOutgoingMessage(from, event.params), QStringLiteral("HV outgoing_message"));
  } else if (event.event == QLatin1String("outgoing_file")) {
    fireAndForget(handleOutgoingFile(from, event.params), QStringLiteral("HV outgoing_file"));
  } else if (event.event == QLatin1String("who")) {
    const QString address = textParam(event.params, "address");
    // Without an address there is nothing to resolve, so no answer is started; the signal below is
    // still emitted.
    if (address.isEmpty()) {
      log(QStringLiteral("who: bad address in params"));
    } else {
      log(QStringLiteral("who recv address=") + address);
      fireAndForget(answerWho(address), QStringLiteral("HV who"));
    }
  }
  emit companionEvent(event);
}

// Passes an armoured text to the outgoingMessage hook and turns the outcome into a verdict: no
// reason means accepted, else the reason is "bad_payload" for a missing field, "send_error" for a
// missing or throwing hook, or whatever the hook returned.
QCoro::Task<> HvLinkService::handleOutgoingMessage(QPointer<HvIpcClient> client, HvJson params) {
  QPointer self(this);
  const HvJson pushId = rawParam(params, "pushId");
  const QString recipient = textParam(params, "recipient");
  const QString armored = textParam(params, "armored");
  std::optional<QString> reason;
  // A copy of the hook, kept in the coroutine frame, so the call does not depend on the hooks
  // staying as they are during the wait.
  const auto handler = hooks().outgoingMessage;
  if (recipient.isEmpty() || armored.isEmpty()) {
    reason = QStringLiteral("bad_payload");
  } else if (!handler) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_message: no handler"));
    reason = QStringLiteral("send_error");
  } else {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_message recv recipient=") + recipient);
    try {
      QCoro::Task<std::optional<QString>> handling = handler(recipient, armored);
      // An exception from the hook must become a reason here: if it left the coroutine, the report
      // below would be skipped and the companion would get no verdict.
      reason = co_await std::move(handling);
    } catch (...) {
      appLog(LogLabel::app,
             QStringLiteral("HV outgoing_message failed: ") + describeException(std::current_exception()));
      reason = QStringLiteral("send_error");
    }
  }
  // The hook may have run for long; once the service is gone its members must not be touched, and
  // no verdict is sent.
  if (!self) co_return;
  QCoro::Task<> reporting = reportOutgoing(client, pushId, reason);
  co_await std::move(reporting);
}

// The file counterpart of handleOutgoingMessage, with the same verdicts. It needs a name as well
// as a path, because the file is sent under that name and not under the name in the path.
QCoro::Task<> HvLinkService::handleOutgoingFile(QPointer<HvIpcClient> client, HvJson params) {
  QPointer self(this);
  const HvJson pushId = rawParam(params, "pushId");
  const QString recipient = textParam(params, "recipient");
  const QString path = textParam(params, "path");
  const QString name = textParam(params, "name");
  std::optional<QString> reason;
  if (recipient.isEmpty() || path.isEmpty() || name.isEmpty()) {
    reason = QStringLiteral("bad_payload");
  } else if (!hooks().outgoingFile) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file: no handler"));
    reason = QStringLiteral("send_error");
  } else {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file recv recipient=") + recipient + QStringLiteral(" name=") + name);
    QCoro::Task<std::optional<QString>> handling = stageOutgoingFile(recipient, path, name);
    reason = co_await std::move(handling);
  }
  if (!self) co_return;
  QCoro::Task<> reporting = reportOutgoing(client, pushId, reason);
  co_await std::move(reporting);
}

// Checks the container, copies it into an upload folder of its own and hands that copy to the
// hook. Returns none when the hook accepted the file, else the reason. The copy is not removed
// here; purgeDecryptedFilesOnStart clears such folders at the next start.
QCoro::Task<std::optional<QString>> HvLinkService::stageOutgoingFile(QString recipient, QString path, QString name) {
  // The path comes from another process, so it is checked before anything is read for sending;
  // from here on only the resolved real path is used, not the one given.
  const std::optional<QString> container = hvAcceptedPeerFile(path, HvPeerFileKind::container);
  if (!container) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file: container missing at ") + path);
    co_return QStringLiteral("bad_payload");
  }
  const auto handler = hooks().outgoingFile;
  try {
    // The name is cut to a safe base name before it becomes part of a path: "a/b.hvf" is staged as
    // "b.hvf" and cannot lead out of the upload folder.
    QCoro::Task<QString> staging = stageUpload(*container, hvSafeUploadBasename(name));
    const QString staged = co_await std::move(staging);
    QCoro::Task<std::optional<QString>> handling = handler(recipient, staged);
    std::optional<QString> reason = co_await std::move(handling);
    co_return reason;
  } catch (...) {
    appLog(LogLabel::app, QStringLiteral("HV outgoing_file failed: ") + describeException(std::current_exception()));
  }
  // Reached only after an exception from staging or from the hook, since the try block returns in
  // every other case.
  co_return QStringLiteral("send_error");
}

QCoro::Task<> HvLinkService::reportOutgoing(QPointer<HvIpcClient> client, HvJson pushId,
                                            std::optional<QString> reason) {
  // The id ties the verdict to the companion's request; without a non-empty text there is nothing
  // to answer, and the send itself stands.
  if (!pushId.is_string() || pushId.get<std::string>().empty()) co_return;
  const QString id = hvText(pushId.get<std::string>());
  QPointer self(this);
  // A reason of "bad_payload" thus goes out as outgoingResult(false, id, "bad_payload"), and none
  // as outgoingResult(true, id, none).
  const bool accepted = !reason;
  try {
    // Thrown into this method's own handler: a verdict that can no longer be delivered is logged
    // and dropped, not moved to another client.
    if (!client || !client->connected()) throw HvIpcError(QStringLiteral("unavailable"), QStringLiteral("client gone"));
    QCoro::Task<HvJson> telling = client->outgoingResult(accepted, id, reason);
    co_await std::move(telling);
    if (self) {
      log(QStringLiteral("outgoingResult ") + id + QStringLiteral(" accepted=") +
          (accepted ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(' ') + reason.value_or(QString()));
    }
  } catch (...) {
    if (self) log(QStringLiteral("outgoingResult ") + id + QStringLiteral(" skipped: ") + describeException(std::current_exception()));
  }
}

// Asks the peerInfo hook who an address belongs to and forwards the result through pushPeerInfo.
// When there is no hook, the hook fails, or neither a name nor an avatar is found, the question
// gets only a log line.
QCoro::Task<> HvLinkService::answerWho(QString address) {
  const auto resolver = hooks().peerInfo;
  if (!resolver) {
    log(QStringLiteral("who: no resolver"));
    co_return;
  }
  QPointer self(this);
  std::optional<HvPeerInfo> info;
  try {
    QCoro::Task<std::optional<HvPeerInfo>> resolving = resolver(address);
    info = co_await std::move(resolving);
  } catch (...) {
    if (self) log(QStringLiteral("who resolve failed: ") + describeException(std::current_exception()));
    co_return;
  }
  if (!self) co_return;
  // From here "no contact" and "contact without a name" look the same: both give an empty text,
  // and one non-empty field is enough to go on.
  const QString name = info ? info->name.value_or(QString()).trimmed() : QString();
  const QString avatar = info ? info->avatarBase64.value_or(QString()) : QString();
  if (name.isEmpty() && avatar.isEmpty()) {
    log(QStringLiteral("who: no contact for ") + address);
    co_return;
  }
  log(QStringLiteral("who resolved: name=\"") + name + QStringLiteral("\" avatar=") +
      (avatar.isEmpty() ? QStringLiteral("no") : QString::number(avatar.size()) + QStringLiteral("b64")));
  QCoro::Task<> pushing = pushPeerInfo(address, name, avatar);
  co_await std::move(pushing);
}

// Tells the companion a peer's name, avatar or both. It does nothing unless the link exists, the
// address is non-empty and at least one field has content; failures are logged and do not reach
// the caller.
QCoro::Task<> HvLinkService::pushPeerInfo(QString address, std::optional<QString> name,
                                          std::optional<QString> avatarBase64) {
  if (!linked()) co_return;
  const QString to = address.trimmed();
  const QString shownName = name.value_or(QString()).trimmed();
  const QString avatar = avatarBase64.value_or(QString());
  // An empty field counts as not given and is sent as none: a name "  Team " with an empty avatar
  // becomes setPeerInfo(to, none, "Team").
  const bool nameCounts = !shownName.isEmpty(), avatarCounts = !avatar.isEmpty();
  if (to.isEmpty() || (!nameCounts && !avatarCounts)) co_return;
  QPointer self(this);
  try {
    QCoro::Task<HvIpcClient*> session = ensureSession();
    HvIpcClient* client = co_await std::move(session);
    // Opening the session can take a while; the service is tested before guard, a member, is
    // called.
    if (!self) co_return;
    QCoro::Task<HvPeerInfoResult> telling =
        guard(client->setPeerInfo(to, avatarCounts ? std::optional<QString>(avatar) : std::nullopt,
                                  nameCounts ? std::optional<QString>(shownName) : std::nullopt));
    const HvPeerInfoResult result = co_await std::move(telling);
    if (!self) co_return;
    const auto yes = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    log(QStringLiteral("setPeerInfo(") + to + QStringLiteral(" name=") + yes(nameCounts) + QStringLiteral(" avatar=") +
        yes(avatarCounts) + QStringLiteral(") applied=") + yes(result.applied) +
        (result.avatarError ? QStringLiteral(" avatarError=") + *result.avatarError : QString()));
  } catch (...) {
    if (self) log(QStringLiteral("setPeerInfo skipped: ") + describeException(std::current_exception()));
  }
}

}  // namespace app
