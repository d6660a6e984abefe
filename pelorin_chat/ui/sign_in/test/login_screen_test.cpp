// The login screen over recording fakes: the provider list and its cache, the
// choice of the way, the web callback and its errors, the tail (activation
// with its keychain retry, account facts, the commit), the reviewer code,
// and the passkey way (its failure texts, the platform's client without a
// security key, the ceremony cancelled when the screen closes).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <qcorotimer.h>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "auth/auth_repository.h"
#include "auth/passkey_api.h"
#include "errors/api_error.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/sign_in/login_screen.h"
#include "utils/links/pelorin_links.h"
#include "utils/storage/keychain_locked_error.h"

namespace {

// Runs the event loop in slices of at most 10 ms until the condition holds or the time is up. The
// condition is read once more at the end, so one that turns true in the last slice still counts. A
// timeout gives false and fails nothing by itself, so a caller that depends on the result asserts
// it.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}
// Runs the event loop for the full time, with no early exit. It serves where there is no condition
// to wait for, such as the prefetch after a mount or a check that nothing more happens.
void settle(int ms = 50) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The display name is derived from the key, so "face" gets the name "face name".
app::SsoProvider provider(QString uid, QList<app::SignInNameAndValue> meta = {}) {
  app::SsoProvider p;
  p.uid = uid;
  p.name = uid + QStringLiteral(" name");
  p.meta = std::move(meta);
  return p;
}

QCoro::Task<> done() { co_return; }

// Holds both what the fakes saw and what they answer. The fakes keep a raw pointer to it, so it
// must outlive the screen. Assigning a new Recorder over the old one is fine, since the address
// stays the same, and it resets counts and answers together.
struct Recorder {
  int fetches = 0;
  QStringList languages;  // of each provider fetch and sign-in page
  QStringList prepared;  // provider keys
  QStringList opened;    // web sign-in URLs
  QList<std::pair<QString, bool>> activations;
  // Counts down with each failing call: 1 lets the retry succeed, 2 makes the retry fail as well.
  int activationFailures = 0;  // KeychainLockedError for the first n calls
  bool activationError = false;
  QList<app::LoginFacts> commits;
  QList<kit::ApiErrorSheetRequest> errors;
  QStringList snacks;
  QStringList passkeyTexts;
  bool passkeyCancelled = false;
  // Takes precedence over passkeyHold, and both take precedence over the scripted failure. The
  // client and the two timers below belong to the test that sets them.
  app::PasskeyClient* passkeyClient = nullptr;  // runs the platform ceremony when set
  QTimer* passkeyHold = nullptr;                // holds the ceremony until cancelled
  QTimer* sessionHold = nullptr;                // holds the session read until it fires
  bool sessionAsked = false;
  int infoRuns = 0;
  int passkeyCancels = 0;
  QStringList reviewerCodes;
  QStringList printed;
  QList<QUrl> openedExternally;
  int picks = 0;
  bool loggedIn = false;
  // What the fakes answer.
  std::optional<QString> host = QStringLiteral("https://127.0.0.1/sso/signin");
  // With the defaults from here on, a press signs in: one web provider, a callback carrying T1 and
  // an account id. A test changes just the answer it is about.
  QList<app::SsoProvider> providers{provider(QStringLiteral("pelorin-id"))};
  bool fetchFails = false;
  // Zero-based index into the offered list; empty stands for a picker closed without a choice.
  std::optional<int> pick;
  std::optional<QString> callback = QStringLiteral("pelorin://sso?action=signin&token=T1");
  std::optional<QString> authId = QStringLiteral("acc-1");
  app::vcapp::GetAccountInfoResponse info;
  bool infoFails = false;
  app::FaceVerificationOutcome face;
  int faceRuns = 0;
  app::CheckQrAuthCodeResponse reviewerReply{0, QStringLiteral("TOKEN-R")};
  QList<QStringList> facePasswordWays;  // the way keys each face-password flow offered
  std::optional<app::FacePasswordLoginResult> facePassword;
};

// The call is counted before it can fail, so a failed prefetch followed by a good fetch gives 2.
// The exception is kept in the task and reaches the screen where it awaits the result.
QCoro::Task<app::SsoProviderList> fakeFetch(Recorder* r) {
  ++r->fetches;
  if (r->fetchFails) throw std::runtime_error("fetch failed");
  app::SsoProviderList list;
  list.host = r->host;
  list.providers = r->providers;
  co_return list;
}
// Tests also read the recorded key as a sign that a way has started, since the face and passkey
// ways are prepared here too, not just the web one.
QCoro::Task<app::SsoInitInfoModel> fakePrepare(Recorder* r, QString key) {
  r->prepared << key;
  app::SsoInitInfoModel info;
  info.url = QStringLiteral("https://127.0.0.1/sso/signin?session=S&app=pelorin&provider=") + key;
  co_return info;
}
// Every attempt is recorded before it may throw, so the size of activations is the number of
// tries, failed ones included. The fatal error is checked first and leaves the countdown alone.
QCoro::Task<> fakeActivate(Recorder* r, QString token, bool newRegistration) {
  r->activations << std::pair{token, newRegistration};
  if (r->activationError) throw app::ActivationError(QStringLiteral("bad"));
  if (r->activationFailures > 0) {
    --r->activationFailures;
    throw app::KeychainLockedError(QStringLiteral("locked"));
  }
  co_return;
}
// Finishes at once unless a test supplies sessionHold. With it, the sign-in stays suspended here,
// and the test resumes it by restarting the timer at 0.
QCoro::Task<> fakeSession(Recorder* r) {
  r->sessionAsked = true;
  if (!r->sessionHold) co_return;
  // The timer must be running before it is awaited, because awaiting an inactive one does not
  // suspend. An hour is far beyond any wait in these tests, so it ends when a test decides.
  r->sessionHold->start(std::chrono::hours(1));
  co_await r->sessionHold;
}
QCoro::Task<app::vcapp::GetAccountInfoResponse> fakeInfo(Recorder* r) {
  // Counted before the failure, so 0 proves that the sign-in stopped before asking for account
  // facts.
  ++r->infoRuns;
  if (r->infoFails) throw std::runtime_error("no info");
  auto copy = r->info;  // co_return moves from lvalues
    co_return copy;
}

// Runs a real client against a fixed request. Whatever it throws passes through the await to the
// screen, as a failure of the real service would.
QCoro::Task<QString> platformPasskeyCeremony(app::PasskeyClient* client) {
  auto asking = client->get(QStringLiteral(R"({"challenge":"BAUG","rpId":"pelorin.example"})"));
  QString assertion = co_await std::move(asking);
  co_return assertion;
}

QCoro::Task<QString> failedPasskeyCeremony(const Recorder* r) {
  if (r->passkeyCancelled) throw app::PasskeyClientException(app::PasskeyFailure::cancelled, QStringLiteral("user"));
  throw app::PasskeyApiException(QStringLiteral("PasskeyEndGet"), 0, QStringLiteral("no sso token in response"));
  // Not reached, but the keyword makes this function a coroutine. Without it the exceptions would
  // leave the call itself instead of being stored in the task and rethrown at the await.
  co_return QString();
}

QCoro::Task<QString> heldPasskeyCeremony(QTimer* hold) {
  // Held until the cancel restarts the timer at 0. The timer's own awaiter, not
  // its private timeout signal, which a coroutine cannot take as an argument.
  hold->start(std::chrono::hours(1));
  co_await hold;
  throw app::PasskeyClientException(app::PasskeyFailure::cancelled, QStringLiteral("cancelled"));
}

// Binds every service of the screen to the recorder. The coroutine lambdas here run to their end
// without suspending, so their captures are read while the lambda object still exists.
app::SignInServices fakeServices(Recorder* r) {
  app::SignInServices s;
  s.fetchProviders = [r](QString language) {
    r->languages << language;
    return fakeFetch(r);
  };
  s.setLocalAuthEnabled = [](bool) { return done(); };
  s.prepareSso = [r](QString, QString language, QString key) {
    r->languages << language;
    return fakePrepare(r, key);
  };
  // The real parser, so the callback strings in the tests go through the same parsing as a real
  // sign-in result.
  s.parseSsoResult = [](QString uri) { return app::parseSsoCallbackUri(uri); };
  s.activate = [r](QString token, bool reg) { return fakeActivate(r, token, reg); };
  s.getAuthId = [r]() -> QCoro::Task<std::optional<QString>> { auto copy = r->authId;  // co_return moves from lvalues
    co_return copy; };
  s.retrieveSession = [r] { return fakeSession(r); };
  s.getAccountInfo = [r] { return fakeInfo(r); };
  // Sets the flag that isLoggedIn reports, so the screen sees its own commit. The flag stays set
  // until remount or a fresh Recorder clears it.
  s.loginWithAuth = [r](app::LoginFacts facts) -> QCoro::Task<> {
    r->commits << facts;
    r->loggedIn = true;
    co_return;
  };
  s.isLoggedIn = [r] { return r->loggedIn; };
  s.checkReviewerCode = [r](QString code) -> QCoro::Task<app::CheckQrAuthCodeResponse> {
    r->reviewerCodes << code;
    auto copy = r->reviewerReply;  // co_return moves from lvalues
    co_return copy;
  };
  s.faceVerification = [r](QWidget*, app::FaceMode, QList<app::SignInNameAndValue>,
                           QString) -> QCoro::Task<app::FaceVerificationOutcome> {
    ++r->faceRuns;
    auto copy = r->face;  // co_return moves from lvalues
    co_return copy;
  };
  // Records just the keys of the offered ways, one list per flow. A flow that offers nothing
  // therefore still adds an empty list, which differs from no flow at all.
  s.facePasswordLogin = [r](QWidget*, QList<app::FacePasswordLoginWay> ways)
      -> QCoro::Task<std::optional<app::FacePasswordLoginResult>> {
    QStringList keys;
    for (const auto& way : ways) keys << way.value;
    r->facePasswordWays << keys;
    auto copy = r->facePassword;  // co_return moves from lvalues
    co_return copy;
  };
  s.openWebAuth = [r](QWidget*, QUrl url, QString) -> QCoro::Task<std::optional<QString>> {
    r->opened << url.toString();
    auto copy = r->callback;  // co_return moves from lvalues
    co_return copy;
  };
  s.pickProvider = [r](QWidget*, QList<app::SsoProvider>) -> QCoro::Task<std::optional<int>> {
    ++r->picks;
    auto copy = r->pick;  // co_return moves from lvalues
    co_return copy;
  };
  s.showError = [r](QWidget*, kit::ApiErrorSheetRequest request) -> QCoro::Task<> {
    r->errors << request;
    co_return;
  };
  s.showSnack = [r](QWidget*, QString text) { r->snacks << text; };
  s.showPasskeyFailure = [r](QWidget*, QString text) -> QCoro::Task<> {
    r->passkeyTexts << text;
    co_return;
  };
  // A plain lambda that hands over to free functions. Those keep their parameters in their own
  // coroutine frame, so a ceremony held while the screen and its services are deleted still has a
  // valid timer pointer.
  s.passkeySignIn = [r]() -> QCoro::Task<QString> {
    if (r->passkeyClient) return platformPasskeyCeremony(r->passkeyClient);
    if (r->passkeyHold) return heldPasskeyCeremony(r->passkeyHold);
    return failedPasskeyCeremony(r);
  };
  // Restarting the timer at 0 wakes the held ceremony from the event loop, not inside this call.
  // The count therefore rises at once, while the cancelled exception follows later.
  s.cancelPasskey = [r] {
    ++r->passkeyCancels;
    if (r->passkeyHold) r->passkeyHold->start(0);
  };
  s.print = [r](QString line) { r->printed << line; };
  s.openExternally = [r](QUrl url) {
    r->openedExternally << url;
    return true;
  };
  return s;
}

class LoginScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static. There can be one application per process, hence the check before creating it.
    static int argc = 1;
    static char name[] = "login_screen_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  LoginScreenTest() {
    window.resize(400, 800);
    // A child of the window, created before the window is shown, so it appears together with it.
    navigator = new kit::Navigator(&window);
    navigator->resize(400, 800);
    window.show();
  }
  // Pushes a route that builds the screen over the fakes, then lets its first frame and prefetch
  // run. Answers the prefetch depends on, such as providers or fetchFails, must be set before this
  // call.
  app::LoginScreen* mount() {
    auto* route = new kit::PageRoute([this](QWidget* c) {
      screen = new app::LoginScreen(fakeServices(&r), c);
      return screen;
    });
    navigator->push(route);
    settle();
    return screen;
  }
  // A new screen after a sign-in (a signed-in screen stays busy until the gate removes it).
  void remount() {
    navigator->popUntilFirst();
    navigator->pop();
    delete navigator;
    navigator = new kit::Navigator(&window);
    navigator->resize(400, 800);
    // The window is already visible here, and a child added to a visible window stays hidden until
    // it is shown explicitly.
    navigator->show();
    // Reset before the new screen exists, so that it does not find itself signed in. The other
    // records are kept, which is why tests clear the ones they check again.
    r.loggedIn = false;
    mount();
  }
  // Presses the button's action and waits for its end.
  void press() {
    bool finished = false;
    // The test body is not a coroutine, so the task is kept in a member and driven by the event
    // loop until the flag is set.
    pending = std::make_unique<QCoro::Task<>>(run(screen->handleLogin(), &finished));
    waitFor([&finished] { return finished; });
    settle();
  }
  // Takes the task by value, so the wrapper's frame owns it until it ends. The flag is set after a
  // normal end; an exception out of the task would leave it false. Being static, it does not
  // depend on the fixture.
  static QCoro::Task<> run(QCoro::Task<> task, bool* finished) {
    co_await std::move(task);
    *finished = true;
  }

  // Declared first and so destroyed last. The window takes the navigator and its screens down with
  // it, and a closing screen may still call a fake that writes here.
  Recorder r;
  QWidget window;
  kit::Navigator* navigator;
  // Becomes null when the screen is deleted, by a test or along with its route, so a test can ask
  // whether the screen still exists.
  QPointer<app::LoginScreen> screen;
  std::unique_ptr<QCoro::Task<>> pending;
};

