// Sign-in against the devserver end to end: the provider list, the web
// sign-in page and its redirect, the token trade, the session authentication
// through the session provider (one authentication for concurrent callers, a
// late one never replacing a newer sign-in), and every sign-in client call:
// QR, companion and reviewer codes, the face password, passkeys and face
// control (a normalised photo uploaded, the polling path, an account that
// signs in with its face password, refused and held uploads).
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
#include "auth/face_control_api.h"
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
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "utils/face_photo_normalize.h"
#include "vc_app_api/soap_vc_app_api.h"
#include "auth/test/devserver_sign_in_registry.h"
#include "auth/test/session_callers.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "channel_testing/channel_harness.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/windows_face_camera.h"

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

// Every line the server client writes (warnings also to the test output), for
// the check that no session id, token or code reaches them.
class CapturingLog : public devtest::QuietLog {
 public:
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
           const QString& error) override {
    QuietLog::log(logger, level, message, tag, error);
    lines << logger + u' ' + message + u' ' + tag + u' ' + error;
  }
  void activation(const QString& title, const QString& details) override { lines << title + u' ' + details; }
  void console(const QString& line) override { lines << line; }
  QStringList lines;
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
    settings = devtest::registerSignInServices(QStringLiteral("auth"), registryClock(), *simple, sessions, repo, log, clock.get());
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

  // The devserver's record of the scope's calls of the operation.
  QList<QJsonObject> callsOf(const QString& operation) {
    const HttpReply reply = http.send("GET", QUrl(controlBase.arg(QStringLiteral("calls"))));
    QList<QJsonObject> out;
    for (const QJsonValue& call : QJsonDocument::fromJson(reply.body).array()) {
      if (call["operation"].toString() == operation) out << call.toObject();
    }
    return out;
  }
  int calls(const QString& operation) { return int(callsOf(operation).size()); }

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
  std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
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


// ---- face control ----

// A camera still as PNG.
QByteArray cameraStill() {
  QImage still(1280, 720, QImage::Format_RGB32);
  still.fill(QColor(170, 130, 110));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  still.save(&buffer, "PNG");
  return png;
}

// The still normalised on the worker to the photo that is uploaded.
QByteArray normalisedPhoto() {
  const QByteArray png = cameraStill();
  const FacePhotoNormalizeResult photo = await(normalizeFacePhotoOnWorker({png, QRectF(0.4, 0.3, 0.2, 0.35)}));
  EXPECT_TRUE(photo.normalized());
  return photo.bytes;
}

// One item per task action, each with the one uploaded file.
QList<FaceControlTaskActionDataItem> itemsFor(const FaceControlTask& task, const QString& fileId) {
  QList<FaceControlTaskActionDataItem> items;
  for (const FaceControlAction& action : task.actions) items.append({action.id, {fileId}});
  return items;
}

struct UploadedTask {
  FaceControlTask task;
  QString uploadUri;
  QString fileId;
};

UploadedTask taskWithPhoto(FaceControlApi& api) {
  const CreateFaceControlTaskResponse created = await(api.createFaceControlTask());
  EXPECT_TRUE(created.task && created.uploadUri);
  UploadedTask out{created.task.value_or(FaceControlTask()), created.uploadUri.value_or(QString()), {}};
  out.fileId = await(api.uploadPhoto(out.uploadUri, normalisedPhoto()));
  return out;
}

