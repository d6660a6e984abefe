// Request bodies: golden texts for each shape of body, escaping, the fixed
// values and the attempts each operation gets.
#include "errors/api_error.h"
#include "vc_app_test_support.h"

namespace app::vcapp::test {
namespace {

using Golden = VcAppFixture;

// Calls SoapVcAppApi over a transport that records each request, then compares the recorded body,
// method name or retry options with literal values. Plain tests run the call through the fixture
// and read the newest recorded request, while the table cases carry their own call and expected
// text and are driven by go. Bodies are compared as whole strings, so element order, line ends and
// left-out elements are all pinned. The remaining tests cover the text of real numbers, attempts
// per operation, the error of a money transfer that loses its connection, and the operation table.
ApiDateTime utcAt(int h, int m, int s, int micro) {
  return ApiDateTime::utcFromFields({2024, 5, 1, h, m, s, micro});
}

TEST_F(Golden, bodyOfEachShape) {
  run(api.getChatList());
  // Compares the complete body, session line included; the checks below use lastBody, whose text
  // starts after that line.
  EXPECT_EQ(transport->calls.back().request.body, "<sessionId>S1</sessionId>\n");
  EXPECT_EQ(transport->calls.back().request.methodName, "GetChatList");

  // 123000 microseconds are whole milliseconds, so the text has three decimals (.123). The limit
  // of 100 is not an argument here: the API supplies it.
  run(api.getChatUpdatesAfterDate(utcAt(10, 20, 30, 123000)));
  EXPECT_EQ(lastBody(), "<date>2024-05-01T10:20:30.123Z</date>\n<limit>100</limit>\n");

  // An empty list still writes its wrapper element, unlike an absent optional, which writes
  // nothing.
  run(api.deleteChats({}));
  EXPECT_EQ(lastBody(), "<chatIds></chatIds>\n");
  // Duplicates are sent as given, in the caller's order; the API does not merge them.
  run(api.deleteChats({"a", "a", "b"}));
  EXPECT_EQ(lastBody(), "<chatIds><string>a</string>\n<string>a</string>\n<string>b</string>\n</chatIds>\n");

  run(api.createGroupChatWithMembers("Tom & <Jerry>'s", {"u1"}));
  EXPECT_EQ(lastBody(),
            "<name>Tom &amp; &lt;Jerry&gt;&apos;s</name>\n<isPrivate>true</isPrivate>\n"
            "<userIds><string>u1</string>\n</userIds>\n");

  UploadInfo upload{.id = 7, .size = 1024};
  // With no text (nullopt) the body has no text element, and the unset meta leaves out Meta as
  // well.
  run(api.sendChatFile("c1", std::nullopt, upload, "uid-1"));
  EXPECT_EQ(lastBody(), "<chatId>c1</chatId>\n<uploadInfo><Id>7</Id>\n<Size>1024</Size>\n</uploadInfo>\n<uid>uid-1</uid>\n");
  upload.meta = NameAndValueList{{.name = "duration", .value = "12"}};
  // A null QString inside the optional still counts as a value, so an empty text element appears.
  // Callers must pass nullopt, not QString(), to leave the element out.
  run(api.sendChatFile("c1", QString(), upload, "uid-1"));
  EXPECT_EQ(lastBody(),
            "<chatId>c1</chatId>\n<text></text>\n<uploadInfo><Id>7</Id>\n<Size>1024</Size>\n<Meta><NameAndValue>"
            "<Name>duration</Name>\n<Value>12</Value>\n<Tag>0</Tag>\n</NameAndValue>\n</Meta>\n</uploadInfo>\n"
            "<uid>uid-1</uid>\n");

  // List items are named after their record type, and their order in the body is the caller's
  // order, not one sorted by value.
  run(api.reorderStarredContacts({{"u1", 0}, {"u2", 1}}));
  EXPECT_EQ(lastBody(),
            "<list><ContactPosition><Id>u1</Id>\n<Value>0</Value>\n</ContactPosition>\n"
            "<ContactPosition><Id>u2</Id>\n<Value>1</Value>\n</ContactPosition>\n</list>\n");

  run(api.createRoomAndInviteMany({"u1", "u2"}, QString("audio")));
  EXPECT_EQ(lastBody(), "<userIds><string>u1</string>\n<string>u2</string>\n</userIds>\n<media>audio</media>\n");

  // A whole amount keeps a decimal point: 10 is written as 10.0. The two absent optionals leave no
  // trace.
  run(api.sendFunds("fx-9", 10, std::nullopt, std::nullopt));
  EXPECT_EQ(lastBody(), "<userId>fx-9</userId>\n<amount>10.0</amount>\n");

  // Values is written even though the input sets none.
  run(api.submitPage(SubmitInput{.wizardId = 4, .stepNo = 2}));
  EXPECT_EQ(lastBody(), "<input><WizardId>4</WizardId>\n<StepNo>2</StepNo>\n<Values></Values>\n</input>\n");
}

TEST_F(Golden, authenticateHasNoSessionLineAndAlwaysWritesOptions) {
  // Reason, tag and meta are left at their defaults on purpose: the expected text shows SignIn for
  // the first and empty elements for the other two.
  ApiSessionOptions options{.locale = 1033, .version = 10203, .deviceId = "dev-1"};
  run(api.authenticateAppWithOptions("app", "sess", "fx-1", "hash", options));
  // Reads the raw body instead of lastBody because this request has no session line to skip; it
  // must begin directly with appId.
  EXPECT_EQ(transport->calls.back().request.body,
            "<appId>app</appId>\n<appSessionId>sess</appSessionId>\n<login>fx-1</login>\n<authHash>hash</authHash>\n"
            "<options><Locale>1033</Locale>\n<Version>10203</Version>\n<Reason>SignIn</Reason>\n"
            "<DeviceId>dev-1</DeviceId>\n<Tag></Tag>\n<Meta></Meta>\n</options>\n");
  EXPECT_EQ(transport->calls.back().options.maxRetries, 1);
}

// Values the tables do not mark as escaped still reach the body escaped.
TEST_F(Golden, everyValueIsEscaped) {
  run(api.addContact("u<1>", "Ann & \"Bo\""));
  EXPECT_EQ(lastBody(), "<userId>u&lt;1&gt;</userId>\n<name>Ann &amp; &quot;Bo&quot;</name>\n");
  // The absent first argument writes no element, so the body starts with transport.
  run(api.getLinkToRoomWithInvite(std::nullopt, "email", "a&b@x.test", "<Zoe>"));
  EXPECT_EQ(lastBody(),
            "<transport>email</transport>\n<address>a&amp;b@x.test</address>\n<name>&lt;Zoe&gt;</name>\n");
  // Written raw, this value would end chatId early and open a second sessionId element; escaped,
  // it stays plain text inside chatId.
  run(api.getChatItem("</chatId><sessionId>x"));
  EXPECT_EQ(lastBody(), "<chatId>&lt;/chatId&gt;&lt;sessionId&gt;x</chatId>\n");
}

// One row of the table below. The call receives the API as a parameter because rows are built
// before any fixture object exists.
struct BodyCase {
  const char* what;
  std::function<void(SoapVcAppApi&)> call;
  const char* body;  // after the session line
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BodyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds only the parameter; the fixture already brings the Test base, which
// TestWithParam would bring a second time.
class BodyCases : public VcAppFixture, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyCases, writesTheExpectedElements) {
  GetParam().call(api);
  EXPECT_EQ(lastBody(), GetParam().body) << GetParam().what;
}

// Runs a task to its end for the table's lambdas, which are not fixture members and so cannot call
// run.
template <class T>
void go(QCoro::Task<T>&& task) {
  // The cast is unchecked: it holds only while the clock in the registry is a RecordingClock, so
  // go may be called only once the fixture has set the registry up.
  app::test::drive(std::move(task), static_cast<app::test::RecordingClock&>(registry::get<Clock>()));
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, BodyCases,
    ::testing::Values(
        BodyCase{"local date sent as UTC",
                 [](SoapVcAppApi& a) {
                   // The local date is built from the epoch microseconds of 08:00 UTC, so the
                   // expected text is the same in whatever time zone the test runs.
                   go(a.getHistoryNextPage(ApiDateTime::local(utcAt(8, 0, 0, 0).microsecondsSinceEpoch())));
                 },
                 "<dateFrom>2024-05-01T08:00:00.000Z</dateFrom>\n<count>20</count>\n"},
        BodyCase{"microseconds give six digits",
                 [](SoapVcAppApi& a) { go(a.getChatMessagesBeforeDate("c", utcAt(1, 2, 3, 4))); },
                 "<chatId>c</chatId>\n<date>2024-05-01T01:02:03.000004Z</date>\n<limit>30</limit>\n"},
        BodyCase{"pin forAll false", [](SoapVcAppApi& a) { go(a.pinChatMessage("m", false)); },
                 "<messageId>m</messageId>\n<forAll>false</forAll>\n"},
        BodyCase{"state Delivered",
                 [](SoapVcAppApi& a) { go(a.setChatMessagesState({"m"}, ChatMessageState::delivered)); },
                 "<messageIds><string>m</string>\n</messageIds>\n<state>Delivered</state>\n"},
        BodyCase{"state Undefined",
                 [](SoapVcAppApi& a) { go(a.setChatMessagesState({}, ChatMessageState::undefined)); },
                 "<messageIds></messageIds>\n<state>Undefined</state>\n"},
        BodyCase{"reaction symbol before name",
                 [](SoapVcAppApi& a) { go(a.setChatMessageReaction("c", "m", "👍", "like")); },
                 "<chatId>c</chatId>\n<messageId>m</messageId>\n<symbol>👍</symbol>\n<name>like</name>\n"},
        BodyCase{"upload ticket without chat",
                 [](SoapVcAppApi& a) { go(a.createUploadTicket("maxbytes-probe", "application/octet-stream", 1, {})); },
                 "<fileName>maxbytes-probe</fileName>\n<contentType>application/octet-stream</contentType>\n"
                 "<byteSize>1</byteSize>\n"},
        BodyCase{"location with place name",
                 [](SoapVcAppApi& a) {
                   // Longitude comes first in the braces, then latitude and accuracy. The integer
                   // 5 becomes 5.0, and the accented name is sent as it is, not as a character
                   // reference.
                   go(a.sendChatLocationInfo("c", {}, LocationInfo{13.4, 52.5, 5, QString("Café")}, "u"));
                 },
                 "<chatId>c</chatId>\n<locationInfo><Longitude>13.4</Longitude>\n<Latitude>52.5</Latitude>\n"
                 "<Accuracy>5.0</Accuracy>\n<Name>Café</Name>\n</locationInfo>\n<uid>u</uid>\n"},
        BodyCase{"password without old", [](SoapVcAppApi& a) { go(a.setAccountPassword({}, "n")); },
                 "<newPassword>n</newPassword>\n"},
        BodyCase{"reset check without task", [](SoapVcAppApi& a) { go(a.checkAccountPasswordReset({})); }, ""},
        BodyCase{"subscribe order",
                 [](SoapVcAppApi& a) { go(a.subscribeWithMeta("push-1", 1049, {})); },
                 "<provider>Undefined</provider>\n<pushServiceUserId>push-1</pushServiceUserId>\n<tag>5</tag>\n"
                 "<locale>1049</locale>\n<version>3</version>\n<meta></meta>\n"},
        BodyCase{"account meta names hv.address", [](SoapVcAppApi& a) { go(a.setAccountMeta("pipe:1")); },
                 "<name>hv.address</name>\n<value>pipe:1</value>\n"},
        BodyCase{"delete call without room", [](SoapVcAppApi& a) { go(a.deleteCall({})); }, ""},
        BodyCase{"delete invite without id", [](SoapVcAppApi& a) { go(a.deleteInvite({})); }, ""},
        BodyCase{"crypto top-up currency",
                 [](SoapVcAppApi& a) { go(a.getCryptoPurseTopupInfoList(FxCurrencyType::fxe)); },
                 "<currency>fxe</currency>\n"},
        BodyCase{"invoice with purse and description",
                 [](SoapVcAppApi& a) { go(a.sendInvoice("fx-2", 0.1, QString("P1"), QString("tea"))); },
                 "<userId>fx-2</userId>\n<amount>0.1</amount>\n<purseFor>P1</purseFor>\n"
                 "<description>tea</description>\n"},
        BodyCase{"update without field id",
                 [](SoapVcAppApi& a) {
                   // Both the field id of the input and the id of its single value are empty, so
                   // neither element appears and IdAndValue holds only Value.
                   go(a.updatePage(UpdateInput{.wizardId = 1, .stepNo = 1, .fieldId = {}, .values = {{{}, "a&b"}}}));
                 },
                 "<input><WizardId>1</WizardId>\n<StepNo>1</StepNo>\n<Values><IdAndValue><Value>a&amp;b</Value>\n"
                 "</IdAndValue>\n</Values>\n</input>\n"},
        BodyCase{"start wizard without anything", [](SoapVcAppApi& a) { go(a.startWizard({})); },
                 "<input></input>\n"}));

struct RealCase {
  double value;
  const char* text;
};
TEST(RealValues, shortestTextWithPointOrExponent) {
  // Plain notation gains .0 when it has no fraction (10 gives 10.0); exponent notation does not
  // (1e+21), and its exponent has at least two digits (1e-07).
  for (const auto& c : {RealCase{10, "10.0"}, RealCase{0.1, "0.1"}, RealCase{-2.5, "-2.5"}, RealCase{0, "0.0"},
                        RealCase{1e21, "1e+21"}, RealCase{123456789.125, "123456789.125"},
                        RealCase{1e-7, "1e-07"}}) {
    EXPECT_EQ(formatReal(c.value), c.text);
    // Exact equality is intended: the shortest text must still read back as the very same double,
    // 0.1 included.
    EXPECT_EQ(parseReal(formatReal(c.value)), c.value);
  }
}

// A NaN amount would pass every comparison: only finite numbers are read.
TEST(RealValues, onlyFiniteNumbersAreRead) {
  // 1e400 is a well-formed number but too large for a double, so it is refused along with the
  // spelled-out infinities.
  for (const char* text : {"nan", "NaN", "-nan", "inf", "+inf", "-Infinity", "INFINITY", "1e400"}) {
    EXPECT_THROW(parseReal(QString::fromLatin1(text)), FormatError) << text;
  }
  // A huge finite value is accepted: the limit is finiteness, not size or sign.
  EXPECT_EQ(parseReal(u"-1e300"), -1e300);
}

// Sends that create something on the server get one attempt; the rest three.
TEST_F(Golden, attemptsPerOperation) {
  struct Case {
    std::function<void()> call;
    int attempts;
  };
  // The lambdas capture the fixture by reference and are run within this test, while api is alive.
  const Case cases[] = {
      {[&] { run(api.sendChatMessage("c", "t", "u")); }, 1},
      {[&] { run(api.forwardChatMessage("c", "m", "d", {}, "u")); }, 1},
      {[&] { run(api.updateChatMessage("c", "m", "t")); }, 3},
      {[&] { run(api.getChatList()); }, 3},
      {[&] { run(api.payInvoice(1)); }, 1},
      {[&] { run(api.rejectInvoice(1)); }, 1},
      {[&] { run(api.sendInvoice("u", 1, {}, {})); }, 1},
      {[&] { run(api.sendFunds("u", 1, {}, {})); }, 1},
      {[&] { run(api.topupPurseViaKestal("n", "c")); }, 1},
      {[&] { run(api.markOperationAsRead(1)); }, 3},
  };
  for (const auto& c : cases) {
    c.call();
    // No request fails here, so this checks the limit handed to the transport, not repeats that
    // took place. maxRetries therefore counts attempts: 1 means no repeat.
    EXPECT_EQ(transport->calls.back().options.maxRetries, c.attempts) << transport->calls.back().request.methodName.toStdString();
  }
}

TEST_F(Golden, moneyTransportFailureIsOutcomeUnknownAndNotRepeated) {
  transport->failure = std::make_exception_ptr(SystemApiError("Connection timeout", SystemErrorType::connectionTimeout));
  // After a timeout the client cannot tell whether the server moved the money, so the caller gets
  // a type of its own instead of an ordinary transport error.
  EXPECT_THROW(run(api.sendFunds("u", 5, {}, {})), MoneyOutcomeUnknownError);
  EXPECT_EQ(transport->calls.size(), 1u);
  // Other operations pass the transport's error on unchanged.
  try {
    run(api.getPursesExt());
    // Reached only when no exception came, although the transport is still set to fail.
    FAIL();
  } catch (const MoneyOutcomeUnknownError&) {
    // This handler has to stand first: handlers are tried in order, and if the money error is a
    // kind of SystemApiError the next one would swallow it.
    FAIL() << "not a money operation";
  } catch (const SystemApiError&) {
  }
}

TEST(OperationTable, hasEveryOperationOnce) {
  const QStringList names = vcAppOperationNames();
  EXPECT_EQ(names.size(), 111);
  // The set drops duplicates, so equal sizes prove that names are unique. Adding or removing an
  // operation means changing both numbers.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 111);
}

}  // namespace
}  // namespace app::vcapp::test
