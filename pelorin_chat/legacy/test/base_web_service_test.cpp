/*
 * Tests how BaseWebService sends an operation and reacts to the code that comes back: session
 * retries, activation handling, one-attempt and money-moving operations. The service finds its
 * collaborators in the registry, where the fixture puts fakes for the transport, session provider,
 * auth repository and lifecycle beside the real UnauthorizedHandlerImpl. A test sets the public
 * fields of the fakes, runs a call to its end on a recording clock, then checks the error, the
 * recorded requests and the exact log lines. The registry is shared state, so the fixture empties
 * it before and after each test.
 */
#include <gtest/gtest.h>

#include <map>

#include "app_log_kit/logging.h"
#include "errors/api_error.h"
#include "localization/localization_provider.h"
#include "registry_access.h"
#include "server_client_registration.h"
#include "server_settings.h"
#include "services/base_web_service.h"
#include "services/session_contracts.h"
#include "services/unauthorized_handler.h"
#include "test_support.h"
#include "utils/single_flight.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::drive;

// A transport that answers from a table: the result code for a session id
// (0 = success), or a thrown failure.
class FakeTransport : public SoapClient {
 public:
  explicit FakeTransport(Clock& clock) : SoapClient(clock), _clock(clock) {}

  QCoro::Task<XmlElement> submit(SoapRequest request, SoapSubmitOptions options) override {
    // Recorded before the first suspension, so a test can see the request as sent while its answer
    // is still due.
    calls.push_back({request, options});
    co_await _clock.sleep(10ms);
    // The failure stays set for later calls too, and it goes before the tables: a code waiting in
    // codes is not used up by such a call.
    if (failure) std::rethrow_exception(failure);
    int code = 0;
    if (!codes.empty()) {
      code = codes.front();
      codes.erase(codes.begin());
    }
    // Matched as a substring of the body, and a match overrides the code just taken from the
    // queue. An id such as session-10 would match session-1 as well.
    for (const auto& [session, c] : codeForSession) {
      if (request.body.contains(session)) code = c;
    }
    if (code != 0) throw ApiError::createBusinessError(code, QStringLiteral("server text %1").arg(code));
    // Both markers of a name take the same argument: GetChatList gives
    // <GetChatListResponse><GetChatListResult>0</GetChatListResult></GetChatListResponse>.
    co_return parseXmlDocument(QStringLiteral("<%1Response><%1Result>0</%1Result></%1Response>")
                                   .arg(request.methodName)
                                   .toUtf8());
  }

  struct Call {
    SoapRequest request;
    SoapSubmitOptions options;
  };
  std::vector<Call> calls;
  std::vector<int> codes;                      // result codes of the next calls, in order
  std::map<QString, int> codeForSession;       // a code for every call carrying that session
  std::exception_ptr failure;

 private:
  Clock& _clock;
};

// A session provider that follows the provider's rules: the current id unless
// it is the expired one, one authentication at a time shared by all waiters.
class FakeSessionProvider : public SessionProvider {
 public:
  explicit FakeSessionProvider(Clock& clock) : _clock(clock) {}

  QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession) override {
    // QCoro moves from an lvalue given to co_return: hand over copies of members.
    if (current && current != expiredSession) co_return QString(*current);
    // Only a caller that finds no authentication running clears the refused id; later ones join
    // the running flight and get its result. If the authentication then fails, current stays empty
    // and the next call tries again.
    if (!_flight.pending()) current.reset();
    SingleFlight<QString>::Start start = [this] { return authenticate(); };
    co_return co_await _flight.run(std::move(start));
  }
  // Raises the generation even for an empty or equal id. authenticate() writes current directly
  // instead, so renewing a session does not look like a change of account.
  void setCurrentSessionId(std::optional<QString> id) override {
    current = std::move(id);
    ++_generation;
  }
  quint64 generation() const override { return _generation; }

  std::optional<QString> current;
  int authentications = 0;
  std::exception_ptr failure;

 private:
  QCoro::Task<QString> authenticate() {
    // Counted before the wait, so the number also names the session: the first authentication
    // gives session-1, the second session-2.
    ++authentications;
    co_await _clock.sleep(100ms);
    if (failure) std::rethrow_exception(failure);
    current = QStringLiteral("session-%1").arg(authentications);
    co_return QString(*current);
  }
  Clock& _clock;
  SingleFlight<QString> _flight;
  quint64 _generation = 0;
};

