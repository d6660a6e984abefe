// The companion's rows of the security section offscreen over a stub link:
// the status table, the rows of each state, the short address, the open
// and connect rows, connect-on-open, the exit mode, the unlink, the way in
// from outside, and the section left out without a companion service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "stub_hv.h"
#include "testing/in_memory_preference_store.h"
#include "ui/settings/hv_app_rows.h"
#include "ui/settings/security_section.h"

namespace app {
namespace {

// Tests the condition before the deadline, so it is checked at least once and a condition already
// true returns without processing events. With a condition that is always false it serves as a
// pause: events run for the whole time and the result is ignored.
bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
  QDeadlineTimer timer(ms);
  while (!condition()) {
    if (timer.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QCoro::Task<std::optional<QString>> noAnswer() { co_return std::nullopt; }

// The address is taken by value and lives in the coroutine's frame; the list is a pointer and must
// outlive the call, which the fixture's member does.
QCoro::Task<std::optional<QString>> storing(QStringList* stored, QString address) {
  *stored << address;
  co_return std::nullopt;
}

// Runs the rows on a real window and navigator over a stub link. What the rows do outside
// themselves ends in counters and lists here: fetches, stored addresses, opened pages, opened
// sections.
class HvAppRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they must be static
    // and not locals of this function.
    static int argc = 1;
    static char name[] = "hv_app_rows_tests";
    static char* argv[] = {name};
    // A process can have one application object, so an existing one is reused.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  void SetUp() override {
    window.resize(720, 760);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(kit::Brightness::light));
    // Texts are found by their English wording throughout these tests, so the language is fixed
    // before any page is built.
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    // A first page, so that current()->view() has something to give to the rows and sheets.
    navigator->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
    window.show();
    // Both values are static and some tests change them, so they are set again before each test.
    HushvaneAppRows::connectOnOpen = false;
    HvPrefs::keepModeAcrossChats = true;
  }
  void TearDown() override { HvSettingsPorts::installed() = {}; }

  // Builds a new set of ports over the same fixture members. The lambdas read those members when
  // called, so a test may change the address or the stub after the rows exist.
  HvSettingsPorts ports() {
    HvSettingsPorts p;
    p.hv = &hv;
    p.prefs = &prefs;
    p.accountAddress = [this] { return address; };
    p.fetchAccountAddress = [this] {
      ++fetches;
      return noAnswer();
    };
    p.storeAccountAddress = [this](QString a) { return storing(&stored, a); };
    p.openUrl = [this](QUrl url) { opened << url.toString(); };
    p.openSecuritySection = [this](QWidget*) { ++sectionOpened; };
    p.pairing = [this] {
      HvPairingPorts pairing;
      pairing.hv = &hv;
      pairing.codeSheet.lockScreens = &locks;
      // Asked for when a sheet opens, so the sheet gets the page on top at that moment.
      pairing.codeSheet.rootContext = [this]() -> QWidget* { return navigator->current()->view(); };
      pairing.resultSheet.rootContext = pairing.codeSheet.rootContext;
      pairing.storeAccountAddress = [this](QString a) { return storing(&stored, a); };
      return pairing;
    };
    return p;
  }

  HushvaneAppRows* showRows() {
    auto* rows = new HushvaneAppRows(ports(), navigator->current()->view());
    rows->resize(600, 400);
    rows->show();
    // A pause of 50 ms for the work that the rows start when first shown.
    waitFor([] { return false; }, 50);
    return rows;
  }

