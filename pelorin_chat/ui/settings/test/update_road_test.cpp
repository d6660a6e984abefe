// The update road offscreen on the update checker with a scripted manifest:
// the version and date texts, the notes by language, the about section's rows,
// the check's results, the declined build against the settings-tab offer and
// the tray entry, the flags between the entries, the beta explainer and a
// Store update's action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_update_kit/test/update_check_support.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/generated/app_localizations_en.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/about_section.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/update_road.h"
#include "ui/shell/shell_slots.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using namespace app;
using app::settings::AboutSection;
using app::settings::SettingsServices;
using app::settings::UpdateRoadFlags;
using app::test::waitFor;

// Drives the road with a real navigator in a shown window, on top of the base fixture's scripted
// manifest, fake clock and Store provider. The navigator holds one blank page, and a sheet counts
// as open once there is a second route.
class UpdateRoadTest : public update_test::UpdateCheckTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "update_road_test";
    static char* argv[] = {name};
    // QApplication allows one instance per process and keeps referring to argc and argv, which is
    // why those are static and an existing instance is reused.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  void SetUp() override {
    update_test::UpdateCheckTest::SetUp();
    SettingsServices& s = SettingsServices::installed();
    // The installed services are one shared object, so they go back to their defaults before this
    // test's hooks are set; otherwise a hook that captured an earlier fixture could still be
    // called.
    s = SettingsServices{};
    s.openExternal = [this](QUrl url) { opened << url; };
    // Follows the top route at the time of the call, so a tray offer opens from whatever page is
    // current then.
    s.rootContext = [this]() -> QWidget* { return navigator->current()->view(); };
    window.resize(600, 800);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    appNavigator() = navigator;
    // The road gives up when its context widget is not visible, so without this no offer would
    // ever open.
    window.show();
  }
  // Sheets are popped first and the events run while the window and the hooks still exist, so a
  // road waiting on a closed sheet can finish against live objects. After that the global
  // navigator pointer and the hooks that captured this fixture are dropped.
  void TearDown() override {
    while (navigator->routes().size() > 1) navigator->pop();
    QApplication::processEvents();
    appNavigator() = nullptr;
    SettingsServices::installed() = SettingsServices{};
    update_test::UpdateCheckTest::TearDown();
  }
  QWidget* page() { return navigator->routes().first()->view(); }
  // The offer sheet on top, or none.
  QWidget* offerSheet() {
    // Null also when some other sheet is on top, such as the one saying the version is up to date,
    // because the lookup goes by object name.
    return navigator->routes().size() > 1 ? navigator->current()->view()->findChild<QWidget*>(QStringLiteral("updateOfferSheet"))
                                          : nullptr;
  }
  // A found update of that build, with or without notes.
  void findUpdate(qint64 build, bool notes) {
    // The notes are spliced into the manifest as raw JSON, so the fragment brings its own leading
    // comma.
    manifest.answers = {update_test::stableManifest(build, notes ? QStringLiteral(R"(,"notes":["Faster"])") : QString())};
    configure();
    start();
    // A failed ASSERT leaves just this helper, not the test. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(UpdateCheck::available().value()) << lines.join('\n').toStdString();
  }

  QList<QUrl> opened;
  QWidget window;
  // Owned by the window as its child widget, and so destroyed with it.
  kit::Navigator* navigator = nullptr;
};

TEST_F(UpdateRoadTest, VersionDateAndNotesTexts) {
  UpdateInfo u;
  u.version = QStringLiteral("1.3.0");
  u.build = 700;
  EXPECT_EQ(settings::updateVersionText(page(), u), QStringLiteral("1.3.0"));
  u.beta = true;
  EXPECT_EQ(settings::updateVersionText(page(), u), QStringLiteral("1.3.0 · Beta"));
  UpdateInfo store;
  // No version string is set here, so a Store update is named by its build number.
  store.build = 1000200950000;
  store.store = AppStoreKind::microsoftStore;
  EXPECT_EQ(settings::updateVersionText(page(), store), QStringLiteral("1000200950000"));

  // Without a date there is no line at all. An ISO date is written out in the page's language, and
  // text that does not parse is shown as it came.
  EXPECT_EQ(settings::updateReleasedOnText(page(), u), std::nullopt);
  u.date = QStringLiteral("2026-12-04");
  EXPECT_EQ(settings::updateReleasedOnText(page(), u), QStringLiteral("Released December 4, 2026"));
  u.date = QStringLiteral("early December");
  EXPECT_EQ(settings::updateReleasedOnText(page(), u), QStringLiteral("Released early December"));

  UpdateInfo notes;
  notes.notes = {QStringLiteral("default")};
  // The lookup falls back in steps: the asked language, then English, then the notes without a
  // language. French gets "en" while that entry exists and "default" once it is removed.
  notes.notesByLocale = {{QStringLiteral("ru"), {QStringLiteral("ru")}}, {QStringLiteral("en"), {QStringLiteral("en")}}};
  EXPECT_EQ(notes.notesFor(QStringLiteral("ru")), QStringList{"ru"});
  EXPECT_EQ(notes.notesFor(QStringLiteral("fr")), QStringList{"en"});
  notes.notesByLocale.remove(QStringLiteral("en"));
  EXPECT_EQ(notes.notesFor(QStringLiteral("fr")), QStringList{"default"});
}