TEST_F(SignInDevserverTest, faceControlSignsInWithANormalisedPhoto) {
  signInUrl(QStringLiteral("face"));
  const QString signInSession = sessions->currentSessionId().value_or(QString());
  ASSERT_FALSE(signInSession.isEmpty());
  FaceControlApi api;
  const UploadedTask t = taskWithPhoto(api);
  EXPECT_EQ(t.task.actions.size(), 2);
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["fileName"].toString(), QString("photo-0.jpg"));
  EXPECT_EQ(uploads[0]["width"].toInt(), 500);
  EXPECT_EQ(uploads[0]["fileId"].toString(), t.fileId);

  const SendFaceControlDataListResponse sent = await(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id));
  ASSERT_TRUE(sent.userId && !sent.userId->isEmpty());
  const GetUserIdResponse ids = await(api.getUserId(*sent.userId));
  EXPECT_EQ(ids.result, 0);
  EXPECT_EQ(ids.fxid, QString("fx-alice"));
  // Signed over the token alone: the first recipe is refused (107), the second taken.
  script({{"operation", "SSO_GetUserId"}, {"signOver", "token"}, {"times", 2}});
  EXPECT_EQ(await(api.getUserId(*sent.userId)).result, 0);
  EXPECT_EQ(calls("SSO_GetUserId"), 3);
  ASSERT_TRUE(await(FxQrLoginApi().validateReviewerCode(QStringLiteral("REVIEW-CAROL"))).ok());

  await(repo->activate(*sent.userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  const QString logged = log->lines.join(u'\n');
  EXPECT_TRUE(logged.contains(QStringLiteral("[FaceControlApi] upload OK, fileId=") + t.fileId)) << logged.toStdString();
  const QUrl upload(t.uploadUri);
  EXPECT_TRUE(logged.contains(QStringLiteral(" bytes) to %1%2").arg(upload.host(), upload.path()))) << logged.toStdString();
  for (const QString& secret : {signInSession, *sent.userId, QStringLiteral("REVIEW-CAROL"),
                                sessions->currentSessionId().value_or(QStringLiteral("none"))}) {
    EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
  }
}

TEST_F(SignInDevserverTest, faceControlPollingVerifiesAfterThreeChecks) {
  signInUrl(QStringLiteral("face"));
  FaceControlApi api;
  const UploadedTask t = taskWithPhoto(api);
  script({{"operation", "SSO_SendFaceControlDataList"}, {"polls", 3}});
  const SendFaceControlDataListResponse sent = await(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id));
  EXPECT_FALSE(sent.userId);
  std::optional<QString> token;
  int checks = 0;
  while (!token && checks < 10) {
    const CheckFaceControlTaskResponse check = await(api.checkFaceControlTask(t.task.id));
    ++checks;
    if (check.result == 0 && check.verified) token = check.userId;
  }
  EXPECT_EQ(checks, 3);
  ASSERT_TRUE(token);
  await(repo->activate(*token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));
}

TEST_F(SignInDevserverTest, faceControlAccountWithAFacePasswordSignsInWithIt) {
  signInUrl(QStringLiteral("face"));
  FaceControlApi api;
  const UploadedTask t = taskWithPhoto(api);
  script({{"operation", "SSO_SendFaceControlDataList"}, {"account", "fx-dana"}});
  EXPECT_EQ(businessCode(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id)), 270);
  const QString token = await(FxFacePasswordApi().check(QStringLiteral("dana-face-1")));
  await(repo->activate(token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-dana"));
}

// The upload's time limit runs on the registry's clock, here a fake one.
class FaceUploadOnFakeClock : public SignInDevserverTest {
 protected:
  std::shared_ptr<Clock> registryClock() override { return fake; }
  std::shared_ptr<testing_support::FakeClock> fake = std::make_shared<testing_support::FakeClock>();
};

TEST_F(FaceUploadOnFakeClock, refusedAddressesAnswersAndAHeldUploadFailingAfter60s) {
  signInUrl(QStringLiteral("face"));
  FaceControlApi api;
  const CreateFaceControlTaskResponse created = await(api.createFaceControlTask());
  ASSERT_TRUE(created.uploadUri && created.uploadUri->startsWith(QStringLiteral("https://")));
  const QByteArray photo = normalisedPhoto();
  const QString inTheClear = QStringLiteral("http://") + created.uploadUri->mid(8);
  EXPECT_THROW(await(api.uploadPhoto(inTheClear, photo)), FormatError);
  EXPECT_EQ(calls("FaceControlUpload"), 0);

  // Answers that carry no text id, and refusals.
  script({{"operation", "FaceControlUpload"}, {"answer", QJsonObject{{"id", 42}}}});
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), FormatError);
  script({{"operation", "FaceControlUpload"}, {"answer", "not json"}});
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), FormatError);
  script({{"operation", "FaceControlUpload"}, {"status", 503}});
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), SystemApiError);
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, QByteArray("not a jpeg"))), SystemApiError);
  EXPECT_EQ(calls("FaceControlUpload"), 4);

  script({{"operation", "FaceControlUpload"}, {"holdAfterBody", true}});
  std::optional<QString> id;
  std::exception_ptr error;
  bool done = false;
  auto uploading = devtest::capture(api.uploadPhoto(*created.uploadUri, photo), &id, &error, &done);
  devtest::spinUntil([&] { return calls("FaceControlUpload") == 5; });
  fake->advance(std::chrono::seconds(59));
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
  fake->advance(std::chrono::seconds(1));
  devtest::spinUntil([&done] { return done; });
  EXPECT_FALSE(id);
  try {
    if (error) std::rethrow_exception(error);
    ADD_FAILURE() << "the held upload succeeded";
  } catch (const SystemApiError& e) {
    EXPECT_EQ(e.systemErrorType(), SystemErrorType::connectionTimeout);
  }
}