TEST_F(LoginScreenTest, SingleWebProviderSignsInThroughTheCallback) {
  mount();
  EXPECT_EQ(r.fetches, 1);  // the prefetch of the first frame
  // Setting this after the mount is early enough, because the fake reads the answer when the
  // sign-in asks for it. The padding in the name checks trimming: "  Alice " is committed as
  // "Alice".
  r.info.info = app::vcapp::UserInfo{};
  r.info.info->id = QStringLiteral(" 555 ");
  r.info.info->name = QStringLiteral("  Alice ");
  r.info.roles = QStringList{QStringLiteral("developer")};
  press();
  EXPECT_EQ(r.fetches, 1);  // the prefetch's result is shared
  // A single provider is taken without asking.
  EXPECT_EQ(r.picks, 0);
  ASSERT_EQ(r.prepared, QStringList{QStringLiteral("pelorin-id")});
  ASSERT_EQ(r.opened.size(), 1);
  ASSERT_EQ(r.activations.size(), 1);
  EXPECT_EQ(r.activations[0].first, QStringLiteral("T1"));
  EXPECT_FALSE(r.activations[0].second);
  ASSERT_EQ(r.commits.size(), 1);
  EXPECT_EQ(r.commits[0].authId, QStringLiteral("acc-1"));
  EXPECT_EQ(r.commits[0].name, QStringLiteral("Alice"));
  EXPECT_EQ(r.commits[0].roles, QStringList{QStringLiteral("developer")});
  EXPECT_TRUE(r.errors.isEmpty());
  // Signed in: busy stays until the gate removes the screen.
  EXPECT_TRUE(screen->busy());
}

