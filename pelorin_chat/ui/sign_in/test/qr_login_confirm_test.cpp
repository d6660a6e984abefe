// QR sign-in confirmation and the activation-error handler over recording fakes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

#include "errors/api_error.h"
#include "ui/sign_in/qr_login_confirm.h"

namespace {

// Runs confirmQrLoginRequest and handleActivationErrorIfNeeded, both coroutines, against services
// made of lambdas that record what was called. A test sets switches in Steps or Handler, starts
// the coroutine, lets spin pump the Qt event loop, then compares the recorded calls or counters.
// The lambdas hold a raw pointer to that state, so it has to outlive the run. Most fake steps
// finish at once, but the fake sheet suspends until the test resumes it, which keeps a sheet open
// while a second error arrives.
void spin(int ms = 30) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Steps {
  bool allow = true, pin = true, owner = true;
  std::optional<app::vcapp::UseQrCodeResponse> reply = app::vcapp::UseQrCodeResponse{};
  QStringList calls;
};

// Steps that have a switch log their name before they read it, so a refused step is still in the
// list, as its last entry.
app::QrLoginConfirmServices fakes(Steps* s) {
  app::QrLoginConfirmServices f;
  f.askAllow = [s](QWidget*) -> QCoro::Task<bool> {
    s->calls << QStringLiteral("ask");
    const bool v = s->allow;
    co_return v;
  };
  f.ensurePinConfigured = [s](QWidget*) -> QCoro::Task<bool> {
    s->calls << QStringLiteral("pin");
    const bool v = s->pin;
    co_return v;
  };
  f.confirmOwner = [s](QWidget*, QString reason) -> QCoro::Task<bool> {
    s->calls << QStringLiteral("owner:") + reason;
    const bool v = s->owner;
    co_return v;
  };
  f.useQrCode = [s](QString uri) -> QCoro::Task<app::vcapp::UseQrCodeResponse> {
    s->calls << QStringLiteral("use:") + uri;
    // An empty reply stands for a failed call. The throw happens inside the coroutine, so the
    // exception reaches the code under test where it awaits the task, after "use:" has been
    // logged.
    if (!s->reply) throw std::runtime_error("network down");
    app::vcapp::UseQrCodeResponse copy = *s->reply;
    co_return copy;
  };
  // Puts the code into the text, so "text 42" proves that 42 itself was looked up.
  f.errorTextForCode = [](int code) -> QCoro::Task<QString> { co_return QStringLiteral("text %1").arg(code); };
  f.showError = [s](QWidget*, QString title, QString message) -> QCoro::Task<> {
    s->calls << QStringLiteral("error:") + title + u'|' + message;
    co_return;
  };
  f.showResultMessage = [s](QWidget*, app::vcapp::ResultMessage m) -> QCoro::Task<> {
    s->calls << QStringLiteral("result:") + m.title.value_or(QString());
    co_return;
  };
  f.showConfirmed = [s](QWidget*) -> QCoro::Task<> {
    s->calls << QStringLiteral("confirmed");
    co_return;
  };
  return f;
}

class QrConfirmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication refers to argc and argv for its whole lifetime, hence the statics.
    static int argc = 1;
    static char name[] = "qr_confirm_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  // The task stays in a local while the loop runs. Calls pile up in the shared Steps, so a test
  // that runs twice assigns a fresh Steps in between.
  QStringList run() {
    auto task = app::confirmQrLoginRequest(&context, QStringLiteral("pelorin://login-request/K1"), fakes(&s));
    spin();
    return s.calls;
  }
  Steps s;
  QWidget context;
};

TEST_F(QrConfirmTest, AllowedByTheOwnerSignsTheOtherDeviceIn) {
  EXPECT_EQ(run(), (QStringList{"ask", "pin", "owner:Sign-in on a new device", "use:pelorin://login-request/K1", "confirmed"}));
}

