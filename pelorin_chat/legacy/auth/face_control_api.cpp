/*
 * Runs a face check against the service endpoint, with separate lookups for an SSO token's user
 * ids and for a QR code. Each SOAP operation takes the current session, builds a signed body,
 * sends it through submitFaceControl and parses the answer with the record's fromXml. The photo
 * travels apart from these, as a multipart HTTPS post to the address that came with the task. The
 * working order is createFaceControlTask, uploadPhoto, sendFaceControlDataList with the returned
 * file ids, then checkFaceControlTask. The object keeps nothing between calls, so the caller
 * carries the task id, address and file ids along.
 */
#include "auth/face_control_api.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app_core_kit/clock.h"
#include "app_core_kit/limited_json.h"
#include "auth/auth_digest.h"
#include "auth/line_body.h"
#include "auth/sign_in_api.h"
#include "errors/api_error.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"

namespace app {

using XmlElementParse::asInt;
using XmlElementParse::asResultCode;
using XmlElementParse::asString;

namespace {

// The one result on which getUserId goes on to its next signature recipe; other results end its
// loop.
constexpr int kSignatureRejected = 107;
const QString kPhotoFileName = QStringLiteral("photo-0.jpg");

QString nullable(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }
QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// True when the child's text, lower-cased, is "true".
bool trueText(const XmlElement& element, QStringView name) {
  // The comparison is with the whole text: "TRUE" counts as true, while "1", "yes" and a missing
  // element all give false.
  const auto text = getOptionalElementText(element, name);
  return text && text->toLower() == u"true";
}

// The child's integer, 0 when it is missing or not a number.
qint64 integerOrZero(const XmlElement& element, QStringView name) {
  const auto text = getOptionalElementText(element, name);
  bool ok = false;
  // ok starts as false, so a missing element ends in the same 0 as text that does not parse. A
  // number too large for 64 bits also clears ok and gives 0, not a clipped value.
  const qint64 value = text ? text->toLongLong(&ok) : 0;
  return ok ? value : 0;
}

// Host and path of an address: its query may carry a credential.
QString hostAndPath(const QUrl& url) { return url.host() + url.path(); }
QString hostAndPath(const std::optional<QString>& uri) {
  return uri ? hostAndPath(QUrl(*uri)) : QStringLiteral("null");
}

// Starts a body with the two elements the signed operations share; the caller appends its own
// elements after them. The parts are passed on in the order given, and that order matters:
// getUserId treats token then session and session then token as two different recipes.
LineBody signedBody(const QStringList& signParts) {
  LineBody body;
  body.text(u"caller", serviceEndpointCaller()).text(u"sign", ssoAppSign(signParts));
  return body;
}

// Parameters are taken by value so that the coroutine frame owns them across suspensions;
// references to a caller's temporaries could dangle. With validateErrorCode left true, a nonzero
// result surfaces as an exception and does not reach the caller's fromXml. Pass false where the
// code itself must be examined or returned.
QCoro::Task<XmlElement> submitFaceControl(QString operation, SoapBody body, QStringList secrets = QStringList(),
                                          bool validateErrorCode = true) {
  ServiceEndpointCall call{std::move(operation), std::move(body), std::move(secrets), 3, validateErrorCode};
  // The task gets a named local before it is awaited because g++ 12 can destroy an awaited
  // temporary inside a larger expression twice. The same pattern is kept throughout this file.
  QCoro::Task<XmlElement> sending = submitServiceEndpoint(std::move(call));
  XmlElement response = co_await std::move(sending);
  co_return response;
}

QCoro::Task<QString> currentSession() {
  SessionProvider& sessions = registry::get<SessionProvider>();
  QCoro::Task<QString> asking = sessions.retrieveSession();
  QString session = co_await std::move(asking);
  co_return session;
}

}  // namespace

// An empty token is reported like a missing one, so a log does not show "0 chars"; a token of 40
// UTF-16 units gives "40 chars".
QString faceControlTokenForLog(const std::optional<QString>& token) {
  if (!token || token->isEmpty()) return QStringLiteral("<none>");
  return QStringLiteral("%1 chars").arg(token->size());
}

FaceControlAction FaceControlAction::fromXml(const XmlElement& element) {
  return {asInt(element, u"Id"), getOptionalElementText(element, u"Name"), getOptionalElementText(element, u"Hint")};
}

QString FaceControlAction::toString() const {
  // The id is filled in first, then name and hint in one two-argument call. That call replaces
  // both markers in a single pass, so a name that happens to contain "%3" is not overwritten by
  // the hint.
  return QStringLiteral("FaceControlAction(id=%1, name=%2, hint=%3)").arg(id).arg(nullable(name), nullable(hint));
}

// Reads one task. Async is false, and Timeout and Tag are 0, when their elements are missing or
// unreadable, so those values do not tell "absent" from "sent as such".
FaceControlTask FaceControlTask::fromXml(const XmlElement& element) {
  FaceControlTask task;
  task.id = asString(element, u"Id");
  task.async = trueText(element, u"Async");
  task.timeout = integerOrZero(element, u"Timeout");
  task.tag = integerOrZero(element, u"Tag");
  // A task without an Actions element keeps an empty list. Children with another name are skipped,
  // and the actions stay in document order.
  if (const XmlElement* actions = element.child(u"Actions")) {
    for (const XmlElement& action : actions->children()) {
      if (action.name() == u"FaceControlAction") task.actions.append(FaceControlAction::fromXml(action));
    }
  }
  return task;
}

QString FaceControlTask::toString() const {
  return QStringLiteral("FaceControlTask(id=%1, async=%2, timeout=%3, tag=%4, actions=%5)")
      .arg(id, yesNo(async))
      .arg(timeout)
      .arg(tag)
      .arg(actions.size());
}

// The result element is named after the operation plus "Result". The element names are
// case-sensitive as written: task and uploadUri start in lower case, while the fields inside the
// task start with a capital.
CreateFaceControlTaskResponse CreateFaceControlTaskResponse::fromXml(const XmlElement& element) {
  CreateFaceControlTaskResponse r;
  r.result = asResultCode(element, u"SSO_CreateFaceControlTaskResult");
  if (const XmlElement* task = element.child(u"task")) r.task = FaceControlTask::fromXml(*task);
  r.uploadUri = getOptionalElementText(element, u"uploadUri");
  return r;
}

QString CreateFaceControlTaskResponse::toString() const {
  // The upload address is reduced to host and path here, so this text can be logged without the
  // query. An absent task or address prints as null.
  return QStringLiteral("CreateFaceControlTaskResponse(result=%1, task=%2, uploadUri=%3)")
      .arg(result)
      .arg(task ? task->toString() : QStringLiteral("null"), hostAndPath(uploadUri));
}

SendFaceControlDataListResponse SendFaceControlDataListResponse::fromXml(const XmlElement& element) {
  // The braces fill the fields in their declaration order, result and then userId, so reordering
  // the struct's fields means changing this line too.
  return {asResultCode(element, u"SSO_SendFaceControlDataListResult"), getOptionalElementText(element, u"userId")};
}

QString SendFaceControlDataListResponse::toString() const {
  return QStringLiteral("SendFaceControlDataListResponse(result=%1, userId=%2)").arg(result).arg(faceControlTokenForLog(userId));
}

// A zero result says that the check was answered, not that the face matched: that is told by
// verified, which stays false unless the element reads "true".
CheckFaceControlTaskResponse CheckFaceControlTaskResponse::fromXml(const XmlElement& element) {
  return {asResultCode(element, u"SSO_CheckFaceControlTaskResult"), trueText(element, u"verified"),
          getOptionalElementText(element, u"userId")};
}

QString CheckFaceControlTaskResponse::toString() const {
  return QStringLiteral("CheckFaceControlTaskResponse(result=%1, verified=%2, userId=%3)")
      .arg(result)
      .arg(yesNo(verified), faceControlTokenForLog(userId));
}

// The element providerName ends up in the field provider. A missing or unreadable providerId gives
// 0.
GetUserIdResponse GetUserIdResponse::fromXml(const XmlElement& element) {
  GetUserIdResponse r;
  r.result = asResultCode(element, u"SSO_GetUserIdResult");
  r.fxid = getOptionalElementText(element, u"fxid");
  r.providerId = integerOrZero(element, u"providerId");
  r.provider = getOptionalElementText(element, u"providerName");
  r.userId = getOptionalElementText(element, u"userId");
  return r;
}

QString GetUserIdResponse::toString() const {
  return QStringLiteral("GetUserIdResponse(result=%1, fxid=%2, provider=%3 (%4), userId=%5)")
      .arg(result)
      .arg(nullable(fxid), nullable(provider))
      .arg(providerId)
      .arg(nullable(userId));
}

CheckQrAuthCodeResponse CheckQrAuthCodeResponse::fromXml(const XmlElement& element) {
  return {asResultCode(element, u"SSO_CheckQrAuthCodeResult"), getOptionalElementText(element, u"userId")};
}

QString CheckQrAuthCodeResponse::toString() const {
  return QStringLiteral("CheckQrAuthCodeResponse(result=%1, userId=%2)").arg(result).arg(faceControlTokenForLog(userId));
}

// The signature covers the session alone. The returned record supplies what the next steps need:
// the task id, the action ids and the address for uploadPhoto.
QCoro::Task<CreateFaceControlTaskResponse> FaceControlApi::createFaceControlTask() {
  QCoro::Task<QString> asking = currentSession();
  const QString session = co_await std::move(asking);
  LineBody body = signedBody({session});
  body.text(u"sessionId", session);
  serverClientLog().console(QStringLiteral("[FaceControlApi] createFaceControlTask"));
  QCoro::Task<XmlElement> sending = submitFaceControl(QStringLiteral("SSO_CreateFaceControlTask"), body.build());
  const XmlElement response = co_await std::move(sending);
  co_return CreateFaceControlTaskResponse::fromXml(response);
}

// Attaches uploaded files to the task's actions. The files are named by the ids that uploadPhoto
// returned, and the signature covers the session followed by the task id.
QCoro::Task<SendFaceControlDataListResponse> FaceControlApi::sendFaceControlDataList(
    QList<FaceControlTaskActionDataItem> items, QString taskId) {
  QCoro::Task<QString> asking = currentSession();
  const QString session = co_await std::move(asking);
  LineBody body = signedBody({session, taskId});
  body.text(u"sessionId", session).text(u"taskId", taskId).open(u"list");
  for (const FaceControlTaskActionDataItem& item : items) {
    // Each item becomes one FaceControlTaskActionData element. An item with action id 7 and files
    // a and b writes ActionId 7, then a Files element holding two string elements, a and b. An
    // item without files still writes an empty Files element.
    body.open(u"FaceControlTaskActionData").integer(u"ActionId", item.actionId).open(u"Files");
    for (const QString& file : item.files) body.text(u"string", file);
    // The first close ends Files, the second the item. close() takes no name, so the number and
    // nesting of the calls must match the open() calls exactly.
    body.close().close();
  }
  body.close();
  serverClientLog().console(
      QStringLiteral("[FaceControlApi] sendFaceControlDataList taskId=%1 items=%2").arg(taskId).arg(items.size()));
  QCoro::Task<XmlElement> sending = submitFaceControl(QStringLiteral("SSO_SendFaceControlDataList"), body.build());
  const XmlElement response = co_await std::move(sending);
  co_return SendFaceControlDataListResponse::fromXml(response);
}

// Asks once for the state of the task. A task that is not verified comes back as an ordinary
// record, so asking again, and how often, is up to the caller.
QCoro::Task<CheckFaceControlTaskResponse> FaceControlApi::checkFaceControlTask(QString taskId) {
  QCoro::Task<QString> asking = currentSession();
  const QString session = co_await std::move(asking);
  LineBody body = signedBody({session, taskId});
  body.text(u"sessionId", session).text(u"taskId", taskId);
  QCoro::Task<XmlElement> sending = submitFaceControl(QStringLiteral("SSO_CheckFaceControlTask"), body.build());
  const XmlElement response = co_await std::move(sending);
  co_return CheckFaceControlTaskResponse::fromXml(response);
}

QCoro::Task<GetUserIdResponse> FaceControlApi::getUserId(QString token) {
  QCoro::Task<QString> asking = currentSession();
  const QString session = co_await std::move(asking);
  enum class Part { token, session };
  // The recipes are tried in this order: token and session, token alone, session and token. The
  // body carries the same token and sessionId elements each time; just the sign element changes.
  const QList<QList<Part>> recipes = {{Part::token, Part::session}, {Part::token}, {Part::session, Part::token}};
  GetUserIdResponse reply;
  for (qsizetype i = 0; i < recipes.size(); ++i) {
    // names runs parallel to parts, so the log can tell which recipe was signed without showing
    // the values. The second attempt, for instance, logs signOver=token.
    QStringList parts, names;
    for (Part p : recipes[i]) {
      parts << (p == Part::token ? token : session);
      names << (p == Part::token ? QStringLiteral("token") : QStringLiteral("sessionId"));
    }
    LineBody body = signedBody(parts);
    body.text(u"token", token).text(u"sessionId", session);
    serverClientLog().console(QStringLiteral("[FaceControlApi] getUserId token=%1 chars, signOver=%2")
                                  .arg(token.size())
                                  .arg(names.join(u';')));
    // Validation must stay off here: with it, a 107 would leave the loop as an exception and the
    // later recipes would not be tried.
    QCoro::Task<XmlElement> sending =
        submitFaceControl(QStringLiteral("SSO_GetUserId"), body.build(), QStringList(), /*validateErrorCode=*/false);
    const XmlElement response = co_await std::move(sending);
    reply = GetUserIdResponse::fromXml(response);
    // Success and failures other than 107 both end the search at once, since another signature
    // would not change them; the caller has to look at result.
    if (reply.result != kSignatureRejected) co_return reply;
    if (i + 1 < recipes.size()) {
      serverClientLog().console(QStringLiteral("[FaceControlApi] getUserId sign rejected (107), trying next recipe"));
    }
  }
  // Reached when the last recipe was also answered with 107; the reply returned is that last one.
  co_return reply;
}

// The signature covers the session followed by the code. The console line gives the length of the
// code, not its text.
QCoro::Task<CheckQrAuthCodeResponse> FaceControlApi::checkQrAuthCode(QString code) {
  QCoro::Task<QString> asking = currentSession();
  const QString session = co_await std::move(asking);
  LineBody body = signedBody({session, code});
  body.text(u"sessionId", session).text(u"code", code);
  serverClientLog().console(QStringLiteral("[FaceControlApi] checkQrAuthCode code=%1 chars").arg(code.size()));
  // Unlike the other operations, a nonzero result becomes the record.
  const QStringList secrets{QStringLiteral("code")};
  QCoro::Task<XmlElement> sending =
      submitFaceControl(QStringLiteral("SSO_CheckQrAuthCode"), body.build(), secrets, /*validateErrorCode=*/false);
  const XmlElement response = co_await std::move(sending);
  co_return CheckQrAuthCodeResponse::fromXml(response);
}

// Checks the address, posts the photo, waits for the answer or the time limit, and then sorts the
// outcome. A bad address or an unusable answer is a FormatError; a lost connection, a time-out or
// a non-2xx status is a SystemApiError. The returned id belongs in
// FaceControlTaskActionDataItem::files.
QCoro::Task<QString> FaceControlApi::uploadPhoto(QString uploadUri, QByteArray bytes) {
  const QUrl url(uploadUri);
  // A face photo never travels in the clear, whatever address the server gives.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
    serverClientLog().console(QStringLiteral("[FaceControlApi] upload refused: not an https address (%1)")
                                  .arg(url.scheme().isEmpty() ? QStringLiteral("no scheme") : url.scheme()));
    throw FormatError(QStringLiteral("The photo upload address is not an https address"));
  }
  serverClientLog().console(QStringLiteral("[FaceControlApi] uploading %1 (%2 bytes) to %3")
                                .arg(kPhotoFileName)
                                .arg(bytes.size())
                                .arg(hostAndPath(url)));
  // The coroutine resumes inside the reply's finished signal: the manager
  // (and with it the reply) goes from the event loop, once that signal has
  // returned, not with this frame.
  auto* network = new QNetworkAccessManager;
  // The guard covers each way out, exceptions included. It is declared ahead of the timer, so the
  // timer is gone before the manager is scheduled for deletion.
  const auto releaseNetwork = qScopeGuard([network] { network->deleteLater(); });
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  QHttpPart file;
  file.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(kPhotoFileName));
  file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
  file.setBody(bytes);
  form->append(file);
  QNetworkRequest request(url);
  request.setSslConfiguration(serverSettings().ssl());
  // The manager owns the reply, and the QPointer turns null if the reply is destroyed while this
  // coroutine is suspended.
  QPointer<QNetworkReply> reply = network->post(request, form);
  // The reply reads the form while it uploads, so the form must live as long as the reply does.
  // Making it a child ties its deletion to the reply's.
  form->setParent(reply);

  bool timedOut = false;
  // Declared after timedOut, so it is destroyed before the flag that its callback refers to.
  ScopedTimer limit(registry::get<Clock>());
  limit.start(kUploadTimeout, [&timedOut, reply] {
    // The flag is set before the abort is queued, since an aborted reply looks like a lost
    // connection and the code after the wait needs to tell the two apart. The pointer is tested
    // again when the queued call runs, because the reply may have gone by then.
    timedOut = true;
    // Aborted from the event loop, not from inside the timer: an abort
    // finishes the reply at once, which resumes this coroutine, and its end
    // would destroy the timer whose callback is still running.
    if (reply) QMetaObject::invokeMethod(reply, [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
  });
  co_await reply.get();
  limit.cancel();
  // This test has to come before the reply is touched: the wait can also end because the reply was
  // destroyed.
  if (!reply) throw SystemApiError(QStringLiteral("The photo upload went away"), SystemErrorType::connectionError);
  // Deletion waits for the event loop, so the reply stays readable below. That holds as long as no
  // further co_await is put between here and readAll().
  reply->deleteLater();
  // Tested before the status, so an upload whose limit has passed counts as timed out even if an
  // answer slipped in before the queued abort.
  if (timedOut) {
    throw SystemApiError(QStringLiteral("The photo upload had no answer within %1 s").arg(kUploadTimeout.count()),
                         SystemErrorType::connectionTimeout);
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without a status no HTTP answer arrived, as with a refused connection or a failed TLS
  // handshake. A 404 does have a status and is reported by the next check with its number.
  if (!status.isValid()) throw SystemApiError(reply->errorString(), SystemErrorType::connectionError);
  if (status.toInt() < 200 || status.toInt() > 299) {
    throw SystemApiError(QStringLiteral("Photo upload failed: HTTP %1").arg(status.toInt()));
  }
  const QByteArray answer = reply->readAll();
  const auto json = parseLimitedJson(std::string_view(answer.constData(), size_t(answer.size())));
  // The order matters, as each test makes the next one valid: at() would throw on an object
  // without the key. An answer whose id is the number 5 is refused, because the id must be a
  // string.
  if (!json || !json->is_object() || !json->contains("id") || !json->at("id").is_string()) {
    throw FormatError(QStringLiteral("The photo upload answer has no text id"));
  }
  const QString id = QString::fromStdString(json->at("id").get<std::string>());
  serverClientLog().console(QStringLiteral("[FaceControlApi] upload OK, fileId=") + id);
  co_return id;
}

}  // namespace app