TEST_F(LoginScreenTest, ProvidersAndTheSignInPageAreAskedForInTheScreensLanguage) {
  // Must exist before the mount, since the prefetch of the first frame already passes the language
  // on.
  new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(u"ar")));
  mount();
  press();
  // One entry comes from the prefetch and one from preparing the sign-in page. The press reuses
  // the fetched list and adds no third.
  EXPECT_EQ(r.languages, (QStringList{"ar", "ar"}));
}

TEST_F(LoginScreenTest, SignupActionRegistersAndOtherActionsAreErrors) {
  r.callback = QStringLiteral("pelorin://sso?action=signup&token=T2");
  mount();
  press();
  ASSERT_EQ(r.activations.size(), 1);
  EXPECT_TRUE(r.activations[0].second);

  r.activations.clear();
  r.callback = QStringLiteral("pelorin://sso?action=other&token=SECRET9&message=Nope");
  // The first sign-in succeeded and left its screen busy, so the second case needs a new one.
  remount();
  press();
  EXPECT_TRUE(r.activations.isEmpty());
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].message, QStringLiteral("Nope"));
  // The trace quotes the callback with the token's value replaced. Both sides are checked: the
  // value is absent and the placeholder is present, so a trace without the callback would fail
  // too.
  EXPECT_FALSE(r.errors[0].stackTrace.contains(u"SECRET9"_qs)) << r.errors[0].stackTrace.toStdString();
  EXPECT_TRUE(r.errors[0].stackTrace.contains(u"token=[redacted]"_qs));
  EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, CancelledFaceDetectionAndClosedScreensShowNothing) {
  // An error callback with this code counts as the user's own cancel, so no sheet appears and the
  // button is usable again for the next press.
  r.callback = QStringLiteral("pelorin://sso?action=error&code=user-cancel-face-detection");
  mount();
  press();
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_FALSE(screen->busy());
  r.callback.reset();  // closed by hand
  press();
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_TRUE(r.activations.isEmpty());
  EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, EmptyListsShowNoProvidersAndAreNotFetchedAgain) {
  // Variant 0 has a host but no providers, variant 1 a provider but an empty host. Both count as a
  // successful fetch with nothing to offer: two presses show two sheets, while the prefetch
  // remains the one fetch.
  for (int variant = 0; variant < 2; ++variant) {
    Recorder fresh;
    r = fresh;
    if (variant == 0) r.providers.clear();
    else r.host = QString();
    mount();
    press();
    press();
    EXPECT_EQ(r.fetches, 1) << variant;
    ASSERT_EQ(r.errors.size(), 2) << variant;
    EXPECT_EQ(r.errors[0].message, QStringLiteral("No available login methods"));
    EXPECT_TRUE(r.opened.isEmpty());
    // Removes this variant's screen, so the next mount starts with a new one and its own prefetch.
    navigator->pop();
    settle();
  }
}