// Counts activation resets and offers a stored auth id that a test can remove. The members marked
// as not used throw std::logic_error from the call itself, so a new dependency of the service on
// one of them shows up as a failure.
class FakeAuthRepository : public AuthRepository {
 public:
  QCoro::Task<std::optional<QString>> getAuthId() override { co_return std::optional<QString>(authId); }
  QCoro::Task<> resetActivation() override {
    ++resets;
    co_return;
  }
  // Not used by the web-service base.
  QCoro::Task<bool> hasActivation() override { co_return true; }
  QCoro::Task<QString> getSession(InstallationInfoModel, bool) override { throw std::logic_error("not used"); }
  QCoro::Task<> activate(QString, bool) override { throw std::logic_error("not used"); }
  QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString, InstallationInfoModel, QString, QString) override {
    throw std::logic_error("not used");
  }
  SsoAuthResultModel parseSsoResult(const QString&) const override { return {}; }
  std::optional<QString> authId = QStringLiteral("fx-1");
  int resets = 0;
};

// Reports whatever state the test sets; an empty value stands for a platform that has not reported
// one yet.
class FixedLifecycle : public AppLifecycle {
 public:
  std::optional<AppLifecycleState> state() const override { return value; }
  std::optional<AppLifecycleState> value = AppLifecycleState::resumed;
};

class BaseWebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops what an earlier test may have left, so lookups in this test find only what is put
    // here.
    registry::reset();
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(log);
    registry::put<SoapClient>(transport);
    registry::put<SessionProvider>(sessions);
    registry::put<UnauthorizedHandler>(std::make_shared<UnauthorizedHandlerImpl>());
    registry::put<AuthRepository>(auth);
    registry::put<AppLifecycle>(lifecycle);
    auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
    settings->apiHost = "api.test";
    registry::put<ServerSettings>(settings);
  }
  void TearDown() override { registry::reset(); }

  // The session line holds no id yet: the service fills it in when it sends, so one body can go
  // out again with a newer session.
  static SoapBody sessionBody() { return SoapBodyBuilder().sessionLine().integer(u"chatId", 5).build(); }

  // Runs one call; gives the failure, if any.
  std::exception_ptr run(BaseWebService& service, const QString& operation, const SoapBody& body) {
    try {
      drive(service.submit(operation, body), *clock);
    } catch (...) {
      // Keeps the exception with its own type, so the test can ask as() for the class it expects.
      return std::current_exception();
    }
    return nullptr;
  }

  // Declared first because the initializers of the log, the transport and the sessions dereference
  // it, and the two fakes keep a reference to it.
  std::shared_ptr<test::RecordingClock> clock = std::make_shared<test::RecordingClock>();
  std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>(*clock);
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(*clock);
  std::shared_ptr<FakeSessionProvider> sessions = std::make_shared<FakeSessionProvider>(*clock);
  std::shared_ptr<FakeAuthRepository> auth = std::make_shared<FakeAuthRepository>();
  std::shared_ptr<FixedLifecycle> lifecycle = std::make_shared<FixedLifecycle>();
  // Constructed with the fixture, before SetUp fills the registry, so the constructor cannot count
  // on the collaborators registered there.
  BaseWebService messenger{WebService::vcAppApi};
};

// Copies the caught error into holder, because the pointer returned must outlive the exception_ptr
// passed in. Classes derived from E match too and are cut down to E. With no error or another type
// the holder is left as it was, so a value from an earlier call still gives a non-null result.
template <typename E>
const E* as(std::exception_ptr error, std::optional<E>& holder) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E& e) {
    holder = e;
  } catch (...) {
  }
  return holder ? &*holder : nullptr;
}

