// The face-password sign-in over a fake FacePasswordApi, driven through its
// real sheets: accepted, wrong with attempts left, no attempts left with a
// wait, "Forgot?" and its ways sheet, dismissed, another way, a new account.
// The recovery over a recording account and face check: cancelled at its
// intro (reached from the change form's "Forgot?"), a failed reset check,
// no face task, and a new password saved with the face task.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <deque>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "errors/api_error.h"
#include "soap/xml_element.h"
#include "ui/sign_in/face_password_ui.h"
#include "ui/sign_in/test/face_password_test_support.h"

namespace {

// Runs the event loop for the whole time given, whatever happens in it; waitForUi is the one to
// use where there is a condition to wait for.
void settleUi(int ms = 60) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}
// done is asked before any event is processed and once more after the loop, so it must give the
// same answer when repeated. A condition that comes true in the last round still counts.
bool waitForUi(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// limits holds attemptsLeft, then retryAfterSec. Without it the error carries no XML document,
// which stands for limits unknown, not for zero.
app::BusinessApiError rejection(int code, std::optional<std::pair<int, int>> limits = std::nullopt) {
  if (!limits) return app::BusinessApiError(code, QStringLiteral("server says"));
  const QByteArray xml = QStringLiteral("<r><attemptsLeft>%1</attemptsLeft><retryAfterSec>%2</retryAfterSec></r>")
                             .arg(limits->first)
                             .arg(limits->second)
                             .toUtf8();
  return app::BusinessApiError(code, QStringLiteral("server says"), app::parseXmlDocument(xml));
}

// Answers each call with the next scripted reply: a token or a rejection.
class FakeFacePasswordApi : public app::FacePasswordApi {
 public:
  using Reply = std::variant<QString, app::BusinessApiError>;
  std::deque<Reply> replies;
  QStringList calls;  // "check:<password>" or "reset:<password>"

  QCoro::Task<QString> check(QString password) override { return answer(QStringLiteral("check:") + password); }
  QCoro::Task<QString> reset(QString newPassword) override { return answer(QStringLiteral("reset:") + newPassword); }

 private:
  QCoro::Task<QString> answer(QString call) {
    // Recorded before the reply is looked at, so a refused or unscripted call shows up in calls
    // too.
    calls << call;
    if (replies.empty()) throw std::runtime_error("no reply scripted");
    Reply reply = replies.front();
    replies.pop_front();
    if (auto* error = std::get_if<app::BusinessApiError>(&reply)) throw *error;
    co_return std::get<QString>(reply);
  }
};

// Runs a login flow on a real window with a navigator and one page as its context. start()
// launches the flow, the helpers act as the user on the visible sheets, and run() stores the
// outcome in result before it sets finished, so tests wait for finished and then read result.
class FacePasswordLoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they must be static.
    static int argc = 1;
    static char name[] = "face_password_ui_test";
    static char* argv[] = {name};
    // A derived fixture runs this setup again for its own suite, and a process can hold only one
    // application object.
    if (!qApp) new QApplication(argc, argv);
  }
  FacePasswordLoginTest() {
    window.resize(420, 820);
    navigator = new kit::Navigator(&window);
    navigator->resize(420, 820);
    context = new QWidget;
    navigator->push(new kit::PageRoute([this](QWidget*) { return context; }));
    window.show();
    settleUi();
  }

  // A flow still showing a sheet ends with its context before the fixture goes.
  ~FacePasswordLoginTest() override {
    // The navigator goes first, and its pages and open sheets with it; the flow then has to end
    // while api, result and finished still exist, since it uses them. Deleting a child takes it
    // off its parent window, so the window does not delete it again.
    delete navigator;
    if (flow) waitForUi([this] { return finished; });
  }

  // finished and result are not reset here; a test that starts more than one flow does that
  // itself. Assigning flow drops the task of the previous run.
  void start(QList<app::FacePasswordLoginWay> ways = {}) {
    flow = std::make_unique<QCoro::Task<>>(run(context, std::move(ways)));
    settleUi();
  }
  QCoro::Task<> run(QWidget* on, QList<app::FacePasswordLoginWay> ways) {
    auto login = app::runFacePasswordLogin(on, std::move(ways), api);
    result = co_await std::move(login);
    finished = true;
  }

  // The form sheet on top, once it is shown.
  app::FacePasswordForm* form() { return app::test::shownFacePasswordForm(&window); }
  void submit(app::FacePasswordForm* f, const QString& password, const QString& repeat = {}) {
    f->passwordEdit()->setText(password);
    // An empty repeat means the same text as the password, so a mismatch has to be given
    // explicitly.
    if (f->repeatEdit()) f->repeatEdit()->setText(repeat.isEmpty() ? password : repeat);
    QTest::mouseClick(f->form()->submitButton(), Qt::LeftButton);
    settleUi(150);
  }
  QWidget* named(const QString& name) {
    QWidget* found = nullptr;
    // The condition itself stores the widget. If several visible ones share the name, the last one
    // found is returned; after 3 s without one, null.
    waitForUi([&] {
      for (auto* w : window.findChildren<QWidget*>(name)) {
        if (w->isVisible()) found = w;
      }
      return found != nullptr;
    });
    return found;
  }
  bool showsText(const QString& text) { return app::test::showsText(&window, text); }
  void clickButton(const QString& text) {
    if (!app::test::clickButton(&window, text)) ADD_FAILURE() << "no button " << text.toStdString();
    settleUi(150);
  }
  void tap(QWidget* row) {
    // ASSERT leaves only this helper, not the test that called it; it keeps the click below off a
    // null row.
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    settleUi(150);
  }
  void dismissTop() {
    navigator->pop();
    settleUi(150);
  }
  void forgot(app::FacePasswordForm* f) {
    ASSERT_TRUE(f->forgotLink());
    emit f->forgotLink()->linkActivated(QStringLiteral("forgot"));
    settleUi(150);
  }

  QWidget window;
  kit::Navigator* navigator = nullptr;
  QWidget* context = nullptr;
  FakeFacePasswordApi api;
  std::unique_ptr<QCoro::Task<>> flow;
  std::optional<app::FacePasswordLoginResult> result;
  bool finished = false;
};