// The face screen's capture on the real face-control client: the face mode
// over a fake host camera (its stills the PNG above), its own fake clock,
// the liveness part handed over as a passed challenge.
class FaceScreenCaptureTest : public SignInDevserverTest {
 protected:
  FaceScreenCaptureTest() {
    methods.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      using engine::EncodableValue;
      if (call.method == "start") {
        result->Success(EncodableValue(channel_testing::Args(
            {{"textureId", int64_t{4}}, {"width", int32_t{1280}}, {"height", int32_t{720}}, {"detectorReady", true}})));
      } else if (call.method == "takePicture") {
        const QByteArray png = cameraStill();
        result->Success(EncodableValue(channel_testing::Args(
            {{"bytes", std::vector<uint8_t>(png.begin(), png.end())}, {"hiRes", true}})));
      } else {
        result->Success();
      }
    });
    engine::StreamHandler handler;
    handler.onListen = [](const engine::EncodableValue&, std::unique_ptr<engine::EventSink>)
        -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
    handler.onCancel = [](const engine::EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
    events.SetStreamHandler(std::move(handler));
  }
  ~FaceScreenCaptureTest() override {
    flow.reset();
    state.reset();
    turn();
  }

  void turn() {
    runner.RunPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    faceClock.advance(std::chrono::milliseconds(10));
  }

  // A real run of the face screen to its result (or its error sheet).
  std::optional<FaceVerificationResult> verify() {
    FaceModeServices s;
    s.clock = &faceClock;
    s.messenger = &pair.application();
    s.cameraConsent = [] { return WindowsPermissionState::granted; };
    s.handOver = [this](FaceHandOver h) { flow->onHandOver(h); };
    s.cameraStarted = [this](bool started) { flow->onCameraStarted(started); };
    const auto quiet = [](const QString&) {};
    s.print = s.challengeLog = s.faceDirLog = s.faceAppLog = quiet;
    FaceModeParams params;
    params.meta = QList<SignInNameAndValue>{{u"use-final-flash"_qs, u"false"_qs, 0}};
    state = std::make_unique<FaceModeState>(params, s);
    FaceCaptureServices c;
    c.faceControl = FaceControlPort::of(std::make_shared<FaceControlApi>());
    c.close = [this](std::optional<FaceVerificationResult> r) { closed.push_back(r); };
    c.showErrorSheet = [this](QString message) -> QCoro::Task<> {
      errors << message;
      co_return;
    };
    c.activationLog = [](const QString&, const QString&) {};
    flow = std::make_unique<FaceCaptureFlow>(*state, c, nullptr);  // no view: the test plays the sheets
    state->setLayoutSize(QSizeF(400, 800));
    state->initState();
    devtest::spinUntil([&] {
      turn();
      return flow->task().has_value() || !errors.isEmpty();
    });
    flow->onHandOver(FaceHandOver::challengeCompleted);
    devtest::spinUntil([&] {
      turn();
      return !closed.empty() || !errors.isEmpty();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    return closed.empty() ? std::nullopt : closed.front();
  }

  testing_support::FakeClock faceClock;
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), kFaceCameraEventChannel};
  std::unique_ptr<FaceModeState> state;
  std::unique_ptr<FaceCaptureFlow> flow;
  std::vector<std::optional<FaceVerificationResult>> closed;
  QStringList errors;
};

TEST_F(FaceScreenCaptureTest, theFaceWayEndsWithATokenOrForDanaWithTheFacePasswordOfItsTask) {
  signInUrl(QStringLiteral("face"));
  const std::optional<FaceVerificationResult> alice = verify();
  ASSERT_TRUE(alice);
  const auto* token = std::get_if<FaceVerificationToken>(&*alice);
  ASSERT_TRUE(token);
  ASSERT_TRUE(flow->task() && flow->task()->task);
  EXPECT_EQ(token->taskId, flow->task()->task->id);
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["width"].toInt(), 500);  // the normalised photo, not the still
  EXPECT_EQ(calls(QStringLiteral("SSO_CheckFaceControlTask")), 0);
  await(repo->activate(token->userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  // Dana's face is recognised, but her account asks for its face password.
  flow.reset();
  state.reset();
  closed.clear();
  signInUrl(QStringLiteral("face"));
  script({{"operation", "SSO_SendFaceControlDataList"}, {"account", "fx-dana"}});
  const std::optional<FaceVerificationResult> dana = verify();
  ASSERT_TRUE(dana);
  const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*dana);
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->taskId, flow->task()->task->id);
  const QString danaToken = await(FxFacePasswordApi().check(QStringLiteral("dana-face-1")));
  await(repo->activate(danaToken, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-dana"));
  FaceAuthPhotoSlot::last.reset();
}

}  // namespace
}  // namespace app
