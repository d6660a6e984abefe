// Sign-in against the devserver end to end: the provider list, the web
// sign-in page and its redirect, the token trade, the session authentication
// through the session provider (one authentication for concurrent callers, a
// late one never replacing a newer sign-in), and every sign-in client call:
// QR, companion and reviewer codes, the face password and passkeys.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrlQuery>

#include "app_core_kit/clock.h"
#include "auth/auth_digest.h"
#include "auth/auth_repository.h"
#include "auth/passkey_api.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "passkey_client_kit/testing/soft_authenticator.h"
#include "auth/sign_in_api.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "legacy/storage/secure_storage.h"
#include "registry_access.h"
#include "server_settings.h"
#include "server_client_registration.h"
#include "soap/soap_body.h"
#include "soap/soap_client.h"
#include "storage/test/foundation_fixture.h"
#include "test/devserver_test_support.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "vc_app_api/soap_vc_app_api.h"
#include "auth/test/devserver_sign_in_registry.h"
#include "auth/test/session_callers.h"

namespace app {
namespace {

using devtest::await;


struct HttpReply {
  int status = 0;
  QString location;
  QByteArray body;
};

// Plain HTTPS to the devserver (the sign-in page, the control endpoints),
// trusting the test CA and never following redirects.
class Http {
 public:
  HttpReply send(const QByteArray& method, const QUrl& url, const QByteArray& body = {}) {
    QNetworkRequest request(url);
    request.setSslConfiguration(sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE")));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(_nam.sendCustomRequest(request, method, body));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QString::fromUtf8(reply->rawHeader("Location")), reply->readAll()};
  }

 private:
  QNetworkAccessManager _nam;
};

class ResumedLifecycle : public AppLifecycle {
 public:
  std::optional<AppLifecycleState> state() const override { return AppLifecycleState::resumed; }
};

bool isActivationError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ActivationError&) {
    return true;
  } catch (...) {
  }
  return false;
}

class SignInDevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    settings = devtest::registerSignInServices(QStringLiteral("auth"), clock, *simple, sessions, repo);
    ASSERT_TRUE(settings) << "devserver port file";
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    controlBase = QStringLiteral("https://%1/__control/%2?scope=") + hostAndScope.value(1);
    controlBase = controlBase.arg(hostAndScope.value(0), QStringLiteral("%1"));
  }
  void TearDown() override { registry::reset(); }

  InstallationInfoModel facts() { return await(registry::get<InstallationInfoProvider>().getInstallationInfo()); }

  // The sign-in page for the provider list's host, as the sign-in screen opens it.
  QString signInUrl(const QString& provider = QStringLiteral("pelorin-id")) {
    const SsoProviderList list = await(fetchSsoProviders(QStringLiteral("en")));
    EXPECT_TRUE(list.host);
    return await(repo->prepareSsoInitInfo(list.host.value_or(QString()), facts(), QStringLiteral("en"), provider)).url;
  }

  // Opens the page for the account and gives what the callback URL parses to.
  SsoAuthResultModel openPage(const QString& url, const QString& extraQuery) {
    const HttpReply reply = http.send("GET", QUrl(url + extraQuery));
    EXPECT_EQ(reply.status, 302) << reply.body.toStdString();
    EXPECT_TRUE(reply.location.startsWith(QStringLiteral("pelorin://"))) << reply.location.toStdString();
    return repo->parseSsoResult(reply.location);
  }

  QString signIn(const QString& account) {
    const SsoAuthResultModel result = openPage(signInUrl(), QStringLiteral("&account=") + account);
    EXPECT_EQ(result.type, SsoResultType::signIn);
    await(repo->activate(result.token.value_or(QString()), false));
    return await(repo->getAuthId()).value_or(QString());
  }

  QString accountOfCurrentSession() {
    const vcapp::GetAccountInfoResponse info = await(registry::get<vcapp::VcAppApi>().getAccountInfo());
    return info.info ? info.info->id.value_or(QString()) : QString();
  }

  int calls(const QString& operation) {
    const HttpReply reply = http.send("GET", QUrl(controlBase.arg(QStringLiteral("calls"))));
    int n = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(reply.body).array()) n += call["operation"].toString() == operation;
    return n;
  }

  void script(const QJsonObject& rule) {
    ASSERT_EQ(http.send("POST", QUrl(controlBase.arg(QStringLiteral("script"))), QJsonDocument(rule).toJson()).status, 200);
  }

  // What another device signed in as the account says when it reads the QR link.
  QString confirmOnOtherDevice(const QString& login, const QString& secret, const QString& link) {
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    vcapp::SoapVcAppApi phone;
    vcapp::ApiSessionOptions options{.locale = 1033, .version = 1, .deviceId = "phone", .tag = {}, .meta = {}};
    await(phone.authenticateAppWithOptions(ProtectedConfig::appIdOrFallback(), session, login,
                                           calculateAuthHashForSharedSecret(login, session, secret), options));
    SoapRequest request{settings->endpointUrl(u"/VcAppApi.asmx"), QStringLiteral("UseQrCode"),
                        SoapBodyBuilder().sessionLine().text(u"uri", link).build().withSession(session),
                        settings->messengerNamespace};
    const XmlElement reply = await(registry::get<SoapClient>().submit(request));
    const XmlElement* message = reply.child(u"message");
    const XmlElement* text = message ? message->child(u"Text") : nullptr;
    return text ? text->text() : QString();
  }

  template <class T>
  int businessCode(QCoro::Task<T>&& task) {
    try {
      await(std::move(task));
    } catch (const BusinessApiError& e) {
      lastError = std::make_shared<BusinessApiError>(e);
      return int(e.code());
    }
    return 0;
  }

  std::shared_ptr<ServerSettings> settings;
  std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<SimpleStorageImpl> simple = std::make_shared<SimpleStorageImpl>(*prefs);
  std::shared_ptr<SecureStorageImpl> secure =
      std::make_shared<SecureStorageImpl>(std::make_shared<test::InMemorySecretBackend>());
  std::shared_ptr<AuthRepositoryImpl> repo = std::make_shared<AuthRepositoryImpl>(*simple, *secure);
  std::shared_ptr<SessionProviderImpl> sessions = std::make_shared<SessionProviderImpl>();
  std::shared_ptr<BusinessApiError> lastError;
  QString controlBase;
  Http http;
};