TEST_F(UpdateRoadTest, AboutRowsWithoutPackageInformationAndTheStoreBuildsRows) {
  // An empty application version must show as a dash, while the build and date rows stay filled
  // because they do not depend on it.
  QCoreApplication::setApplicationVersion(QString());
  configure();
  start();
  auto value = [](const AboutSection& about, const char* row) {
    auto* r = qobject_cast<kit::SettingsListRow*>(about.rowNamed(QString::fromLatin1(row)));
    return r ? r->options().trailingText : QStringLiteral("(no row)");
  };
  {
    AboutSection about;
    EXPECT_EQ(value(about, "AboutRow_version"), QStringLiteral("—"));
    EXPECT_EQ(value(about, "AboutRow_build"), QStringLiteral("613"));
    EXPECT_EQ(value(about, "AboutRow_date"), QStringLiteral("2026-12-04 16:14:03"));
    EXPECT_TRUE(about.rowNamed(QStringLiteral("AboutRow_beta")));
    EXPECT_TRUE(about.rowNamed(QStringLiteral("AboutRow_check")));
  }
  // The first section has left its scope by now, so it is gone before the check it displays is
  // reset and configured again as a Store build.
  UpdateCheck::resetForTests();
  configure(update_test::kStoreExe);
  start();
  AboutSection store;
  EXPECT_FALSE(store.rowNamed(QStringLiteral("AboutRow_beta")));
  EXPECT_TRUE(store.rowNamed(QStringLiteral("AboutRow_check")));
}

TEST_F(UpdateRoadTest, TheCheckOffersAKnownUpdateWithoutNotesAndDecliningRemembersTheBuild) {
  ASSERT_NO_FATAL_FAILURE(findUpdate(700, false));
  // A QCoro task starts running at the call, so the check is already under way here. The update
  // has no notes; the sheet appears because a manual check forces it.
  auto check = settings::onCheckUpdates(page());
  ASSERT_TRUE(waitFor([this] { return offerSheet() != nullptr; }));
  EXPECT_TRUE(UpdateRoadFlags::manualCheckRunning);
  // Meanwhile the tray entry and the settings tab's offer do nothing.
  const qsizetype routes = navigator->routes().size();
  // Both requests return at their first guards, since manualCheckRunning stays set for as long as
  // the offer opened by the check is on screen. The route count proves that no second sheet was
  // stacked.
  auto tray = settings::showUpdateOfferFromTray();
  auto tab = settings::maybeOfferUpdateSheet(page());
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), routes);

  navigator->pop();  // closed without an answer: declined
  // The flags clear when the coroutines end, and the road awaits the dismissal before that. Once
  // both are false, build 700 is already remembered as declined.
  ASSERT_TRUE(waitFor([] { return !UpdateRoadFlags::manualCheckRunning && !UpdateRoadFlags::tapInFlight; }));
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 700);
  EXPECT_FALSE(UpdateCheck::shouldOffer(*UpdateCheck::available().value()));

  // The settings tab offers nothing for that build; the tray entry still does.
  auto again = settings::maybeOfferUpdateSheet(page());
  QApplication::processEvents();
  EXPECT_EQ(offerSheet(), nullptr);
  // The tray entry does not ask shouldOffer, so a declined build is still offered to a user who
  // requests it.
  auto fromTray = settings::showUpdateOfferFromTray();
  ASSERT_TRUE(waitFor([this] { return offerSheet() != nullptr; }));
  navigator->pop();
  ASSERT_TRUE(waitFor([] { return !UpdateRoadFlags::tapInFlight; }));
}