TEST_F(LoginScreenTest, FailedPrefetchIsRepeatedByThePress) {
  r.fetchFails = true;
  mount();
  EXPECT_EQ(r.fetches, 1);
  r.fetchFails = false;
  press();
  // The failed prefetch plus the one made by the press. A failure is not cached, unlike an empty
  // list.
  EXPECT_EQ(r.fetches, 2);
  EXPECT_EQ(r.commits.size(), 1);
}

TEST_F(LoginScreenTest, SeveralProvidersAskAndAClosedPickerDoesNothing) {
  r.providers = {provider(QStringLiteral("pelorin-id")), provider(QStringLiteral("face"))};
  mount();
  press();
  EXPECT_EQ(r.picks, 1);
  EXPECT_TRUE(r.prepared.isEmpty());
  EXPECT_FALSE(screen->busy());
  r.pick = 1;  // face: the face screen (closed) and no web page
  press();
  EXPECT_EQ(r.faceRuns, 1);
  EXPECT_TRUE(r.opened.isEmpty());
  EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, FaceWithUseWebAuthInCapitalsOpensTheWebPage) {
  // The flag's value is matched without regard to case, so "TRUE" turns the face way into a web
  // sign-in.
  r.providers = {provider(QStringLiteral("face"), {{QStringLiteral("use-web-auth"), QStringLiteral("TRUE")}})};
  mount();
  press();
  EXPECT_EQ(r.faceRuns, 0);
  EXPECT_EQ(r.opened.size(), 1);
}

