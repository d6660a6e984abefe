// The passkey, face-password, QR sign-in and provider-list clients against a
// scripted transport: the bodies the server receives, the options they are
// sent with, and how each reply is read.
#include <gtest/gtest.h>

#include <functional>

#include "auth/auth_digest.h"
#include "auth/passkey_api.h"
#include "auth/sign_in_api.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "fixed_platform.h"
#include "server_call_fixture.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "testing/in_memory_preference_store.h"
#include "utils/storage/secure_storage.h"

namespace app {
namespace {

// "S1" until a caller reports the current session as expired, then "S2", ...
class CountingSessions : public SessionProvider {
 public:
  // Records each request before answering, including those that report nothing.
  QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession) override {
    asked.push_back(expiredSession);
    // Only a report that names the current id makes a new session. Once S1 has been replaced by
    // S2, a second report of S1 still gets S2, so late callers do not push the generation further.
    if (expiredSession && *expiredSession == current) current = QStringLiteral("S%1").arg(++generation);
    co_return QString(current);
  }
  // Clearing the session leaves an empty string as the current id, not an absent one.
  void setCurrentSessionId(std::optional<QString> sessionId) override { current = sessionId.value_or(QString()); }
  QString current = QStringLiteral("S1");
  int generation = 1;
  std::vector<std::optional<QString>> asked;
};

// A passkey client whose support flag the test chooses. Only the support and origin questions have
// answers.
class FixedPasskeyClient : public PasskeyClient {
 public:
  explicit FixedPasskeyClient(bool supported) : supported(supported) {}
  QCoro::Task<bool> isSupported() override { co_return supported; }
  QCoro::Task<QString> origin() override { co_return QStringLiteral("https://pelorin.example"); }
  // With no co_await or co_return in them, create and get are plain functions, so they throw at
  // the call itself and not when the task is awaited.
  QCoro::Task<QString> create(QString, QString) override { throw std::logic_error("not used"); }
  QCoro::Task<QString> get(QString) override { throw std::logic_error("not used"); }
  bool supported;
};

using test::completed;

class SignInClients : public test::ServerCallTest {
 protected:
  void SetUp() override {
    // Has to come first: the base SetUp resets the registry and would drop a session provider
    // registered earlier.
    ServerCallTest::SetUp();
    registry::put<SessionProvider>(sessions);
  }
  // The expected address, namespace and application id are read from the live settings when a test
  // asks, which needs the registry and ProtectedConfig already prepared by SetUp.
  static QString url(QStringView path) { return serverSettings().endpointUrl(path); }
  static QString paymentNamespace() { return serverSettings().paymentApiNamespace; }
  static QString appId() { return ProtectedConfig::appIdOrFallback(); }

  std::shared_ptr<CountingSessions> sessions = std::make_shared<CountingSessions>();
};

// The failure as PasskeyApiException (operation, result, message), or none.
std::optional<std::tuple<QString, int, QString>> passkeyError(std::exception_ptr error) {
  // Other exceptions and a null pointer both give none, so callers print messageOf beside a
  // mismatch to tell the two apart.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PasskeyApiException& e) {
    return std::make_tuple(e.operation, e.result, e.text);
  } catch (...) {
  }
  return std::nullopt;
}

