#pragma once
// The contracts of the session: the session provider, the unauthorized
// handler, the activation store, and the application lifecycle state the
// web-service base reads. Each is registered by type.

#include <QString>
#include <optional>
#include <qcorotask.h>

#include "installation/installation_info.h"

namespace app {

class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  // The current session id, authenticating one when none is current or when
  // expiredSession equals the current one. Concurrent callers share one
  // authentication.
  virtual QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession = std::nullopt) = 0;
  virtual void setCurrentSessionId(std::optional<QString> sessionId) = 0;
  // Counts the writers of the current id (sign-out, an activation, a sign-in
  // session): a request made under an older count was made for an account
  // that is no longer the current one. A provider that never changes
  // accounts keeps 0.
  virtual quint64 generation() const { return 0; }
};

class UnauthorizedHandler {
 public:
  virtual ~UnauthorizedHandler() = default;
  // A request made under the session generation requestGeneration was
  // refused as unauthorized; an older generation than the current one
  // changes nothing.
  virtual QCoro::Task<> onUnauthorized(quint64 requestGeneration) = 0;
};

// The page a sign-in opens and the scheme of the URL it ends on.
struct SsoInitInfoModel {
  QString url;
  QString scheme = QStringLiteral("pelorin");
};

enum class SsoResultType { signup, signIn, error };
// "SsoResultType." + the member name.
inline QString toString(SsoResultType type) {
  switch (type) {
    case SsoResultType::signup: return QStringLiteral("SsoResultType.signup");
    case SsoResultType::signIn: return QStringLiteral("SsoResultType.signIn");
    case SsoResultType::error: break;
  }
  return QStringLiteral("SsoResultType.error");
}

// What a sign-in callback URI said.
struct SsoAuthResultModel {
  QString uri;
  SsoResultType type = SsoResultType::error;
  std::optional<QString> token;
  std::optional<QString> message;
};

// The activation: the installation's credentials, the sessions authenticated
// with them, and the sign-in that obtains them.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;
  // The stored account id ("pelorin_authId").
  virtual QCoro::Task<std::optional<QString>> getAuthId() = 0;
  // True when the shared secret is stored and non-empty.
  virtual QCoro::Task<bool> hasActivation() = 0;
  // Creates a session id and authenticates it with the credentials;
  // recreate is only logged.
  virtual QCoro::Task<QString> getSession(InstallationInfoModel facts, bool recreate) = 0;
  // Trades an SSO token for the credentials, stores them and authenticates
  // a fresh session.
  virtual QCoro::Task<> activate(QString token, bool newRegistration) = 0;
  // Opens a sign-in session, makes it current and gives the sign-in page.
  virtual QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString host, InstallationInfoModel facts,
                                                           QString language, QString provider) = 0;
  virtual SsoAuthResultModel parseSsoResult(const QString& uri) const = 0;
  // Removes both credentials; the current session id is left to the caller.
  virtual QCoro::Task<> resetActivation() = 0;
};

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };
QString lifecycleStateName(AppLifecycleState state);

// The application lifecycle state; none before the first report.
class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  virtual std::optional<AppLifecycleState> state() const = 0;
};

}  // namespace app
