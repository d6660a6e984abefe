#pragma once
// Activation and session: trading an SSO token for the installation's
// credentials, authenticating sessions with them, and the one current session
// id that session-bound requests carry.

#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "installation/installation_info.h"
#include "services/session_contracts.h"
#include "utils/single_flight.h"

namespace app {

class SecureStorage;
class SimpleStorage;

class AuthRepositoryImpl : public AuthRepository {
 public:
  static inline const QString kAuthIdKey = QStringLiteral("pelorin_authId");
  static inline const QString kSharedSecretKey = QStringLiteral("pelorin_ss");

  AuthRepositoryImpl(SimpleStorage& simpleStorage, SecureStorage& secureStorage);

  QCoro::Task<std::optional<QString>> getAuthId() override;
  QCoro::Task<bool> hasActivation() override;
  QCoro::Task<QString> getSession(InstallationInfoModel facts, bool recreate) override;
  QCoro::Task<> activate(QString token, bool newRegistration) override;
  QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString host, InstallationInfoModel facts, QString language,
                                                   QString provider) override;
  // A callback is accepted only while a sign-in that prepareSsoInitInfo
  // opened awaits one; any other callback parses as an error.
  SsoAuthResultModel parseSsoResult(const QString& uri) const override;
  QCoro::Task<> resetActivation() override;

  bool awaitsSsoCallback() const { return _awaitingCallback; }

 private:
  SimpleStorage& _simple;
  SecureStorage& _secure;
  bool _awaitingCallback = false;
};

// Parses the query of a sign-in callback URI (no check of who started it).
SsoAuthResultModel parseSsoCallbackUri(const QString& uri);

class SessionProviderImpl : public SessionProvider {
 public:
  QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession = std::nullopt) override;
  // A writer of the current id: an authentication that is pending now will
  // not store its id when it ends (its waiters fail with ActivationError),
  // and later callers start a new one.
  void setCurrentSessionId(std::optional<QString> sessionId) override;
  quint64 generation() const override { return _generation; }
  const std::optional<QString>& currentSessionId() const { return _current; }
  bool authenticationPending() const { return _flight->pending(); }

 private:
  QCoro::Task<QString> authenticate(bool recreate, quint64 generation);

  std::optional<QString> _current;
  quint64 _generation = 0;
  std::shared_ptr<SingleFlight<QString>> _flight = std::make_shared<SingleFlight<QString>>();
};

class CurrentAccountProvider {
 public:
  std::optional<QString> accountId;
  std::optional<QString> accountQrId;
  bool isMe(const QString& id) const;
};

}  // namespace app
