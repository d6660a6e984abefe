// Sign-in against the devserver end to end: the provider list, the web
// sign-in page and its redirect, the token trade, the session authentication
// through the session provider (one authentication for concurrent callers, a
// late one never replacing a newer sign-in), and every sign-in client call:
// QR, companion and reviewer codes, the face password, passkeys and face
// control (a normalised photo uploaded, the polling path, an account that
// signs in with its face password, refused and held uploads).
#include "auth/test/sign_in_devserver_fixture.h"

namespace app {
namespace {

using devtest::await;
using devtest::cameraStill;
using devtest::Http;
using devtest::HttpReply;
using devtest::isActivationError;
using devtest::ResumedLifecycle;
using devtest::SignInDevserverTest;

// Follows the token from the redirect to the session. No retrieveSession is called before the
// first checks, so activate itself must leave a current session behind, at the cost of exactly one
// authentication.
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

  // Dropping only the session id keeps the activation, so the next caller must authenticate again
  // from the stored credentials. Two callers then raise the count from 1 to 2; a count of 3 would
  // mean each ran its own.
  sessions->setCurrentSessionId(std::nullopt);
  const QStringList ids = await(test::twoCallers(*sessions));
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(calls("AuthenticateAppWithOptions"), 2);
  EXPECT_EQ(sessions->currentSessionId(), ids[0]);
  EXPECT_EQ(accountOfCurrentSession(), QString("bob"));
}

// The account is created by the server, so its name is not known beforehand and only the prefixes
// are compared: fx-user- for the stored auth id, user- for the account that owns the session.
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
  // Both rules hold the reply for two seconds, which leaves room for a sign-out and a full second
  // sign-in. They differ only in how alice's call finally ends.
  const Case cases[] = {
      {"answered", {{"operation", "AuthenticateAppWithOptions"}, {"delayMs", 2000}}},
      {"refused", {{"operation", "AuthenticateAppWithOptions"}, {"delayMs", 2000}, {"result", 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(signIn(QStringLiteral("fx-alice")), QString("fx-alice"));
    // With no current id, retrieveSession has to authenticate. The rule is scripted only after
    // alice's own sign-in, so that sign-in is not the one delayed.
    sessions->setCurrentSessionId(std::nullopt);
    script(c.rule);
    // The count is taken relative to this point because both cases run against the same fixture
    // and earlier sign-ins have already added to it.
    const int before = calls("AuthenticateAppWithOptions");
    std::optional<QString> staleId;
    std::exception_ptr staleError;
    bool staleDone = false;
    // The task is started but not awaited. capture writes its outcome into the three locals above,
    // which therefore have to live until staleDone is true.
    auto stale = devtest::capture(sessions->retrieveSession(), &staleId, &staleError, &staleDone);
    // The server must have received the call before the sign-out, otherwise no authentication
    // would be in flight for the newer sign-in to overtake.
    devtest::spinUntil([&] { return calls("AuthenticateAppWithOptions") == before + 1; });

    // The id is already empty here, yet the write matters: it is what cuts the pending
    // authentication off from the current session.
    sessions->setCurrentSessionId(std::nullopt);
    await(repo->resetActivation());
    ASSERT_EQ(signIn(QStringLiteral("fx-bob")), QString("fx-bob"));
    ASSERT_FALSE(staleDone) << "the delayed authentication ended too early to show anything";
    // Taken before alice's answer arrives, so that the comparison below can tell a replaced id
    // from an untouched one.
    const std::optional<QString> newer = sessions->currentSessionId();

    devtest::spinUntil([&staleDone] { return staleDone; });
    EXPECT_FALSE(staleId);
    EXPECT_TRUE(isActivationError(staleError));
    EXPECT_EQ(await(repo->getAuthId()), QString("fx-bob"));
    EXPECT_TRUE(await(repo->hasActivation()));
    // Two empty optionals compare equal, so without this check the next one could pass with no
    // session at all.
    ASSERT_TRUE(newer);
    EXPECT_EQ(sessions->currentSessionId(), newer);
    EXPECT_EQ(accountOfCurrentSession(), QString("bob"));
  }
}

// Each signInUrl call opens a sign-in session for the named provider, and the tasks created
// afterwards belong to that session, as the first check on the task shows.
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
  // The other device shows a sentence, not a bare code. The pattern takes its first run of six
  // digits, matching the field length the task announced.
  const QString code = QRegularExpression(QStringLiteral("\\d{6}")).match(shown).captured();
  ASSERT_FALSE(code.isEmpty()) << shown.toStdString();
  const QrLoginValidation ok = await(qr.validateCode(code, task.requestId));
  ASSERT_TRUE(ok.ok());
  // The validated reply carries the sign-in token in its userId field; activate trades it just
  // like the token of a web redirect.
  await(repo->activate(*ok.userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-carol"));

  signInUrl(QStringLiteral("hv-qr"));
  const QrLoginTask hv = await(FxHvLoginApi().createTask());
  // The endpoint name joins the session and the request: session s1 with request r7 gives
  // sso-qr-s1-r7. The session is the one opened for hv-qr just above, not the earlier QR one.
  EXPECT_EQ(hv.pushEndpointId(), QStringLiteral("sso-qr-%1-%2").arg(*sessions->currentSessionId()).arg(hv.requestId));
  EXPECT_NE(hv.requestId, task.requestId);
}

// The face password calls name no account. That the last step activates fx-carol shows that the
// server ties them to the session in which the reviewer code was accepted, so that validation has
// to come first.
TEST_F(SignInDevserverTest, reviewerCodeAndFacePassword) {
  signInUrl(QStringLiteral("face"));
  FxQrLoginApi qr;
  // A wrong code is an ordinary reply with a result number, not an exception, unlike the face
  // password calls below, whose refusals are read through businessCode.
  const QrLoginValidation wrong = await(qr.validateReviewerCode(QStringLiteral("REVIEW-NOBODY")));
  EXPECT_EQ(wrong.result, 260);
  const QrLoginValidation reviewer = await(qr.validateReviewerCode(QStringLiteral("REVIEW-CAROL")));
  ASSERT_TRUE(reviewer.ok());

  FxFacePasswordApi face;
  EXPECT_EQ(businessCode(face.check(QStringLiteral("tulip7"))), 276);  // none set yet
  // A refused reset must not store anything: the accepted one follows with tulip7, and that is the
  // password the later checks are measured against.
  EXPECT_EQ(businessCode(face.reset(QStringLiteral("123456"))), 275);
  EXPECT_FALSE(await(face.reset(QStringLiteral("tulip7"))).isEmpty());
  EXPECT_EQ(businessCode(face.check(QStringLiteral("tulip8"))), 271);
  // lastError holds the error of the latest businessCode call, so it is read before any other
  // refusal. One wrong attempt leaves four and no waiting time, which is why the correct password
  // is accepted right after.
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
  // The test keeps its own pointer to the authenticator. The key made while signed in must still
  // be there after the sign-out, and assertFor is later called on it directly, bypassing the
  // client.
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
  // beginCreate has to throw, because endCreate has already stored a passkey for alice. Reaching
  // the line after the call means a second one was allowed.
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
  // This opens a sign-in session with no account attached, so alice can only be recognised from
  // the passkey itself.
  signInUrl(QStringLiteral("passkey"));
  const PasskeyChallenge wrongOrigin = await(passkeys.beginGet(origin));
  // The options are parsed by hand because client.get would fill in its own origin, and this
  // attempt needs a foreign one.
  const AssertionRequest request = parseAssertionRequest(wrongOrigin.options, client.relyingPartyId());
  const QByteArray elsewhere = clientDataJson(u"webauthn.get", request.challenge, QStringLiteral("https://evil.example"));
  try {
    // The same client data is both signed and sent, so the signature matches its content and the
    // origin is the only thing left to reject. Signing one text and sending another would fail for
    // the wrong reason.
    await(passkeys.endGet(wrongOrigin, assertionResponseJson(elsewhere, device->assertFor(request, elsewhere))));
    ADD_FAILURE() << "an assertion for another origin";
  } catch (const PasskeyApiException& e) {
    EXPECT_NE(e.result, 0);
  }
  // The accepted attempt starts from a challenge of its own, so it does not depend on what the
  // server did with the one from the rejected attempt.
  const PasskeyChallenge challenge = await(passkeys.beginGet(origin));
  const QString assertion = await(client.get(challenge.options));
  const QString token = await(passkeys.endGet(challenge, assertion));
  await(repo->activate(token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  // Deletion runs after activate, in alice's new session. The final query then returns to the
  // state seen at the start of the test.
  await(passkeys.deletePasskey(origin));
  EXPECT_FALSE(await(passkeys.getInfo(origin)).hasPasskey);
}


// ---- face control ----

// The still normalised on the worker to the photo that is uploaded.
QByteArray normalisedPhoto() {
  const QByteArray png = cameraStill();
  const FacePhotoNormalizeResult photo = await(normalizeFacePhotoOnWorker({png, QRectF(0.4, 0.3, 0.2, 0.35)}));
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed normalisation is
  // recorded here and the bytes are returned regardless.
  EXPECT_TRUE(photo.normalized());
  return photo.bytes;
}

// One item per task action, each with the one uploaded file.
QList<FaceControlTaskActionDataItem> itemsFor(const FaceControlTask& task, const QString& fileId) {
  QList<FaceControlTaskActionDataItem> items;
  // For actions a1 and a2 and file f1 the list is a1 with f1, then a2 with f1; one upload thus
  // answers the whole task.
  for (const FaceControlAction& action : task.actions) items.append({action.id, {fileId}});
  return items;
}

struct UploadedTask {
  FaceControlTask task;
  QString uploadUri;
  QString fileId;
};

// The task must be created first because its reply supplies the upload address, and the upload in
// turn supplies the file id that the data list refers to.
UploadedTask taskWithPhoto(FaceControlApi& api) {
  const CreateFaceControlTaskResponse created = await(api.createFaceControlTask());
  EXPECT_TRUE(created.task && created.uploadUri);
  // The expectation above does not stop the helper, so value_or keeps an absent field from being
  // dereferenced; the test then goes on with defaults and is already marked as failed.
  UploadedTask out{created.task.value_or(FaceControlTask()), created.uploadUri.value_or(QString()), {}};
  out.fileId = await(api.uploadPhoto(out.uploadUri, normalisedPhoto()));
  return out;
}

TEST_F(SignInDevserverTest, faceControlSignsInWithANormalisedPhoto) {
  signInUrl(QStringLiteral("face"));
  // Saved now because activate later puts another session id in its place, and the log check at
  // the end needs both.
  const QString signInSession = sessions->currentSessionId().value_or(QString());
  ASSERT_FALSE(signInSession.isEmpty());
  FaceControlApi api;
  const UploadedTask t = taskWithPhoto(api);
  EXPECT_EQ(t.task.actions.size(), 2);
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  // The task has two actions but the photo goes up once; the same file id is reused for each.
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["fileName"].toString(), QString("photo-0.jpg"));
  EXPECT_EQ(uploads[0]["width"].toInt(), 500);
  EXPECT_EQ(uploads[0]["fileId"].toString(), t.fileId);

  const SendFaceControlDataListResponse sent = await(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id));
  // A userId in this reply means the check was decided at once and no polling is needed. It is the
  // token used by getUserId and activate below.
  ASSERT_TRUE(sent.userId && !sent.userId->isEmpty());
  const GetUserIdResponse ids = await(api.getUserId(*sent.userId));
  EXPECT_EQ(ids.result, 0);
  EXPECT_EQ(ids.fxid, QString("fx-alice"));
  // Signed over the token alone: the first recipe is refused (107), the second taken.
  script({{"operation", "SSO_GetUserId"}, {"signOver", "token"}, {"times", 2}});
  EXPECT_EQ(await(api.getUserId(*sent.userId)).result, 0);
  // The plain call above made one request; the scripted one made two, the refused and the
  // repeated: 1 + 2 = 3.
  EXPECT_EQ(calls("SSO_GetUserId"), 3);
  // Run so that a reviewer code passes through the client before the log is searched for it. The
  // face token still activates alice afterwards.
  ASSERT_TRUE(await(FxQrLoginApi().validateReviewerCode(QStringLiteral("REVIEW-CAROL"))).ok());

  await(repo->activate(*sent.userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  const QString logged = log->lines.join(u'\n');
  EXPECT_TRUE(logged.contains(QStringLiteral("[FaceControlApi] upload OK, fileId=") + t.fileId)) << logged.toStdString();
  const QUrl upload(t.uploadUri);
  // The expected text is built from host and path alone; the query of the upload address is not
  // part of it.
  EXPECT_TRUE(logged.contains(QStringLiteral(" bytes) to %1%2").arg(upload.host(), upload.path()))) << logged.toStdString();
  // The current id is read after activate, so it is the new session rather than signInSession. The
  // fallback is a word because every text contains the empty string, which would make the check
  // below fail for no reason.
  for (const QString& secret : {signInSession, *sent.userId, QStringLiteral("REVIEW-CAROL"),
                                sessions->currentSessionId().value_or(QStringLiteral("none"))}) {
    EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
  }
}

TEST_F(SignInDevserverTest, faceControlPollingVerifiesAfterThreeChecks) {
  signInUrl(QStringLiteral("face"));
  FaceControlApi api;
  const UploadedTask t = taskWithPhoto(api);
  // With this rule the data list is accepted without a userId, and the verdict has to be fetched
  // with checkFaceControlTask.
  script({{"operation", "SSO_SendFaceControlDataList"}, {"polls", 3}});
  const SendFaceControlDataListResponse sent = await(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id));
  EXPECT_FALSE(sent.userId);
  std::optional<QString> token;
  int checks = 0;
  // The limit of ten ends the loop if the task is never verified. The counter rises before the
  // reply is examined, so the successful check is included and three polls give exactly 3.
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
  // The rule makes the photo match fx-dana, whose sign-in ends in error 270 instead of a token.
  // The password check that follows names no account, so the server must remember dana from this
  // refused step.
  script({{"operation", "SSO_SendFaceControlDataList"}, {"account", "fx-dana"}});
  EXPECT_EQ(businessCode(api.sendFaceControlDataList(itemsFor(t.task, t.fileId), t.task.id)), 270);
  const QString token = await(FxFacePasswordApi().check(QStringLiteral("dana-face-1")));
  await(repo->activate(token, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-dana"));
}

// The upload's time limit runs on the registry's clock, here a fake one.
class FaceUploadOnFakeClock : public SignInDevserverTest {
 protected:
  // Virtual calls do not reach this override while the base class is being constructed, and the
  // member below does not exist yet then. The fixture may therefore ask for the clock only after
  // construction.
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
  // A count of zero proves that the address was refused before anything was sent, not by the
  // server.
  EXPECT_EQ(calls("FaceControlUpload"), 0);

  // Answers that carry no text id, and refusals.
  script({{"operation", "FaceControlUpload"}, {"answer", QJsonObject{{"id", 42}}}});
  // The id is the number 42 rather than text, which counts as a malformed answer; it is not
  // converted to a string.
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), FormatError);
  script({{"operation", "FaceControlUpload"}, {"answer", "not json"}});
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), FormatError);
  script({{"operation", "FaceControlUpload"}, {"status", 503}});
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, photo)), SystemApiError);
  EXPECT_THROW(await(api.uploadPhoto(*created.uploadUri, QByteArray("not a jpeg"))), SystemApiError);
  // Four uploads reached the server: the numeric id, the broken JSON, the 503 and the bytes that
  // are no JPEG. The last was therefore refused by the server, not by the client.
  EXPECT_EQ(calls("FaceControlUpload"), 4);