TEST_F(LoginScreenTest, FaceTokenCompletesWithTheTail) {
  r.providers = {provider(QStringLiteral("face"))};
  r.face.kind = app::FaceVerificationOutcome::Kind::token;
  r.face.token = QStringLiteral("FT");
  mount();
  press();
  ASSERT_EQ(r.activations.size(), 1);
  // The token from the face screen goes to activation unchanged, and from there the path is the
  // same as after a web callback.
  EXPECT_EQ(r.activations[0].first, QStringLiteral("FT"));
  EXPECT_EQ(r.commits.size(), 1);
}

TEST_F(LoginScreenTest, KeychainLockedIsRetriedOnceThenReported) {
  // The first call throws and brings the counter to 0, the second succeeds: two activations and
  // one commit.
  r.activationFailures = 1;
  mount();
  press();
  EXPECT_EQ(r.activations.size(), 2);
  EXPECT_EQ(r.commits.size(), 1);

  r.commits.clear();
  r.activations.clear();
  // Now the retry throws as well. There is no third try, and the user gets a snack instead of an
  // error sheet.
  r.activationFailures = 2;
  remount();
  press();
  EXPECT_EQ(r.activations.size(), 2);
  EXPECT_TRUE(r.commits.isEmpty());
  EXPECT_EQ(r.snacks.size(), 1);
  EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, AScreenClosedDuringTheTailGoesNoFurther) {
  // The two points where the tail is suspended. In the first the activation has failed once and
  // the retry is pending; in the second it has succeeded and the session read is held.
  for (const bool inKeychainPause : {true, false}) {
    SCOPED_TRACE(inKeychainPause ? "closed in the keychain retry's pause" : "closed while the session is read");
    r = Recorder{};
    QTimer hold;
    hold.setSingleShot(true);
    r.sessionHold = &hold;
    r.activationFailures = inKeychainPause ? 1 : 0;
    if (inKeychainPause) mount();
    else remount();
    bool finished = false;
    pending = std::make_unique<QCoro::Task<>>(run(screen->handleLogin(), &finished));
    if (inKeychainPause) {
      ASSERT_TRUE(waitFor([this] { return r.activations.size() == 1; }));
    } else {
      ASSERT_TRUE(waitFor([this] { return r.sessionAsked; }));
    }
    // Deletes the screen while its handleLogin is still suspended. The coroutine must notice this
    // when it resumes and end normally, or finished would not be set.
    delete screen.data();
    // Releases the held session read. In the pause case nothing awaits this timer, so it has no
    // effect there.
    hold.start(0);
    ASSERT_TRUE(waitFor([&finished] { return finished; }));
    // One in both cases, for different reasons: the pending retry is dropped in the first, and the
    // one successful call is counted in the second.
    EXPECT_EQ(r.activations.size(), 1);
    EXPECT_EQ(r.infoRuns, 0);
    EXPECT_TRUE(r.commits.isEmpty());
  }
}