TEST_F(UpdateRoadTest, ATrayRequestDuringTheLockWaitsThenOffersAndASecondOneDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(findUpdate(700, true));
  // The clock is a member of the fixture, so the shared pointer gets a deleter that does nothing.
  registry::put<Clock>(std::shared_ptr<Clock>(&clock, [](Clock*) {}));
  bool unlocked = false;
  // Captures the local flag by reference, so the waiting request sees the unlock when it reads the
  // state again.
  SettingsServices::installed().state = [&unlocked] {
    return AppState::initial().copyWith({.authBootstrapped = true, .appUnlocked = unlocked, .pinConfigured = true});
  };
  auto first = settings::showUpdateOfferFromTray();
  QApplication::processEvents();
  EXPECT_TRUE(UpdateRoadFlags::trayOfferWaiting);
  // Returns at once, because the first request still holds trayOfferWaiting.
  auto second = settings::showUpdateOfferFromTray();
  // Time alone must not end the wait: after 500 ms with the lock still on there is no sheet. The
  // offer comes when the flag has changed and the clock moves again.
  clock.advance(std::chrono::milliseconds(500));
  QApplication::processEvents();
  EXPECT_EQ(offerSheet(), nullptr);
  unlocked = true;
  clock.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(waitFor([this] { return offerSheet() != nullptr; }));
  EXPECT_FALSE(UpdateRoadFlags::trayOfferWaiting);
  EXPECT_EQ(navigator->routes().size(), 2);  // one offer: the second request did nothing
  navigator->pop();
  ASSERT_TRUE(waitFor([] { return !UpdateRoadFlags::tapInFlight; }));
  registry::reset();
}

TEST_F(UpdateRoadTest, TheCheckShowsUpToDateAndFailed) {
  // Build 600 is below the running build, which the about rows show as 613, so the manifest holds
  // nothing newer.
  manifest.answers = {update_test::stableManifest(600)};
  configure();
  start();
  // Empty until a second route exists, then the texts of all styled labels on the top route joined
  // together, so the waits below can poll it before the sheet is there.
  const auto sheetText = [this]() -> QString {
    if (navigator->routes().size() < 2) return {};
    QStringList texts;
    for (const auto* label : navigator->current()->view()->findChildren<kit::StyledLabel*>()) texts << label->text();
    return texts.join('|');
  };
  auto upToDate = settings::onCheckUpdates(page());
  ASSERT_TRUE(waitFor([&] { return sheetText().contains(QStringLiteral("You have the latest version")); }));
  navigator->pop();
  ASSERT_TRUE(waitFor([] { return !UpdateRoadFlags::manualCheckRunning; }));

  // A manifest that cannot be fetched: the failure's sheet, and the flag cleared.
  manifest.answers = {std::nullopt};
  auto failed = settings::onCheckUpdates(page());
  ASSERT_TRUE(waitFor([&] { return sheetText().contains(QStringLiteral("Could not check for updates")); }));
  navigator->pop();
  ASSERT_TRUE(waitFor([] { return !UpdateRoadFlags::manualCheckRunning; }));
}

TEST_F(UpdateRoadTest, TheBetaSwitchExplainsOnlyWhenSwitchedOn) {
  configure();
  start();
  auto setter = [](bool on) { return UpdateCheck::setIncludeBeta(on); };
  auto on = settings::setSwitchWithExplainer(page(), kit::Icon::systemUpdate, QStringLiteral("Betas first"), setter,
                                             QStringLiteral("Notify about beta versions"), true);
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  // The setting is already stored while the explainer is still open; closing the sheet does not
  // decide it.
  EXPECT_TRUE(UpdateCheck::includeBeta().value());
  navigator->pop();
  auto off = settings::setSwitchWithExplainer(page(), kit::Icon::systemUpdate, QStringLiteral("Betas first"), setter,
                                              QStringLiteral("Notify about beta versions"), false);
  // Waits for the stored value, then runs the pending events, so that an explainer opened late
  // would still be caught by the route count.
  ASSERT_TRUE(waitFor([] { return !UpdateCheck::includeBeta().value(); }));
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(UpdateRoadTest, AStoreUpdatesOfferCarriesTheStoreAction) {
  storeProvider->offer = UpdateInfo{};
  storeProvider->offer->build = 1000200950000;
  storeProvider->offer->store = AppStoreKind::microsoftStore;
  configure(update_test::kStoreExe);
  start();
  ASSERT_TRUE(UpdateCheck::available().value());
  // The update has no notes, so the last argument is what brings up the sheet instead of going
  // straight to the Store.
  auto road = settings::onUpdateTap(page(), *UpdateCheck::available().value(), true);
  ASSERT_TRUE(waitFor([this] { return offerSheet() != nullptr; }));
  auto* accept = offerSheet()->findChild<QAbstractButton*>(QStringLiteral("updateAccept"));
  ASSERT_TRUE(accept);
  EXPECT_EQ(accept->text(), QStringLiteral("Update in Microsoft Store"));
  accept->click();
  // Accepting must reach the Store provider exactly once.
  ASSERT_TRUE(waitFor([this] { return storeProvider->starts == 1; }));
}

}  // namespace