TEST_F(QrConfirmTest, EachRefusalEndsBeforeTheServerCall) {
  s.pin = false;  // the PIN set-up was cancelled
  EXPECT_EQ(run(), (QStringList{"ask", "pin"}));
  // Also empties the call list; otherwise the next list would begin with the "ask" and "pin" of
  // the run before.
  s = Steps{};
  s.allow = false;
  EXPECT_EQ(run(), QStringList{"ask"});
  s = Steps{};
  s.owner = false;
  // The owner entry being last shows that no server call and no error followed the refusal.
  EXPECT_EQ(run().last(), QStringLiteral("owner:Sign-in on a new device"));
}

TEST_F(QrConfirmTest, ServerAnswers) {
  s.reply->result = 42;
  EXPECT_EQ(run().last(), QStringLiteral("error:Sign-in on a new device|text 42"));
  s = Steps{};
  s.reply->message = app::vcapp::ResultMessage{};
  s.reply->message->title = QStringLiteral("Signed in elsewhere");
  EXPECT_EQ(run().last(), QStringLiteral("result:Signed in elsewhere"));
  s = Steps{};
  s.reply.reset();
  // The title is empty, so the bar follows the colon directly. The message after it is left open.
  EXPECT_TRUE(run().last().startsWith(u"error:|"_qs));
}

// ---- activation errors ----

struct Handler {
  bool stored = true;
  int sheets = 0, logouts = 0, pops = 0;
  QStringList shown;
  // Coroutines waiting in an open sheet. A handle does not own its frame and may be resumed only
  // once per suspension.
  std::vector<std::coroutine_handle<>> openSheets;
  QWidget root;
};

// Awaitable that always suspends and parks the caller's handle in the Handler, so the sheet counts
// as open until the test resumes it.
struct SheetOpen {
  Handler* h;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> c) { h->openSheets.push_back(c); }
  void await_resume() const noexcept {}
};

app::ActivationErrorServices handlerFakes(Handler* h) {
  app::ActivationErrorServices s;
  s.hasActivation = [h]() -> QCoro::Task<bool> {
    const bool v = h->stored;
    co_return v;
  };
  s.rootContext = [h] { return &h->root; };
  s.showSheet = [h](QWidget*, QString message, std::optional<int> code) -> QCoro::Task<> {
    ++h->sheets;
    // Recorded before the suspension, so a test can check the text while the sheet is still open.
    h->shown << message + (code ? QStringLiteral(" code=%1").arg(*code) : QString());
    SheetOpen open{h};
    co_await open;
  };
  s.logout = [h]() -> QCoro::Task<> {
    ++h->logouts;
    co_return;
  };
  s.popToFirst = [h] { ++h->pops; };
  return s;
}

// The second call comes while the first sheet is open. It has its own services object, so what
// holds it back is state shared across calls, the one activationSheetInProgress reports.
TEST_F(QrConfirmTest, TwoActivationErrorsAtOnceGiveOneSheetAndOneSignOut) {
  Handler h;
  auto first = app::handleActivationErrorIfNeeded(std::nullopt, 117, nullptr, handlerFakes(&h));
  auto second = app::handleActivationErrorIfNeeded(QStringLiteral("other"), std::nullopt, nullptr, handlerFakes(&h));
  spin();
  EXPECT_EQ(h.sheets, 1);
  EXPECT_EQ(h.shown, QStringList{QStringLiteral("Security session is invalid. Please log in again. code=117")});
  EXPECT_TRUE(app::activationSheetInProgress());
  // The exchange empties the member first, so a sheet opened during a resume would not change the
  // vector being walked.
  for (auto c : std::exchange(h.openSheets, {})) c.resume();
  spin();
  EXPECT_EQ(h.logouts, 1);
  EXPECT_EQ(h.pops, 1);
  EXPECT_FALSE(app::activationSheetInProgress());
}

TEST_F(QrConfirmTest, WithoutAnActivationTheSignOutIsSilent) {
  Handler h;
  // With nothing stored the sheet is skipped, yet the sign-out and the return to the first page
  // still happen once each.
  h.stored = false;
  auto task = app::handleActivationErrorIfNeeded(QStringLiteral("x"), std::nullopt, nullptr, handlerFakes(&h));
  spin();
  EXPECT_EQ(h.sheets, 0);
  EXPECT_EQ(h.logouts, 1);
  EXPECT_EQ(h.pops, 1);
}

}  // namespace