// A way's key forms its row's object name, as in FacePasswordWay-passkey, and comes back as
// otherWay when the row is tapped.
const QList<app::FacePasswordLoginWay> kWays{
    {QStringLiteral("pelorin-qr"), kit::Icon::apps, QStringLiteral("With a QR code"), QStringLiteral("hint")},
    {QStringLiteral("passkey"), kit::Icon::fingerprint, QStringLiteral("Passkey"), QStringLiteral("hint")},
};

TEST_F(FacePasswordLoginTest, AcceptedPasswordGivesTheToken) {
  api.replies = {QStringLiteral("TOKEN-1")};
  start();
  app::FacePasswordForm* f = form();
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->repeatEdit());  // the enter form has one field and no rules
  EXPECT_TRUE(f->forgotLink());
  submit(f, QStringLiteral("12345"));  // digits only pass the enter form
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  EXPECT_EQ(api.calls, QStringList{QStringLiteral("check:12345")});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->token, QStringLiteral("TOKEN-1"));
  EXPECT_FALSE(result->otherWay);
}

TEST_F(FacePasswordLoginTest, WrongPasswordStaysOnTheFormWithTheAttemptsLeft) {
  // First a refusal with 3 attempts left, then one without limits, then the token. f serves all
  // three submits, so the form must stay the same object after a refusal.
  api.replies = {rejection(271, std::pair{3, 0}), rejection(271), QStringLiteral("TOKEN-2")};
  start();
  app::FacePasswordForm* f = form();
  ASSERT_TRUE(f);
  submit(f, QStringLiteral("wrong-1"));
  EXPECT_FALSE(finished);
  EXPECT_TRUE(f->passwordEdit()->text().isEmpty());  // cleared
  // The message outlives the emptying because a 271 rejection in the enter form is marked cleared
  // and so matches an empty value.
  EXPECT_EQ(f->form()->storedError(0), QStringLiteral("Wrong password, attempts left: 3"));
  // Without limits in the reply: the plain text.
  submit(f, QStringLiteral("wrong-2"));
  EXPECT_EQ(f->form()->storedError(0), QStringLiteral("Wrong password"));
  submit(f, QStringLiteral("right-1"));
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  EXPECT_EQ(result->token, QStringLiteral("TOKEN-2"));
  EXPECT_EQ(api.calls.size(), 3);
}

