#pragma once
// A demo account signed in on this installation against the devserver
// fixture (through its sign-in page, without a browser), for tests that need
// a real session; the registry is that of registerSignInServices.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <memory>

#include "app_core_kit/clock.h"
#include "auth/auth_repository.h"
#include "auth/sign_in_api.h"
#include "auth/test/devserver_sign_in_registry.h"
#include "registry_access.h"
#include "server_settings.h"
#include "test/devserver_test_support.h"
#include "testing/in_memory_preference_store.h"
#include "utils/storage/test/foundation_fixture.h"

namespace app::devtest {

// Trusts the fixture's test CA.
inline QSslConfiguration testCaSsl() { return sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE")); }

// The Location header of a GET whose redirect is not followed.
inline QByteArray redirectTarget(QNetworkAccessManager& nam, const QUrl& url) {
  QNetworkRequest request(url);
  request.setSslConfiguration(testCaSsl());
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(nam.get(request));
  spinUntil([&reply] { return reply->isFinished(); });
  return reply->rawHeader("Location");
}

// Signs the account in and gives its session.
inline QString signInSession(const QString& login, AuthRepository& repo, SessionProvider& sessions,
                             QNetworkAccessManager& nam) {
  sessions.setCurrentSessionId(std::nullopt);
  const SsoProviderList list = await(fetchSsoProviders(QStringLiteral("en")));
  const InstallationInfoModel facts = await(registry::get<InstallationInfoProvider>().getInstallationInfo());
  const QString url = await(repo.prepareSsoInitInfo(list.host.value_or(QString()), facts, QStringLiteral("en"),
                                                    QStringLiteral("pelorin-id")))
                          .url;
  const QByteArray location = redirectTarget(nam, QUrl(url + QStringLiteral("&account=") + login));
  const SsoAuthResultModel result = repo.parseSsoResult(QString::fromUtf8(location));
  await(repo.activate(result.token.value_or(QString()), false));
  return await(sessions.retrieveSession());
}

// The installation a test signs in on: the registry of registerSignInServices
// over in-memory preference and secret stores.
struct SignInInstallation {
  // Fills the registry for a fresh scope of the fixture's server; none when
  // the fixture wrote no port.
  std::shared_ptr<ServerSettings> registerServices(const QString& scopePrefix) {
    settings = registerSignInServices(scopePrefix, clock, *simple, sessions, repo);
    if (settings) {
      registry::put<PreferenceStore>(prefs);
      registry::put<SecureStorage>(secure);
    }
    return settings;
  }
  QString signIn(const QString& login) { return signInSession(login, *repo, *sessions, nam); }

  std::shared_ptr<ServerSettings> settings;
  std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<SimpleStorageImpl> simple = std::make_shared<SimpleStorageImpl>(*prefs);
  std::shared_ptr<SecureStorageImpl> secure =
      std::make_shared<SecureStorageImpl>(std::make_shared<test::InMemorySecretBackend>());
  std::shared_ptr<AuthRepositoryImpl> repo = std::make_shared<AuthRepositoryImpl>(*simple, *secure);
  std::shared_ptr<SessionProviderImpl> sessions = std::make_shared<SessionProviderImpl>();
  QNetworkAccessManager nam;
};

}  // namespace app::devtest