TEST_F(LoginScreenTest, ActivationErrorAndMissingIdShowTheirSheets) {
  r.activationError = true;
  mount();
  press();
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].message, QStringLiteral("Activation error. Please try again."));
  r.activationError = false;
  // The optional is set but holds an empty string, which is treated as a missing id. The same
  // screen can be pressed again because the activation error released it.
  r.authId = QString();
  press();
  ASSERT_EQ(r.errors.size(), 2);
  EXPECT_EQ(r.errors[1].message, QStringLiteral("Failed to get identifier"));
  EXPECT_TRUE(r.commits.isEmpty());
}

TEST_F(LoginScreenTest, FailedAccountInfoStillSignsInWithFallbackFacts) {
  r.infoFails = true;
  mount();
  press();
  ASSERT_EQ(r.commits.size(), 1);
  // Without account info the name stays empty but is marked as assigned, and the password state is
  // unavailable rather than a guess.
  EXPECT_FALSE(r.commits[0].name);
  EXPECT_TRUE(r.commits[0].nameAssigned);
  EXPECT_EQ(r.commits[0].passwordState, app::AccountPasswordState::unavailable);
}

TEST_F(LoginScreenTest, ReviewerCodeWaitsForTheNextScreen) {
  // The current screen and the pending code are static, so this test depends on earlier screens
  // having been destroyed.
  ASSERT_EQ(app::LoginScreen::current(), nullptr);
  app::LoginScreen::loginWithReviewerCode(QStringLiteral("REVIEW-ALICE"));
  EXPECT_EQ(app::LoginScreen::pendingReviewerCode(), QStringLiteral("REVIEW-ALICE"));
  mount();
  waitFor([this] { return !r.commits.isEmpty(); });
  // The code is taken out when a screen picks it up, so a later screen does not run it again.
  EXPECT_FALSE(app::LoginScreen::pendingReviewerCode());
  EXPECT_EQ(r.reviewerCodes, QStringList{QStringLiteral("REVIEW-ALICE")});
  // A reviewer code is prepared under the face key even though the fetched list holds just
  // pelorin-id.
  EXPECT_EQ(r.prepared, QStringList{QStringLiteral("face")});
  ASSERT_EQ(r.activations.size(), 1);
  EXPECT_EQ(r.activations[0].first, QStringLiteral("TOKEN-R"));
  EXPECT_EQ(r.fetches, 1);  // no prefetch besides the code's own
  // No printed line carries the code's token.
  for (const QString& line : r.printed) EXPECT_FALSE(line.contains(u"TOKEN-R"_qs)) << line.toStdString();
}

TEST_F(LoginScreenTest, RefusedReviewerCodeAndBusyScreen) {
  r.reviewerReply = {5, std::nullopt};
  mount();
  // With a screen already mounted the code runs on it directly instead of waiting for the next
  // one.
  app::LoginScreen::loginWithReviewerCode(QStringLiteral("WRONG"));
  waitFor([this] { return !r.errors.isEmpty(); });
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].methodName, QStringLiteral("SSO_CheckQrAuthCode"));
  // The error is recorded while the screen may still be finishing, so the end of the busy state is
  // waited for separately.
  waitFor([this] { return !screen->busy(); });
  EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, FacePasswordOtherWayRunsThatWayWithTheResetOffer) {
  r.providers = {provider(QStringLiteral("face")), provider(QStringLiteral("pelorin-id"))};
  r.pick = 0;
  r.face.kind = app::FaceVerificationOutcome::Kind::needsPassword;
  // The second member names another way to sign in. The screen then starts over with pelorin-id,
  // which explains the two prepared keys, and the commit carries the password reset offer.
  r.facePassword = app::FacePasswordLoginResult{std::nullopt, QStringLiteral("pelorin-id")};
  mount();
  press();
  ASSERT_TRUE(waitFor([this] { return !r.commits.isEmpty(); }));
  EXPECT_EQ(r.facePasswordWays, QList<QStringList>{QStringList{}});  // no QR, passkey or companion provider
  EXPECT_EQ(r.prepared, (QStringList{QStringLiteral("face"), QStringLiteral("pelorin-id")}));
  EXPECT_TRUE(r.commits[0].passwordResetOffer);
}

