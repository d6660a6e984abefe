// The QR sign-in page over a fake QR sign-in client and a fake push hub.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <chrono>
#include <qcorotimer.h>

#include "app_ui_kit/theme.h"
#include "errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/face_verification/qr_login_page.h"

namespace {

using app::QrLoginPage;
using app::QrLoginTask;
using app::QrLoginValidation;
using nlohmann::json;
using namespace std::chrono_literals;

// Runs the event loop for the full time instead of stopping at a condition, so a test that expects
// nothing to happen still gives an unwanted call time to show up. The default of 40 ms leaves room
// for several of the 5 ms polls with which the fake client waits at a closed gate.
void spin(int ms = 40) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The client: tasks numbered from 1, validations from a queue of answers;
// a closed gate holds every validation until it opens.
struct FakeQrClient : app::QrLoginApi {
  // Starts at 1 again with each fresh client, so a table case can expect "@1" in its call whatever
  // ran before it.
  qint64 nextRequestId = 1;
  bool failCreate = false;
  bool gateOpen = true;
  QStringList calls;
  // Runs inside the check() coroutine, so it may throw as well as return: the exception then comes
  // out of the page's co_await, the way a refused call does.
  std::function<QrLoginValidation(QString code)> answer = [](QString) { return QrLoginValidation{0, "TOKEN", {}}; };

  // Holds only createTask(), apart from gateOpen, which holds the validations. The call is
  // recorded before the wait, so a held request already shows in calls.
  bool createGateOpen = true;
  QCoro::Task<QrLoginTask> createTask() override {
    calls << QStringLiteral("create");
    // Polls instead of being woken, so after the gate opens the coroutine goes on only once a test
    // runs the event loop again with spin().
    while (!createGateOpen) {
      auto waiting = QCoro::sleepFor(5ms);
      co_await std::move(waiting);
    }
    // Thrown before an id is taken, so a failed request uses up no number: one failure and then a
    // retry gives request 1, not 2.
    if (failCreate) throw app::BusinessApiError(19, QStringLiteral("No more tasks"));
    QrLoginTask t;
    t.requestId = nextRequestId++;
    t.url = QStringLiteral("pelorin://login-request/K%1").arg(t.requestId);
    t.sessionId = QStringLiteral("S");
    t.fieldLength = 6;
    co_return t;
  }
  // The wait shared by both kinds of validation. The answer is picked after the gate opens, so
  // what counts is the value of answer at that moment, not at the time of the call.
  QCoro::Task<QrLoginValidation> check(QString code) {
    while (!gateOpen) {
      auto waiting = QCoro::sleepFor(5ms);
      co_await std::move(waiting);
    }
    QrLoginValidation v = answer(code);
    co_return v;
  }
  QCoro::Task<QrLoginValidation> validateCode(QString code, qint64 requestId) override {
    // Recorded before the wait, so a test sees the request while its answer is still held. Code
    // 123456 on request 1 reads "code:123456@1".
    calls << QStringLiteral("code:%1@%2").arg(code).arg(requestId);
    auto checking = check(code);
    QrLoginValidation v = co_await std::move(checking);
    co_return v;
  }
  QCoro::Task<QrLoginValidation> validateReviewerCode(QString code) override {
    // A reviewer code is sent without a request id, so its entry has no "@" part, and the prefix
    // tells a test which of the two calls the page chose.
    calls << QStringLiteral("reviewer:") + code;
    auto checking = check(code);
    QrLoginValidation v = co_await std::move(checking);
    co_return v;
  }
};

// What the test sees of each hub the page built; it outlives the hub, so
// an old hub can still deliver a late message.
struct HubRecord {
  QString url;
  bool stopped = false;
  std::function<void(const json&)> handler;
};
// Keeps its state in the shared record and not in itself, because the page owns the hub and may
// destroy it while the test still reads the record. The record must be set before onMessage() or
// stop() is called, since both write through it.
struct FakeHub : app::QrLoginHub {
  std::shared_ptr<HubRecord> record;
  QString startError;
  void onMessage(std::function<void(const json&)> h) override { record->handler = std::move(h); }
  QCoro::Task<QString> start() override { co_return startError; }
  // Only sets the flag and leaves the handler in place. A test can therefore deliver a message
  // after the stop and see whether the page itself ignores it.
  void stop() override { record->stopped = true; }
};

// Opens pages whose services write into the members of this fixture. Those lambdas hold a plain
// this and the page a plain pointer to client, so a page must go before the fixture does; the
// tests keep theirs as locals.
class QrLoginPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives,
    // and the application made here is not deleted when the suite ends.
    static int argc = 1;
    static char name[] = "qr_login_page_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }

