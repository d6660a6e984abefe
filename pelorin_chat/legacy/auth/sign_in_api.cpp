#include "auth/sign_in_api.h"

#include <QByteArray>
#include <algorithm>
#include <stdexcept>

#include "auth/auth_digest.h"
#include "auth/line_body.h"
#include "auth/passkey_api.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "installation/installation_info.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "soap/error_api.h"
#include "soap/soap_client.h"

namespace app {

using XmlElementParse::asInt;
using XmlElementParse::asResultCode;

namespace {

QList<SignInNameAndValue> readMeta(const XmlElement& parent) {
  QList<SignInNameAndValue> out;
  const XmlElement* meta = parent.child(u"Meta");
  if (!meta) return out;
  for (const XmlElement& item : meta->children()) {
    if (item.name() != u"NameAndValue") continue;
    out.append({getOptionalElementText(item, u"Name"), getOptionalElementText(item, u"Value"), asInt(item, u"Tag")});
  }
  return out;
}

std::optional<QList<SsoProvider>> readProviders(const XmlElement& parent, QStringView wrapper) {
  const XmlElement* list = parent.child(wrapper);
  if (!list) return std::nullopt;
  QList<SsoProvider> out;
  for (const XmlElement& item : list->children()) {
    if (item.name() == u"SsoProvider") out.append(SsoProvider::fromXml(item));
  }
  return out;
}

template <class Record>
std::optional<Record> optionalRecord(const XmlElement& parent, QStringView name) {
  const XmlElement* child = parent.child(name);
  if (!child) return std::nullopt;
  return Record::fromXml(*child);
}

QrLoginTask readQrTask(const XmlElement& response, const QString& operation, const QString& session) {
  QrLoginTask task;
  task.requestId = asInt(response, u"requestId");
  task.url = getOptionalElementText(response, u"url").value_or(QString());
  task.sessionId = session;
  task.hint = getOptionalElementText(response, u"hint");
  task.fieldName = getOptionalElementText(response, u"fieldName");
  task.fieldLength = asInt(response, u"fieldLength");
  Q_UNUSED(operation);
  return task;
}

// Shared by both QR task operations: result 0 with a url is a task, anything
// else a plain failure with the code's error text.
QCoro::Task<QrLoginTask> requestQrTask(QString operation, QString tag, SoapBody body, QString session) {
  ServiceEndpointCall call{operation, std::move(body), {}, 3, false};
  const XmlElement response = co_await submitServiceEndpoint(std::move(call));
  const qint64 result = asResultCode(response, QString(operation + QStringLiteral("Result")));
  QrLoginTask task = readQrTask(response, operation, session);
  serverClientLog().console(QStringLiteral("[%1] %2 result=%3 requestId=%4 url=%5 field=%6/%7")
                                .arg(tag, operation)
                                .arg(result)
                                .arg(task.requestId)
                                .arg(task.url, task.fieldName.value_or(QStringLiteral("null")))
                                .arg(task.fieldLength));
  if (result == 0 && !task.url.isEmpty()) co_return task;
  const QString text = co_await getApiErrorMessageByCode(int(result));
  throw std::runtime_error(QStringLiteral("%1 failed: result=%2 %3").arg(operation).arg(result).arg(text).toStdString());
}

}  // namespace

QString serviceEndpointCaller() { return ProtectedConfig::appIdOrFallback(); }

SoapBody newSessionWithOptionsBody(const NewSessionWithOptionsInput& input) {
  LineBody body;
  body.builder().begin(u"request").whitespace(u"\n");
  body.text(u"AppId", input.appId)
      .integer(u"AppVer", input.appVer)
      .text(u"DeviceId", input.deviceId)
      // The element name begins with the Cyrillic capital letter Es (U+0421).
      .text(u"\u0421ountryCode", input.countryCode)
      .text(u"MobileNumber", input.mobileNumber)
      .integer(u"Width", input.width)
      .integer(u"Height", input.height)
      .integer(u"BgColor", input.bgColor);
  body.builder().end().whitespace(u"\n");
  return body.build();
}

NewSessionWithOptionsOutput NewSessionWithOptionsOutput::fromXml(const XmlElement& element) {
  NewSessionWithOptionsOutput out;
  out.sessionId = getOptionalElementText(element, u"SessionId");
  if (const auto image = getOptionalElementText(element, u"Image")) {
    const auto decoded = QByteArray::fromBase64Encoding(image->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw FormatError(QStringLiteral("Image is not base64"));
  }
  out.tag = asInt(element, u"Tag");
  readMeta(element);
  return out;
}

NewSessionWithOptionsResponse NewSessionWithOptionsResponse::fromXml(const XmlElement& element) {
  return {asResultCode(element, u"NewSessionWithOptionsResult"), optionalRecord<NewSessionWithOptionsOutput>(element, u"response")};
}

SsoCredentials SsoCredentials::fromXml(const XmlElement& element) {
  return {getOptionalElementText(element, u"Fxid"), getOptionalElementText(element, u"SharedSecret")};
}

CheckSsoTokenResponseWrapper CheckSsoTokenResponseWrapper::fromXml(const XmlElement& element) {
  return {asResultCode(element, u"CheckSsoTokenResult"), optionalRecord<SsoCredentials>(element, u"response")};
}

CreateLimitedAccountWithTokenResponse CreateLimitedAccountWithTokenResponse::fromXml(const XmlElement& element) {
  return {asResultCode(element, u"CreateLimitedAccountWithTokenResult"), optionalRecord<SsoCredentials>(element, u"response")};
}

SsoProvider SsoProvider::fromXml(const XmlElement& element) {
  SsoProvider p;
  p.id = asInt(element, u"Id");
  p.uid = getOptionalElementText(element, u"Uid");
  p.name = getOptionalElementText(element, u"Name");
  p.weight = asInt(element, u"Weight");
  p.icon = getOptionalElementText(element, u"Icon");
  p.meta = readMeta(element);
  return p;
}

GetAppSsoProviderListWithMetaResponse GetAppSsoProviderListWithMetaResponse::fromXml(const XmlElement& element) {
  GetAppSsoProviderListWithMetaResponse r;
  r.result = asResultCode(element, u"GetAppSsoProviderListWithMetaResult");
  r.signUp = readProviders(element, u"signUp");
  r.signIn = readProviders(element, u"signIn");
  r.host = getOptionalElementText(element, u"host");
  return r;
}

QCoro::Task<NewSessionWithOptionsResponse> AppActivationApi::newSessionWithOptions(NewSessionWithOptionsInput input) {
  const XmlElement response = co_await _service.submit(QStringLiteral("NewSessionWithOptions"), newSessionWithOptionsBody(input));
  co_return NewSessionWithOptionsResponse::fromXml(response);
}

QCoro::Task<CheckSsoTokenResponseWrapper> AppActivationApi::checkSsoToken(QString hash, QString token) {
  LineBody body;
  body.session().text(u"token", token).text(u"hash", hash);
  const XmlElement response = co_await _service.submit(QStringLiteral("CheckSsoToken"), body.build());
  co_return CheckSsoTokenResponseWrapper::fromXml(response);
}

QCoro::Task<CreateLimitedAccountWithTokenResponse> AppActivationApi::createLimitedAccountWithToken(QString token) {
  LineBody body;
  body.session().text(u"token", token);
  const XmlElement response = co_await _service.submit(QStringLiteral("CreateLimitedAccountWithToken"), body.build());
  co_return CreateLimitedAccountWithTokenResponse::fromXml(response);
}

QCoro::Task<GetAppSsoProviderListWithMetaResponse> GlobalApi::getAppSsoProviderListWithMeta(
    QString appId, QList<SignInNameAndValue> meta) {
  LineBody body;
  body.text(u"appId", appId);
  body.builder().begin(u"meta").whitespace(u"\n");
  for (const SignInNameAndValue& item : meta) {
    body.builder().begin(u"NameAndValue");
    body.builder().optionalText(u"Name", item.name).optionalText(u"Value", item.value).integer(u"Tag", item.tag);
    body.builder().end().whitespace(u"\n");
  }
  body.builder().end().whitespace(u"\n");
  const XmlElement response = co_await _service.submit(QStringLiteral("GetAppSsoProviderListWithMeta"), body.build());
  co_return GetAppSsoProviderListWithMetaResponse::fromXml(response);
}

std::optional<SsoProvider> faceSsoProvider(const QList<SsoProvider>& providers) {
  for (const SsoProvider& p : providers) {
    if (p.key() == u"face") return p;
  }
  return std::nullopt;
}

SsoProviderList ssoProviderListOf(const GetAppSsoProviderListWithMetaResponse& reply) {
  SsoProviderList out;
  out.host = reply.host;
  const QList<SsoProvider> signIn = reply.signIn.value_or(QList<SsoProvider>());
  out.providers = !signIn.isEmpty() ? signIn : reply.signUp.value_or(QList<SsoProvider>());
  std::stable_sort(out.providers.begin(), out.providers.end(),
                   [](const SsoProvider& a, const SsoProvider& b) { return a.weight > b.weight; });
  if (const auto face = faceSsoProvider(out.providers)) {
    for (const SignInNameAndValue& m : face->meta) {
      if (m.name == QStringLiteral("use-local-auth") && m.value && m.value->toLower() == u"true") out.localAuth = true;
    }
  }
  return out;
}

namespace {

QString metaText(const QList<SignInNameAndValue>& meta) {
  QStringList parts;
  for (const auto& m : meta) parts << m.name.value_or(QString()) + u'=' + m.value.value_or(QString());
  return parts.join(u", ");
}

QString providersText(const std::optional<QList<SsoProvider>>& list) {
  QStringList parts;
  for (const SsoProvider& p : list.value_or(QList<SsoProvider>())) {
    QString s = QStringLiteral("{id=%1 uid=%2 name=%3 weight=%4")
                    .arg(p.id)
                    .arg(p.uid.value_or(QStringLiteral("null")), p.name.value_or(QStringLiteral("null")))
                    .arg(p.weight);
    if (!p.meta.isEmpty()) s += QStringLiteral(" meta=[") + metaText(p.meta) + u']';
    parts << s + u'}';
  }
  return parts.join(u", ");
}

}  // namespace

QCoro::Task<SsoProviderList> fetchSsoProviders(QString language) {
  QString version;
  QString build;
  if (auto* installation = registry::find<InstallationInfoProvider>()) {
    const InstallationInfoModel facts = co_await installation->getInstallationInfo();
    version = facts.appVersion;
    build = facts.appBuild;
  }
  QList<SignInNameAndValue> meta = {
      {QStringLiteral("lang"), language, 0},
      {QStringLiteral("os"), QStringLiteral("windows"), 0},
      {QStringLiteral("app-ver"), version, 0},
      {QStringLiteral("ver"), QString(version).remove(u'.'), 0},
      {QStringLiteral("build"), build, 0},
      {QStringLiteral("qr"), QStringLiteral("1"), 0},
      {QStringLiteral("hv"), QStringLiteral("1"), 0},
  };
  bool passkey = false;
  if (auto* client = registry::find<PasskeyClient>()) passkey = co_await client->isSupported();
  if (passkey) meta.append({QStringLiteral("passkey"), QStringLiteral("1"), 0});

  GlobalApi& api = registry::get<GlobalApi>();
  const GetAppSsoProviderListWithMetaResponse reply =
      co_await api.getAppSsoProviderListWithMeta(ProtectedConfig::appIdOrFallback(), meta);
  SsoProviderList out = ssoProviderListOf(reply);
  serverClientLog().console(QStringLiteral("[SsoProviders] GetAppSsoProviderListWithMeta meta=[%1] host=%2 signIn=[%3] signUp=[%4]")
                                .arg(metaText(meta), reply.host.value_or(QStringLiteral("null")),
                                     providersText(reply.signIn), providersText(reply.signUp)));
  co_return out;
}

QCoro::Task<XmlElement> submitServiceEndpoint(ServiceEndpointCall call) {
  const ServerSettings& settings = serverSettings();
  SoapRequest request{settings.endpointUrl(u"/ServiceApi.asmx"), call.operation, call.body.text(),
                      settings.paymentApiNamespace, call.secretElements};
  SoapSubmitOptions options{.maxRetries = call.maxRetries, .validateErrorCode = call.validateErrorCode};
  SoapClient& client = registry::get<SoapClient>();
  XmlElement response = co_await client.submit(std::move(request), options);
  co_return response;
}

QCoro::Task<QrLoginTask> FxQrLoginApi::createTask() {
  const QString op = QStringLiteral("SSO_RequestQrVerificationCode");
  const QString session = co_await registry::get<SessionProvider>().retrieveSession();
  LineBody body;
  body.text(u"caller", serviceEndpointCaller()).text(u"sign", ssoAppSign({session})).text(u"sessionId", session);
  serverClientLog().console(QStringLiteral("[QrLogin] SSO_RequestQrVerificationCode request"));
  QrLoginTask task = co_await requestQrTask(op, QStringLiteral("QrLogin"), body.build(), session);
  co_return task;
}

QCoro::Task<QrLoginTask> FxHvLoginApi::createTask() {
  const QString op = QStringLiteral("SSO_RequestQrVerificationCodeEx");
  const QString session = co_await registry::get<SessionProvider>().retrieveSession();
  const QString provider = QStringLiteral("hv-qr");
  const QString target = QStringLiteral("pelorin");
  LineBody body;
  body.text(u"caller", serviceEndpointCaller())
      .text(u"sign", ssoAppSign({session, provider, target}))
      .text(u"sessionId", session)
      .text(u"providerId", provider)
      .text(u"target", target);
  serverClientLog().console(QStringLiteral("[HvLogin] SSO_RequestQrVerificationCodeEx request: providerId=hv-qr target=pelorin"));
  QrLoginTask task = co_await requestQrTask(op, QStringLiteral("HvLogin"), body.build(), session);
  co_return task;
}

QCoro::Task<QrLoginValidation> FxQrLoginApi::validateCode(QString code, qint64 requestId) {
  const QString requestText = QString::number(requestId);
  LineBody body;
  body.text(u"caller", serviceEndpointCaller())
      .text(u"sign", ssoAppSign({requestText, code}))
      .integer(u"requestId", requestId)
      .text(u"code", code);
  serverClientLog().console(QStringLiteral("[QrLogin] SSO_CheckQrVerificationCode request: requestId=") + requestText);
  // A nonzero result is a record the QR page reads (result 260 keeps the task).
  ServiceEndpointCall call{QStringLiteral("SSO_CheckQrVerificationCode"), body.build(), {}, 3, false};
  const XmlElement response = co_await submitServiceEndpoint(std::move(call));
  QrLoginValidation out;
  out.result = asResultCode(response, u"SSO_CheckQrVerificationCodeResult");
  out.userId = getOptionalElementText(response, u"userId");
  serverClientLog().console(QStringLiteral("[QrLogin] SSO_CheckQrVerificationCode result=%1 token=%2")
                                .arg(out.result)
                                .arg(out.userId && !out.userId->isEmpty() ? QStringLiteral("<set>") : QStringLiteral("<empty>")));
  if (out.result != 0) out.message = co_await getApiErrorMessageByCode(int(out.result));
  co_return out;
}

QCoro::Task<QrLoginValidation> FxQrLoginApi::validateReviewerCode(QString code) {
  FaceControlApi face;
  const CheckQrAuthCodeResponse reply = co_await face.checkQrAuthCode(code);
  serverClientLog().console(QStringLiteral("[QrLogin] SSO_CheckQrAuthCode: ") + reply.toString());
  QrLoginValidation out{reply.result, reply.userId, std::nullopt};
  if (out.result != 0) out.message = co_await getApiErrorMessageByCode(int(out.result));
  co_return out;
}

}  // namespace app
