/*
 * Declares two independent interfaces, one for passkeys and one for the face password, each with
 * an implementation that talks to the server. Callers of the passkey side pass the
 * PasskeyChallenge from a begin call unchanged to the matching end call, with the platform's JSON
 * answer beside it. The face-password side takes a password and gives a token, and its refusals
 * can be examined with FacePasswordLimits::of.
 */
#pragma once
// Passkey sign-in and passkey management on the server (the WebAuthn
// ceremonies' server side; the platform passkey contract is
// passkey_client_kit's), and the face-password check and reset on the
// payment system's service endpoint.

#include "utils/api_date_time.h"
#include <QString>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"
#include "passkey_client_kit/passkey_client.h"
#include "passkey_client_kit/webauthn_json.h"
#include "soap/xml_element.h"

namespace app {

class BusinessApiError;

// Links the two halves of a ceremony. The session is kept with the options because it may have
// been replaced during the begin call, so the provider's earlier one need not match.
struct PasskeyChallenge {
  QString sessionId;
  QString options;  // WebAuthn options JSON, passed to the platform unchanged
};

struct PasskeyInfo {
  bool hasPasskey = false;
  std::optional<ApiDateTime> created;
};

class PasskeyApiException : public TextError {
 public:
  // The base is initialised first, so it reads operation and message before they are moved into
  // the members. PasskeyEndGet with result 5 and message "x" reads "PasskeyEndGet failed: result=5
  // x".
  PasskeyApiException(QString operation, int result, QString message)
      : TextError(operation + QStringLiteral(" failed: result=") + QString::number(result) + u' ' + message),
        operation(std::move(operation)), result(result), text(std::move(message)) {}
  QString operation;
  // Can be 0: that marks an answer that reported success but lacked its options or token.
  int result;
  // The bare message, without the operation and result that the base text puts in front.
  QString text;
};

class PasskeyApi {
 public:
  virtual ~PasskeyApi() = default;
  virtual QCoro::Task<PasskeyChallenge> beginGet(QString origin) = 0;
  virtual QCoro::Task<QString> endGet(PasskeyChallenge challenge, QString assertionJson) = 0;
  virtual QCoro::Task<PasskeyChallenge> beginCreate(QString origin) = 0;
  virtual QCoro::Task<> endCreate(PasskeyChallenge challenge, QString registrationJson) = 0;
  virtual QCoro::Task<> deletePasskey(QString origin) = 0;
  virtual QCoro::Task<PasskeyInfo> getInfo(QString origin) = 0;
};

class FxPasskeyApi : public PasskeyApi {
 public:
  QCoro::Task<PasskeyChallenge> beginGet(QString origin) override;
  QCoro::Task<QString> endGet(PasskeyChallenge challenge, QString assertionJson) override;
  QCoro::Task<PasskeyChallenge> beginCreate(QString origin) override;
  QCoro::Task<> endCreate(PasskeyChallenge challenge, QString registrationJson) override;
  // Operation PasskeyDelete ("delete" is a C++ keyword).
  QCoro::Task<> deletePasskey(QString origin) override;
  QCoro::Task<PasskeyInfo> getInfo(QString origin) override;

 private:
  // A successful first answer with the session that obtained it, which is not necessarily the
  // first one tried.
  struct Begun {
    XmlElement response;
    QString session;
  };
  QCoro::Task<Begun> begin(QString operation, bool ssoService, QString origin);
  QCoro::Task<XmlElement> end(QString operation, bool ssoService, QString session, QString response);
  QCoro::Task<PasskeyChallenge> challengeOf(QString operation, bool ssoService, QString origin);
};

// How many tries are left and how long to wait, as a refusal reports them.
struct FacePasswordLimits {
  qint64 attemptsLeft = 0;
  qint64 retryAfterSec = 0;
  QString toString() const {
    return QStringLiteral("attemptsLeft=%1, retryAfterSec=%2").arg(attemptsLeft).arg(retryAfterSec);
  }
  static std::optional<FacePasswordLimits> of(const BusinessApiError& error);
};

// 6 to 64 UTF-16 units, not digits only, at least 2 distinct code points.
bool facePasswordMeetsRules(const QString& password);

struct FacePasswordResponse {
  qint64 result = 0;
  std::optional<QString> token;
  qint64 attemptsLeft = 0;
  qint64 retryAfterSec = 0;
  static FacePasswordResponse fromXml(const XmlElement& element, const QString& operation);
};

class FacePasswordApi {
 public:
  virtual ~FacePasswordApi() = default;
  virtual QCoro::Task<QString> check(QString password) = 0;
  virtual QCoro::Task<QString> reset(QString newPassword) = 0;
};

class FxFacePasswordApi : public FacePasswordApi {
 public:
  QCoro::Task<QString> check(QString password) override;
  QCoro::Task<QString> reset(QString newPassword) override;
  QCoro::Task<XmlElement> _submit(QString operation, QString passwordElement, QString password);

 private:
  QCoro::Task<QString> tokenOf(QString operation, QString passwordElement, QString password);
};

}  // namespace app