// The text of a failure, whichever way the exception carries it. A null pointer gives a null
// string, which compares equal to an empty one, so tables can write an empty text for success.
QString messageOf(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const TextError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// ---- passkeys ----

using PasskeyCall = std::function<QCoro::Task<bool>(FxPasskeyApi&)>;

// Its session id differs from the provider's S1 on purpose of the checks: a body with C-1 proves
// that the closing calls take the session from the challenge.
const PasskeyChallenge kChallenge{QStringLiteral("C-1"), QStringLiteral("{}")};

TEST_F(SignInClients, passkeyRequests) {
  struct Case {
    QString operation;
    PasskeyCall call;
    QString successElements;
    QString path, xmlNamespace;
    // The expected maxRetries: 3 for the calls that open a ceremony, delete or ask, and 1 for the
    // two that hand in the passkey's response.
    int attempts;
    QString body;
    // How often the session provider must be asked: once for calls made under the current session,
    // not at all for those that carry the challenge's own.
    size_t sessionLookups;
  };
  // The namespace of the operations served by SsoAuthApi.asmx; the two sign-in operations go to
  // AppActivationApi.asmx under the payment namespace.
  const QString sso = QStringLiteral("api4vela");
  const Case cases[] = {
      {"PasskeyBeginGet", [](FxPasskeyApi& api) { return completed(api.beginGet("https://o/?a&b")); },
       "<options>{}</options>", "/AppActivationApi.asmx", paymentNamespace(), 3,
       "<sessionId>S1</sessionId>\n<origin>https://o/?a&amp;b</origin>\n", 1},
      {"PasskeyEndGet", [](FxPasskeyApi& api) { return completed(api.endGet(kChallenge, "<a&b>")); },
       "<token>T</token>", "/AppActivationApi.asmx", paymentNamespace(), 1,
       "<sessionId>C-1</sessionId>\n<response>&lt;a&amp;b&gt;</response>\n", 0},
      {"PasskeyBeginCreate", [](FxPasskeyApi& api) { return completed(api.beginCreate("https://o")); },
       "<options>{}</options>", "/SsoAuthApi.asmx", sso, 3, "<sessionId>S1</sessionId>\n<origin>https://o</origin>\n", 1},
      {"PasskeyEndCreate", [](FxPasskeyApi& api) { return completed(api.endCreate(kChallenge, "{}")); }, "",
       "/SsoAuthApi.asmx", sso, 1, "<sessionId>C-1</sessionId>\n<response>{}</response>\n", 0},
      {"PasskeyDelete", [](FxPasskeyApi& api) { return completed(api.deletePasskey("https://o")); }, "",
       "/SsoAuthApi.asmx", sso, 3, "<sessionId>S1</sessionId>\n<origin>https://o</origin>\n", 1},
      {"PasskeyGetInfo", [](FxPasskeyApi& api) { return completed(api.getInfo("https://o")); },
       "<hasPasskey>false</hasPasskey>", "/SsoAuthApi.asmx", sso, 3,
       "<sessionId>S1</sessionId>\n<origin>https://o</origin>\n", 1},
  };
  for (const Case& c : cases) {
    // Transport and provider outlive a case, so both records are emptied to make the exact counts
    // below hold for this case alone.
    transport->calls.clear();
    sessions->asked.clear();
    transport->reply(c.operation, 0, c.successElements);
    FxPasskeyApi api;
    run(c.call(api));
    ASSERT_EQ(transport->calls.size(), 1u) << c.operation.toStdString();
    const auto& sent = transport->calls[0];
    EXPECT_EQ(sent.request.methodName, c.operation);
    EXPECT_EQ(sent.request.soapUrl, url(c.path)) << c.operation.toStdString();
    EXPECT_EQ(sent.request.xmlNamespace, c.xmlNamespace) << c.operation.toStdString();
    EXPECT_EQ(sent.request.body, c.body) << c.operation.toStdString();
    EXPECT_EQ(sent.options.maxRetries, c.attempts) << c.operation.toStdString();
    // The client must see the result code itself, because it treats 2 and 3 as an outdated session
    // and reports other codes as PasskeyApiException. With the transport checking, it would get a
    // BusinessApiError instead.
    EXPECT_FALSE(sent.options.validateErrorCode) << c.operation.toStdString();
    EXPECT_EQ(sessions->asked.size(), c.sessionLookups) << c.operation.toStdString();
  }
}

// Results 2 and 3 make the client ask for a new session and try once more. A second refusal, or a
// first one with another code, ends in PasskeyApiException. The closing calls do not retry, since
// their session belongs to the challenge.
TEST_F(SignInClients, passkeySessionRecreatedOnceOnResultTwoOrThree) {
  struct Case {
    const char* name;
    QString operation;
    PasskeyCall call;
    // Replies in the order they are served. Each case must use up its list, or the rest would
    // answer the next case of the same operation.
    std::vector<std::pair<int, QString>> replies;
    int calls;
    std::optional<int> failure;  // the result code of the PasskeyApiException
  };
  const QString options = QStringLiteral("<options>{}</options>");
  const Case cases[] = {
      {"begin-get: 3 then 0", "PasskeyBeginGet", [](FxPasskeyApi& api) { return completed(api.beginGet("https://o")); },
       {{3, ""}, {0, options}}, 2, std::nullopt},
      {"begin-get: 3 twice", "PasskeyBeginGet", [](FxPasskeyApi& api) { return completed(api.beginGet("https://o")); },
       {{3, ""}, {3, ""}}, 2, 3},
      {"get-info: 2 then 0", "PasskeyGetInfo", [](FxPasskeyApi& api) { return completed(api.getInfo("https://o")); },
       {{2, ""}, {0, "<hasPasskey>1</hasPasskey>"}}, 2, std::nullopt},
      {"delete: 2 then 265", "PasskeyDelete", [](FxPasskeyApi& api) { return completed(api.deletePasskey("https://o")); },
       {{2, ""}, {265, ""}}, 2, 265},
      {"begin-create: 268 at once", "PasskeyBeginCreate",
       [](FxPasskeyApi& api) { return completed(api.beginCreate("https://o")); }, {{268, ""}}, 1, 268},
      {"end-get: 3 is not retried", "PasskeyEndGet",
       [](FxPasskeyApi& api) { return completed(api.endGet(kChallenge, "{}")); }, {{3, ""}}, 1, 3},
  };
  for (const Case& c : cases) {
    transport->calls.clear();
    // An earlier case may have moved the provider on to S2; starting again from S1 keeps the ids
    // expected below valid.
    sessions->current = "S1";
    sessions->generation = 1;
    sessions->asked.clear();
    for (const auto& [code, elements] : c.replies) transport->reply(c.operation, code, elements);
    FxPasskeyApi api;
    const std::exception_ptr error = failureOf(c.call(api));
    // Counted by operation and not by the size of calls, where look-ups of error texts would be
    // recorded as well.
    EXPECT_EQ(transport->count(c.operation), c.calls) << c.name;
    const auto failure = passkeyError(error);
    EXPECT_EQ(failure.has_value(), c.failure.has_value()) << c.name << " " << messageOf(error).toStdString();
    // The exception names the operation, carries the code of the last reply and takes its message
    // from the error text. For "delete: 2 then 265" that is 265, not the 2 that caused the retry.
    if (failure && c.failure) {
      EXPECT_EQ(std::get<0>(*failure), c.operation) << c.name;
      EXPECT_EQ(std::get<1>(*failure), *c.failure) << c.name;
      EXPECT_EQ(std::get<2>(*failure), test::scriptedErrorText(*c.failure)) << c.name;
    }
    if (c.calls == 2) {
      // The second attempt carries the new session, asked for with the failed one.
      ASSERT_EQ(sessions->asked.size(), 2u) << c.name;
      // The first request reports nothing; the second names S1 as expired, which makes
      // CountingSessions step to S2.
      EXPECT_EQ(sessions->asked[1], QString("S1")) << c.name;
      EXPECT_TRUE(transport->last(c.operation).request.body.startsWith("<sessionId>S2</sessionId>")) << c.name;
      EXPECT_TRUE(log->activations.contains(QStringLiteral("PasskeyApi.%1 | result=%2, session recreate + retry")
                                                .arg(c.operation)
                                                .arg(c.replies[0].first)))
          << c.name;
    }
  }
  // Failures are logged with the context of their call: the origin where there is one, and the
  // response only by length, 2 chars for the pair of braces.
  EXPECT_TRUE(log->activations.contains(
      "PasskeyApi.PasskeyDelete failed | result=265, origin=https://o, message=" + test::scriptedErrorText(265)));
  EXPECT_TRUE(log->activations.contains(
      "PasskeyApi.PasskeyEndGet failed | result=3, response=2 chars, message=" + test::scriptedErrorText(3)));
}

// The first attempt is refused with 3, so the challenge is issued under S2. It must keep that id,
// because the closing call sends the challenge's session and not one asked for anew.
TEST_F(SignInClients, passkeyChallengeCarriesTheSessionItWasMadeWith) {
  transport->reply("PasskeyBeginGet", 3);
  transport->reply("PasskeyBeginGet", 0, "<options>{\"challenge\":\"x\"}</options>");
  FxPasskeyApi api;
  const PasskeyChallenge challenge = run(api.beginGet("https://o"));
  EXPECT_EQ(challenge.sessionId, "S2");
  EXPECT_EQ(challenge.options, "{\"challenge\":\"x\"}");
  // The options are logged by length: {"challenge":"x"} has 17 characters.
  EXPECT_TRUE(log->activations.contains("PasskeyApi.PasskeyBeginGet | result=0, origin=https://o, options=17 chars"));
  transport->reply("PasskeyEndGet", 0, "<token>sso-token</token>");
  EXPECT_EQ(run(api.endGet(challenge, "{}")), "sso-token");
  EXPECT_TRUE(transport->last("PasskeyEndGet").request.body.startsWith("<sessionId>S2</sessionId>\n"));
}

// Result 0 is not enough for success: options and token must be there and not empty. These
// failures show result=0 with a reason of the client's own, while a missing required element or an
// unreadable code gives a different text without the operation's prefix.
TEST_F(SignInClients, passkeyReplyReaders) {
  struct Case {
    const char* name;
    QString operation;
    PasskeyCall call;
    QString content;   // the whole reply
    QString failure;   // the failure's text; empty when the call succeeds
  };
  const auto beginGet = [](FxPasskeyApi& api) { return completed(api.beginGet("https://o")); };
  const auto endGet = [](FxPasskeyApi& api) { return completed(api.endGet(kChallenge, "{}")); };
  const auto getInfo = [](FxPasskeyApi& api) { return completed(api.getInfo("https://o")); };
  const auto endCreate = [](FxPasskeyApi& api) { return completed(api.endCreate(kChallenge, "{}")); };
  const Case cases[] = {
      {"no options", "PasskeyBeginGet", beginGet, "<PasskeyBeginGetResult>0</PasskeyBeginGetResult>",
       "PasskeyBeginGet failed: result=0 no options in response"},
      {"empty options", "PasskeyBeginGet", beginGet, "<PasskeyBeginGetResult>0</PasskeyBeginGetResult><options/>",
       "PasskeyBeginGet failed: result=0 no options in response"},
      {"no result element", "PasskeyBeginGet", beginGet, "<options>{}</options>", "Missing element: PasskeyBeginGetResult"},
      {"empty token", "PasskeyEndGet", endGet, "<PasskeyEndGetResult>0</PasskeyEndGetResult><token></token>",
       "PasskeyEndGet failed: result=0 no sso token in response"},
      {"no token", "PasskeyEndGet", endGet, "<PasskeyEndGetResult>0</PasskeyEndGetResult>",
       "PasskeyEndGet failed: result=0 no sso token in response"},
      {"no hasPasskey", "PasskeyGetInfo", getInfo, "<PasskeyGetInfoResult>0</PasskeyGetInfoResult>",
       "Missing element: hasPasskey"},
      // Cut to 32 bits, 2^32 would read as success.
      {"result beyond 32 bits", "PasskeyEndCreate", endCreate, "<PasskeyEndCreateResult>4294967296</PasskeyEndCreateResult>",
       "Result code out of range: 4294967296"},
  };
  for (const Case& c : cases) {
    // The raw form is needed because several cases leave out the result element or give one that
    // reply could not express with its int.
    transport->replyRaw(c.operation, c.content);
    FxPasskeyApi api;
    const std::exception_ptr error = failureOf(c.call(api));
    EXPECT_EQ(messageOf(error), c.failure) << c.name;
  }
  // Sign-in without a token leaves its own log line, so a result of 0 there is not mistaken for
  // success.
  EXPECT_TRUE(log->activations.contains("PasskeyApi.PasskeyEndGet | result=0, no token"));
}

TEST_F(SignInClients, passkeyInfo) {
  struct Case {
    QString elements;
    bool hasPasskey;
    std::optional<QString> created;
  };
  // The flag is true for 1 and for the word true in any of the spellings tried; yes counts as
  // false and is no error. The creation time is optional even when a passkey exists.
  const Case cases[] = {
      {"<hasPasskey>1</hasPasskey>", true, std::nullopt},
      {"<hasPasskey>TRUE</hasPasskey><created>2025-03-04T05:06:07</created>", true, QString("2025-03-04T05:06:07")},
      {"<hasPasskey>false</hasPasskey>", false, std::nullopt},
      {"<hasPasskey>yes</hasPasskey>", false, std::nullopt},
  };
  for (const Case& c : cases) {
    transport->reply("PasskeyGetInfo", 0, c.elements);
    FxPasskeyApi api;
    const PasskeyInfo info = run(api.getInfo("https://o"));
    EXPECT_EQ(info.hasPasskey, c.hasPasskey) << c.elements.toStdString();
    EXPECT_EQ(info.created.has_value(), c.created.has_value()) << c.elements.toStdString();
    if (info.created && c.created) {
      // Compared through parseApiDateTime, so the case fixes which text is parsed and not how the
      // parser treats the time zone.
      EXPECT_EQ(*info.created, parseApiDateTime(*c.created));
    }
  }
}

// Needs no fixture: the text forms and the mapping from platform errors work without registry or
// transport.
TEST(PasskeyErrors, textFormsAndPlatformFailures) {
  EXPECT_EQ(QString::fromUtf8(PasskeyApiException("PasskeyBeginGet", 265, "expired").what()),
            "PasskeyBeginGet failed: result=265 expired");
  EXPECT_EQ(PasskeyClientException(PasskeyFailure::noCredential, "none here").toString(),
            "PasskeyClientException(noCredential): none here");

  using K = PlatformPasskeyError::Kind;
  struct Case {
    K kind;
    const char* code;
    PasskeyFailure expected;
  };
  // The code string matters only for platformException and is matched exactly, so User-Cancelled
  // with capitals falls back to failed. For the other kinds the kind alone decides, which is why
  // other with user-cancelled is failed too.
  const Case cases[] = {
      {K::cancelled, "", PasskeyFailure::cancelled},
      {K::unsupported, "", PasskeyFailure::notSupported},
      {K::deviceNotSupported, "", PasskeyFailure::notSupported},
      {K::noCreateOption, "", PasskeyFailure::noProvider},
      {K::syncAccountUnavailable, "", PasskeyFailure::noProvider},
      {K::signInAccountMissing, "", PasskeyFailure::noProvider},
      {K::domainNotAssociated, "", PasskeyFailure::domainNotAssociated},
      {K::noCredentials, "", PasskeyFailure::noCredential},
      {K::platformException, "user-cancelled", PasskeyFailure::cancelled},
      {K::platformException, "not-found", PasskeyFailure::noCredential},
      {K::platformException, "not-supported", PasskeyFailure::notSupported},
      {K::platformException, "User-Cancelled", PasskeyFailure::failed},
      {K::platformException, "", PasskeyFailure::failed},
      // A typed failure wins over a code it carries.
      {K::cancelled, "not-found", PasskeyFailure::cancelled},
      {K::other, "user-cancelled", PasskeyFailure::failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passkeyFailureOf({c.kind, c.code, "msg"}), c.expected) << int(c.kind) << " " << c.code;
  }
}

// ---- face password ----

TEST_F(SignInClients, facePasswordRequests) {
  struct Case {
    const char* operation;
    // The name of the element that holds the password, the one difference between the two bodies.
    const char* element;
    std::function<QCoro::Task<QString>(FxFacePasswordApi&)> call;
  };
  const Case cases[] = {
      {"SSO_FacePasswordCheck", "password", [](FxFacePasswordApi& api) { return api.check("p<1&x"); }},
      {"SSO_FacePasswordReset", "newPassword", [](FxFacePasswordApi& api) { return api.reset("p<1&x"); }},
  };
  for (const Case& c : cases) {
    // The limits are sent with the success reply as well, because the client requires them there
    // too.
    transport->reply(c.operation, 0,
                     "<token>T-1</token><fxid>fx</fxid><attemptsLeft>3</attemptsLeft><retryAfterSec>0</retryAfterSec>");
    FxFacePasswordApi api;
    EXPECT_EQ(run(c.call(api)), "T-1") << c.operation;
    const auto& sent = transport->last(c.operation);
    EXPECT_EQ(sent.request.soapUrl, url(u"/ServiceApi.asmx"));
    EXPECT_EQ(sent.request.xmlNamespace, paymentNamespace());
    // One attempt only, unlike the 3 of the QR task requests.
    EXPECT_EQ(sent.options.maxRetries, 1);
    // The transport turns a refusal into BusinessApiError, which also carries the reply that the
    // limits are read from.
    EXPECT_TRUE(sent.options.validateErrorCode);
    // The signature covers the session id alone. The password is not part of it and goes into its
    // element escaped: p<1&x becomes p&lt;1&amp;x.
    EXPECT_EQ(sent.request.body, QStringLiteral("<caller>%1</caller>\n<sign>%2</sign>\n<sessionId>S1</sessionId>\n"
                                                "<%3>p&lt;1&amp;x</%3>\n")
                                     .arg(appId(), ssoAppSign({"S1"}), c.element))
        << c.operation;
    EXPECT_TRUE(log->activations.contains(QStringLiteral("FacePasswordApi.%1 | result=0").arg(c.operation)));
  }
}

TEST_F(SignInClients, facePasswordSuccessReplies) {
  struct Case {
    const char* name;
    QString elements;
    bool ok;
  };
  // A success reply must have a token that is not empty, attemptsLeft, and a numeric
  // retryAfterSec. The last two make the call fail when they are missing or unreadable, although
  // the caller gets just the token.
  const Case cases[] = {
      {"token", "<token>T</token><attemptsLeft>3</attemptsLeft><retryAfterSec>0</retryAfterSec>", true},
      {"empty token", "<token></token><attemptsLeft>3</attemptsLeft><retryAfterSec>0</retryAfterSec>", false},
      {"no token", "<attemptsLeft>3</attemptsLeft><retryAfterSec>0</retryAfterSec>", false},
      {"no attemptsLeft", "<token>T</token><retryAfterSec>0</retryAfterSec>", false},
      {"retryAfterSec not a number", "<token>T</token><attemptsLeft>3</attemptsLeft><retryAfterSec>soon</retryAfterSec>",
       false},
  };
  for (const Case& c : cases) {
    transport->reply("SSO_FacePasswordCheck", 0, c.elements);
    FxFacePasswordApi api;
    const std::exception_ptr error = failureOf(api.check("secret1"));
    EXPECT_EQ(error == nullptr, c.ok) << c.name << " " << messageOf(error).toStdString();
  }
}

TEST_F(SignInClients, facePasswordRejectionsCarryTheLimits) {
  struct Case {
    int code;
    QString elements;
    // Attempts left and seconds to wait, in that order. Both elements must be present: code 272
    // with attemptsLeft alone yields no limits at all, not half a record.
    std::optional<std::pair<qint64, qint64>> limits;
    // How the limits appear in the log line; absent ones are written as null.
    QString loggedLimits;
  };
  const Case cases[] = {
      {271, "<attemptsLeft>2</attemptsLeft><retryAfterSec>30</retryAfterSec>", std::make_pair(2, 30),
       "attemptsLeft=2, retryAfterSec=30"},
      {272, "<attemptsLeft>0</attemptsLeft>", std::nullopt, "null"},
      {275, "", std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    transport->reply("SSO_FacePasswordReset", c.code, c.elements);
    FxFacePasswordApi api;
    const std::exception_ptr error = failureOf(api.reset("secret1"));
    try {
      std::rethrow_exception(error);
    } catch (const BusinessApiError& e) {
      EXPECT_EQ(e.code(), c.code);
      // The limits come from the reply attached to the error, so the caller needs no second
      // request to learn them.
      const auto limits = FacePasswordLimits::of(e);
      EXPECT_EQ(limits.has_value(), c.limits.has_value()) << c.code;
      if (limits && c.limits) {
        EXPECT_EQ(limits->attemptsLeft, c.limits->first);
        EXPECT_EQ(limits->retryAfterSec, c.limits->second);
      }
    } catch (...) {
      ADD_FAILURE() << c.code << ": not a BusinessApiError: " << messageOf(error).toStdString();
    }
    EXPECT_TRUE(log->activations.contains(
        QStringLiteral("FacePasswordApi.SSO_FacePasswordReset failed | result=%1, message=%2, limits=%3")
            .arg(c.code)
            .arg(test::scriptedErrorText(c.code), c.loggedLimits)))
        << c.code;
  }
  // An error built without a reply has no limits, even with code 271, which had them above.
  EXPECT_FALSE(FacePasswordLimits::of(BusinessApiError(271, "no reply")));
}

// A failure below the service, here a missing connection, reaches the caller with its own message.
// The client writes its failed line for refusals by the server, not for this.
TEST_F(SignInClients, facePasswordTransportFailurePassesUnlogged) {
  transport->fail("SSO_FacePasswordCheck",
                  std::make_exception_ptr(ApiError::createSystemError("No Internet Connection!",
                                                                      SystemErrorType::noInternetConnection)));
  FxFacePasswordApi api;
  const std::exception_ptr error = failureOf(api.check("secret1"));
  EXPECT_EQ(messageOf(error), "No Internet Connection!");
  EXPECT_TRUE(log->activations.filter("FacePasswordApi").isEmpty());
}

// The password needs 6 to 64 units, something besides digits, and two distinct characters. Length
// counts UTF-16 units while distinctness counts code points: three equal emoji make 6 units but
// one character and are refused, while swapping one for another emoji passes.
TEST(FacePasswordRules, lengthDigitsAndDistinctCharacters) {
  struct Case {
    QString password;
    bool ok;
  };
  // The pairs sit on both sides of each limit: 5 and 6 units, 64 and 65, one distinct character
  // and two. A letter b in front of the long ones keeps the distinctness rule from deciding them.
  const Case cases[] = {
      {"abcde", false},                               // five characters
      {"ab1cd2", true},                               // six, two kinds
      {"123456", false},                              // digits only
      {"12345a", true},
      {"aaaaaa", false},                              // one distinct character
      {"aaaaab", true},
      {"b" + QString(63, u'a'), true},   // 64
      {"b" + QString(64, u'a'), false},  // 65
      {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), false},  // 6 units, one code point
      {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x80"), true},   // 6 units, two code points
      {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81" "a"), false},                   // 5 units
  };
  for (const Case& c : cases) {
    EXPECT_EQ(facePasswordMeetsRules(c.password), c.ok) << c.password.toStdString();
  }
}

// ---- QR sign-in ----

TEST_F(SignInClients, qrTaskRequests) {
  struct Case {
    const char* operation;
    // The two clients are different types with the same createTask, so each case builds its own
    // behind one signature.
    std::function<QCoro::Task<QrLoginTask>()> call;
    QString body;
    QString console;
  };
  // One reply serves both operations, which shows that both clients read the task in the same way.
  const QString tail = "<requestId>42</requestId><url>https://q/1</url><hint>h</hint><fieldName>f</fieldName>"
                       "<fieldLength>6</fieldLength>";
  // The extended operation also sends the provider id and the target, and signs them after the
  // session in the order in which they stand in the body.
  const Case cases[] = {
      {"SSO_RequestQrVerificationCode", [] { return FxQrLoginApi().createTask(); },
       QStringLiteral("<caller>%1</caller>\n<sign>%2</sign>\n<sessionId>S1</sessionId>\n")
           .arg(appId(), ssoAppSign({"S1"})),
       "[QrLogin] SSO_RequestQrVerificationCode result=0 requestId=42 url=https://q/1 field=f/6"},
      {"SSO_RequestQrVerificationCodeEx", [] { return FxHvLoginApi().createTask(); },
       QStringLiteral("<caller>%1</caller>\n<sign>%2</sign>\n<sessionId>S1</sessionId>\n<providerId>hv-qr</providerId>\n"
                      "<target>pelorin</target>\n")
           .arg(appId(), ssoAppSign({"S1", "hv-qr", "pelorin"})),
       "[HvLogin] SSO_RequestQrVerificationCodeEx result=0 requestId=42 url=https://q/1 field=f/6"},
  };
  for (const Case& c : cases) {
    transport->reply(c.operation, 0, tail);
    const QrLoginTask task = run(c.call());
    EXPECT_EQ(task.requestId, 42);
    EXPECT_EQ(task.url, "https://q/1");
    // The task keeps the session it was requested under, which the push endpoint below is built
    // from.
    EXPECT_EQ(task.sessionId, "S1");
    EXPECT_EQ(task.hint, QString("h"));
    EXPECT_EQ(task.fieldName, QString("f"));
    EXPECT_EQ(task.fieldLength, 6);
    // Made of the session id and the request id: S1 and 42 give sso-qr-S1-42, so tasks of
    // different sessions do not share an endpoint.
    EXPECT_EQ(task.pushEndpointId(), "sso-qr-S1-42");
    const auto& sent = transport->last(c.operation);
    EXPECT_EQ(sent.request.soapUrl, url(u"/ServiceApi.asmx"));
    EXPECT_EQ(sent.request.xmlNamespace, paymentNamespace());
    EXPECT_EQ(sent.options.maxRetries, 3);
    EXPECT_EQ(sent.request.body, c.body) << c.operation;
    EXPECT_TRUE(log->consoleLines.contains(c.console)) << log->consoleLines.join("\n").toStdString();
  }
}

TEST_F(SignInClients, qrTaskFailures) {
  struct Case {
    const char* name;
    int result;
    QString elements;
    QString failure;
  };
  // A task without a usable address fails even with result 0, and its message then ends in a space
  // because there is no error text to add. A nonzero result fails although the address is present.
  // Without a request id the reply cannot be read at all.
  const Case cases[] = {
      {"no url", 0, "<requestId>1</requestId><fieldLength>6</fieldLength>",
       "SSO_RequestQrVerificationCode failed: result=0 "},
      {"empty url", 0, "<requestId>1</requestId><url></url><fieldLength>6</fieldLength>",
       "SSO_RequestQrVerificationCode failed: result=0 "},
      {"nonzero result", 261, "<requestId>1</requestId><url>https://q</url><fieldLength>6</fieldLength>",
       "SSO_RequestQrVerificationCode failed: result=261 " + test::scriptedErrorText(261)},
      {"no requestId", 0, "<url>https://q</url><fieldLength>6</fieldLength>", "Missing element: requestId"},
  };
  for (const Case& c : cases) {
    transport->reply("SSO_RequestQrVerificationCode", c.result, c.elements);
    EXPECT_EQ(messageOf(failureOf(FxQrLoginApi().createTask())), c.failure) << c.name;
  }
}

// A refused code is an ordinary answer here: validateCode returns result and message instead of
// throwing, so that a code not yet confirmed can be tried again.
TEST_F(SignInClients, qrCodeValidation) {
  struct Case {
    const char* name;
    int result;
    QString elements;
    // True only with result 0 and a user id that is not empty.
    bool ok;
    // An empty userId element gives an empty string, and a missing one gives none. The message is
    // filled from the error text for a nonzero result.
    std::optional<QString> userId, message;
    QString console;
  };
  const Case cases[] = {
      {"accepted", 0, "<userId>user-token</userId>", true, QString("user-token"), std::nullopt, "token=<set>"},
      {"empty user id", 0, "<userId></userId>", false, QString(""), std::nullopt, "token=<empty>"},
      {"code not yet confirmed", 260, "", false, std::nullopt, test::scriptedErrorText(260), "token=<empty>"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a line left by an earlier one cannot satisfy the checks
    // below.
    log->consoleLines.clear();
    transport->reply("SSO_CheckQrVerificationCode", c.result, c.elements);
    const QrLoginValidation v = run(FxQrLoginApi().validateCode("c<1", 42));
    EXPECT_EQ(v.result, c.result) << c.name;
    EXPECT_EQ(v.ok(), c.ok) << c.name;
    EXPECT_EQ(v.userId, c.userId) << c.name;
    EXPECT_EQ(v.message, c.message) << c.name;
    EXPECT_TRUE(log->consoleLines.contains(
        QStringLiteral("[QrLogin] SSO_CheckQrVerificationCode result=%1 %2").arg(c.result).arg(c.console)))
        << c.name;
    // The user id must not reach the console; the log tells only whether it was set.
    EXPECT_TRUE(log->consoleLines.filter("user-token").isEmpty()) << c.name;
  }
  // The last request stands for all, since each case sends the same arguments. The request id is
  // signed in decimal, and the code is signed raw though sent escaped.
  const auto& sent = transport->last("SSO_CheckQrVerificationCode");
  EXPECT_EQ(sent.request.body, QStringLiteral("<caller>%1</caller>\n<sign>%2</sign>\n<requestId>42</requestId>\n"
                                              "<code>c&lt;1</code>\n")
                                   .arg(appId(), ssoAppSign({"42", "c<1"})));
  EXPECT_EQ(sent.request.soapUrl, url(u"/ServiceApi.asmx"));
  EXPECT_TRUE(log->consoleLines.contains("[QrLogin] SSO_CheckQrVerificationCode request: requestId=42"));
  // Not session-bound: the session is not asked for.
  EXPECT_TRUE(sessions->asked.empty());
}

// ---- provider list ----

class ProviderList : public SignInClients {
 protected:
  // Adds what the provider list needs beyond the session: the GlobalApi client and the
  // installation facts. The request test calls this again between cases, so it must work on a
  // fixture that is already set up.
  void SetUp() override {
    SignInClients::SetUp();
    registry::put<GlobalApi>(std::make_shared<GlobalApi>());
    simple = std::make_shared<SimpleStorageImpl>(prefs);
    registry::put<InstallationInfoProvider>(
        std::make_shared<InstallationInfoProvider>(*simple, *clock, std::make_shared<test::FixedPlatform>()));
  }
  // Declared before simple, which is built on it, and so destroyed after it.
  testing_support::InMemoryPreferenceStore prefs;
  std::shared_ptr<SimpleStorageImpl> simple;
};

// One entry of the request's meta list as it is expected on the wire, including the line break
// that ends it.
QString metaItem(const char* name, const char* value) {
  return QStringLiteral("<NameAndValue><Name>%1</Name><Value>%2</Value><Tag>0</Tag></NameAndValue>\n").arg(name, value);
}

TEST_F(ProviderList, requestMetaFollowsThePasskeyClient) {
  struct Case {
    const char* name;
    // Three states: no client registered, one that reports support, and one that reports none.
    // Only the second adds the passkey item.
    std::optional<bool> passkeySupported;  // none: no passkey client
    bool passkeyItem;
  };
  // The case without a client first: the registry cannot drop one.
  const Case cases[] = {{"no client", std::nullopt, false}, {"supported", true, true}, {"unsupported", false, false}};
  for (const Case& c : cases) {
    // Starts over with an empty registry, then adds the client on top. SetUp must run before the
    // put, because it resets the registry itself.
    if (c.passkeySupported) {
      registry::reset();
      SetUp();
      registry::put<PasskeyClient>(std::make_shared<FixedPasskeyClient>(*c.passkeySupported));
    }
    // The transport object survives the repeated SetUp, so its record is emptied by hand.
    transport->calls.clear();
    run(fetchSsoProviders("pt"));
    const auto calls = transport->serviceCalls();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    const auto& sent = calls[0];
    EXPECT_EQ(sent.request.methodName, "GetAppSsoProviderListWithMeta");
    EXPECT_EQ(sent.request.soapUrl, url(u"/GlobalApi.asmx"));
    EXPECT_EQ(sent.options.maxRetries, 3);
    // The whole body is compared, so the order of the items counts. The language is the argument,
    // the version and build are those of FixedPlatform (1.2.94 appears as ver 1294), and the
    // passkey item comes last when present.
    const QString golden = "<appId>" + appId() + "</appId>\n<meta>\n" + metaItem("lang", "pt") +
                           metaItem("os", "windows") + metaItem("app-ver", "1.2.94") + metaItem("ver", "1294") +
                           metaItem("build", "94") + metaItem("qr", "1") + metaItem("hv", "1") +
                           (c.passkeyItem ? metaItem("passkey", "1") : QString()) + "</meta>\n";
    EXPECT_EQ(sent.request.body, golden) << c.name;
    // The list is fetched before anyone has signed in to a session, so the provider must not be
    // asked for one.
    EXPECT_TRUE(sessions->asked.empty()) << c.name;
  }
}

// The server sends the provider of weight 5 first, but the list puts the one of weight 10 in
// front. A key is the uid where there is one, else the id: face and 7. The entry use-local-auth in
// a provider's meta, with the value True, sets localAuth for the whole list.
TEST_F(ProviderList, replyBecomesWhatTheSignInScreenShows) {
  transport->reply("GetAppSsoProviderListWithMeta", 0,
                   "<signUp><SsoProvider><Id>7</Id><Weight>5</Weight></SsoProvider>"
                   "<SsoProvider><Id>3</Id><Uid>face</Uid><Name>Face</Name><Weight>10</Weight><Meta><NameAndValue>"
                   "<Name>use-local-auth</Name><Value>True</Value><Tag>0</Tag></NameAndValue></Meta></SsoProvider>"
                   "</signUp><signIn></signIn><host>https://sso.example/login</host>");
  const SsoProviderList list = run(fetchSsoProviders("en"));
  EXPECT_EQ(list.host, QString("https://sso.example/login"));
  EXPECT_TRUE(list.localAuth);
  ASSERT_EQ(list.providers.size(), 2);
  EXPECT_EQ(list.providers[0].key(), "face");
  EXPECT_EQ(list.providers[1].key(), "7");
  ASSERT_FALSE(log->consoleLines.filter("[SsoProviders] GetAppSsoProviderListWithMeta meta=[").isEmpty());
  // The log shows the reply as received: signUp keeps the server's order with 7 before 3, an empty
  // signIn prints as empty brackets, and missing fields print as null.
  const QString line = log->consoleLines.filter("[SsoProviders]").last();
  EXPECT_TRUE(line.contains(" host=https://sso.example/login signIn=[] signUp=[{id=7 uid=null name=null weight=5}, "
                            "{id=3 uid=face name=Face weight=10 meta=["))
      << line.toStdString();
}

// A refused request must reach the caller as an error with its code and not as an empty provider
// list, which would look like a server without providers.
TEST_F(ProviderList, failurePropagates) {
  transport->reply("GetAppSsoProviderListWithMeta", 5);
  const std::exception_ptr error = failureOf(fetchSsoProviders("en"));
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    EXPECT_EQ(e.code(), 5);
  } catch (...) {
    ADD_FAILURE() << "not a BusinessApiError: " << messageOf(error).toStdString();
  }
}

}  // namespace
}  // namespace app