// Starts with no session, so the first call authenticates and the body carries session-1. An
// operation that may be repeated is given 3 attempts, a one-attempt operation 1. The fake
// transport only records that number and does not repeat anything itself, so the call counts show
// what the service repeats on its own.
TEST_F(BaseWebServiceTest, FillsTheSessionAndChoosesEndpointAndAttempts) {
  ASSERT_EQ(run(messenger, "GetChatList", sessionBody()), nullptr);
  ASSERT_EQ(transport->calls.size(), 1u);
  const auto& call = transport->calls[0];
  EXPECT_EQ(call.request.soapUrl, "https://api.test/VcAppApi.asmx");
  EXPECT_EQ(call.request.xmlNamespace, serverSettings().messengerNamespace);
  EXPECT_EQ(call.request.body, "<sessionId>session-1</sessionId><chatId>5</chatId>");
  EXPECT_EQ(call.options.maxRetries, 3);
  EXPECT_FALSE(call.options.sessionRestoration);

  BaseWebService global{WebService::globalApi};
  BaseWebService activation{WebService::appActivationApi};
  EXPECT_EQ(global.endpointUrl(), "https://api.test/GlobalApi.asmx");
  EXPECT_EQ(activation.endpointUrl(), "https://api.test/AppActivationApi.asmx");
  EXPECT_EQ(global.xmlNamespace(), serverSettings().paymentApiNamespace);

  for (const char* op : {"SendChatMessage", "ReplyChatMessage", "SendChatFile", "SendChatLocationInfo",
                         "SendChatContact", "ForwardChatMessage", "AuthenticateAppWithOptions", "SendFunds",
                         "SendInvoice", "PayInvoice", "RejectInvoice", "TopupPurseViaKestal"}) {
    EXPECT_TRUE(isOneAttemptOperation(op)) << op;
  }
  // The money-moving operations are a subset of the one-attempt list above: SendChatMessage is in
  // the first group but not in the second. Names are compared with case, so sendChatMessage is in
  // neither.
  for (const char* op : {"SendFunds", "SendInvoice", "PayInvoice", "RejectInvoice", "TopupPurseViaKestal"}) {
    EXPECT_TRUE(isMoneyMovingOperation(op)) << op;
  }
  EXPECT_FALSE(isMoneyMovingOperation("SendChatMessage"));
  EXPECT_FALSE(isOneAttemptOperation("sendChatMessage"));
  // Stays in force for the rest of the test, so SendChatMessage and PayInvoice meet the same
  // timeout and differ only in the error that reaches the caller.
  transport->failure = std::make_exception_ptr(SystemApiError("Timeout occurred while sending or receiving!",
                                                              SystemErrorType::connectionTimeout));
  std::optional<SystemApiError> system;
  EXPECT_TRUE(as(run(messenger, "SendChatMessage", sessionBody()), system));  // passed on, not repeated here
  EXPECT_EQ(transport->calls.back().options.maxRetries, 1);
  EXPECT_EQ(transport->calls.size(), 2u);
  // A money-moving operation's transport failure: the outcome is unknown.
  std::optional<MoneyOutcomeUnknownError> unknown;
  EXPECT_TRUE(as(run(messenger, "PayInvoice", sessionBody()), unknown));
  EXPECT_EQ(transport->calls.back().options.maxRetries, 1);
  EXPECT_EQ(transport->calls.size(), 3u);
}

// One code 3 is followed by an empty queue, so the second send succeeds. Step 1 asks for no
// re-creation, hence both sends use session-1 and there is one authentication.
TEST_F(BaseWebServiceTest, ExpiredSessionIsRetriedWithTheProvidersSession) {
  transport->codes = {3};
  ASSERT_EQ(run(messenger, "GetChatList", sessionBody()), nullptr);
  EXPECT_EQ(log->activations, QStringList{"BaseWebService.session-retry | method=GetChatList, code=3 sessionExpired, "
                                          "step=1/4, recreate=false, delay=400ms"});
  ASSERT_EQ(transport->calls.size(), 2u);
  EXPECT_TRUE(transport->calls[1].request.body.contains("session-1")) << transport->calls[1].request.body.toStdString();
  // The fakes wait 10 ms and 100 ms on the same clock, so the retry delay is looked up by its
  // value instead of comparing the whole list.
  EXPECT_EQ(std::count(clock->delays.begin(), clock->delays.end(), 400ms), 1);
  EXPECT_EQ(sessions->authentications, 1);
}

