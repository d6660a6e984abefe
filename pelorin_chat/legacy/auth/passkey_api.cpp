/*
 * Carries out passkey ceremonies over SOAP and the face-password calls over the service endpoint.
 * A passkey ceremony has two halves: begin obtains the options together with the session they were
 * issued under, and end sends the platform's answer back under that same session. Both halves go
 * through submitPasskey, which returns result codes unvalidated so that they can be judged here
 * and turned into a PasskeyApiException. The face-password calls take the other route, through
 * _submit, where a nonzero result arrives as a BusinessApiError and is logged and rethrown.
 * Sessions come from the registry's SessionProvider in both cases.
 */
#include "auth/passkey_api.h"

#include <QRegularExpression>
#include <QSet>

#include "auth/auth_digest.h"
#include "auth/sign_in_api.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "soap/error_api.h"
#include "soap/soap_body.h"
#include "soap/soap_client.h"

namespace app {

namespace {

constexpr QStringView kSsoServiceNamespace = u"api4vela";

// Writes the two elements in the order given, each followed by a line feed, which is the layout
// LineBody uses.
SoapBody twoLineBody(QStringView first, const QString& firstValue, QStringView second, const QString& secondValue) {
  SoapBodyBuilder b;
  b.text(first, firstValue).whitespace(u"\n").text(second, secondValue).whitespace(u"\n");
  return b.build();
}

// ssoService selects the endpoint and the XML namespace together; one without the other would
// address a service under the wrong namespace. Validation is off because begin has to see codes 2
// and 3 itself. attempts becomes the client's maxRetries.
QCoro::Task<XmlElement> submitPasskey(QString operation, bool ssoService, SoapBody body, int attempts) {
  const ServerSettings& settings = serverSettings();
  SoapRequest request{settings.endpointUrl(ssoService ? u"/SsoAuthApi.asmx" : u"/AppActivationApi.asmx"), operation,
                      body.text(),
                      ssoService ? kSsoServiceNamespace.toString() : settings.paymentApiNamespace,
                      {QStringLiteral("response")}};
  SoapClient& client = registry::get<SoapClient>();
  XmlElement response = co_await client.submit(std::move(request), {.maxRetries = attempts, .validateErrorCode = false});
  co_return response;
}

// Returns the exception instead of throwing it, so the caller awaits it and throws in its own
// frame. The message is looked up from the code, which takes an await of its own. detail goes to
// the log and is not part of the exception.
QCoro::Task<PasskeyApiException> passkeyFailure(QString operation, int code, QString detail) {
  const QString message = co_await getApiErrorMessageByCode(code);
  serverClientLog().activation(QStringLiteral("PasskeyApi.") + operation + QStringLiteral(" failed"),
                               QStringLiteral("result=%1, %2, message=%3").arg(code).arg(detail, message));
  co_return PasskeyApiException(operation, code, message);
}

// The result element is the operation name plus "Result": PasskeyBeginGet is read from
// PasskeyBeginGetResult.
int resultOf(const XmlElement& response, const QString& operation) {
  return XmlElementParse::asResultCode(response, QString(operation + QStringLiteral("Result")));
}

}  // namespace

// Sends an operation that needs just a session and an origin, which is why deletePasskey and
// getInfo use it as well as the real first halves. It replaces a refused session once.
QCoro::Task<FxPasskeyApi::Begun> FxPasskeyApi::begin(QString operation, bool ssoService, QString origin) {
  SessionProvider& sessions = registry::get<SessionProvider>();
  QString session = co_await sessions.retrieveSession();
  bool recreated = false;
  for (;;) {
    XmlElement response = co_await submitPasskey(operation, ssoService, twoLineBody(u"sessionId", session, u"origin", origin), 3);
    const int code = resultOf(response, operation);
    // The session goes back with the response because it may be the second one; the closing call
    // must use the session that got the challenge.
    if (code == 0) co_return Begun{std::move(response), session};
    // Codes 2 and 3 are answered with a new session, a single time. If session A gets 2, session B
    // is fetched and the request is repeated; if B gets 2 or 3 as well, recreated is already set
    // and the code becomes a failure.
    if ((code == 2 || code == 3) && !recreated) {
      serverClientLog().activation(QStringLiteral("PasskeyApi.") + operation,
                                   QStringLiteral("result=%1, session recreate + retry").arg(code));
      recreated = true;
      // Passing the refused session tells the provider which one did not work, unlike the call
      // without arguments at the start.
      session = co_await sessions.retrieveSession(session);
      continue;
    }
    // Awaited into a named local: g++ 12 can destroy an awaited temporary
    // inside a larger expression twice.
    QCoro::Task<PasskeyApiException> failing = passkeyFailure(operation, code, QStringLiteral("origin=") + origin);
    const PasskeyApiException failure = co_await std::move(failing);
    throw failure;
  }
}

// Sends the platform's answer with 1 as the retry setting, where begin uses 3, and without
// replacing the session: the answer belongs to the challenge of that session. After a failure
// here, the caller needs a fresh challenge from the begin half.
QCoro::Task<XmlElement> FxPasskeyApi::end(QString operation, bool ssoService, QString session, QString response) {
  XmlElement reply = co_await submitPasskey(operation, ssoService, twoLineBody(u"sessionId", session, u"response", response), 1);
  const int code = resultOf(reply, operation);
  if (code != 0) {
    QCoro::Task<PasskeyApiException> failing =
        passkeyFailure(operation, code, QStringLiteral("response=%1 chars").arg(response.size()));
    const PasskeyApiException failure = co_await std::move(failing);
    throw failure;
  }
  serverClientLog().activation(QStringLiteral("PasskeyApi.") + operation, QStringLiteral("result=0"));
  co_return reply;
}

QCoro::Task<PasskeyChallenge> FxPasskeyApi::challengeOf(QString operation, bool ssoService, QString origin) {
  const Begun begun = co_await begin(operation, ssoService, origin);
  const QString options = getOptionalElementText(begun.response, u"options").value_or(QString());
  serverClientLog().activation(QStringLiteral("PasskeyApi.") + operation,
                               QStringLiteral("result=0, origin=%1, options=%2 chars").arg(origin).arg(options.size()));
  // A zero result without options is still a failure, as the platform would have nothing to work
  // on. The exception then carries result 0, so a handler must not read that number as success.
  if (options.isEmpty()) throw PasskeyApiException(operation, 0, QStringLiteral("no options in response"));
  co_return PasskeyChallenge{begun.session, options};
}

// The sign-in half runs on the activation service (false), as does endGet; creating, deleting and
// querying run on the SSO service (true). Keep the flag equal in both halves of a ceremony.
QCoro::Task<PasskeyChallenge> FxPasskeyApi::beginGet(QString origin) {
  PasskeyChallenge c = co_await challengeOf(QStringLiteral("PasskeyBeginGet"), false, origin);
  co_return c;
}

QCoro::Task<PasskeyChallenge> FxPasskeyApi::beginCreate(QString origin) {
  PasskeyChallenge c = co_await challengeOf(QStringLiteral("PasskeyBeginCreate"), true, origin);
  co_return c;
}

// Finishes a sign-in and gives its SSO token. A zero result with a missing or empty token throws,
// so a returned token has text in it.
QCoro::Task<QString> FxPasskeyApi::endGet(PasskeyChallenge challenge, QString assertionJson) {
  const QString op = QStringLiteral("PasskeyEndGet");
  const XmlElement reply = co_await end(op, false, challenge.sessionId, assertionJson);
  const QString token = getOptionalElementText(reply, u"token").value_or(QString());
  if (token.isEmpty()) {
    serverClientLog().activation(QStringLiteral("PasskeyApi.PasskeyEndGet"), QStringLiteral("result=0, no token"));
    throw PasskeyApiException(op, 0, QStringLiteral("no sso token in response"));
  }
  co_return token;
}

// The reply is dropped: returning without an exception is the sign that the passkey was
// registered.
QCoro::Task<> FxPasskeyApi::endCreate(PasskeyChallenge challenge, QString registrationJson) {
  co_await end(QStringLiteral("PasskeyEndCreate"), true, challenge.sessionId, registrationJson);
}

// A single request without a second half. Going through begin gives it the one-time session
// replacement and the conversion of nonzero results into exceptions.
QCoro::Task<> FxPasskeyApi::deletePasskey(QString origin) {
  co_await begin(QStringLiteral("PasskeyDelete"), true, origin);
  serverClientLog().activation(QStringLiteral("PasskeyApi.PasskeyDelete"), QStringLiteral("result=0"));
}

QCoro::Task<PasskeyInfo> FxPasskeyApi::getInfo(QString origin) {
  const Begun begun = co_await begin(QStringLiteral("PasskeyGetInfo"), true, origin);
  PasskeyInfo info;
  info.hasPasskey = XmlElementParse::asBool(begun.response, u"hasPasskey");
  info.created = getOptionalElementDateTime(begun.response, u"created");
  serverClientLog().activation(QStringLiteral("PasskeyApi.PasskeyGetInfo"),
                               QStringLiteral("result=0, hasPasskey=%1, created=%2")
                                   .arg(info.hasPasskey ? QStringLiteral("true") : QStringLiteral("false"),
                                        info.created ? info.created->toIso8601() : QStringLiteral("null")));
  co_return info;
}

// Both values must be present, otherwise the result is nullopt: a lone attemptsLeft is not
// completed with an invented waiting time of 0.
std::optional<FacePasswordLimits> FacePasswordLimits::of(const BusinessApiError& error) {
  if (!error.response()) return std::nullopt;
  const auto attempts = getOptionalElementText(*error.response(), u"attemptsLeft");
  const auto retry = getOptionalElementText(*error.response(), u"retryAfterSec");
  if (!attempts || !retry) return std::nullopt;
  return FacePasswordLimits{parseDecimalInt(*attempts), parseDecimalInt(*retry)};
}

// "123456" fails as digits only and "aaaaaa" for having one distinct character, while "12345a"
// passes. The digit test covers ASCII 0 to 9.
bool facePasswordMeetsRules(const QString& password) {
  if (password.size() < 6 || password.size() > 64) return false;
  static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
  if (digitsOnly.match(password).hasMatch()) return false;
  // Counting code points rather than UTF-16 units matters for characters outside the basic plane.
  // Three copies of one emoji are 6 units and pass the length test, but they are one code point
  // and are refused, where counting units would have found two.
  QSet<char32_t> distinct;
  for (const char32_t cp : password.toUcs4()) distinct.insert(cp);
  return distinct.size() >= 2;
}

FacePasswordResponse FacePasswordResponse::fromXml(const XmlElement& element, const QString& operation) {
  FacePasswordResponse r;
  r.result = XmlElementParse::asResultCode(element, QString(operation + QStringLiteral("Result")));
  r.token = getOptionalElementText(element, u"token");
  r.attemptsLeft = XmlElementParse::asInt(element, u"attemptsLeft");
  r.retryAfterSec = XmlElementParse::asInt(element, u"retryAfterSec");
  return r;
}

// Builds the signed body, sends it and logs the outcome. passwordElement is the element name the
// operation expects, since check and reset name the password differently.
QCoro::Task<XmlElement> FxFacePasswordApi::_submit(QString operation, QString passwordElement, QString password) {
  const QString session = co_await registry::get<SessionProvider>().retrieveSession();
  SoapBodyBuilder b;
  b.text(u"caller", ProtectedConfig::appIdOrFallback()).whitespace(u"\n");
  b.text(u"sign", ssoAppSign({session})).whitespace(u"\n");
  b.text(u"sessionId", session).whitespace(u"\n");
  b.text(passwordElement, password).whitespace(u"\n");
  // Declared outside the try block so it can be used after it. The handler rethrows, so reaching
  // the return means it was filled.
  std::optional<XmlElement> response;
  try {
    ServiceEndpointCall call{operation, b.build(), {}, 1, true};
    response = co_await submitServiceEndpoint(std::move(call));
  } catch (const BusinessApiError& e) {
    // The limits are read just for the log; the same exception travels on, and the caller can
    // extract them again with FacePasswordLimits::of. C++ allows no co_await inside a handler, so
    // this block has to stay synchronous.
    const auto limits = FacePasswordLimits::of(e);
    serverClientLog().activation(QStringLiteral("FacePasswordApi.") + operation + QStringLiteral(" failed"),
                                 QStringLiteral("result=%1, message=%2, limits=%3")
                                     .arg(e.code())
                                     .arg(e.message(), limits ? limits->toString() : QStringLiteral("null")));
    throw;
  }
  serverClientLog().activation(QStringLiteral("FacePasswordApi.") + operation, QStringLiteral("result=0"));
  co_return *response;
}

// Nonzero results have already left _submit as exceptions, so what remains to test is the token. A
// missing or empty one is a StateError, which handlers of BusinessApiError may not catch.
QCoro::Task<QString> FxFacePasswordApi::tokenOf(QString operation, QString passwordElement, QString password) {
  const XmlElement response = co_await _submit(operation, passwordElement, password);
  const FacePasswordResponse reply = FacePasswordResponse::fromXml(response, operation);
  const QString token = reply.token.value_or(QString());
  if (token.isEmpty()) {
    serverClientLog().activation(QStringLiteral("FacePasswordApi.") + operation, QStringLiteral("no token"));
    throw StateError(operation + QStringLiteral(": result=0, no sso token in response"));
  }
  co_return token;
}

QCoro::Task<QString> FxFacePasswordApi::check(QString password) {
  QString token = co_await tokenOf(QStringLiteral("SSO_FacePasswordCheck"), QStringLiteral("password"), password);
  co_return token;
}

// Sends the new password as given; facePasswordMeetsRules is a separate call that this path does
// not make. Like check, it yields an SSO token.
QCoro::Task<QString> FxFacePasswordApi::reset(QString newPassword) {
  QString token = co_await tokenOf(QStringLiteral("SSO_FacePasswordReset"), QStringLiteral("newPassword"), newPassword);
  co_return token;
}

}  // namespace app
