/*
 * Wraps the server calls behind activation so that callers pass plain strings and get plain
 * results or an exception. Each coroutine looks its client up in the registry when it runs, so
 * both clients must be registered before the first call. Sign-in and sign-up replies differ in
 * type but end in one credentials record. The two throw helpers give callers a way to fail without
 * including the error types.
 */
#include "auth/auth_session_call.h"

#include "app_log_kit/log_redaction.h"
#include "auth/sign_in_api.h"
#include "errors/api_error.h"
#include "localization/localization_provider.h"
#include "registry_access.h"
#include "utils/app_version.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

// The strings and facts come by value because the coroutine frame must own them across the
// co_await; a reference could outlive the caller's temporary. Nothing is returned, so success is
// simply the absence of an exception.
QCoro::Task<> authenticateAppSession(QString appId, QString sessionId, QString login, QString authHash,
                                     InstallationInfoModel facts) {
  // One id feeds both options.locale and the LCID entry below, so the two cannot disagree.
  const int localeId = lcid(currentUiLanguage());
  vcapp::ApiSessionOptions options;
  options.locale = localeId;
  options.version = appVersionToNumber(facts.appVersion);
  options.reason = vcapp::ApiSessionReason::signIn;
  options.deviceId = facts.deviceId;
  options.tag = QString();
  auto item = [](const char* name, const QString& value) {
    return vcapp::NameAndValue{QString::fromLatin1(name), value, 0};
  };
  options.meta = {item("vendor", QStringLiteral("Microsoft")),  item("model", facts.model),
                  item("os-ver", facts.osVersion),               item("app-ver", facts.appVersion),
                  item("app-build", facts.appBuild),             item("app-build-type", QStringLiteral("RELEASE")),
                  item("utc-offset", facts.utcOffset),           item("LCID", QString::number(localeId))};
  vcapp::VcAppApi& api = registry::get<vcapp::VcAppApi>();
  co_await api.authenticateAppWithOptions(appId, sessionId, login, authHash, options);
}

QCoro::Task<std::optional<ExchangedCredentials>> exchangeSsoToken(QString token, bool newRegistration,
                                                                  std::optional<QString> hash) {
  AppActivationApi& api = registry::get<AppActivationApi>();
  std::optional<SsoCredentials> record;
  if (newRegistration) {
    const CreateLimitedAccountWithTokenResponse reply = co_await api.createLimitedAccountWithToken(token);
    record = reply.response;
  } else {
    // Only sign-in uses the hash: a missing one is sent as empty text, and sign-up ignores the
    // argument altogether.
    const CheckSsoTokenResponseWrapper reply = co_await api.checkSsoToken(hash.value_or(QString()), token);
    record = reply.response;
  }
  // Only a missing record ends here. A record without an fxid or secret is still passed on, so a
  // caller has to check those fields as well.
  if (!record) co_return std::nullopt;
  co_return ExchangedCredentials{record->fxid, record->sharedSecret};
}

QCoro::Task<QString> openSignInSession(QString appId, qint64 appVer, QString deviceId) {
  AppActivationApi& api = registry::get<AppActivationApi>();
  NewSessionWithOptionsInput input;
  input.appId = appId;
  input.appVer = appVer;
  input.deviceId = deviceId;
  const NewSessionWithOptionsResponse reply = co_await api.newSessionWithOptions(input);
  // Both levels are optional and both are tested. throwMissingValue never returns, so the
  // dereference below is reached only with a value.
  if (!reply.response || !reply.response->sessionId) throwMissingValue();
  co_return QString(*reply.response->sessionId);
}

void throwActivationError() { throw ActivationError(); }

void throwMissingValue() { throw StateError(QStringLiteral("Null check operator used on a null value")); }

void registerSignInLogSecrets() {
  // A function-local static is initialised once, even with concurrent callers; later calls add
  // nothing. It has to run before the first sign-in call is logged for these names to apply to it.
  static const bool once = [] {
    addLogSecretElementNames({QStringLiteral("SharedSecret"), QStringLiteral("sign"), QStringLiteral("token"),
                              QStringLiteral("hash"), QStringLiteral("authHash"), QStringLiteral("appSessionId"),
                              QStringLiteral("sessionId"), QStringLiteral("SessionId"), QStringLiteral("response"),
                              QStringLiteral("password"), QStringLiteral("newPassword"), QStringLiteral("code"),
                              QStringLiteral("userId")});
    addLogSecretKeyNames({QStringLiteral("token"), QStringLiteral("session")});
    return true;
  }();
  Q_UNUSED(once);
}

}  // namespace app
