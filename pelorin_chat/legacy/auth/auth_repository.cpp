/*
 * This code keeps the activation, which is an account id in simple storage and a shared secret in
 * secure storage, and derives sessions from it. prepareSsoInitInfo opens a sign-in session and
 * makes it current; activate exchanges the returned token for credentials, stores them and asks
 * the session provider for a new session. The provider in turn calls getSession, which reads the
 * stored credentials back. Callers that need a session at the same time share one flight, and a
 * generation counter discards an authentication that was overtaken by setCurrentSessionId.
 */
#include "auth/auth_repository.h"

#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "app_core_kit/stack_trace.h"
#include "auth/auth_digest.h"
#include "auth/auth_session_call.h"
#include "config/protected_config.h"
#include "registry_access.h"
#include "server_log.h"
#include "utils/app_version.h"
#include "utils/storage/secure_storage.h"

namespace app {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void activationLog(const QString& title, const QString& details) { serverClientLog().activation(title, details); }

// An absent value and an empty string both count as missing.
bool present(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// A lifecycle service that is not registered and one without a state both give "null", so logging
// works in either case.
QString lifecycleText() {
  const auto* lifecycle = registry::find<AppLifecycle>();
  const auto state = lifecycle ? lifecycle->state() : std::nullopt;
  return state ? lifecycleStateName(*state) : QStringLiteral("null");
}

QString stackHead() {
  // At most eight non-empty lines are kept and joined with " | ", which keeps the log entry on one
  // line.
  return currentStackTrace(2).split(u'\n', Qt::SkipEmptyParts).mid(0, 8).join(QStringLiteral(" | "));
}

// A URI component as encodeURIComponent writes it.
QString uriComponent(const QString& text) {
  // Qt would escape these five marks by default, while encodeURIComponent leaves them alone. "a
  // b&c" becomes "a%20b%26c".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!'()*"));
}

}  // namespace

AuthRepositoryImpl::AuthRepositoryImpl(SimpleStorage& simpleStorage, SecureStorage& secureStorage)
    : _simple(simpleStorage), _secure(secureStorage) {
  registerSignInLogSecrets();
}

QCoro::Task<std::optional<QString>> AuthRepositoryImpl::getAuthId() {
  std::optional<QString> id = co_await _simple.read(kAuthIdKey);
  co_return id;
}

// The answer rests on the shared secret alone. The account id is read for the log entry and does
// not affect the result.
QCoro::Task<bool> AuthRepositoryImpl::hasActivation() {
  std::optional<QString> secret;
  try {
    secret = co_await _secure.read(kSharedSecretKey);
  } catch (const KeychainLockedError& e) {
    activationLog(QStringLiteral("AuthRepository.hasActivation keychain_locked"),
                  QStringLiteral("rethrowing, error=") + e.toString());
    // A locked keychain says nothing about whether a secret exists. Returning false here would
    // make an activated account look signed out.
    throw;
  }
  const std::optional<QString> authId = co_await _simple.read(kAuthIdKey);
  const bool result = present(secret);
  activationLog(QStringLiteral("AuthRepository.hasActivation"),
                QStringLiteral("result=%1, sharedSecretLen=%2, authIdPresent=%3")
                    .arg(boolText(result))
                    .arg(secret ? secret->size() : 0)
                    .arg(boolText(present(authId))));
  co_return result;
}

QCoro::Task<QString> AuthRepositoryImpl::getSession(InstallationInfoModel facts, bool recreate) {
  const std::optional<QString> storedAuthId = co_await _simple.read(kAuthIdKey);
  std::optional<QString> storedSecret;
  try {
    storedSecret = co_await _secure.read(kSharedSecretKey);
  } catch (const KeychainLockedError& e) {
    activationLog(QStringLiteral("AuthRepository.getSession keychain_locked"),
                  QStringLiteral("rethrowing, authIdPresent=%1, error=%2").arg(boolText(present(storedAuthId)), e.toString()));
    throw;
  }
  // Empty credentials count as missing.
  const bool hasAuthId = present(storedAuthId);
  const bool hasSecret = present(storedSecret);
  // The id is tested first, so without one the result is an activation error whatever the secret
  // is. An id without a secret is reported as a locked keychain instead, which lets callers tell
  // an unreadable secret from a missing sign-in.
  if (!hasAuthId) {
    activationLog(QStringLiteral("AuthRepository.getSession no-credentials"),
                  QStringLiteral("authIdPresent=%1, sharedSecretPresent=%2 -> ActivationError")
                      .arg(boolText(hasAuthId), boolText(hasSecret)));
    throwActivationError();
  }
  if (!hasSecret) {
    activationLog(QStringLiteral("AuthRepository.getSession authId-without-secret"),
                  QStringLiteral("authId present, sharedSecret=null -> KeychainLockedError"));
    throw KeychainLockedError(QStringLiteral("getSession: authId present but sharedSecret null (Keychain inaccessible?)"));
  }
  const QString authId = *storedAuthId;
  const QString secret = *storedSecret;
  // Every call makes a new random id, and the hash below covers it, so a hash belongs to one
  // session. The id is returned after the authentication call has finished without throwing.
  const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString authHash = calculateAuthHashForSharedSecret(authId, sessionId, secret);
  activationLog(QStringLiteral("AuthRepository.getSession authenticate"),
                QStringLiteral("authId=%1, secretLen=%2, secretFp=%3, deviceId=%4, recreate=%5, lifecycle=%6")
                    .arg(authId)
                    .arg(secret.size())
                    .arg(calculateMD5Hash(secret).left(6), facts.deviceId, boolText(recreate), lifecycleText()));
  co_await authenticateAppSession(ProtectedConfig::appIdOrFallback(), sessionId, authId, authHash, facts);
  co_return sessionId;
}

// The parameters are taken by value because the coroutine uses them after suspending, when a
// caller's temporaries may be gone.
QCoro::Task<> AuthRepositoryImpl::activate(QString token, bool newRegistration) {
  SessionProvider& sessions = registry::get<SessionProvider>();
  // The sign-in this token ends no longer awaits a callback.
  _awaitingCallback = false;
  std::optional<QString> hash;
  // An existing account proves its token with a hash over the current session id, normally the one
  // set by prepareSsoInitInfo. A new registration asks for no session here and sends no hash.
  if (!newRegistration) {
    const QString sessionId = co_await sessions.retrieveSession();
    activationLog(QStringLiteral("AuthRepository.activate checkSsoToken"),
                  QStringLiteral("sessionIdLen=%1, tokenLen=%2").arg(sessionId.size()).arg(token.size()));
    hash = calculateAuthHashForToken(ProtectedConfig::ssoSecretOrFallback(), sessionId, token);
  }
  const std::optional<ExchangedCredentials> credentials = co_await exchangeSsoToken(token, newRegistration, hash);
  // Empty credentials count as missing: nothing is stored.
  const bool hasAuthId = credentials && present(credentials->fxid);
  const bool hasSecret = credentials && present(credentials->sharedSecret);
  if (!hasAuthId || !hasSecret) {
    activationLog(QStringLiteral("AuthRepository.activate failed"),
                  QStringLiteral("authId=%1, sharedSecret=%2, newRegistration=%3")
                      .arg(boolText(hasAuthId), boolText(hasSecret), boolText(newRegistration)));
    throwActivationError();
  }
  const QString authId = *credentials->fxid;
  const QString secret = *credentials->sharedSecret;
  // The secret first, then the account id; a failed write leaves no secret behind.
  std::exception_ptr writeFailure;
  // co_await is not allowed inside a catch handler, so the exception is kept and the secret is
  // removed after the handler has ended.
  try {
    co_await _secure.write(kSharedSecretKey, secret);
    co_await _simple.write(kAuthIdKey, authId);
  } catch (...) {
    writeFailure = std::current_exception();
  }
  if (writeFailure) {
    // An error while removing the secret is dropped, so that the caller receives the write error
    // that started this.
    try {
      co_await _secure.remove(kSharedSecretKey);
    } catch (...) {
    }
    std::rethrow_exception(writeFailure);
  }
  activationLog(QStringLiteral("AuthRepository.activate completed"),
                QStringLiteral("authId=%1, sharedSecretLen=%2, newRegistration=%3")
                    .arg(authId)
                    .arg(secret.size())
                    .arg(boolText(newRegistration)));
  // Detaches from any older pending authentication and authenticates anew.
  sessions.setCurrentSessionId(std::nullopt);
  // Nothing is current now, so this authenticates with the credentials just written. If it throws,
  // the error reaches the caller but the activation stays stored.
  co_await sessions.retrieveSession();
}

QCoro::Task<SsoInitInfoModel> AuthRepositoryImpl::prepareSsoInitInfo(QString host, InstallationInfoModel facts,
                                                                     QString language, QString provider) {
  const QString sessionId =
      co_await openSignInSession(ProtectedConfig::appIdOrFallback(), appVersionToNumber(facts.appVersion), facts.deviceId);
  // activate must hash the token over this same session id, so the id becomes current before the
  // sign-in page is opened. If opening the session throws, neither the current id nor the flag has
  // changed.
  registry::get<SessionProvider>().setCurrentSessionId(sessionId);
  _awaitingCallback = true;
  // The query is appended directly, so the host must not carry one of its own. An empty language
  // leaves out the lang parameter.
  QString url = host + QStringLiteral("?session=") + uriComponent(sessionId) + QStringLiteral("&app=pelorin&provider=") +
                uriComponent(provider);
  if (!language.isEmpty()) url += QStringLiteral("&lang=") + uriComponent(language);
  co_return SsoInitInfoModel{url, QStringLiteral("pelorin")};
}

SsoAuthResultModel parseSsoCallbackUri(const QString& uri) {
  // The query is split while still encoded and each value is decoded afterwards, so an escaped "&"
  // stays inside its value: "token=a%26b" gives "a&b".
  const QUrlQuery query(QUrl(uri).query(QUrl::FullyEncoded));
  SsoAuthResultModel out;
  out.uri = uri;
  // Keeps a missing key apart from an empty one: without "token" the result is nullopt, with
  // "token=" it is an empty string.
  auto value = [&query](const QString& key) -> std::optional<QString> {
    if (!query.hasQueryItem(key)) return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
  };
  out.token = value(QStringLiteral("token"));
  out.message = value(QStringLiteral("message"));
  const auto action = value(QStringLiteral("action"));
  // With another action, or none, the type keeps the default of the model.
  if (action == QStringLiteral("signup")) out.type = SsoResultType::signup;
  else if (action == QStringLiteral("signin")) out.type = SsoResultType::signIn;
  return out;
}

SsoAuthResultModel AuthRepositoryImpl::parseSsoResult(const QString& uri) const {
  SsoAuthResultModel out = parseSsoCallbackUri(uri);
  // When no sign-in is awaited, the result keeps its uri and message but loses the token, so a
  // caller has nothing to pass to activate. Parsing does not clear the flag; activate and
  // resetActivation do, so the same callback can be parsed more than once.
  if (!_awaitingCallback) {
    activationLog(QStringLiteral("AuthRepository.parseSsoResult unexpected"), QStringLiteral("no sign-in awaits a callback"));
    out.type = SsoResultType::error;
    out.token.reset();
  }
  return out;
}

QCoro::Task<> AuthRepositoryImpl::resetActivation() {
  activationLog(QStringLiteral("AuthRepository.resetActivation"), QStringLiteral("stack=") + stackHead());
  _awaitingCallback = false;
  // The id goes first. If removing the secret then fails, getSession finds no id and reports a
  // missing activation, not a locked keychain.
  co_await _simple.remove(kAuthIdKey);
  co_await _secure.remove(kSharedSecretKey);
}

QCoro::Task<QString> SessionProviderImpl::retrieveSession(std::optional<QString> expiredSession) {
  // A caller passes the id that was refused. With "A" current, passing "A" leads to a new
  // authentication, while passing an older "B" returns "A", because the replacement has already
  // happened.
  if (_current && (!expiredSession || *_current != *expiredSession)) co_return QString(*_current);
  // The local pointer keeps this flight alive across the await, since setCurrentSessionId may put
  // another one in its place meanwhile.
  std::shared_ptr<SingleFlight<QString>> flight = _flight;
  bool recreate = false;
  // While an authentication is pending, this caller joins it and changes nothing. Otherwise the
  // expired id is dropped, and recreate records whether there was one.
  if (!flight->pending()) {
    recreate = _current.has_value();
    _current.reset();
  }
  // Taken before any suspension, so authenticate can tell whether the current id was set by
  // someone else in the meantime.
  const quint64 generation = _generation;
  SingleFlight<QString>::Start start = [this, recreate, generation] { return authenticate(recreate, generation); };
  QString id = co_await flight->run(std::move(start));
  co_return id;
}

QCoro::Task<QString> SessionProviderImpl::authenticate(bool recreate, quint64 generation) {
  InstallationInfoProvider& installation = registry::get<InstallationInfoProvider>();
  const InstallationInfoModel facts = co_await installation.getInstallationInfo();
  AuthRepository& repository = registry::get<AuthRepository>();
  const QString id = co_await repository.getSession(facts, recreate);
  // A newer writer (sign-out, a new activation, a sign-in session) set the
  // current id in between: this session belongs to the account before it, so
  // it is neither stored nor handed to the waiters, who would act as that account.
  if (_generation != generation) {
    activationLog(QStringLiteral("SessionProvider.authenticate detached"),
                  QStringLiteral("generation=%1, currentGeneration=%2 -> ActivationError").arg(generation).arg(_generation));
    throwActivationError();
  }
  // No suspension point lies between the comparison and this store, so the generation just checked
  // still applies. The store itself does not raise it.
  _current = id;
  co_return QString(id);
}

// Sets the current id from outside the authentication path; nullopt clears it. The generation
// rises even if the value stays the same, so an authentication already under way ends in an
// activation error.
void SessionProviderImpl::setCurrentSessionId(std::optional<QString> sessionId) {
  _current = std::move(sessionId);
  ++_generation;
  // Later callers must not join the outdated run, so they get a new flight. Those already waiting
  // hold their own pointer to the old one and see how it ends. An idle flight can be kept.
  if (_flight->pending()) _flight = std::make_shared<SingleFlight<QString>>();
}

bool CurrentAccountProvider::isMe(const QString& id) const {
  const QString wanted = id.trimmed().toLower();
  // Without this check a blank id would match an account whose stored id is blank too. Otherwise
  // spaces at the ends and letter case do not matter: " Ab1 " matches "ab1".
  if (wanted.isEmpty()) return false;
  if (accountId && accountId->trimmed().toLower() == wanted) return true;
  return accountQrId && accountQrId->trimmed().toLower() == wanted;
}

}  // namespace app