TEST_F(SignInDevserverTest, webSignInActivatesAndAuthenticatesOneSessionForConcurrentCallers) {
  const QString url = signInUrl();
  EXPECT_TRUE(url.contains(QStringLiteral("&app=pelorin&provider=pelorin-id&lang=en"))) << url.toStdString();
  const SsoAuthResultModel result = openPage(url, QStringLiteral("&account=fx-bob"));
  ASSERT_EQ(result.type, SsoResultType::signIn);
  ASSERT_TRUE(result.token && !result.token->isEmpty());

  await(repo->activate(*result.token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-bob"));
  EXPECT_TRUE(await(repo->hasActivation()));
  ASSERT_TRUE(sessions->currentSessionId());
  EXPECT_EQ(calls("AuthenticateAppWithOptions"), 1);
  EXPECT_EQ(accountOfCurrentSession(), QString("bob"));

  sessions->setCurrentSessionId(std::nullopt);
  const QStringList ids = await(test::twoCallers(*sessions));
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(calls("AuthenticateAppWithOptions"), 2);
  EXPECT_EQ(sessions->currentSessionId(), ids[0]);
  EXPECT_EQ(accountOfCurrentSession(), QString("bob"));
}

TEST_F(SignInDevserverTest, signUpCreatesAnAccountThatSignsIn) {
  const SsoAuthResultModel result = openPage(signInUrl(), QStringLiteral("&signup=1"));
  ASSERT_EQ(result.type, SsoResultType::signup);
  await(repo->activate(result.token.value_or(QString()), true));
  EXPECT_TRUE(await(repo->getAuthId()).value_or(QString()).startsWith(QStringLiteral("fx-user-")));
  EXPECT_TRUE(accountOfCurrentSession().startsWith(QStringLiteral("user-")));
}

// alice's authentication is answered late, after a sign-out and bob's
// sign-in: whether it succeeded or was refused (11, wrong authentication
// hash), bob's activation and session stay, and its waiter never receives
// alice's session (it would send its request as alice).
TEST_F(SignInDevserverTest, lateAuthenticationDoesNotReplaceTheSessionOfANewerSignIn) {
  registry::put<AppLifecycle>(std::make_shared<ResumedLifecycle>());
  struct Case {
    const char* name;
    QJsonObject rule;
  };
  const Case cases[] = {
      {"answered", {{"operation", "AuthenticateAppWithOptions"}, {"delayMs", 2000}}},
      {"refused", {{"operation", "AuthenticateAppWithOptions"}, {"delayMs", 2000}, {"result", 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(signIn(QStringLiteral("fx-alice")), QString("fx-alice"));
    sessions->setCurrentSessionId(std::nullopt);
    script(c.rule);
    const int before = calls("AuthenticateAppWithOptions");
    std::optional<QString> staleId;
    std::exception_ptr staleError;
    bool staleDone = false;
    auto stale = devtest::capture(sessions->retrieveSession(), &staleId, &staleError, &staleDone);
    devtest::spinUntil([&] { return calls("AuthenticateAppWithOptions") == before + 1; });

    sessions->setCurrentSessionId(std::nullopt);
    await(repo->resetActivation());
    ASSERT_EQ(signIn(QStringLiteral("fx-bob")), QString("fx-bob"));
    ASSERT_FALSE(staleDone) << "the delayed authentication ended too early to show anything";
    const std::optional<QString> newer = sessions->currentSessionId();

    devtest::spinUntil([&staleDone] { return staleDone; });
    EXPECT_FALSE(staleId);
    EXPECT_TRUE(isActivationError(staleError));
    EXPECT_EQ(await(repo->getAuthId()), QString("fx-bob"));
    EXPECT_TRUE(await(repo->hasActivation()));
    ASSERT_TRUE(newer);
    EXPECT_EQ(sessions->currentSessionId(), newer);
    EXPECT_EQ(accountOfCurrentSession(), QString("bob"));
  }
}

TEST_F(SignInDevserverTest, qrAndCompanionTasksAndCodes) {
  signInUrl(QStringLiteral("pelorin-qr"));
  FxQrLoginApi qr;
  const QrLoginTask task = await(qr.createTask());
  EXPECT_EQ(task.sessionId, sessions->currentSessionId());
  EXPECT_TRUE(task.url.startsWith(QStringLiteral("pelorin://login-request/")));
  EXPECT_EQ(task.fieldName, QString("code"));
  EXPECT_EQ(task.fieldLength, 6);

  // Before the other device confirms, any code is wrong: a record with 260 that keeps the task.
  const QrLoginValidation early = await(qr.validateCode(QStringLiteral("000000"), task.requestId));
  EXPECT_EQ(early.result, 260);
  EXPECT_FALSE(early.ok());
  EXPECT_TRUE(early.message && !early.message->isEmpty());

  const QString shown = confirmOnOtherDevice(QStringLiteral("fx-carol"), QStringLiteral("carol-shared-secret"), task.url);
  const QString code = QRegularExpression(QStringLiteral("\\d{6}")).match(shown).captured();
  ASSERT_FALSE(code.isEmpty()) << shown.toStdString();
  const QrLoginValidation ok = await(qr.validateCode(code, task.requestId));
  ASSERT_TRUE(ok.ok());
  await(repo->activate(*ok.userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-carol"));

  signInUrl(QStringLiteral("hv-qr"));
  const QrLoginTask hv = await(FxHvLoginApi().createTask());
  EXPECT_EQ(hv.pushEndpointId(), QStringLiteral("sso-qr-%1-%2").arg(*sessions->currentSessionId()).arg(hv.requestId));
  EXPECT_NE(hv.requestId, task.requestId);
}

TEST_F(SignInDevserverTest, reviewerCodeAndFacePassword) {
  signInUrl(QStringLiteral("face"));
  FxQrLoginApi qr;
  const QrLoginValidation wrong = await(qr.validateReviewerCode(QStringLiteral("REVIEW-NOBODY")));
  EXPECT_EQ(wrong.result, 260);
  const QrLoginValidation reviewer = await(qr.validateReviewerCode(QStringLiteral("REVIEW-CAROL")));
  ASSERT_TRUE(reviewer.ok());

  FxFacePasswordApi face;
  EXPECT_EQ(businessCode(face.check(QStringLiteral("tulip7"))), 276);  // none set yet
  EXPECT_EQ(businessCode(face.reset(QStringLiteral("123456"))), 275);
  EXPECT_FALSE(await(face.reset(QStringLiteral("tulip7"))).isEmpty());
  EXPECT_EQ(businessCode(face.check(QStringLiteral("tulip8"))), 271);
  const auto limits = FacePasswordLimits::of(*lastError);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->toString(), QString("attemptsLeft=4, retryAfterSec=0"));

  const QString token = await(face.check(QStringLiteral("tulip7")));
  await(repo->activate(token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-carol"));
}

TEST_F(SignInDevserverTest, passkeyCreatedWhileSignedInSignsInLater) {
  signIn(QStringLiteral("fx-alice"));
  FxPasskeyApi passkeys;
  auto device = std::make_shared<SoftAuthenticator>();
  SystemPasskeyClient client(QStringLiteral("pelorin.example"), device);
  const QString origin = await(client.origin());
  EXPECT_FALSE(await(passkeys.getInfo(origin)).hasPasskey);
  const PasskeyChallenge creation = await(passkeys.beginCreate(origin));
  EXPECT_EQ(creation.sessionId, sessions->currentSessionId());
  const QString registration = await(client.create(creation.options, QStringLiteral("Alice's laptop")));
  EXPECT_EQ(device->lastCreation->userName, QString("Alice's laptop"));
  await(passkeys.endCreate(creation, registration));
  const PasskeyInfo info = await(passkeys.getInfo(origin));
  EXPECT_TRUE(info.hasPasskey);
  EXPECT_TRUE(info.created);
  try {
    await(passkeys.beginCreate(origin));
    ADD_FAILURE() << "a second passkey";
  } catch (const PasskeyApiException& e) {
    EXPECT_EQ(e.result, 268);
  }

  // Signed out, the passkey signs in again; client data for another origin
  // (built with the same response builder) does not verify.
  sessions->setCurrentSessionId(std::nullopt);
  await(repo->resetActivation());
  signInUrl(QStringLiteral("passkey"));
  const PasskeyChallenge wrongOrigin = await(passkeys.beginGet(origin));
  const AssertionRequest request = parseAssertionRequest(wrongOrigin.options, client.relyingPartyId());
  const QByteArray elsewhere = clientDataJson(u"webauthn.get", request.challenge, QStringLiteral("https://evil.example"));
  try {
    await(passkeys.endGet(wrongOrigin, assertionResponseJson(elsewhere, device->assertFor(request, elsewhere))));
    ADD_FAILURE() << "an assertion for another origin";
  } catch (const PasskeyApiException& e) {
    EXPECT_NE(e.result, 0);
  }
  const PasskeyChallenge challenge = await(passkeys.beginGet(origin));
  const QString assertion = await(client.get(challenge.options));
  const QString token = await(passkeys.endGet(challenge, assertion));
  await(repo->activate(token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  await(passkeys.deletePasskey(origin));
  EXPECT_FALSE(await(passkeys.getInfo(origin)).hasPasskey);
}

}  // namespace
}  // namespace app