  script({{"operation", "FaceControlUpload"}, {"holdAfterBody", true}});
  std::optional<QString> id;
  std::exception_ptr error;
  bool done = false;
  auto uploading = devtest::capture(api.uploadPhoto(*created.uploadUri, photo), &id, &error, &done);
  // The fifth call must have arrived before the clock moves, so that the time advanced below is
  // counted against an upload already under way.
  devtest::spinUntil([&] { return calls("FaceControlUpload") == 5; });
  fake->advance(std::chrono::seconds(59));
  // Lets a timeout that fired too early be delivered; without this, done could be false merely
  // because its event was still queued.
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
  // 59 + 1 reaches the limit of 60 seconds exactly, so the two steps together pin it from both
  // sides.
  fake->advance(std::chrono::seconds(1));
  devtest::spinUntil([&done] { return done; });
  EXPECT_FALSE(id);
  try {
    // Rethrowing a null exception_ptr is undefined, so an upload that ended without an error falls
    // through to the explicit failure.
    if (error) std::rethrow_exception(error);
    ADD_FAILURE() << "the held upload succeeded";
  } catch (const SystemApiError& e) {
    EXPECT_EQ(e.systemErrorType(), SystemErrorType::connectionTimeout);
  }
}


}  // namespace
}  // namespace app