  // Returns after one spin(), in which the page creates its task and starts its hub. Whatever
  // should shape that start, such as failCreate, createGateOpen or hubStartError, has to be set
  // before this call.
  std::unique_ptr<QrLoginPage> open(app::QrLoginPageDelegate delegate = app::QrLoginPageDelegate::standard()) {
    app::QrLoginPageServices s;
    s.api = &client;
    s.buildHub = hubFactory();
    // Ends at once, as if the sheet had been closed immediately, so code that awaits the sheet
    // goes on and the test reads only its message.
    s.showError = [this](QWidget*, kit::ApiErrorSheetRequest r) -> QCoro::Task<> {
      sheets << r.message;
      co_return;
    };
    s.clipboardText = [this] { return clipboard; };
    // Records the address before giving the result, so a failed try is listed too and a test can
    // check the order of the tries.
    s.openExternally = [this](QUrl url) {
      opened << url.toString();
      return openWorks;
    };
    s.print = [this](QString line) { lines << line; };
    auto page = std::make_unique<QrLoginPage>([this](QString token) { tokens << token; }, delegate, s);
    page->resize(400, 700);
    spin();
    return page;
  }
  // Records are added in the order the hubs are built: index 0 is the hub of the first task, and a
  // refresh adds the next one.
  std::function<std::unique_ptr<app::QrLoginHub>(QString)> hubFactory() {
    return [this](QString url) -> std::unique_ptr<app::QrLoginHub> {
      auto hub = std::make_unique<FakeHub>();
      hub->record = std::make_shared<HubRecord>(HubRecord{url});
      hub->startError = hubStartError;
      hubs.push_back(hub->record);
      return hub;
    };
  }
  // A "message" of the hub at that index: the payload as JSON text, as the hub sends it.
  void push(size_t hub, json payload) { hubs.at(hub)->handler(json::array({payload.dump()})); }
  // A brace list of pairs that start with a string becomes a JSON object in nlohmann::json. Where
  // an array is meant, the tests spell out json::array.
  json pin(QString value) { return {{"what", "host-app-did-send-pin"}, {"value", value.toStdString()}}; }

  FakeQrClient client;
  std::vector<std::shared_ptr<HubRecord>> hubs;
  QStringList sheets, lines, opened, tokens;
  QString clipboard;
  QString hubStartError;
  bool openWorks = true;
};

TEST_F(QrLoginPageTest, ShowsTheTaskAndListensOnItsOwnEndpoint) {
  auto page = open();
  ASSERT_EQ(page->phase(), QrLoginPage::Phase::showing);
  ASSERT_EQ(hubs.size(), 1u);
  // Session "S" and request 1 of the fake task give "sso-qr-S-1". Only the end is compared, so the
  // test does not depend on the server's host.
  EXPECT_TRUE(hubs[0]->url.endsWith(u"/hub/apps?session-id=sso-qr-S-1"));
  EXPECT_EQ(page->instructionText(), "Scan this code in the Pelorin Chat app");
  EXPECT_EQ(page->codeField()->placeholderText(), "Confirmation code");
  // The field is still empty here. TypedCodes checks the other side: the button is enabled as soon
  // as the field has text.
  EXPECT_FALSE(page->submitButton()->isEnabled());
  // The log never carries the sign-in session of the endpoint.
  EXPECT_TRUE(lines.contains("[QrLogin] push connected: sso-qr-[redacted]-1")) << lines.join('\n').toStdString();
}

