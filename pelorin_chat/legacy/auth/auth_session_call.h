#pragma once
// The server-facing steps of the activation that need the error family and
// the messenger service.

#include <QString>
#include <optional>
#include <qcorotask.h>

#include "installation/installation_info.h"

namespace app {

// AuthenticateAppWithOptions with the session options of this installation.
QCoro::Task<> authenticateAppSession(QString appId, QString sessionId, QString login, QString authHash,
                                     InstallationInfoModel facts);

// The credentials of a token exchange; none when the reply lacks its record.
struct ExchangedCredentials {
  std::optional<QString> fxid;
  std::optional<QString> sharedSecret;
};
// CheckSsoToken (sign-in) or CreateLimitedAccountWithToken (sign-up).
QCoro::Task<std::optional<ExchangedCredentials>> exchangeSsoToken(QString token, bool newRegistration,
                                                                  std::optional<QString> hash);
// NewSessionWithOptions; the reply's SessionId, failing when it has none.
QCoro::Task<QString> openSignInSession(QString appId, qint64 appVer, QString deviceId);

[[noreturn]] void throwActivationError();
// A value the reply must hold is missing (StateError).
[[noreturn]] void throwMissingValue();

// Registers the secrets of the sign-in calls with the log's redaction (once).
void registerSignInLogSecrets();

}  // namespace app