  template <typename T>
  T* find(const QString& name) const {
    // Takes visible widgets only, since a closed sheet may stay in the tree until its deletion is
    // handled.
    for (T* w : window.findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  static kit::SettingsListRow* rowTitled(HushvaneAppRows* rows, const QString& title) {
    for (kit::SettingsListRow* row : rows->rows()) {
      if (row->options().title == title) return row;
    }
    return nullptr;
  }
  static void tap(kit::SettingsListRow* row) {
    // Ends this helper alone when the row is missing; it keeps the null from being used, and the
    // test goes on with a recorded failure.
    ASSERT_TRUE(row);
    row->options().onTap();
  }

  QWidget window;
  kit::Navigator* navigator = nullptr;
  StubHv hv;
  testing_support::InMemoryPreferenceStore prefs;
  Observable<int> locks{0};
  QString address;
  QStringList stored, opened;
  int fetches = 0, sectionOpened = 0;
};

TEST(HvShortAddress, SixteenCharactersStayWholeSeventeenAreCut) {
  EXPECT_EQ(hvShortAddress(QStringLiteral("0123456789abcdef")), "0123456789abcdef");
  // The 17 characters become the first 8, an ellipsis and the last 4: "01234567", "…", "defg".
  EXPECT_EQ(hvShortAddress(QStringLiteral("0123456789abcdefg")), QStringLiteral("01234567") + QChar(0x2026) + "defg");
}

TEST_F(HvAppRowsTest, TheStatusAndTheRowsOfEachState) {
  struct Case {
    const char* name;
    // Being linked takes both a token and an address. A token with an empty address gives "Not
    // linked", and so does "hv-old" without a token, though that address is still shown and can be
    // cleared.
    bool token;
    QString address;
    bool present;
    // No value means the profile is unknown, which differs from false: with the companion present
    // but not running, unknown gives "Not running" and false gives "No profile".
    std::optional<bool> identity;
    bool offline, running;
    QString status;
    QStringList rows;
    bool hint;
  } cases[] = {
      {"linked", true, "hv-address-of-the-account", true, true, false, true, "Linked",
       {"Status", "Address", "Exit secret mode", "Unlink"}, false},
      {"linked but offline", true, "hv-1", true, true, true, false, "Not running", {"Status", "Address", "Exit secret mode", "Unlink"}, false},
      {"a token without an address is not linked", true, "", true, true, false, true, "Not linked", {"Status", "Connect"}, false},
      {"not on the device", false, "", false, std::nullopt, false, false, "Not found", {"Status", "Install Hushvane"}, true},
      {"no profile, not running", false, "", true, false, false, false, "No profile", {"Status", "Open Hushvane"}, true},
      {"no profile, running", false, "", true, false, false, true, "No profile", {"Status", "Open Hushvane"}, false},
      {"running, not linked", false, "", true, true, false, true, "Not linked", {"Status", "Connect"}, false},
      {"present but not running", false, "", true, std::nullopt, false, false, "Not running", {"Status", "Connect"}, false},
      {"an address left from an old link", false, "hv-old", true, true, false, true, "Not linked",
       {"Status", "Address", "Connect", "Clear address"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub is filled in before the rows are made, so each case tests the first build and not
    // an update.
    hv.isLinked = c.token;
    address = c.address;
    hv.present = c.present;
    hv.profile = c.identity;
    hv.down = c.offline;
    hv.running = c.running;
    HushvaneAppRows* rows = showRows();
    EXPECT_EQ(rows->rowTitles(), c.rows);
    EXPECT_EQ(rowTitled(rows, "Status")->options().trailingText, c.status);
    EXPECT_EQ(find<QLabel>(QStringLiteral("HvHint")) != nullptr, c.hint);
    // Removed before the next case, or the search for a visible hint could find the one from this
    // case.
    delete rows;
  }
}

TEST_F(HvAppRowsTest, TheRowsFollowTheLinkAndTheirActions) {
  hv.present = true;
  hv.profile = false;
  HushvaneAppRows* rows = showRows();
  EXPECT_EQ(fetches, 1) << "the account address is read from the server when the rows are first shown";
  tap(rowTitled(rows, "Open Hushvane"));
  EXPECT_TRUE(waitFor([&] { return hv.fronts == 1; }));
  hv.present = false;
  // The rows are not built again by the test: they must follow the link's change, and the next tap
  // already needs the new row.
  hv.set(false, std::nullopt, false);
  tap(rowTitled(rows, "Install Hushvane"));
  EXPECT_EQ(opened, QStringList{hvCompanionDownloadPage().toString()});

  // Linked: the exit mode names the stored choice; unlink clears the address and drops the link.
  address = QStringLiteral("hv-1");
  hv.set(true, true, true);
  // The mode is kept across chats by default in this fixture, and that choice is the one shown as
  // "When the app locks".
  EXPECT_EQ(rowTitled(rows, "Exit secret mode")->options().trailingText, "When the app locks");
  tap(rowTitled(rows, "Unlink"));
  ASSERT_TRUE(waitFor([&] { return hv.unlinks == 1; }));
  // Clearing the address is a single store of an empty string.
  EXPECT_EQ(stored, QStringList{QString()});
  EXPECT_EQ(rows->rowTitles().mid(0, 1), QStringList{"Status"});
  EXPECT_EQ(rowTitled(rows, "Status")->options().trailingText, "Not running");
}

// The exit mode: the choice already set writes nothing; the other one is stored and shown.
TEST_F(HvAppRowsTest, TheExitModeIsWrittenOnlyWhenItChanges) {
  address = QStringLiteral("hv-1");
  hv.set(true, true, true);
  HushvaneAppRows* rows = showRows();
  // Opens the list, picks an entry by its index and waits until the list has closed.
  const auto choose = [&](int row) {
    tap(rowTitled(rows, "Exit secret mode"));
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(QStringLiteral("ChoiceList")); }));
    QWidget* list = find<QWidget>(QStringLiteral("ChoiceList"));
    // Entries are taken as 48 pixels high, and the click goes to the middle of one: y is 24 for
    // entry 0 and 72 for entry 1.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(40, 48 * row + 24));
    ASSERT_TRUE(waitFor([&] { return !find<QWidget>(QStringLiteral("ChoiceList")); }));
    // Gives a preference write time to happen, so that its absence after choosing the same mode
    // can be trusted.
    waitFor([] { return false; }, 100);
  };
  choose(1);  // "When the app locks", as stored
  EXPECT_FALSE(prefs.contains(QString::fromLatin1(HvPrefs::kKeepModeKey)));
  choose(0);  // "When switching chats"
  EXPECT_TRUE(waitFor([&] { return prefs.contains(QString::fromLatin1(HvPrefs::kKeepModeKey)); }));
  EXPECT_FALSE(HvPrefs::keepModeAcrossChats);
  EXPECT_EQ(rowTitled(rows, "Exit secret mode")->options().trailingText, "When switching chats");
}

TEST_F(HvAppRowsTest, ConnectOnOpenPairsOnceAndASecondPressBringsTheCompanionUp) {
  hv.present = true;
  hv.profile = true;
  hv.running = true;
  // The request is a static flag set before the rows exist; the rows take it up when shown and
  // clear it.
  HushvaneAppRows::connectOnOpen = true;
  HushvaneAppRows* rows = showRows();
  ASSERT_TRUE(waitFor([&] { return find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp")); }));
  EXPECT_FALSE(HushvaneAppRows::connectOnOpen) << "the request is used once";
  find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
  ASSERT_TRUE(waitFor([&] { return hv.pairCodes.size() == 1; }));
  // The first press leaves the pairing unanswered, yet the button must become free again so that a
  // second press can be made.
  ASSERT_TRUE(waitFor([&] { return !find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->isBusy(); }));
  find<kit::BusyButton>(QStringLiteral("HvPairCodeOpenApp"))->click();
  ASSERT_TRUE(waitFor([&] { return hv.fronts == 1; }));
  EXPECT_EQ(hv.pairCodes.size(), 1u) << "the second press starts no second pairing";
  // Ends the pairing held open since the first press; the result sheet and the stored address
  // follow from it.
  hv.answerPair(std::nullopt);
  ASSERT_TRUE(waitFor([&] { return find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage")); }));
  EXPECT_EQ(find<kit::StyledLabel>(QStringLiteral("HvPairResultMessage"))->text(), "Hushvane connected");
  EXPECT_EQ(stored, QStringList{"hv-1"});
  find<kit::SecondaryButton>(QStringLiteral("HvPairResultClose"))->click();
  // A second set of rows does not pair again.
  delete rows;
  // The flag was cleared by the first set, so these rows find no request. The pause after it gives
  // a wrong second pairing time to start.
  showRows();
  waitFor([] { return false; }, 200);
  EXPECT_EQ(hv.pairCodes.size(), 1u);
}

TEST_F(HvAppRowsTest, TheWayInFromOutsideProbesFirst) {
  // Not on the device: the install prompt; without a profile: the no-profile prompt; else the section, connecting when asked.
  hv.present = true;
  hv.profile = true;
  QWidget* page = navigator->current()->view();
  // The task is kept in a variable and polled while events run, so the test can tell when the
  // whole opening has finished.
  QCoro::Task<> opening = openHushvaneAppSection(QPointer<QWidget>(page), true, ports());
  ASSERT_TRUE(waitFor([&] { return opening.isReady(); }));
  EXPECT_EQ(hv.probes, 1);
  EXPECT_EQ(sectionOpened, 1);
  // The stub for opening the section only counts and builds no rows, so the request is still there
  // to be seen.
  EXPECT_TRUE(HushvaneAppRows::connectOnOpen);
  hv.isLinked = true;
  QCoro::Task<> again = openHushvaneAppSection(QPointer<QWidget>(page), true, ports());
  ASSERT_TRUE(waitFor([&] { return again.isReady(); }));
  // The same call with true now has to clear the request left from the first opening, because a
  // link already exists.
  EXPECT_FALSE(HushvaneAppRows::connectOnOpen) << "no connecting with a pairing held";
  EXPECT_EQ(sectionOpened, 2);
}

TEST_F(HvAppRowsTest, TheSecuritySectionHasTheCompanionBlockOnlyWithTheService) {
  QWidget* page = navigator->current()->view();
  // The installed ports are empty here, as the teardown of each test resets them.
  auto without = settings::securityExtraSections(page);
  for (QWidget* w : without) EXPECT_FALSE(w->findChild<HushvaneAppRows*>()) << "no companion service: no section";
  qDeleteAll(without);
  HvSettingsPorts::installed() = ports();
  auto with = settings::securityExtraSections(page);
  int companion = 0;
  // findChild looks at descendants, so this counts the sections that contain the companion's rows;
  // exactly one must.
  for (QWidget* w : with) companion += w->findChild<HushvaneAppRows*>() ? 1 : 0;
  EXPECT_EQ(companion, 1);
  qDeleteAll(with);
}

}  // namespace
}  // namespace app