// The push messages of the hub, each on a fresh page.
TEST_F(QrLoginPageTest, PushMessages) {
  struct Case {
    const char* name;
    std::vector<json> payloads;  // to the current hub
    bool refreshFirst;           // "Refresh code" before, the payload to the older hub
    QStringList calls;           // after "create"
    QString field;
    QrLoginPage::Phase phase;
  };
  const std::vector<Case> cases = {
      {"a pin is put into the field and validated at once", {pin("123456")}, false, {"code:123456@1"}, "123456",
       QrLoginPage::Phase::showing},
      {"an empty pin changes nothing", {pin("")}, false, {}, "", QrLoginPage::Phase::showing},
      {"a pin of an older request changes nothing", {pin("123456")}, true, {}, "", QrLoginPage::Phase::showing},
      {"a rejection ends the request", {{{"what", "host-app-did-reject-request"}}}, false, {}, "",
       QrLoginPage::Phase::denied},
      {"a payload that is not an object is dropped", {json::array({1, 2})}, false, {}, "", QrLoginPage::Phase::showing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes index 0 mean this case's hub again. The page of the previous case was destroyed at the
    // end of its round, so replacing the client below pulls nothing away from an open page.
    hubs.clear();
    client = FakeQrClient{};
    // A refusal given as a returned value with code 260 and no token, where TypedCodes throws one.
    // The pin case thus makes its call but must leave the page showing and the token list empty.
    client.answer = [](QString) { return QrLoginValidation{260, {}, QStringLiteral("Wrong code")}; };
    auto page = open();
    if (c.refreshFirst) {
      // An older request's hub that still delivers after the refresh.
      auto old = hubs[0];
      // Makes task 2 with a second hub. The copy of the first record taken above stays valid while
      // hubs grows, and its handler still belongs to request 1.
      auto refreshing = page->createTask();
      spin();
      EXPECT_TRUE(old->stopped);
      // Calls the handler of the stopped hub directly. The pin must not reach the field, and the
      // calls must stay at the two creations.
      for (const json& p : c.payloads) old->handler(json::array({p.dump()}));
    } else {
      for (const json& p : c.payloads) push(0, p);
    }
    spin();
    QStringList expected{"create"};
    if (c.refreshFirst) expected << "create";
    expected << c.calls;
    EXPECT_EQ(client.calls, expected);
    EXPECT_EQ(page->codeField()->text(), c.field);
    EXPECT_EQ(page->phase(), c.phase);
    EXPECT_TRUE(tokens.isEmpty());
  }
}

// A payload text nested past the limit of outside JSON is unreadable: its
// line is printed and nothing else happens (its value would be copied and
// written out recursively).
TEST_F(QrLoginPageTest, APayloadTextNestedPastTheLimitIsAParseError) {
  auto page = open();
  // The nested text is one string inside a flat outer array, so the depth is met only when the
  // page parses the payload. It is built as text because push() would first need the 200,000
  // levels as a JSON value.
  const std::string deep = std::string(R"({"what":"host-app-did-send-pin","value":)") + std::string(200'000, '[') +
                           std::string(200'000, ']') + "}";
  hubs.at(0)->handler(json::array({deep}));
  spin();
  EXPECT_TRUE(lines.contains("[QrLogin] push parse error: the payload is not JSON within the nesting limit"))
      << lines.filter("parse").join('\n').toStdString();
  EXPECT_EQ(client.calls, QStringList{"create"});
  EXPECT_EQ(page->codeField()->text(), "");
  EXPECT_EQ(page->phase(), QrLoginPage::Phase::showing);
}

TEST_F(QrLoginPageTest, ARejectionWhileValidatingStillDeliversTheLateTokenOnce) {
  auto page = open();
  // Closed after open() and before the pin, so the check starts and then hangs, which gives the
  // test time to send more messages during it.
  client.gateOpen = false;
  push(0, pin("654321"));
  spin();
  EXPECT_TRUE(page->validating());
  EXPECT_FALSE(page->codeField()->isEnabled());
  // A second pin while the first is checked replaces the text, starts nothing.
  push(0, pin("111111"));
  // The rejection changes the phase and stops the hub but does not cancel the check under way,
  // whose token is still expected below.
  push(0, {{"what", "host-app-did-reject-request"}});
  spin();
  EXPECT_EQ(page->phase(), QrLoginPage::Phase::denied);
  EXPECT_TRUE(hubs[0]->stopped);
  EXPECT_TRUE(page->refreshButton()->isVisibleTo(page.get()));
  EXPECT_FALSE(page->codeField()->isVisibleTo(page.get()));
  // The picture is taken only when the variable names a directory; without it the checks of the
  // test stay the same.
  if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    page->grab().save(dir + QStringLiteral("/qr_login_page_denied.png"));
  }
  // The held check now picks up the default answer, so "TOKEN" arrives on a page that is already
  // denied.
  client.gateOpen = true;
  spin(80);
  EXPECT_EQ(tokens, QStringList{"TOKEN"});
  // The second pin, 111111, is missing here: it came while the first was being checked and made no
  // call of its own.
  EXPECT_EQ(client.calls, (QStringList{"create", "code:654321@1"}));
  // Calls validate() directly, since the code field is hidden by now. The token list must stay at
  // one entry although the same code would be accepted again.
  auto again = page->validate(QStringLiteral("654321"));
  spin();
  EXPECT_EQ(tokens, QStringList{"TOKEN"});
}

// What the code field sends and what a refusal shows.
TEST_F(QrLoginPageTest, TypedCodes) {
  // One typed text and what must follow: call is the client's second entry, after "create", and an
  // error of none also means an empty error label.
  struct Case {
    const char* name;
    QString typed;
    std::function<QrLoginValidation(QString)> answer;
    QString call;
    std::optional<QString> error;
    QrLoginPage::Phase phase;
    bool token;
  };
  const auto accepted = [](QString) { return QrLoginValidation{0, QStringLiteral("TOKEN"), {}}; };
  const auto refused = [](QString) -> QrLoginValidation { throw app::BusinessApiError(260, "Wrong code, try again"); };
  // Result 0 but no token. The two kinds of code part here: a reviewer code keeps the page showing
  // with "Login error", while a regular code moves it to the error phase without an error text.
  const auto noToken = [](QString) { return QrLoginValidation{0, {}, {}}; };
  const std::vector<Case> cases = {
      {"a right code signs in", "  123456 ", accepted, "code:123456@1", std::nullopt, QrLoginPage::Phase::showing, true},
      {"a login-as link goes as a reviewer code", "pelorin://login-as?user-id=REV-42", accepted, "reviewer:REV-42",
       std::nullopt, QrLoginPage::Phase::showing, true},
      {"a long text that is not digits goes as a reviewer code", "abc1234567", accepted, "reviewer:abc1234567",
       std::nullopt, QrLoginPage::Phase::showing, true},
      {"a refused code shows the server's message and keeps the page", "000000", refused, "code:000000@1",
       QStringLiteral("Wrong code, try again"), QrLoginPage::Phase::showing, false},
      {"a refused reviewer code shows the server's message", "pelorin://login-as?user-id=BAD", refused,
       "reviewer:BAD", QStringLiteral("Wrong code, try again"), QrLoginPage::Phase::showing, false},
      {"a reviewer code accepted without a token shows the fallback", "pelorin://login-as?user-id=X", noToken,
       "reviewer:X", QStringLiteral("Login error"), QrLoginPage::Phase::showing, false},
      {"a regular code accepted without a token ends the request", "123456", noToken, "code:123456@1", std::nullopt,
       QrLoginPage::Phase::error, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hubs.clear();
    // Needed in this table because accepted cases leave a token behind, which would spoil the
    // count of the next case.
    tokens.clear();
    client = FakeQrClient{};
    client.answer = c.answer;
    auto page = open();
    page->codeField()->setText(c.typed);
    EXPECT_TRUE(page->submitButton()->isEnabled());
    page->submitButton()->click();
    spin();
    // value(1) gives an empty string when the page made no second call, so a missing call fails
    // the comparison instead of reading past the end of the list.
    EXPECT_EQ(client.calls.value(1), c.call);
    EXPECT_EQ(page->error(), c.error);
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("QrLoginError"))->text(), c.error.value_or(QString()));
    EXPECT_EQ(page->phase(), c.phase);
    EXPECT_EQ(tokens.size(), c.token ? 1 : 0);
    // Holds for every case in the table: once the check is over, the field can be used again, even
    // where the phase has become error.
    EXPECT_FALSE(page->validating());
    EXPECT_TRUE(page->codeField()->isEnabled());
    if (c.error) {
      EXPECT_FALSE(hubs[0]->stopped);  // a refusal keeps the hub
    }
  }
}

TEST_F(QrLoginPageTest, PasteTakesTheTrimmedClipboardAndLeavesTheFieldForABlankOne) {
  auto page = open();
  page->codeField()->setText(QStringLiteral("12"));
  // An empty clipboard and one with only white space count the same: trimmed, "  \n\t " has
  // nothing left, so the "12" stays.
  for (const QString& blank : {QString(), QStringLiteral("  \n\t ")}) {
    clipboard = blank;
    page->pasteButton()->click();
    EXPECT_EQ(page->codeField()->text(), "12");
  }
  clipboard = QStringLiteral(" 987654\n");
  page->pasteButton()->click();
  EXPECT_EQ(page->codeField()->text(), "987654");
  // The pasted text replaces the "12" instead of joining it, and the cursor stands after its six
  // characters, ready for more typing.
  EXPECT_EQ(page->codeField()->cursorPosition(), 6);
  spin();
  EXPECT_EQ(client.calls, QStringList{"create"});  // pasting does not validate
}

TEST_F(QrLoginPageTest, AFailedTaskShowsTheSheetAndRefreshRetries) {
  // Set before open(), because the page asks for its first task while that call spins.
  client.failCreate = true;
  auto page = open();
  EXPECT_EQ(page->phase(), QrLoginPage::Phase::error);
  EXPECT_EQ(sheets, QStringList{"No more tasks"});
  // The hub's address is made from the task's session and request id, so without a task no hub is
  // built.
  EXPECT_TRUE(hubs.empty());
  if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    page->grab().save(dir + QStringLiteral("/qr_login_page_error.png"));
  }
  client.failCreate = false;
  page->refreshButton()->click();
  spin();
  EXPECT_EQ(page->phase(), QrLoginPage::Phase::showing);
  // The failed try took no number, so the retry gets request 1.
  EXPECT_EQ(page->task()->requestId, 1);
}

