/*
 * Signs in through the real chain of calls and lets a test check the outcome on the server side.
 * SetUp builds the services and derives the control URL from the scope in the API host, so the
 * helpers need it to have succeeded. Sign-in then runs from provider list to page URL, to the
 * redirect caught by the HTTP helper, to the token that activates the repository. Helpers wait for
 * coroutines with await, and the control endpoints either script the server's behaviour or report
 * the calls it recorded for this scope.
 */
#pragma once
// The sign-in tests' surroundings against the devserver fixture: a fresh
// scope's registry (SOAP client, session, activation and installation),
// plain HTTPS to the devserver's sign-in page and control endpoints, the
// server client's captured log lines, and a camera still as PNG.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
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
#include "auth/face_control_api.h"
#include "auth/passkey_api.h"
#include "auth/sign_in_api.h"
#include "auth/test/devserver_sign_in_registry.h"
#include "auth/test/session_callers.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "passkey_client_kit/testing/soft_authenticator.h"
#include "registry_access.h"
#include "server_client_registration.h"
#include "server_settings.h"
#include "soap/soap_body.h"
#include "soap/soap_client.h"
#include "test/devserver_test_support.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "utils/face_photo_normalize.h"
#include "utils/storage/secure_storage.h"
#include "utils/storage/test/foundation_fixture.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::devtest {

// Status stays 0 when no HTTP response came back, for instance on a refused connection or a TLS
// failure, so comparing it with the expected code also catches transport errors.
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
    // Manual policy leaves a 302 as the final reply. The sign-in page redirects to an app scheme
    // that the network manager cannot fetch, and the tests need the Location header itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(_nam.sendCustomRequest(request, method, body));
    // Blocks the test while still running the event loop, which the reply needs in order to
    // finish. The three values are copied out before the unique_ptr deletes the reply.
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QString::fromUtf8(reply->rawHeader("Location")), reply->readAll()};
  }

 private:
  QNetworkAccessManager _nam;
};

// Every line the server client writes (warnings also to the test output), for
// the check that no session id, token or code reaches them.
class CapturingLog : public devtest::QuietLog {
 public:
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
           const QString& error) override {
    // Forwards to the base first, so capturing adds to the normal output instead of replacing it.
    // The two overrides below only record.
    QuietLog::log(logger, level, message, tag, error);
    lines << logger + u' ' + message + u' ' + tag + u' ' + error;
  }
  void activation(const QString& title, const QString& details) override { lines << title + u' ' + details; }
  void console(const QString& line) override { lines << line; }
  QStringList lines;
};

// Reports the foreground state on every call, for code under test that asks whether the app is
// active.
class ResumedLifecycle : public AppLifecycle {
 public:
  std::optional<AppLifecycleState> state() const override { return AppLifecycleState::resumed; }
};

