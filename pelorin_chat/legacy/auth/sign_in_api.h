#pragma once
// The sign-in calls outside the messenger service: the activation service
// (sign-in sessions, SSO token exchange), the global service (sign-in
// providers) and the QR sign-in calls of the payment system's service
// endpoint, which are signed with ssoAppSign instead of being session-bound.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

#include "auth/face_control_api.h"
#include "services/base_web_service.h"
#include "soap/xml_element.h"

namespace app {

class SoapClient;
class SessionProvider;

struct SignInNameAndValue {
  std::optional<QString> name;
  std::optional<QString> value;
  qint64 tag = 0;
};

struct NewSessionWithOptionsInput {
  QString appId;
  qint64 appVer = 0;
  QString deviceId;
  QString countryCode;   // always empty
  QString mobileNumber;  // always empty
  qint64 width = 800;
  qint64 height = 300;
  qint64 bgColor = 0;
};
// The request element "request" with its children in wire order.
SoapBody newSessionWithOptionsBody(const NewSessionWithOptionsInput& input);

struct NewSessionWithOptionsOutput {
  std::optional<QString> sessionId;
  qint64 tag = 0;
  static NewSessionWithOptionsOutput fromXml(const XmlElement& element);
};
struct NewSessionWithOptionsResponse {
  qint64 result = 0;
  std::optional<NewSessionWithOptionsOutput> response;
  static NewSessionWithOptionsResponse fromXml(const XmlElement& element);
};

// The credentials of CheckSsoTokenResponse and CreateFxidResponse.
struct SsoCredentials {
  std::optional<QString> fxid;
  std::optional<QString> sharedSecret;
  static SsoCredentials fromXml(const XmlElement& element);
};
struct CheckSsoTokenResponseWrapper {
  qint64 result = 0;
  std::optional<SsoCredentials> response;
  static CheckSsoTokenResponseWrapper fromXml(const XmlElement& element);
};
struct CreateLimitedAccountWithTokenResponse {
  qint64 result = 0;
  std::optional<SsoCredentials> response;
  static CreateLimitedAccountWithTokenResponse fromXml(const XmlElement& element);
};

struct SsoProvider {
  qint64 id = 0;
  std::optional<QString> uid;
  std::optional<QString> name;
  qint64 weight = 0;
  std::optional<QString> icon;
  QList<SignInNameAndValue> meta;
  // Uid when present (also when empty), else Id in decimal.
  QString key() const { return uid ? *uid : QString::number(id); }
  static SsoProvider fromXml(const XmlElement& element);
};
struct GetAppSsoProviderListWithMetaResponse {
  qint64 result = 0;
  std::optional<QList<SsoProvider>> signUp;
  std::optional<QList<SsoProvider>> signIn;
  std::optional<QString> host;
  static GetAppSsoProviderListWithMetaResponse fromXml(const XmlElement& element);
};

class AppActivationApi {
 public:
  virtual ~AppActivationApi() = default;
  virtual QCoro::Task<NewSessionWithOptionsResponse> newSessionWithOptions(NewSessionWithOptionsInput input);
  virtual QCoro::Task<CheckSsoTokenResponseWrapper> checkSsoToken(QString hash, QString token);
  virtual QCoro::Task<CreateLimitedAccountWithTokenResponse> createLimitedAccountWithToken(QString token);

 private:
  BaseWebService _service{WebService::appActivationApi};
};

class GlobalApi {
 public:
  virtual ~GlobalApi() = default;
  virtual QCoro::Task<GetAppSsoProviderListWithMetaResponse> getAppSsoProviderListWithMeta(
      QString appId, QList<SignInNameAndValue> meta);

 private:
  BaseWebService _service{WebService::globalApi};
};

// What the sign-in screen shows: the sign-in host, whether the face provider
// signs in locally, and the providers, highest weight first.
struct SsoProviderList {
  std::optional<QString> host;
  bool localAuth = false;
  QList<SsoProvider> providers;
};
QCoro::Task<SsoProviderList> fetchSsoProviders(QString language);
// The first provider whose key is "face".
std::optional<SsoProvider> faceSsoProvider(const QList<SsoProvider>& providers);
// The sign-in list when non-empty, else the sign-up list, sorted by weight
// (highest first), and the local-auth flag of its face provider.
SsoProviderList ssoProviderListOf(const GetAppSsoProviderListWithMetaResponse& reply);

// ---- QR sign-in on the service endpoint ----

struct QrLoginTask {
  qint64 requestId = 0;
  QString url;
  QString sessionId;
  std::optional<QString> hint;
  std::optional<QString> fieldName;
  qint64 fieldLength = 0;
  QString pushEndpointId() const {
    return QStringLiteral("sso-qr-") + sessionId + u'-' + QString::number(requestId);
  }
};

struct QrLoginValidation {
  qint64 result = 0;
  std::optional<QString> userId;  // the SSO token
  std::optional<QString> message;
  bool ok() const { return result == 0 && userId && !userId->isEmpty(); }
};

// The payment system's service endpoint ("/ServiceApi.asmx"): signed, not
// session-bound bodies handed straight to the transport.
struct ServiceEndpointCall {
  QString operation;
  SoapBody body;
  QStringList secretElements;
  int maxRetries = 3;
  bool validateErrorCode = true;
};
QCoro::Task<XmlElement> submitServiceEndpoint(ServiceEndpointCall call);

class QrLoginApi {
 public:
  virtual ~QrLoginApi() = default;
  virtual QCoro::Task<QrLoginTask> createTask() = 0;
  virtual QCoro::Task<QrLoginValidation> validateCode(QString code, qint64 requestId) = 0;
  virtual QCoro::Task<QrLoginValidation> validateReviewerCode(QString code) = 0;
};

class FxQrLoginApi : public QrLoginApi {
 public:
  QCoro::Task<QrLoginTask> createTask() override;
  QCoro::Task<QrLoginValidation> validateCode(QString code, qint64 requestId) override;
  QCoro::Task<QrLoginValidation> validateReviewerCode(QString code) override;
};

class HvLoginApi {
 public:
  virtual ~HvLoginApi() = default;
  virtual QCoro::Task<QrLoginTask> createTask() = 0;
};

class FxHvLoginApi : public HvLoginApi {
 public:
  QCoro::Task<QrLoginTask> createTask() override;
};

}  // namespace app