TEST_F(FacePasswordLoginTest, NoAttemptsLeftClosesTheFormAndTellsTheWait) {
  // 61 s rounds up to 2 minutes, as (61 + 59) / 60 is 2. With limits but no wait, 272 at login
  // asks for the face check; without limits the server's message stands alone, with no title.
  struct Case {
    app::BusinessApiError error;
    const char* text;
    const char* title;  // nullptr: none
  } cases[] = {
      {rejection(271, std::pair{0, 61}), "Try again in 2 min.", "No attempts left"},
      {rejection(272, std::pair{0, 0}), "Pass the face check again.", "No attempts left"},
      {rejection(272), "server says", nullptr},
  };
  for (const Case& c : cases) {
    // Left true from the case before, finished would end the wait below at once.
    finished = false;
    result.reset();
    api.replies = {c.error};
    start();
    submit(form(), QStringLiteral("wrong-1"));
    ASSERT_TRUE(waitForUi([&] { return showsText(QString::fromUtf8(c.text)); })) << c.text;
    EXPECT_EQ(showsText(QStringLiteral("No attempts left")), c.title != nullptr) << c.text;
    EXPECT_FALSE(finished);  // until the sheet is closed
    clickButton(QStringLiteral("Got it"));
    ASSERT_TRUE(waitForUi([this] { return finished; })) << c.text;
    EXPECT_FALSE(result) << c.text;
  }
}

// Popping the form stands for the user closing it: the flow must end with an empty result and send
// nothing.
TEST_F(FacePasswordLoginTest, DismissedFormEndsWithNothing) {
  start();
  ASSERT_TRUE(form());
  dismissTop();
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  EXPECT_FALSE(result);
  EXPECT_TRUE(api.calls.isEmpty());
}

TEST_F(FacePasswordLoginTest, ForgotOffersTheWaysAndClosingThemReturnsToTheForm) {
  start(kWays);
  app::FacePasswordForm* first = form();
  forgot(first);
  ASSERT_TRUE(named(QStringLiteral("FacePasswordWays")));
  EXPECT_TRUE(named(QStringLiteral("FacePasswordWay-pelorin-qr")));
  // The reset explanation opens over the ways sheet and leaves it open.
  tap(named(QStringLiteral("FacePasswordResetElsewhere")));
  ASSERT_TRUE(named(QStringLiteral("FacePasswordHowTo")));
  clickButton(QStringLiteral("Got it"));
  EXPECT_TRUE(named(QStringLiteral("FacePasswordWays")));
  dismissTop();  // the ways sheet
  app::FacePasswordForm* again = form();
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  // Another way ends the flow with its key.
  forgot(again);
  tap(named(QStringLiteral("FacePasswordWay-passkey")));
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->otherWay, QStringLiteral("passkey"));
  EXPECT_FALSE(result->token);
}