TEST_F(QrLoginPageTest, TheCompanionLinkOpensTheCompanionAppElseTheTaskUrl) {
  app::QrLoginPageDelegate d = app::QrLoginPageDelegate::standard();
  d.createTask = []() -> QCoro::Task<QrLoginTask> {
    QrLoginTask t;
    t.requestId = 7;
    t.url = QStringLiteral("https://sso.example/qr?req=7&k=abc");
    co_return t;
  };
  d.tapLinkLabel = QStringLiteral("open it on this device");
  // Takes only the link builder from the companion delegate; the rest stays standard, with the
  // task made above in place of the client's.
  d.tapLinkUri = app::QrLoginPageDelegate::hv(app::lookupAppLocalizations(app::AppLocale::fromName(u"en"))).tapLinkUri;
  auto page = open(d);
  page->openTapLink();
  EXPECT_EQ(opened, QStringList{"hv://auth?req=7&k=abc"});
  openWorks = false;
  page->openTapLink();
  // mid(1) skips the entry of the first tap. The second tap tries the companion link, is told it
  // did not open, and then tries the task's address, which gives two entries.
  EXPECT_EQ(opened.mid(1), (QStringList{"hv://auth?req=7&k=abc", "https://sso.example/qr?req=7&k=abc"}));
}