// Five refusals use up the first send and the four retries, with delays of 400, 300, 1000 and 2000
// ms, 3700 ms together. The last server error then reaches the caller unchanged.
TEST_F(BaseWebServiceTest, SessionRetriesEndAfterFourSteps) {
  transport->codes = {2, 2, 2, 2, 2};
  std::optional<BusinessApiError> error;
  ASSERT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
  EXPECT_EQ(error->code(), 2);
  ASSERT_EQ(log->activations.size(), 5);
  const char* steps[] = {"step=1/4, recreate=false, delay=400ms", "step=2/4, recreate=true, delay=300ms",
                         "step=3/4, recreate=false, delay=1000ms", "step=4/4, recreate=false, delay=2000ms"};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(log->activations[i].endsWith(steps[i])) << log->activations[i].toStdString();
  EXPECT_EQ(log->activations[4],
            "BaseWebService.session-retry exhausted | method=GetChatList, code=2 sessionNotFound, attempts=4");
  EXPECT_EQ(sessions->authentications, 2);  // one re-creation, at step 2
  EXPECT_EQ(transport->calls.size(), 5u);
  // calls[0] is the first send, so calls[n] belongs to step n. Step 2 alone re-creates the
  // session, and its request is the one checked for the restoration flag and for session-2.
  EXPECT_FALSE(transport->calls[1].options.sessionRestoration);
  EXPECT_TRUE(transport->calls[2].options.sessionRestoration);
  EXPECT_TRUE(transport->calls[2].request.body.contains("session-2"));
}

// The body has an element of its own named appSessionId but no session line. The service therefore
// neither asks the provider for a session nor retries on code 3, and it reports the retry as
// exhausted after 0 attempts.
TEST_F(BaseWebServiceTest, BodyWithoutSessionIsNotRetried) {
  transport->codes = {3};
  const SoapBody body = SoapBodyBuilder().text(u"appSessionId", u"new-id").build();
  std::optional<BusinessApiError> error;
  ASSERT_TRUE(as(run(messenger, "AuthenticateAppWithOptions", body), error));
  EXPECT_EQ(error->code(), 3);
  EXPECT_EQ(log->activations, QStringList{"BaseWebService.session-retry exhausted | method=AuthenticateAppWithOptions, "
                                          "code=3 sessionExpired, attempts=0"});
  EXPECT_EQ(transport->calls.size(), 1u);
  EXPECT_EQ(transport->calls[0].options.maxRetries, 1);
  EXPECT_EQ(sessions->authentications, 0);
}

// In the foreground such a code becomes an ActivationError that keeps the server's code and text.
// The activation is reset once and the current session is dropped, so the second round of the loop
// has to authenticate again.
TEST_F(BaseWebServiceTest, ActivationRequiredCodesInTheForegroundResetTheActivation) {
  for (int code : {11, 117}) {
    SCOPED_TRACE(code);
    transport->codes = {code};
    auth->resets = 0;
    log->activations.clear();
    std::optional<ActivationError> error;
    ASSERT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
    EXPECT_EQ(error->code(), code);
    EXPECT_EQ(error->message(), QStringLiteral("server text %1").arg(code));
    EXPECT_EQ(auth->resets, 1);
    EXPECT_FALSE(sessions->current);
    // The order matters: the service reports the code first, then the handler it calls reports
    // whether an auth id was stored.
    ASSERT_EQ(log->activations.size(), 2);
    EXPECT_TRUE(log->activations[0].startsWith("BaseWebService.api_activation_required | method=GetChatList, code="));
    EXPECT_TRUE(log->activations[0].endsWith(", lifecycle=resumed, action=onUnauthorized + ActivationError"));
    EXPECT_EQ(log->activations[1], "UnauthorizedHandler.onUnauthorized | authIdPresent=true");
  }
}

