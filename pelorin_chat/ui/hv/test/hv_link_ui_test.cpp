// The secret-mode sheets offscreen: the wizard's steps, the pairing code,
// the code sheet above a lock screen, the resume of a pending link; and
// their screenshots, light and dark, in $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/step_wizard.h"
#include "app_ui_kit/theme.h"
#include "ui/hv/hv_link_resume.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/hv/hv_link_wizard.h"
#include "ui/settings/hv_pairing.h"
#include "stub_hv.h"

namespace app {
namespace {

// Runs the event loop for the full time, with no early end. It serves where a test must show that
// something does not happen, which cannot be waited for.
void settle(int ms = 300) {
  QDeadlineTimer timer(ms);
  while (!timer.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Tests the condition before the deadline in each round, so a condition that holds already costs
// no time and one met in the last round still counts.
bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
  QDeadlineTimer timer(ms);
  while (!condition()) {
    if (timer.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Answers false, which the resume takes as the user declining.
QCoro::Task<bool> recordPrompt(std::vector<QString>* out, QString text) {
  out->push_back(text);
  co_return false;
}

// A null list makes this a handler that finishes at once and leaves no trace, as the screenshots
// need.
QCoro::Task<> record(std::vector<QString>* out, QString text) {
  if (out) out->push_back(text);
  co_return;
}

// Gives the tests a themed window with a navigator and a search for visible widgets by name. The
// test owns the window, and the navigator member refers to the one built last, so page() and
// find() may be used only while that window lives.
class HvLinkUi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to these for as long as it exists, hence the statics.
    static int argc = 1;
    static char name[] = "hv_link_ui_tests";
    static char* argv[] = {name};
    // The derived fixture runs this set-up again, and a process may hold only one application
    // object.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  // A window with the texts, a theme and a root navigator holding one page.
  std::unique_ptr<QWidget> window(kit::Brightness brightness = kit::Brightness::light) {
    auto w = std::make_unique<QWidget>();
    w->resize(720, 760);
    kit::ThemeData::install(w.get(), kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(w.get(), lookupAppLocalizations(AppLocale::fromName(u"en")));
    navigator = new kit::Navigator(w.get());
    navigator->resize(w->size());
    // The first route stays at the bottom for the whole test; page() relies on it, and
    // popUntilFirst() returns to it.
    navigator->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
    w->show();
    settle(50);
    return w;
  }

  // The page at the bottom, even while sheets or a lock page lie above it; the top one is
  // navigator->current().
  QWidget* page() const { return navigator->routes().first()->view(); }

  template <typename T>
  T* find(const QString& name) const {
    // Covered pages and sheets on their way out may still hold a widget of the same name, so
    // hidden ones are skipped. A null result therefore means not visible, not destroyed.
    for (T* w : navigator->window()->findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  // The pairing's sheets on this window's navigator.
  HvPairingPorts pairingPorts(StubHv& hv, Observable<int>& locks) {
    HvPairingPorts ports;
    ports.hv = &hv;
    ports.codeSheet.lockScreens = &locks;
    // Looked up at the time of the call, so a sheet that opens later lands above whatever is on
    // top by then.
    ports.codeSheet.rootContext = [this]() -> QWidget* { return navigator->current()->view(); };
    ports.resultSheet.rootContext = ports.codeSheet.rootContext;
    return ports;
  }

  kit::Navigator* navigator = nullptr;
};

// One view goes through all the states, which tests the redraw as well as the rule. The last case
// shows that absence wins: a known profile and a link still lead back to the install step.
TEST_F(HvLinkUi, TheWizardsStepFollowsPresenceProfileAndLink) {
  struct Case {
    bool present;
    std::optional<bool> identity;
    bool linked;
    int step;
    const char* firstTitle;
    const char* firstButton;
  };
  const Case cases[] = {
      {false, std::nullopt, false, 0, "Install Hushvane", "Install"},
      {true, std::nullopt, false, 0, "Sign in to Hushvane", "Open the app"},
      {true, false, false, 0, "Sign in to Hushvane", "Open the app"},
      {true, true, false, 1, "Sign in to Hushvane", "Connect"},
      {true, true, true, 2, "Sign in to Hushvane", ""},
      {false, true, true, 0, "Install Hushvane", "Install"},
  };
  auto w = window();
  StubHv hv;
  // The view lives on the stack yet has a parent. Declared after the window and the stub, it is
  // destroyed before them and detaches itself, so the parent does not delete it a second time.
  HvLinkWizardView view(page(), {&hv, {}, {}, {}}, QStringLiteral("c1"), {}, page());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstTitle + std::string(" step ") + std::to_string(c.step));
    EXPECT_EQ(hvWizardCurrentStep(c.present, c.identity, c.linked), c.step);
    hv.set(c.present, c.identity, c.linked);
    // No events are processed after set(), so the view has to redraw within that call. The steps
    // are fetched anew in each round because the redraw replaces them.
    EXPECT_EQ(view.currentStep(), c.step);
    EXPECT_EQ(view.steps()->stateOf(c.step), kit::StepWizard::StepState::current);
    auto* title = view.steps()->stepRow(0)->findChild<kit::StyledLabel*>(QStringLiteral("stepTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), c.firstTitle);
    kit::BusyButton* button = view.steps()->actionButton();
    // The final step has no button; the null string then equals the empty text of its case.
    EXPECT_EQ(button ? button->text() : QString(), c.firstButton);
  }
}

// Both ports write to one list, so the order of the entries proves that the link was armed before
// the page was opened.
TEST_F(HvLinkUi, TheInstallButtonArmsTheResumeBeforeTheDownloadPage) {
  auto w = window();
  StubHv hv;
  std::vector<QString> calls;
  HvLinkWizardPorts ports;
  ports.hv = &hv;
  ports.openUrl = [&](const QUrl& url) { calls.push_back(QStringLiteral("open ") + url.path()); };
  ports.armResume = [&](QString chat) { return record(&calls, QStringLiteral("arm ") + chat); };
  HvLinkWizardView view(page(), ports, QStringLiteral("c9"), {}, page());
  ASSERT_TRUE(view.steps()->actionButton());
  view.steps()->actionButton()->click();
  ASSERT_TRUE(waitFor([&] { return calls.size() == 2; }));
  EXPECT_EQ(calls, (std::vector<QString>{"arm c9", "open /download"}));
}

TEST_F(HvLinkUi, PairCodesAreFourDigitsWithLeadingZeros) {
  std::vector<quint32> words = {10, 4'294'967'295u, 20, 30, 7};  // one word above the last full ten is drawn again
  std::size_t next = 0;
  // The word 10 gives 0, the next lies above the limit and is dropped, 20 and 30 give 0 and 7
  // gives 7. All five words are used for four digits.
  EXPECT_EQ(hvPairCodeFrom([&] { return words[next++]; }), "0007");
  for (int i = 0; i < 50; ++i) {
    const QString code = hvGeneratePairCode();
    ASSERT_EQ(code.size(), 4);
    for (QChar c : code) EXPECT_TRUE(c.isDigit());
  }
}

// Covers three ways for a code sheet to close: a lock screen, which brings it back, the end of the
// pairing, and the user, both of which end it.
TEST_F(HvLinkUi, TheCodeSheetComesBackAboveALockScreenAndEndsWithThePairing) {
  auto w = window();
  Observable<int> locks{0};
  auto pairing = std::make_shared<HvPairingDone>();
  HvPairCodeSheetPorts ports;
  ports.lockScreens = &locks;
  ports.rootContext = [this]() -> QWidget* { return navigator; };
  bool ended = false;
  // The lambda captures nothing and receives all it needs as parameters, because a coroutine
  // copies its parameters into its frame but not the captures of its lambda.
  auto run = [](QWidget* c, std::shared_ptr<HvPairingDone> p, HvPairCodeSheetPorts sp, bool* out) -> QCoro::Task<> {
    QCoro::Task<> sheet = showHvPairCodeSheet(c, QStringLiteral("0042"), {}, p, sp);
    co_await std::move(sheet);
    *out = true;
  };
  QCoro::Task<> showing = run(page(), pairing, ports, &ended);
  ASSERT_TRUE(waitFor([&] { return find<QLabel>(QStringLiteral("HvPairCode")); }));
  EXPECT_EQ(find<QLabel>(QStringLiteral("HvPairCode"))->text(), "0042");
  // A lock screen appears (a page on the root navigator): the sheet comes back above it.
  navigator->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
  locks.set(1);
  // Gives the first sheet time to leave, so that the label found next is that of the reopened one.
  settle();
  ASSERT_TRUE(waitFor([&] { return find<QLabel>(QStringLiteral("HvPairCode")); }));
  EXPECT_EQ(find<QLabel>(QStringLiteral("HvPairCode"))->text(), "0042");
  // The page, the lock page and one sheet: the earlier sheet was removed, not merely covered.
  EXPECT_EQ(navigator->routes().size(), 3);
  EXPECT_FALSE(ended);
  // The pairing ends: the sheet closes by itself.
  pairing->done.set(true);
  // The flag is set after showHvPairCodeSheet() returns, so this also proves that the wait inside
  // it was released.
  ASSERT_TRUE(waitFor([&] { return ended; }));
  settle();
  EXPECT_FALSE(find<QLabel>(QStringLiteral("HvPairCode")));

  // Closed by the user: it does not come back.
  auto second = std::make_shared<HvPairingDone>();
  bool secondEnded = false;
  QCoro::Task<> again = run(page(), second, ports, &secondEnded);
  ASSERT_TRUE(waitFor([&] { return find<QAbstractButton>(QStringLiteral("HvPairCodeClose")); }));
  find<QAbstractButton>(QStringLiteral("HvPairCodeClose"))->click();
  ASSERT_TRUE(waitFor([&] { return secondEnded; }));
  // A further lock screen after the user's close must have no effect, since the loop is over and
  // its listener removed.
  locks.set(2);
  settle();
  EXPECT_FALSE(find<QLabel>(QStringLiteral("HvPairCode")));
}

// The first press sends the code that is on display, the second only brings the companion to the
// front: one code and one front in the end.
TEST_F(HvLinkUi, ThePairingStartsOnTheFirstPressAndShowsItsOutcome) {
  auto w = window();
  StubHv hv;
  Observable<int> locks{0};
  HvPairingPorts ports = pairingPorts(hv, locks);
  // The last argument asks for a quiet success; the refusal below is shown all the same.
  QCoro::Task<> flow = startHvPairing(page(), ports, true);
  ASSERT_TRUE(waitFor([&] { return find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp")); }));
  // Read now, because the code sheet is gone once the answer has arrived.
  const QString shown = find<QLabel>(QStringLiteral("HvPairCode"))->text();
  find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
  ASSERT_TRUE(waitFor([&] { return hv.pairCodes.size() == 1; }));
  EXPECT_EQ(hv.pairCodes[0], shown);
  // The second press has to wait until the handler of the first has finished and the button is
  // idle again.
  ASSERT_TRUE(waitFor([&] { return !find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->isBusy(); }));
  find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
  ASSERT_TRUE(waitFor([&] { return hv.fronts == 1; }));
  EXPECT_EQ(hv.pairCodes.size(), 1u);
  // Declined in the companion: the code sheet closes and the reason shows.
  hv.answerPair(HvIpcError(QStringLiteral("denied"), QStringLiteral("pairing not confirmed")));
  ASSERT_TRUE(waitFor([&] { return find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage")); }));
  EXPECT_EQ(find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage"))->text(), "Pairing was declined in Hushvane.");
  // The outcome replaces the code sheet; the two are not shown together.
  EXPECT_FALSE(find<QLabel>(QStringLiteral("HvPairCode")));
  EXPECT_TRUE(find<QWidget>(QStringLiteral("HvPairResultError")));
  find<kit::SecondaryButton>(QStringLiteral("HvPairResultClose"))->click();
  // The flow ends only after the result sheet is closed, so that close is part of the test.
  EXPECT_TRUE(waitFor([&] { return flow.isReady(); }));
}

// Counts the question before answering it; the counter must outlive the flow that asks.
QCoro::Task<bool> answerWith(bool answer, int* asked) {
  ++*asked;
  co_return answer;
}

QCoro::Task<std::optional<QString>> addressAnswer(std::optional<QString> address) { co_return address; }

// The address is recorded even when an error is returned, so a failed store still shows up as an
// attempt.
QCoro::Task<std::optional<QString>> storeAddress(std::vector<QString>* stored, std::optional<QString> error, QString address) {
  stored->push_back(address);
  co_return error;
}

// The account side of a pairing: the PIN asked for first, the account's
// address read from the server (else the one known here), a differing
// profile address asked about (declined: unlinked, no sheet), the profile's
// address stored, and the outcome shown unless quiet.
TEST_F(HvLinkUi, ThePairingNeedsAPinAndKeepsTheAccountAddressInStep) {
  // The cases share one window and one stub, so whatever a case changes is reset at its start or
  // waited out at its end.
  auto w = window();
  StubHv hv;
  hv.profileAddress = QStringLiteral("hv-new");
  Observable<int> locks{0};
  struct Case {
    const char* name;
    bool pin;
    // None stands for a server that gave no address; the known one below is then compared instead.
    std::optional<QString> server;
    QString known;
    bool updateAnswer;
    std::optional<QString> storeError;
    bool quiet;
    QStringList stored;
    int unlinks;
    QString sheet;  // the outcome shown, empty: none
  } cases[] = {
      {"no PIN set up: nothing starts", false, std::nullopt, "", true, std::nullopt, false, {}, 0, ""},
      {"no address yet: stored, success shown", true, std::nullopt, "", true, std::nullopt, false, {"hv-new"}, 0,
       "Hushvane connected"},
      {"the server's address differs, declined", true, QStringLiteral("hv-old"), "", false, std::nullopt, false, {}, 1, ""},
      {"the known address differs, accepted", true, std::nullopt, "hv-old", true, std::nullopt, false, {"hv-new"}, 0,
       "Hushvane connected"},
      {"quiet success shows nothing", true, QStringLiteral("hv-new"), "", true, std::nullopt, true, {"hv-new"}, 0, ""},
      {"the store fails: its text", true, std::nullopt, "", true, QStringLiteral("hv.address not applied (server: \"x\")"), true,
       {"hv-new"}, 0, "hv.address not applied (server: \"x\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub lives across the cases, so its count starts again from zero here; the other
    // counters are new in each round.
    hv.unlinks = 0;
    int pinAsked = 0, updateAsked = 0;
    std::vector<QString> stored;
    HvPairingPorts ports = pairingPorts(hv, locks);
    // The ports refer to variables of this round, which is why the flow is awaited before the
    // round ends.
    ports.ensurePin = [&](QPointer<QWidget>, QString) { return answerWith(c.pin, &pinAsked); };
    ports.fetchAccountAddress = [&] { return addressAnswer(c.server); };
    ports.knownAccountAddress = [&] { return c.known; };
    ports.storeAccountAddress = [&](QString address) { return storeAddress(&stored, c.storeError, address); };
    ports.confirmAddressUpdate = [&](QWidget*) { return answerWith(c.updateAnswer, &updateAsked); };
    QCoro::Task<> flow = startHvPairing(page(), ports, c.quiet);
    EXPECT_TRUE(waitFor([&] { return pinAsked == 1; }));
    // Without a PIN the flow ends by itself: no code sheet opens, so there is nothing to press.
    if (c.pin) {
      ASSERT_TRUE(waitFor([&] { return find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp")); }));
      find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
      // The answer can be given only once the stub holds a waiting pair request, and that comes
      // about after the press.
      ASSERT_TRUE(waitFor([&] { return bool(hv.pairWaiter); }));
      hv.answerPair(std::nullopt);
    }
    if (!c.sheet.isEmpty()) {
      ASSERT_TRUE(waitFor([&] { return find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage")); }));
      EXPECT_EQ(find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage"))->text(), c.sheet);
      find<kit::SecondaryButton>(QStringLiteral("HvPairResultClose"))->click();
    }
    ASSERT_TRUE(waitFor([&] { return flow.isReady(); }));
    // For the cases without a sheet this is the real check: the flow has ended and no outcome is
    // visible.
    EXPECT_FALSE(find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage")));
    EXPECT_EQ(QStringList(stored.begin(), stored.end()), c.stored);
    EXPECT_EQ(hv.unlinks, c.unlinks);
    // The question is due when an address exists and differs from the profile's. With "hv-old"
    // from either source it is asked once; with none, or with "hv-new" from the server, it is not
    // asked.
    EXPECT_EQ(updateAsked, (c.server.value_or(c.known).isEmpty() || c.server.value_or(c.known) == "hv-new") ? 0 : 1);
    // Lets the closed sheets disappear, so that the next round does not find a button of this one.
    settle(50);
  }
}

// A companion without a profile answers "locked" with "no identity yet".
TEST_F(HvLinkUi, ACompanionWithoutAProfileSaysSo) {
  auto w = window();
  StubHv hv;
  Observable<int> locks{0};
  HvPairingPorts ports = pairingPorts(hv, locks);
  QCoro::Task<> flow = startHvPairing(page(), ports, true);
  ASSERT_TRUE(waitFor([&] { return find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp")); }));
  find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
  ASSERT_TRUE(waitFor([&] { return bool(hv.pairWaiter); }));
  // The code alone does not tell the user what to do; together with this message it leads to the
  // request to create a profile.
  hv.answerPair(HvIpcError(QStringLiteral("locked"), QStringLiteral("no identity yet")));
  ASSERT_TRUE(waitFor([&] { return find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage")); }));
  EXPECT_EQ(find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage"))->text(), "Open Hushvane and create a profile.");
  find<kit::SecondaryButton>(QStringLiteral("HvPairResultClose"))->click();
  EXPECT_TRUE(waitFor([&] { return flow.isReady(); }));
}

// Adds a resume with a clock and preferences the tests control, and lists of what was asked and
// opened. startPairing and openChat stay unset: the recorded prompt always declines, so the resume
// does not reach them.
class HvLinkResumeTest : public HvLinkUi {
 protected:
  // The ports point into the fixture, so a resume built from them must not outlive the test.
  HvLinkResumePorts ports() {
    HvLinkResumePorts p;
    p.prefs = &prefs;
    p.clock = &clock;
    p.service = [this]() -> HvService* { return &hv; };
    p.wizardOpen = [] { return false; };
    p.lockScreenVisible = [] { return false; };
    p.rootContext = [this]() -> QWidget* { return navigator->current()->view(); };
    p.prompt = [this](QWidget*, QString confirm, QString message) {
      return recordPrompt(&prompts, confirm + QStringLiteral(" | ") + message);
    };
    p.openWizard = [this](QWidget*, QString chat) { return record(&wizards, chat); };
    return p;
  }
  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  StubHv hv;
  std::vector<QString> prompts, wizards;
};

// The expiry is checked before anything else, so the companion is not even probed although it is
// ready to be linked.
TEST_F(HvLinkResumeTest, AnArmOlderThanSevenDaysIsRemovedWithoutASheet) {
  auto w = window();
  HvLinkResume resume(ports());
  testing_support::runTask(resume.arm(QStringLiteral("c1")));
  // The clock gives microseconds, and the stored time is in milliseconds.
  EXPECT_EQ(prefs.getInt(HvLinkResume::kPendingTsKey), clock.nowMicros() / 1000);
  EXPECT_EQ(prefs.getString(HvLinkResume::kPendingChatKey), QStringLiteral("c1"));
  hv.set(true, true, false);
  // Eight days exceed the limit of seven.
  clock.setNow(clock.now().addDays(8));
  testing_support::runTask(resume.onResumed());
  EXPECT_FALSE(prefs.contains(HvLinkResume::kPendingTsKey));
  EXPECT_FALSE(prefs.contains(HvLinkResume::kPendingChatKey));
  EXPECT_EQ(hv.probes, 0);
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(wizards.empty());
}

// The clock runs through 0, 29, 31 and 62 seconds. The runs at 0, 31 and 62 pass the throttle; the
// one at 29 is refused before it probes.
TEST_F(HvLinkResumeTest, ResumesWithin30sCheckOnceAndTheWizardOpensOncePerProcess) {
  auto w = window();
  HvLinkResume resume(ports());
  testing_support::runTask(resume.arm(QStringLiteral("c2")));
  hv.set(true, false, false);  // installed, no profile yet
  testing_support::runTask(resume.onResumed());
  clock.advance(std::chrono::seconds(29));
  testing_support::runTask(resume.onResumed());
  EXPECT_EQ(hv.probes, 1);
  EXPECT_EQ(wizards, (std::vector<QString>{"c2"}));
  // Now 31 seconds after the first run. Had the refused run restarted the pause, only 2 seconds
  // would have passed and this one would be refused too.
  clock.advance(std::chrono::seconds(2));
  testing_support::runTask(resume.onResumed());
  EXPECT_EQ(hv.probes, 2);
  EXPECT_EQ(wizards.size(), 1u);  // once per process
  // The profile exists now: the pairing is offered; declined, the arm goes.
  hv.set(true, true, false);
  // The pause counts from the run at 31 seconds, so a full 30 seconds must pass again.
  clock.advance(std::chrono::seconds(31));
  testing_support::runTask(resume.onResumed());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Connect | Hushvane is ready. Link it with Pelorin Chat for secret messaging?");
  // The declined prompt removed the pending link, so a later return would ask nothing.
  EXPECT_FALSE(prefs.contains(HvLinkResume::kPendingTsKey));
}

// Replaces the recording port with the real wizard, to check the resume and the sheet together.
TEST_F(HvLinkResumeTest, TheOpenedWizardIsAtItsSignInStep) {
  auto w = window();
  HvLinkResumePorts p = ports();
  p.openWizard = [this](QWidget* context, QString chat) {
    wizards.push_back(chat);
    HvLinkWizardPorts wp;
    wp.hv = &hv;
    return showHvLinkWizard(context, wp, chat);
  };
  HvLinkResume resume(p);
  testing_support::runTask(resume.arm(QStringLiteral("c3")));
  hv.set(true, false, false);
  // The task is kept, not run to its end: it stays suspended for as long as the wizard is open,
  // and the checks below need it open.
  QCoro::Task<> resuming = resume.onResumed();
  ASSERT_TRUE(waitFor([&] { return find<QWidget>(QStringLiteral("HvLinkWizard")); }));
  auto* view = find<HvLinkWizardView>(QStringLiteral("HvLinkWizard"));
  ASSERT_TRUE(view);
  // Present but without a profile is still step 0; the button text tells signing in from
  // installing.
  EXPECT_EQ(view->currentStep(), 0);
  EXPECT_EQ(view->steps()->actionButton()->text(), "Open the app");
  EXPECT_TRUE(HvLinkWizardState::open);
  navigator->pop();
  // Closing the route lets showHvLinkWizard() go on, and that clears the flag.
  ASSERT_TRUE(waitFor([&] { return !HvLinkWizardState::open; }));
}

// Saves fourteen images: four wizard states, the code and two outcomes, each in light and in dark.
TEST_F(HvLinkUi, Screenshots) {
  // Without the variable the images go to a folder in the system's temporary directory.
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/hv_link_shots"));
  QDir().mkpath(dir);
  struct WizardShot {
    const char* name;
    bool present;
    std::optional<bool> identity;
    bool linked;
  };
  const WizardShot wizardShots[] = {{"wizard_install", false, std::nullopt, false},
                                    {"wizard_sign_in", true, false, false},
                                    {"wizard_link", true, true, false},
                                    {"wizard_write", true, true, true}};
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = brightness == kit::Brightness::dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
    // Lets the sheet settle before the grab, then closes it, so that a wizard opened by the caller
    // completes while its window still exists.
    auto shoot = [&](const QString& name, QWidget* w) {
      settle();
      ASSERT_TRUE(w->grab().toImage().save(dir + QLatin1Char('/') + name + suffix));
      navigator->popUntilFirst();
      settle(50);
    };
    for (const WizardShot& s : wizardShots) {
      auto w = window(brightness);
      StubHv hv;
      // The state is set before the wizard opens, so its first build already shows the wanted
      // step.
      hv.set(s.present, s.identity, s.linked);
      HvLinkWizardPorts wp;
      wp.hv = &hv;
      QCoro::Task<> showing = showHvLinkWizard(page(), wp, QStringLiteral("c1"));
      shoot(QString::fromLatin1(s.name), w.get());
    }
    {
      auto w = window(brightness);
      kit::openAppBottomSheet(page(), [](QWidget* c) {
        // The button needs a handler to look as it does in use; this one does nothing.
        return buildHvPairCodeSheet(c, QStringLiteral("0007"), [] { return record(nullptr, {}); });
      });
      shoot(QStringLiteral("pair_code"), w.get());
    }
    for (const bool success : {true, false}) {
      auto w = window(brightness);
      const QString message = success ? QStringLiteral("Hushvane connected") : QStringLiteral("Pairing was declined in Hushvane.");
      kit::openAppBottomSheet(page(), [message, success](QWidget* c) { return buildHvPairResultSheet(c, message, success); });
      shoot(success ? QStringLiteral("pair_result_success") : QStringLiteral("pair_result_error"), w.get());
    }
  }
}

}  // namespace
}  // namespace app
