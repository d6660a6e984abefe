#pragma once
// The devserver's demo accounts and their sign-in as the messenger's
// clients do it (AuthenticateAppWithOptions with the account's shared
// secret): shared by the integration tests' fixture and the test programs
// that talk to a devserver (testing/call_peer).
#include <QCryptographicHash>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <qcorotask.h>

#include "config/protected_config.h"
#include "services/session_contracts.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp::test {

struct Account {
  QString login, secret;
};
const Account kAlice{"fx-alice", "alice-shared-secret"};
const Account kBob{"fx-bob", "bob-shared-secret"};
const Account kCarol{"fx-carol", "carol-shared-secret"};

// The demo account of a user id ("alice", "bob", "carol"); none for another.
inline std::optional<Account> demoAccount(const QString& userId) {
  for (const Account& account : {kAlice, kBob, kCarol}) {
    if (account.login == QStringLiteral("fx-") + userId) return account;
  }
  return std::nullopt;
}

// Signs the current account in with AuthenticateAppWithOptions, once per account.
class DevSessions : public SessionProvider {
 public:
  explicit DevSessions(SoapVcAppApi& api) : _api(api) {}
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override {
    if (auto it = _sessions.find(current.login); it != _sessions.end()) co_return QString(it->second);
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash((current.login + ":" + current.secret + ":" + session).toLower().toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    ApiSessionOptions options{.locale = 1033, .version = 100, .deviceId = "dev-test", .tag = {},
                              .meta = {{.name = "vendor", .value = "Microsoft"}}};
    co_await _api.authenticateAppWithOptions(ProtectedConfig::appIdOrFallback(), session, current.login, hash, options);
    _sessions[current.login] = session;
    co_return QString(session);
  }
  void setCurrentSessionId(std::optional<QString>) override {}
  Account current = kAlice;

 private:
  SoapVcAppApi& _api;
  std::map<QString, QString> _sessions;
};

}  // namespace app::vcapp::test