// Rethrows the stored exception because an exception_ptr can't be inspected in place. A null
// pointer and exceptions of other types give false, and nothing escapes to the caller.
inline bool isActivationError(std::exception_ptr error) {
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
    // registryClock() is virtual and is called here rather than in a constructor, so a derived
    // fixture's override takes effect.
    settings = devtest::registerSignInServices(QStringLiteral("auth"), registryClock(), *simple, sessions, repo, log, clock.get());
    // Leaves SetUp when registration gave no settings, before the pointer is dereferenced below;
    // gtest then skips the test body.
    ASSERT_TRUE(settings) << "devserver port file";
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    controlBase = QStringLiteral("https://%1/__control/%2?scope=") + hostAndScope.value(1);
    controlBase = controlBase.arg(hostAndScope.value(0), QStringLiteral("%1"));
  }
  void TearDown() override { registry::reset(); }
  // The clock of the registry; the SOAP client keeps the real one.
  virtual std::shared_ptr<Clock> registryClock() { return clock; }

  InstallationInfoModel facts() { return await(registry::get<InstallationInfoProvider>().getInstallationInfo()); }

  // The sign-in page for the provider list's host, as the sign-in screen opens it.
  QString signInUrl(const QString& provider = QStringLiteral("pelorin-id")) {
    const SsoProviderList list = await(fetchSsoProviders(QStringLiteral("en")));
    // EXPECT rather than ASSERT, because ASSERT only compiles in functions returning void. The
    // helper therefore carries on with an empty host after a failure.
    EXPECT_TRUE(list.host);
    return await(repo->prepareSsoInitInfo(list.host.value_or(QString()), facts(), QStringLiteral("en"), provider)).url;
  }

  // Opens the page for the account and gives what the callback URL parses to.
  SsoAuthResultModel openPage(const QString& url, const QString& extraQuery) {
    // extraQuery is appended as raw text to a URL that already has a query, so it must start with
    // an ampersand and be escaped by the caller where needed.
    const HttpReply reply = http.send("GET", QUrl(url + extraQuery));
    EXPECT_EQ(reply.status, 302) << reply.body.toStdString();
    EXPECT_TRUE(reply.location.startsWith(QStringLiteral("pelorin://"))) << reply.location.toStdString();
    return repo->parseSsoResult(reply.location);
  }

  // Runs the whole sign-in and returns the resulting auth id, or an empty string when the
  // repository holds none.
  QString signIn(const QString& account) {
    const SsoAuthResultModel result = openPage(signInUrl(), QStringLiteral("&account=") + account);
    EXPECT_EQ(result.type, SsoResultType::signIn);
    await(repo->activate(result.token.value_or(QString()), false));
    return await(repo->getAuthId()).value_or(QString());
  }

  // Asks the server rather than local storage, so it shows which account the session really
  // belongs to. Empty when the reply carries no account info or no id.
  QString accountOfCurrentSession() {
    const vcapp::GetAccountInfoResponse info = await(registry::get<vcapp::VcAppApi>().getAccountInfo());
    return info.info ? info.info->id.value_or(QString()) : QString();
  }

  // The devserver's record of the scope's calls of the operation.
  QList<QJsonObject> callsOf(const QString& operation) {
    // A body that is not a JSON array yields an empty list, which calls() reports as 0.
    const HttpReply reply = http.send("GET", QUrl(controlBase.arg(QStringLiteral("calls"))));
    QList<QJsonObject> out;
    for (const QJsonValue& call : QJsonDocument::fromJson(reply.body).array()) {
      if (call["operation"].toString() == operation) out << call.toObject();
    }
    return out;
  }
  int calls(const QString& operation) { return int(callsOf(operation).size()); }

  // A failed assertion here ends only this helper; the calling test keeps running, marked as
  // failed.
  void script(const QJsonObject& rule) {
    ASSERT_EQ(http.send("POST", QUrl(controlBase.arg(QStringLiteral("script"))), QJsonDocument(rule).toJson()).status, 200);
  }

  // What another device signed in as the account says when it reads the QR link.
  QString confirmOnOtherDevice(const QString& login, const QString& secret, const QString& link) {
    // The second device gets its own random session. The same value must go into the auth hash,
    // the authentication call and the later request, because the hash is computed over it.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    vcapp::SoapVcAppApi phone;
    vcapp::ApiSessionOptions options{.locale = 1033, .version = 1, .deviceId = "phone", .tag = {}, .meta = {}};
    await(phone.authenticateAppWithOptions(ProtectedConfig::appIdOrFallback(), session, login,
                                           calculateAuthHashForSharedSecret(login, session, secret), options));
    // Built by hand so that withSession can carry the phone's session through the registry's SOAP
    // client, and so the raw message text can be read from the reply.
    SoapRequest request{settings->endpointUrl(u"/VcAppApi.asmx"), QStringLiteral("UseQrCode"),
                        SoapBodyBuilder().sessionLine().text(u"uri", link).build().withSession(session),
                        settings->messengerNamespace};
    const XmlElement reply = await(registry::get<SoapClient>().submit(request));
    const XmlElement* message = reply.child(u"message");
    const XmlElement* text = message ? message->child(u"Text") : nullptr;
    return text ? text->text() : QString();
  }

  // Gives 0 when the task succeeds and the server's code when it fails with a business error;
  // other exceptions propagate to the test. lastError keeps a copy for closer checks and is not
  // cleared by a later success.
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

  // Null until SetUp has run.
  std::shared_ptr<ServerSettings> settings;
  std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
  // Declaration order matters from here on: simple is built from *prefs, and repo from *simple and
  // *secure, so each must be declared after what it dereferences.
  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  std::shared_ptr<SimpleStorageImpl> simple = std::make_shared<SimpleStorageImpl>(*prefs);
  std::shared_ptr<SecureStorageImpl> secure =
      std::make_shared<SecureStorageImpl>(std::make_shared<test::InMemorySecretBackend>());
  std::shared_ptr<AuthRepositoryImpl> repo = std::make_shared<AuthRepositoryImpl>(*simple, *secure);
  std::shared_ptr<SessionProviderImpl> sessions = std::make_shared<SessionProviderImpl>();
  std::shared_ptr<BusinessApiError> lastError;
  std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
  QString controlBase;
  Http http;
};

// A camera still as PNG.
inline QByteArray cameraStill() {
  // One flat colour drawn in memory, so the picture needs no image file on disk.
  QImage still(1280, 720, QImage::Format_RGB32);
  still.fill(QColor(170, 130, 110));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  still.save(&buffer, "PNG");
  return png;
}

}  // namespace app::devtest