// The confirmation code reaches the log by its length only, whether the
// payload comes as a JSON text or as an object.
TEST_F(QrLoginPageTest, PushLinesNameTheCodeByItsLength) {
  auto page = open();
  push(0, pin("482913"));
  spin();
  // Sends the same pin as an object instead of the text that push() makes of it, so both ways of
  // reading a payload pass through the log.
  hubs.at(0)->handler(json::array({pin("482913")}));
  spin();
  const QString all = lines.join('\n');
  EXPECT_FALSE(all.contains("482913")) << all.toStdString();
  // Counts over both pushes together, so a log line with the length that is added or dropped on
  // either path changes this number.
  EXPECT_EQ(all.count("6 chars"), 4) << all.toStdString();
  EXPECT_TRUE(lines.contains("[QrLogin] push what=host-app-did-send-pin value=6 chars")) << all.toStdString();
  EXPECT_EQ(client.calls.value(1), "code:482913@1");  // the code itself still goes to the server
}

// Without the hub the code can still be typed and validated.
TEST_F(QrLoginPageTest, AFailedHubConnectionLeavesTheTypedCode) {
  // The factory copies this text into the hub when it is built, so setting it after open() would
  // not affect the page's first hub.
  hubStartError = QStringLiteral("connection refused");
  auto page = open();
  EXPECT_TRUE(lines.contains("[QrLogin] push connect failed: connection refused"));
  page->codeField()->setText("123456");
  page->submitButton()->click();
  spin();
  EXPECT_EQ(client.calls.value(1), "code:123456@1");
  EXPECT_EQ(tokens, QStringList{"TOKEN"});
}

