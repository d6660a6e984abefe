// The face-control client against a scripted transport: the bodies of its
// five operations, the options they go with, the reply records and their
// text forms, and the signature recipes of getUserId.
#include <gtest/gtest.h>

#include <functional>

#include "auth/auth_digest.h"
#include "auth/face_control_api.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "server_call_fixture.h"
#include "server_settings.h"
#include "services/session_contracts.h"

namespace app {
namespace {

// Hands out one constant session id, so that the expected bodies and signatures can be written
// with S-1 in them, and keeps the argument of each request for the check that no call reports a
// session as expired.
class OneFaceSession : public SessionProvider {
 public:
  QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession) override {
    expired.push_back(expiredSession);
    co_return QStringLiteral("S-1");
  }
  void setCurrentSessionId(std::optional<QString>) override {}
  std::vector<std::optional<QString>> expired;
};

// Puts the face-control client on the shared fixture: the scripted transport answers, and the
// session comes from OneFaceSession.
class FaceControl : public test::ServerCallTest {
 protected:
  void SetUp() override {
    // The base SetUp resets the registry, so the session provider has to be registered after it;
    // put in before, it would be dropped.
    ServerCallTest::SetUp();
    registry::put<SessionProvider>(sessions);
  }
  // The two elements each expected body starts with. The sign comes from the same ssoAppSign the
  // client's header offers, so the cases pin which parts are signed and in what order, not the
  // digest itself.
  static QString head(const QStringList& signParts) {
    return QStringLiteral("<caller>%1</caller>\n<sign>%2</sign>\n").arg(ProtectedConfig::appIdOrFallback(), ssoAppSign(signParts));
  }
  // Runs the task and gives the code of its BusinessApiError, or 0 when it completes. Other
  // exceptions pass through and fail the test, so they can't be mistaken for a code.
  template <class T>
  int businessCode(QCoro::Task<T>&& task) {
    try {
      run(std::move(task));
    } catch (const BusinessApiError& e) {
      return int(e.code());
    }
    return 0;
  }
  std::shared_ptr<OneFaceSession> sessions = std::make_shared<OneFaceSession>();
};

TEST_F(FaceControl, bodiesOfTheFiveOperations) {
  struct Case {
    const char* name;
    const char* operation;
    std::function<QCoro::Task<bool>(FaceControlApi&)> call;
    QString body;
    // The expected validateErrorCode. It is false for getUserId and checkQrAuthCode, whose callers
    // get a nonzero result back as a record instead of an exception.
    bool checksResult;
    // Names of the body elements the request must mark as secret.
    QStringList secrets;
  };
  // Both actions carry the same file id, which must appear under each of them, and its ampersand
  // shows that file ids are escaped.
  const QList<FaceControlTaskActionDataItem> twoActions = {{11, {"file&1"}}, {12, {"file&1"}}};
  // The signature takes the raw values while the elements hold them escaped: the token tok<en is
  // signed as it stands but sent as tok&lt;en. The sign order may also differ from the element
  // order, as in head({"S-1", "T-9"}) against head({"tok<en", "S-1"}).
  const Case cases[] = {
      {"task", "SSO_CreateFaceControlTask", [](FaceControlApi& api) { return test::completed(api.createFaceControlTask()); },
       head({"S-1"}) + "<sessionId>S-1</sessionId>\n", true, {}},
      {"data list with two actions and one file id", "SSO_SendFaceControlDataList",
       [&twoActions](FaceControlApi& api) { return test::completed(api.sendFaceControlDataList(twoActions, "T-9")); },
       head({"S-1", "T-9"}) +
           "<sessionId>S-1</sessionId>\n<taskId>T-9</taskId>\n<list>\n"
           "<FaceControlTaskActionData>\n<ActionId>11</ActionId>\n<Files>\n<string>file&amp;1</string>\n</Files>\n"
           "</FaceControlTaskActionData>\n"
           "<FaceControlTaskActionData>\n<ActionId>12</ActionId>\n<Files>\n<string>file&amp;1</string>\n</Files>\n"
           "</FaceControlTaskActionData>\n</list>\n",
       true, {}},
      {"empty data list", "SSO_SendFaceControlDataList",
       [](FaceControlApi& api) { return test::completed(api.sendFaceControlDataList({}, "T-9")); },
       head({"S-1", "T-9"}) + "<sessionId>S-1</sessionId>\n<taskId>T-9</taskId>\n<list>\n</list>\n", true, {}},
      {"task check", "SSO_CheckFaceControlTask", [](FaceControlApi& api) { return test::completed(api.checkFaceControlTask("T-9")); },
       head({"S-1", "T-9"}) + "<sessionId>S-1</sessionId>\n<taskId>T-9</taskId>\n", true, {}},
      {"user id", "SSO_GetUserId", [](FaceControlApi& api) { return test::completed(api.getUserId("tok<en")); },
       head({"tok<en", "S-1"}) + "<token>tok&lt;en</token>\n<sessionId>S-1</sessionId>\n", false, {}},
      {"QR auth code", "SSO_CheckQrAuthCode", [](FaceControlApi& api) { return test::completed(api.checkQrAuthCode("C'1")); },
       head({"S-1", "C'1"}) + "<sessionId>S-1</sessionId>\n<code>C&apos;1</code>\n", false, {"code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceControlApi api;
    // The transport keeps the calls of earlier cases, so each case is measured against the count
    // before it. Exactly one more means no repeat and no extra look-up.
    const int before = int(transport->calls.size());
    run(c.call(api));
    ASSERT_EQ(int(transport->calls.size()), before + 1);
    const auto& sent = transport->last(c.operation);
    EXPECT_EQ(sent.request.body, c.body);
    EXPECT_EQ(sent.request.soapUrl, serverSettings().endpointUrl(u"/ServiceApi.asmx"));
    EXPECT_EQ(sent.request.xmlNamespace, serverSettings().paymentApiNamespace);
    EXPECT_EQ(sent.options.maxRetries, 3);
    EXPECT_EQ(sent.options.validateErrorCode, c.checksResult);
    EXPECT_EQ(sent.request.secretElements, c.secrets);
  }
  // The session is asked for as it is, never re-created.
  for (const auto& expired : sessions->expired) EXPECT_FALSE(expired);
  // The task id is logged as it is, but the QR code only by its length: C'1 gives 3 chars.
  EXPECT_TRUE(log->consoleLines.contains("[FaceControlApi] createFaceControlTask"));
  EXPECT_TRUE(log->consoleLines.contains("[FaceControlApi] sendFaceControlDataList taskId=T-9 items=2"));
  EXPECT_TRUE(log->consoleLines.contains("[FaceControlApi] checkQrAuthCode code=3 chars"));
}

TEST_F(FaceControl, replyRecords) {
  // Optional fields are read leniently: TRUE counts as true in any case of letters shown here, and
  // the timeout abc becomes 0 instead of failing the reply. The text form cuts the upload address
  // to host and path, so the ticket in its query stays out of logs.
  transport->reply("SSO_CreateFaceControlTask", 0,
                   "<task><Id>T-1</Id><Async>TRUE</Async><Timeout>abc</Timeout><Tag>7</Tag></task>"
                   "<uploadUri>https://up.example/face/T-1?ticket=secret</uploadUri>");
  const CreateFaceControlTaskResponse bare = run(FaceControlApi().createFaceControlTask());
  ASSERT_TRUE(bare.task);
  EXPECT_EQ(bare.task->id, "T-1");
  EXPECT_TRUE(bare.task->async);
  EXPECT_EQ(bare.task->timeout, 0);
  EXPECT_EQ(bare.task->tag, 7);
  EXPECT_TRUE(bare.task->actions.isEmpty());
  EXPECT_EQ(bare.uploadUri, QString("https://up.example/face/T-1?ticket=secret"));
  EXPECT_EQ(bare.toString(),
            "CreateFaceControlTaskResponse(result=0, task=FaceControlTask(id=T-1, async=true, timeout=0, tag=7, actions=0), "
            "uploadUri=up.example/face/T-1)");

  // The word yes is not true, so async is false. A missing Name or Hint stays absent and prints as
  // null, and without an uploadUri element the field is empty.
  transport->reply("SSO_CreateFaceControlTask", 0,
                   "<task><Id>T-2</Id><Async>yes</Async><Timeout>30</Timeout><Actions>"
                   "<FaceControlAction><Id>5</Id><Name>turn</Name><IconUrl>x</IconUrl></FaceControlAction>"
                   "<FaceControlAction><Id>6</Id><Hint>smile</Hint></FaceControlAction></Actions></task>");
  const CreateFaceControlTaskResponse full = run(FaceControlApi().createFaceControlTask());
  ASSERT_TRUE(full.task);
  EXPECT_FALSE(full.task->async);
  EXPECT_EQ(full.task->timeout, 30);
  ASSERT_EQ(full.task->actions.size(), 2);
  EXPECT_EQ(full.task->actions[0].toString(), "FaceControlAction(id=5, name=turn, hint=null)");
  EXPECT_EQ(full.task->actions[1].toString(), "FaceControlAction(id=6, name=null, hint=smile)");
  EXPECT_FALSE(full.uploadUri);

  // The text form shows the user id by length alone, hence an id of 40 letters and the expected
  // "40 chars".
  transport->reply("SSO_CheckFaceControlTask", 0, "<verified>True</verified><userId>" + QString(40, 'a') + "</userId>");
  const CheckFaceControlTaskResponse check = run(FaceControlApi().checkFaceControlTask("T-2"));
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.toString(), "CheckFaceControlTaskResponse(result=0, verified=true, userId=40 chars)");

  transport->reply("SSO_SendFaceControlDataList", 0, "");
  EXPECT_EQ(run(FaceControlApi().sendFaceControlDataList({}, "T-2")).toString(),
            "SendFaceControlDataListResponse(result=0, userId=<none>)");
  // An empty token prints like an absent one.
  EXPECT_EQ(faceControlTokenForLog(QString("")), "<none>");

  // This operation does not ask the transport to check the result, so 260 arrives in the record
  // instead of as an exception.
  transport->reply("SSO_CheckQrAuthCode", 260, "");
  const CheckQrAuthCodeResponse refused = run(FaceControlApi().checkQrAuthCode("X"));
  EXPECT_EQ(refused.result, 260);
  EXPECT_EQ(refused.toString(), "CheckQrAuthCodeResponse(result=260, userId=<none>)");

  // A providerId that is not a number reads as 0 and does not spoil the rest of the reply.
  transport->reply("SSO_GetUserId", 0, "<fxid>fx-alice</fxid><providerId>x</providerId><providerName>face</providerName><userId>alice</userId>");
  EXPECT_EQ(run(FaceControlApi().getUserId("t")).toString(),
            "GetUserIdResponse(result=0, fxid=fx-alice, provider=face (0), userId=alice)");

  // Replies that cannot be read.
  transport->replyRaw("SSO_CheckFaceControlTask", "<verified>true</verified>");
  // The transport takes a missing result element as 0 and lets the reply through, so this failure
  // comes from the client's own reader.
  EXPECT_TRUE(failureOf(FaceControlApi().checkFaceControlTask("T")));
  // Likewise for a result of zero spelled as a word: toInt gives 0 in the transport, and the
  // reader has to reject it.
  transport->replyRaw("SSO_CheckFaceControlTask", "<SSO_CheckFaceControlTaskResult>zero</SSO_CheckFaceControlTaskResult>");
  EXPECT_TRUE(failureOf(FaceControlApi().checkFaceControlTask("T")));
  // Ids are strict where the other fields are lenient: a task without Id fails the reply, and so
  // does an action whose Id is not a number.
  transport->reply("SSO_CreateFaceControlTask", 0, "<task><Async>true</Async></task>");
  EXPECT_TRUE(failureOf(FaceControlApi().createFaceControlTask()));
  transport->reply("SSO_CreateFaceControlTask", 0, "<task><Id>T</Id><Actions><FaceControlAction><Id>x</Id></FaceControlAction></Actions></task>");
  EXPECT_TRUE(failureOf(FaceControlApi().createFaceControlTask()));
}

// These three operations have the result checked by the transport, so the code reaches the caller
// in a BusinessApiError and no record is returned.
TEST_F(FaceControl, nonzeroResultsOfTheOrdinaryOperationsAreBusinessErrors) {
  transport->reply("SSO_SendFaceControlDataList", 270, "");
  EXPECT_EQ(businessCode(FaceControlApi().sendFaceControlDataList({{1, {"f"}}}, "T")), 270);
  transport->reply("SSO_CheckFaceControlTask", 270, "");
  EXPECT_EQ(businessCode(FaceControlApi().checkFaceControlTask("T")), 270);
  transport->reply("SSO_CreateFaceControlTask", 4, "");
  EXPECT_EQ(businessCode(FaceControlApi().createFaceControlTask()), 4);
}

// The client signs over token and session first, then over the token alone, then over session and
// token. It moves on only when the server answers 107.
TEST_F(FaceControl, getUserIdTriesTheNextRecipeOnlyAfter107) {
  const QString token = "TOKEN";
  const auto signOf = [](const test::ScriptedTransport::Call& call) {
    const QString body = call.request.body;
    // The 6 skips the opening tag itself, which is six characters long.
    const qsizetype from = body.indexOf("<sign>") + 6;
    return body.mid(from, body.indexOf("</sign>") - from);
  };
  transport->reply("SSO_GetUserId", 107, "");
  transport->reply("SSO_GetUserId", 0, "<fxid>fx-alice</fxid>");
  const GetUserIdResponse second = run(FaceControlApi().getUserId(token));
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.fxid, QString("fx-alice"));
  ASSERT_EQ(transport->count("SSO_GetUserId"), 2);
  EXPECT_EQ(signOf(transport->calls[0]), ssoAppSign({token, "S-1"}));
  EXPECT_EQ(signOf(transport->calls[1]), ssoAppSign({token}));
  EXPECT_EQ(log->consoleLines.filter("[FaceControlApi] getUserId").join('\n'),
            "[FaceControlApi] getUserId token=5 chars, signOver=token;sessionId\n"
            "[FaceControlApi] getUserId sign rejected (107), trying next recipe\n"
            "[FaceControlApi] getUserId token=5 chars, signOver=token");

  // Emptied so that the count and the index calls[2] below refer to this run alone.
  transport->calls.clear();
  log->consoleLines.clear();
  // All three recipes are refused. The numbered fxid shows which reply is returned: the last one,
  // reply-3, with its 107 and without an exception.
  for (int i = 0; i < 3; ++i) transport->reply("SSO_GetUserId", 107, QStringLiteral("<fxid>reply-%1</fxid>").arg(i + 1));
  const GetUserIdResponse third = run(FaceControlApi().getUserId(token));
  EXPECT_EQ(third.result, 107);
  EXPECT_EQ(third.fxid, QString("reply-3"));
  ASSERT_EQ(transport->count("SSO_GetUserId"), 3);
  EXPECT_EQ(signOf(transport->calls[2]), ssoAppSign({"S-1", token}));
  EXPECT_TRUE(log->consoleLines.contains("[FaceControlApi] getUserId token=5 chars, signOver=sessionId;token"));

  // Any other result ends the recipes at once.
  transport->calls.clear();
  transport->reply("SSO_GetUserId", 62, "");
  EXPECT_EQ(run(FaceControlApi().getUserId(token)).result, 62);
  EXPECT_EQ(transport->count("SSO_GetUserId"), 1);
}

// None of the four is an https address: plain http, even to localhost, another scheme, a bare word
// and a null string. Each must be refused with FormatError before the client writes its uploading
// line.
TEST_F(FaceControl, uploadGoesToHttpsAddressesOnly) {
  for (const QString& uri : {QString("http://localhost/face/upload"), QString("ftp://x/y"), QString("photo"), QString()}) {
    SCOPED_TRACE(uri.toStdString());
    EXPECT_THROW(run(FaceControlApi().uploadPhoto(uri, QByteArray(100, 'j'))), FormatError);
  }
  EXPECT_TRUE(log->consoleLines.filter("uploading").isEmpty());
}

}  // namespace
}  // namespace app