// The answer of a request made for the account before a sign-out or another
// sign-in changes nothing of the account that is current now.
TEST_F(BaseWebServiceTest, AnswersToRequestsOfAnOlderAccountChangeNothing) {
  struct Case {
    int code;
    QString logged;
  };
  const Case cases[] = {
      {11, "UnauthorizedHandler.onUnauthorized stale | requestGeneration=%1, currentGeneration=%2 -> dropped"},
      {3, "BaseWebService.session-retry stale | method=GetChatList, code=3 sessionExpired, the account changed since "
          "the request -> not retried"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Set directly, which leaves the generation alone. With a session at hand the provider answers
    // without waiting, so the request is already sent when submit() first suspends.
    sessions->current = "alice-session";
    const quint64 requestGeneration = sessions->generation();
    transport->codes = {c.code};
    transport->calls.clear();
    log->activations.clear();
    std::optional<XmlElement> reply;
    std::exception_ptr error;
    bool done = false;
    // The outcome is written through the three pointers, so those locals are declared before the
    // runner and have to live until done is true.
    auto runner = test::captureResult(messenger.submit("GetChatList", sessionBody()), &reply, &error, &done);
    ASSERT_EQ(transport->calls.size(), 1u);  // sent, the answer still due
    // Another account signs in while the answer is due. In the first round the request belongs to
    // generation 0 and the current one becomes 1.
    sessions->setCurrentSessionId(QStringLiteral("bob-session"));
    // At most 100 turns of 50 ms, 5 s on the test clock; a call that never ends fails at the
    // assertion below instead of hanging the test.
    for (int i = 0; i < 100 && !done; ++i) {
      QCoreApplication::processEvents();
      clock->advance(50ms);
    }
    ASSERT_TRUE(done);
    std::optional<BusinessApiError> business;
    std::optional<ActivationError> activation;
    // The caller still learns of the failure; only the effects on the account are dropped.
    EXPECT_TRUE(c.code == 11 ? as(error, activation) != nullptr : as(error, business) != nullptr);
    EXPECT_EQ(auth->resets, 0);
    EXPECT_EQ(sessions->current, QString("bob-session"));
    EXPECT_EQ(transport->calls.size(), 1u);
    // The text for code 11 takes both generations. The one for code 3 has no markers, and
    // QString::arg then returns it unchanged.
    EXPECT_EQ(log->activations.last(), c.logged.arg(requestGeneration).arg(sessions->generation()));
  }
}

// While the app is paused, code 11 reaches the caller as a plain BusinessApiError, the activation
// stays, and the skipped step is written to both the console and the activation log.
TEST_F(BaseWebServiceTest, ActivationRequiredCodesInTheBackgroundLeaveTheActivation) {
  lifecycle->value = AppLifecycleState::paused;
  transport->codes = {11};
  std::optional<BusinessApiError> error;
  ASSERT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
  EXPECT_EQ(error->code(), 11);
  EXPECT_EQ(auth->resets, 0);
  EXPECT_EQ(log->consoleLines, QStringList{"[BaseWebService] activation error code=11 in background, skipping deactivation"});
  EXPECT_EQ(log->activations, QStringList{"BaseWebService.api_activation_required (background) | method=GetChatList, "
                                          "code=11 invalidAccountEmailOrPasswordOrAuthHash, lifecycle=paused, "
                                          "action=skipped (will retry later)"});
  lifecycle->value.reset();  // before the first report: "unknown", treated as background
  transport->codes = {9};
  EXPECT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
  EXPECT_TRUE(log->activations.last().contains("lifecycle=unknown"));
}

// Codes 8, 13 and 250 start neither a session retry nor the activation handling, so the activation
// log stays empty.
TEST_F(BaseWebServiceTest, OtherCodesAndProviderFailuresPassUnchanged) {
  for (int code : {8, 13, 250}) {
    transport->codes = {code};
    std::optional<BusinessApiError> error;
    ASSERT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
    EXPECT_EQ(error->code(), code);
  }
  EXPECT_TRUE(log->activations.isEmpty());
  EXPECT_EQ(auth->resets, 0);

  // Without a current session the next call must authenticate, which brings the provider's own
  // failure out before anything reaches the transport.
  sessions->current.reset();
  sessions->failure = std::make_exception_ptr(ActivationError());
  const size_t callsBefore = transport->calls.size();
  std::optional<ActivationError> activation;
  EXPECT_TRUE(as(run(messenger, "GetChatList", sessionBody()), activation));
  EXPECT_EQ(transport->calls.size(), callsBefore);  // nothing was sent
}

// The caller gets an ActivationError even when no auth id is stored; the handler then just has no
// activation to reset.
TEST_F(BaseWebServiceTest, UnauthorizedHandlerWithoutStoredAuthIdResetsNothing) {
  auth->authId.reset();
  sessions->current = "s";
  transport->codes = {12};
  std::optional<ActivationError> error;
  ASSERT_TRUE(as(run(messenger, "GetChatList", sessionBody()), error));
  EXPECT_EQ(auth->resets, 0);
  EXPECT_EQ(log->activations.last(), "UnauthorizedHandler.onUnauthorized | authIdPresent=false");
}

TEST_F(BaseWebServiceTest, ConcurrentCallersShareOneReauthentication) {
  // Both callers fail twice with the first session; the re-creation at step 2
  // authenticates once for both.
  transport->codeForSession = {{"session-1", 3}};
  // A second service object with the same collaborators, so the sharing seen here comes from the
  // session provider and not from the service.
  BaseWebService other{WebService::vcAppApi};
  std::optional<XmlElement> second;
  std::exception_ptr secondError;
  bool secondDone = false;
  auto secondRunner = test::captureResult(other.submit("GetContactList", sessionBody()), &second, &secondError, &secondDone);
  drive(messenger.submit("GetChatList", sessionBody()), *clock);
  // drive() ends with the first caller, and the second may still be waiting; it gets up to 200
  // turns of 50 ms.
  for (int i = 0; i < 200 && !secondDone; ++i) {
    QCoreApplication::processEvents();
    clock->advance(50ms);
  }
  EXPECT_TRUE(second && !secondError);
  EXPECT_EQ(sessions->authentications, 2);  // the first session, and one re-creation
  // Each caller sends three times: with session-1, again at step 1, and with session-2 at step 2.
  // The check also guards the index size() - 2 below.
  ASSERT_GE(transport->calls.size(), 6u);
  EXPECT_TRUE(transport->calls.back().request.body.contains("session-2"));
  EXPECT_TRUE(transport->calls[transport->calls.size() - 2].request.body.contains("session-2"));
  // Each caller logs its own step 2, although the two steps share one authentication.
  EXPECT_EQ(log->activations.filter("recreate=true").size(), 2);
}

// The API-access entries register only what is absent; without a registered
// log, lines go to the application log's named-logger records.
TEST(ServerClientRegistration, RegistersWhatIsAbsentAndLogsToTheApplicationLog) {
  registry::reset();
  auto clock = std::make_shared<test::RecordingClock>();
  registry::put<Clock>(clock);
  auto handler = std::make_shared<UnauthorizedHandlerImpl>();
  // Registered beforehand, so the check further down can tell by its address that registration did
  // not replace it.
  registry::put<UnauthorizedHandler>(handler);
  registerSoapTransport();
  registerSessionCollaborators();
  SoapClient* transport = registry::find<SoapClient>();
  ASSERT_NE(transport, nullptr);
  EXPECT_NE(dynamic_cast<LocalizationProviderStub*>(registry::find<LocalizationProvider>()), nullptr);
  EXPECT_EQ(registry::find<UnauthorizedHandler>(), handler.get());
  // A second registration must keep the existing client, so pointers already handed out stay
  // valid.
  registerSoapTransport();
  EXPECT_EQ(registry::find<SoapClient>(), transport);

  std::vector<logging::LogRecord> records;
  const auto id = logging::subscribe([&records](const logging::LogRecord& r) { records.push_back(r); });
  serverClientLog().log("SoapClient", ServerLogLevel::error, "API system error -> x", {}, "Connection Error!");
  // The subscriber writes to a local vector by reference, so it is removed before the assertions,
  // which may leave the function early.
  logging::unsubscribe(id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].loggerName, "SoapClient");
  EXPECT_EQ(records[0].level, logging::kError);
  EXPECT_EQ(records[0].message, "API system error -> x");
  EXPECT_EQ(records[0].error, "Connection Error!");
  registry::reset();
}

}  // namespace
}  // namespace app