// Where the link's own address does not open, the task's address is opened
// only when it is a web page over https or the companion app's sign-in link.
TEST_F(QrLoginPageTest, TheTapLinkFallsBackOnlyToHttpsOrTheCompanionLink) {
  const struct {
    QString url;
    bool opens;
  } cases[] = {{"https://sso.example/qr?req=7", true},
               {"hv://auth?req=7", true},
               {"http://sso.example/qr?req=7", false},
               {"file:///etc/passwd", false},
               {"HV://evil?req=7", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    app::QrLoginPageDelegate d = app::QrLoginPageDelegate::standard();
    // The lambda is itself the coroutine, so url lives in the closure and not in the coroutine's
    // frame. It is read here without a wait before it; with one, the closure would have to outlive
    // that wait.
    d.createTask = [url = c.url]() -> QCoro::Task<QrLoginTask> {
      QrLoginTask t;
      t.requestId = 7;
      t.url = url;
      co_return t;
    };
    d.tapLinkLabel = QStringLiteral("open it on this device");
    // Gives no link at all, so the task's address is the only one left to try, and an empty list
    // means that nothing was handed to the system.
    d.tapLinkUri = [](const QrLoginTask&) { return std::optional<QUrl>(); };
    opened.clear();
    auto page = open(d);
    page->openTapLink();
    EXPECT_EQ(opened, c.opens ? QStringList{c.url} : QStringList{});
  }
}

// Runs the page inside the whole screen, with the fixture's client and hubs passed in through the
// options, to check what the screen makes of the page's token.
TEST_F(QrLoginPageTest, TheScreenClosesOnceWithTheTokenAndNoTaskId) {
  app::FaceVerificationOptions options;
  options.startInQrLogin = true;
  options.appBarTitle = QStringLiteral("Log in with QR code");
  options.qrLoginServices.api = &client;
  options.qrLoginServices.buildHub = hubFactory();
  options.qrLoginServices.print = [](QString) {};
  app::FaceVerificationScreen screen(options);
  std::vector<app::FaceVerificationToken> results;
  // std::get throws if the result is of another kind, so a face-password request would fail the
  // test here instead of being counted as a token.
  screen.onResult = [&](app::FaceVerificationResult r) { results.push_back(std::get<app::FaceVerificationToken>(r)); };
  screen.resize(480, 720);
  spin();
  EXPECT_EQ(screen.inputMode(), app::FaceInputMode::qrLogin);
  ASSERT_NE(screen.qrLoginPage(), nullptr);
  // The page follows the theme: light text on the dark theme's black.
  auto* instruction = screen.findChild<QLabel*>(QStringLiteral("QrLoginInstruction"));
  ASSERT_NE(instruction, nullptr);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(&screen, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    spin();
    // Checked on a screen that is already open, so the label has to be restyled when the theme
    // changes: no "#ffffff" in the light round, and one in the dark round.
    EXPECT_EQ(instruction->styleSheet().contains("#ffffff"), dark);
    if (!dir.isEmpty()) screen.grab().save(dir + (dark ? u"/qr_login_screen_dark.png"_qs : u"/qr_login_screen_light.png"_qs));
  }
  push(0, pin("123456"));
  spin();
  // An assertion that ends the test, because the lines below read results[0].
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].userId, "TOKEN");
  EXPECT_FALSE(results[0].taskId.has_value());
}