TEST_F(LoginScreenTest, PasskeyFailuresShowTheirTextAndACancelShowsNothing) {
  r.providers = {provider(QStringLiteral("passkey"))};
  r.passkeyCancelled = true;
  mount();
  press();
  EXPECT_TRUE(r.passkeyTexts.isEmpty());
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_FALSE(screen->busy());
  r.passkeyCancelled = false;
  press();
  // The exception's own message is shown, through the passkey failure service and not the general
  // error sheet.
  EXPECT_EQ(r.passkeyTexts, QStringList{QStringLiteral("no sso token in response")});
  EXPECT_FALSE(screen->busy());
}

TEST(LoginAgreement, PiecesFollowTheLabelsInTheText) {
  const QUrl terms(QStringLiteral("https://web.example/term-of-use"));
  const QUrl privacy(QStringLiteral("https://web.example/privacy-policy"));
  struct Case {
    const char* name;
    QString full;
    QStringList expected;  // "text" or "[label]" for a link
  } cases[] = {
      {"both in order", QStringLiteral("By logging in, you agree to our Terms of Use and Privacy Policy"),
       {QStringLiteral("By logging in, you agree to our "), QStringLiteral("[Terms of Use]"), QStringLiteral(" and "),
        QStringLiteral("[Privacy Policy]")}},
      // A translation may name the policy first: links follow the text, not the list.
      {"the policy first", QStringLiteral("Privacy Policy and Terms of Use apply."),
       {QStringLiteral("[Privacy Policy]"), QStringLiteral(" and "), QStringLiteral("[Terms of Use]"),
        QStringLiteral(" apply.")}},
      {"a label not in the text is left out", QStringLiteral("You agree to the Terms of Use."),
       {QStringLiteral("You agree to the "), QStringLiteral("[Terms of Use]"), QStringLiteral(".")}},
      {"no label at all", QStringLiteral("Plain"), {QStringLiteral("Plain")}},
  };
  for (const Case& c : cases) {
    QStringList got;
    // A piece with a URL is a link and is put in brackets. In the second case the policy label is
    // found at the start, so it comes first although it is second in the list passed in.
    for (const app::AgreementPiece& piece :
         app::agreementPieces(c.full, {{QStringLiteral("Terms of Use"), terms}, {QStringLiteral("Privacy Policy"), privacy}}))
      got << (piece.url.isEmpty() ? piece.text : QStringLiteral("[%1]").arg(piece.text));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(LoginScreenTest, TheAgreementLinksOpenInTheSystemBrowser) {
  mount();
  auto* label = screen->findChild<QLabel*>(QStringLiteral("LoginAgreement"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().count(QStringLiteral("<a href=")), 2);
  // The keyboard reaches the links in turn: Tab to the first, Return opens it.
  label->setFocus();
  // The label handles the keys itself, so it needs the focus first. In the English text the terms
  // come before the policy, which makes them the first link.
  QTest::keyClick(label, Qt::Key_Tab);
  QTest::keyClick(label, Qt::Key_Return);
  ASSERT_EQ(r.openedExternally.size(), 1);
  EXPECT_EQ(r.openedExternally[0].scheme(), QStringLiteral("https"));
  EXPECT_EQ(r.openedExternally[0].path(), QStringLiteral("/term-of-use"));
  // Compared with the configured host instead of a literal, so the test holds for whichever hosts
  // are current.
  EXPECT_EQ(r.openedExternally[0].host(), app::LinkHosts::current().productWebHost);
}

// On a machine without a security key (as the test machines are).
TEST_F(LoginScreenTest, WithoutASecurityKeyThePlatformClientShowsTheNoProviderText) {
  app::SystemPasskeyClient client(QStringLiteral("pelorin.example"), app::makePlatformPasskeyAuthenticator());
  r.passkeyClient = &client;
  r.providers = {provider(QStringLiteral("passkey"))};
  mount();
  press();
  // Compares with the screen's own localized text; the next check pins the English wording, so a
  // wrong text behind the same accessor is noticed as well.
  EXPECT_EQ(r.passkeyTexts, QStringList{app::textsFor(screen).passkeyErrorNoProvider()});
  EXPECT_TRUE(r.passkeyTexts[0].startsWith(QStringLiteral("There is nowhere to save the passkey.")));
  EXPECT_FALSE(screen->busy());
  // The ceremony ended by itself, so there was nothing left to cancel.
  EXPECT_EQ(r.passkeyCancels, 0);
}

TEST_F(LoginScreenTest, EscapeOrClosingTheScreenCancelsARunningPasskeyCeremony) {
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Escape" : "closing the screen");
    r = Recorder{};
    QTimer hold;
    hold.setSingleShot(true);
    r.passkeyHold = &hold;
    r.providers = {provider(QStringLiteral("passkey"))};
    mount();
    QTest::keyClick(screen, Qt::Key_Escape);  // nothing runs: nothing to cancel
    EXPECT_EQ(r.passkeyCancels, 0);
    bool finished = false;
    pending = std::make_unique<QCoro::Task<>>(run(screen->handleLogin(), &finished));
    // Preparing is the last step recorded before the ceremony starts. The settle after it gives
    // the ceremony time to reach its hold.
    ASSERT_TRUE(waitFor([this] { return r.prepared.contains(QStringLiteral("passkey")); }));
    settle();
    EXPECT_TRUE(screen->busy());
    if (byEscape) {
      QTest::keyClick(screen, Qt::Key_Escape);
    } else {
      delete screen.data();
      EXPECT_EQ(r.passkeyCancels, 1);  // at once, from the screen's end
    }
    ASSERT_TRUE(waitFor([&finished] { return finished; }));
    // Still one after the coroutine has ended: the cancelled ceremony must not lead to a second
    // cancel.
    EXPECT_EQ(r.passkeyCancels, 1);
    EXPECT_TRUE(r.passkeyTexts.isEmpty());
    // Null in the closing case. After Escape the screen is still there and must be popped, so that
    // the next round mounts a new one.
    if (screen) {
      EXPECT_FALSE(screen->busy());
      navigator->pop();
    }
  }
}

TEST(LoginFacts, AccountInfoAndTheSignedInDocument) {
  app::vcapp::GetAccountInfoResponse reply;
  reply.info = app::vcapp::UserInfo{};
  // A name made up of digits like this is not taken over, so facts.name stays empty and the
  // fallback name is used further down.
  reply.info->name = QStringLiteral("123456789012");  // a payment-system id
  reply.info->meta = app::vcapp::NameAndValueList{};
  const app::LoginFacts facts = app::loginFactsFromAccountInfo(QStringLiteral("a"), reply, true);
  EXPECT_FALSE(facts.name);
  EXPECT_TRUE(facts.passwordResetOffer);

  app::AppData current;
  current.accountId = QStringLiteral("a");  // the same account signs in again
  current.accountQrId = QStringLiteral("old");
  // A new sign-in sets this count back, here from 3 to 0, even for the same account.
  current.accountNameOfferCount = 3;
  app::AppData d = app::AppController::signedInData(current, facts, QStringLiteral("Benutzer"));
  EXPECT_EQ(d.accountName, QStringLiteral("Benutzer"));
  EXPECT_TRUE(d.isLoggedIn);
  EXPECT_EQ(d.accountQrId, QStringLiteral("old"));  // no public id: the same account's kept, fetched later
  EXPECT_EQ(d.accountNameOfferCount, 0);
  EXPECT_FALSE(d.accountIsTester);

  app::LoginFacts dev;
  // A different account from the current "a", so nothing of the old one may carry over: the id "
  // 77 " is trimmed to "77" and replaces "old".
  dev.authId = QStringLiteral("b");
  dev.roles = {QStringLiteral("developer")};
  dev.publicUserId = QStringLiteral(" 77 ");
  // With neither an account name nor a fallback, the name ends up as "User".
  d = app::AppController::signedInData(current, dev, QString());
  EXPECT_TRUE(d.accountIsTester);
  EXPECT_EQ(d.accountQrId, QStringLiteral("77"));
  EXPECT_EQ(d.accountName, QStringLiteral("User"));
}

}  // namespace