TEST_F(FacePasswordLoginTest, WithoutOtherWaysTheSheetOffersNone) {
  start();
  forgot(form());
  ASSERT_TRUE(named(QStringLiteral("FacePasswordWays")));
  // Needs no waiting, because the ways sheet that would hold the row is already visible. The flow
  // is still open when the test ends; the fixture's destructor ends it.
  EXPECT_TRUE(window.findChildren<kit::SettingsListRow*>(QStringLiteral("FacePasswordWay-passkey")).isEmpty());
  EXPECT_FALSE(showsText(QStringLiteral("Sign in without the password")));
}

TEST_F(FacePasswordLoginTest, NewAccountAsksThenSetsANewPassword) {
  // 274 (the face has its maximum of accounts) returns to the entry; then a
  // second new account succeeds.
  api.replies = {rejection(274, std::pair{0, 0}), QStringLiteral("TOKEN-NEW")};
  start(kWays);
  // Used twice: it goes from the entry form through the ways sheet and the confirmation to the
  // create form. A failed ASSERT inside leaves only the lambda.
  auto newAccount = [this] {
    forgot(form());
    tap(named(QStringLiteral("FacePasswordNewAccount")));
    ASSERT_TRUE(waitForUi([this] { return showsText(QStringLiteral("Create a new account?")); }));
    clickButton(QStringLiteral("Create"));
  };
  newAccount();
  app::FacePasswordForm* create = form();
  ASSERT_TRUE(create->repeatEdit());
  EXPECT_FALSE(create->forgotLink());
  // The repeat equals the password here, so only the rules can stop this submit.
  submit(create, QStringLiteral("123456"));  // the rules hold in the create form: nothing sent
  EXPECT_TRUE(api.calls.isEmpty());
  submit(create, QStringLiteral("tulip-7"), QStringLiteral("tulip-8"));
  EXPECT_TRUE(api.calls.isEmpty());
  submit(create, QStringLiteral("tulip-7"));
  ASSERT_TRUE(waitForUi([this] { return showsText(QStringLiteral(
      "This face already has the maximum number of accounts, so a new one cannot be created. Sign in to an existing account.")); }));
  clickButton(QStringLiteral("Got it"));
  EXPECT_FALSE(finished);
  newAccount();
  submit(form(), QStringLiteral("tulip-9"));
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  // Exactly two calls: the submit against the rules and the mismatched one did not reach the API.
  EXPECT_EQ(api.calls, (QStringList{QStringLiteral("reset:tulip-7"), QStringLiteral("reset:tulip-9")}));
  EXPECT_EQ(result->token, QStringLiteral("TOKEN-NEW"));
}

// The recovery and the change form over a recording account.
class FacePasswordRecoveryTest : public FacePasswordLoginTest {
 protected:
  // Both are reset for tests that loop over cases: a saved value of false from the case before
  // would otherwise pass for the new run's answer.
  void startRecovery(bool showIntro) {
    finished = false;
    saved.reset();
    flow = std::make_unique<QCoro::Task<>>(recover(context, showIntro));
    settleUi();
  }
  void startChange() {
    flow = std::make_unique<QCoro::Task<>>(change(context));
    settleUi();
  }
  QCoro::Task<> recover(QWidget* on, bool showIntro) {
    // owner.account() returns functions that capture owner's address, so owner has to live as long
    // as the flow uses them.
    auto recovery = app::runFacePasswordRecovery(on, owner.account(), showIntro);
    saved = co_await std::move(recovery);
    finished = true;
  }
  QCoro::Task<> change(QWidget* on) {
    auto changing = app::runFacePasswordChange(on, owner.account());
    saved = co_await std::move(changing);
    finished = true;
  }

  app::test::RecordingFacePasswordAccount owner;
  // Empty until a flow has ended, then whether a new password was saved; comparing it with false
  // therefore also fails if the flow never set it.
  std::optional<bool> saved;
};

const QString kRecoveryTitle = QStringLiteral("Password recovery");
// The recorder writes "face:" followed by the title it was given, so this text must change
// together with kRecoveryTitle.
const QString kFaceCheck = QStringLiteral("face:Password recovery");