// The page while its task is being created, and the companion variant with
// its link, light and dark (the showing, denied and error pages have theirs above).
TEST_F(QrLoginPageTest, ScreenshotsOfTheCreatingPageAndTheCompanionVariant) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  const app::AppLocalizations en = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  // Closed before the first open(), so that page stays in the creating phase through both theme
  // rounds.
  client.createGateOpen = false;
  auto creating = open();
  EXPECT_EQ(creating->phase(), QrLoginPage::Phase::creating);
  app::QrLoginPageDelegate hv = app::QrLoginPageDelegate::hv(en);
  // The companion makes its own task, so the closed gate of the client does not hold it, and both
  // phases can be seen side by side.
  hv.createTask = []() -> QCoro::Task<QrLoginTask> {
    QrLoginTask t;
    t.requestId = 7;
    t.url = QStringLiteral("https://sso.example/qr?req=7&k=abc");
    co_return t;
  };
  auto companion = open(hv);
  ASSERT_EQ(companion->phase(), QrLoginPage::Phase::showing);
  EXPECT_EQ(companion->instructionText(), "Scan this code in the Hushvane app, or");
  for (const bool dark : {false, true}) {
    for (QrLoginPage* page : {creating.get(), companion.get()}) {
      kit::ThemeData::install(page, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    }
    spin();
    EXPECT_EQ(creating->phase(), QrLoginPage::Phase::creating);
    // Placed after the phase check, so a run without a screenshot directory still goes through
    // both themes and skips only the saving.
    if (dir.isEmpty()) continue;
    const QString theme = dark ? u"dark"_qs : u"light"_qs;
    creating->grab().save(dir + u"/qr_login_page_creating_"_qs + theme + u".png"_qs);
    companion->grab().save(dir + u"/qr_login_page_companion_"_qs + theme + u".png"_qs);
  }
  client.createGateOpen = true;  // the held request ends before the client goes
  spin();
  EXPECT_EQ(creating->phase(), QrLoginPage::Phase::showing);
}

}  // namespace