TEST_F(FacePasswordRecoveryTest, ForgotOnTheChangeFormOpensTheIntroAndCancelChecksNothing) {
  startChange();
  app::FacePasswordForm* f = form();
  ASSERT_TRUE(f && f->currentEdit());
  forgot(f);
  ASSERT_TRUE(waitForUi([this] { return showsText(kRecoveryTitle); }));
  clickButton(QStringLiteral("Cancel"));
  ASSERT_TRUE(waitForUi([this] { return finished; }));
  EXPECT_EQ(saved, false);
  EXPECT_TRUE(owner.calls.isEmpty());
}

TEST_F(FacePasswordRecoveryTest, FailedResetCheckShowsWhyAndEnds) {
  // A refusal shows its rejection sheet; any other failure the common error sheet.
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(rejection(272, std::pair{0, 120})), "Try again in 2 min."},
      {std::make_exception_ptr(std::runtime_error("disk full")), "The password operation failed. Try again."},
  };
  for (const auto& [failure, text] : cases) {
    owner.calls.clear();
    // The only scripted reply answers the first check, the one made without a task. For the
    // refusal, 120 s gives (120 + 59) / 60 = 2 minutes.
    owner.checkReplies = {failure};
    startRecovery(true);
    ASSERT_TRUE(waitForUi([this] { return showsText(kRecoveryTitle); }));
    clickButton(QStringLiteral("Next"));
    ASSERT_TRUE(waitForUi([&] { return showsText(QString::fromUtf8(text)); })) << text;
    EXPECT_FALSE(finished) << text;  // until the sheet is closed
    dismissTop();
    ASSERT_TRUE(waitForUi([this] { return finished; })) << text;
    EXPECT_EQ(saved, false);
    EXPECT_EQ(owner.calls, QStringList{QStringLiteral("check:-")});  // no face check
  }
}

TEST_F(FacePasswordRecoveryTest, WithoutAFaceTaskNothingIsSaved) {
  // The face check closed, and a QR sign-in's answer that carries no task.
  const std::optional<app::FaceVerificationResult> answers[] = {
      std::nullopt,
      app::FaceVerificationToken{QStringLiteral("alice"), std::nullopt},
  };
  // checkReplies stays empty, so the reset check passes and only the missing task can end the
  // flow. kFaceCheck as the last call proves that neither a check with a task nor a reset
  // followed.
  for (const auto& answer : answers) {
    owner.calls.clear();
    owner.faceResult = answer;
    startRecovery(false);
    ASSERT_TRUE(waitForUi([this] { return finished; }));
    EXPECT_EQ(saved, false);
    EXPECT_EQ(owner.calls, (QStringList{QStringLiteral("check:-"), kFaceCheck}));
  }
}

TEST_F(FacePasswordRecoveryTest, FaceTaskIsCheckedThenTheNewPasswordIsSavedWithIt) {
  // The task comes with either answer of the face check.
  const app::FaceVerificationResult answers[] = {
      app::FaceVerificationNeedsPassword{QStringLiteral("task-9")},
      app::FaceVerificationToken{QStringLiteral("alice"), QStringLiteral("task-9")},
  };
  for (const auto& answer : answers) {
    owner.calls.clear();
    owner.faceResult = answer;
    startRecovery(false);
    app::FacePasswordForm* create = form();
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->currentEdit());
    ASSERT_TRUE(create->repeatEdit());
    submit(create, QStringLiteral("tulip-7"));
    ASSERT_TRUE(waitForUi([this] { return finished; }));
    EXPECT_EQ(saved, true);
    // The order matters: a check without a task, the face check, a second check with its task, and
    // only then the reset that carries the same task.
    EXPECT_EQ(owner.calls, (QStringList{QStringLiteral("check:-"), kFaceCheck, QStringLiteral("check:task-9"),
                                        QStringLiteral("reset:tulip-7@task-9")}));
  }
}

}  // namespace
