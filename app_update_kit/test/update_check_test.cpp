// The update checker: start in both modes, restoring and persisting the found
// update, the due rule and the retries on the fake clock, checkNow, the beta
// opt-in and dismissal.
#include "update_check_support.h"

namespace app::update_test {
namespace {

using testing_support::runTask;

const QString kSha = QStringLiteral("ab23456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Fills the optional fields of a direct update, so comparing the whole struct shows whether any
// was lost on the way through the manifest or the preferences. Store and beta keep their defaults.
UpdateInfo fullUpdate() {
  UpdateInfo u;
  u.version = QStringLiteral("1.7.0");
  u.build = 700;
  u.page = QUrl(QStringLiteral("https://site.example/get"));
  u.notes = {QStringLiteral("Faster start")};
  u.notesByLocale = {{QStringLiteral("ru"), {QStringLiteral("Быстрее")}}};
  u.date = QStringLiteral("2026-12-04");
  u.url = QUrl(QStringLiteral("https://site.example/PelorinChat.exe"));
  u.size = 1234;
  u.sha256 = kSha;
  return u;
}

// The notes are written out in the JSON, not taken from u, so a change to the notes in
// fullUpdate() has to be made here too. The date, url, size and sha256 must be set, as they are
// dereferenced.
QByteArray manifestOf(const UpdateInfo& u) {
  return QStringLiteral(R"({"page":"%1","version":"%2","build":%3,"date":"%4","notes":["Faster start"],
    "notesByLocale":{"ru":["Быстрее"]},"artifacts":{"windows":{"url":"%5","size":%6,"sha256":"%7"}}})")
      .arg(u.page.toString(), u.version)
      .arg(u.build)
      .arg(*u.date, u.url->toString())
      .arg(*u.size)
      .arg(*u.sha256)
      .toUtf8();
}

TEST_F(UpdateCheckTest, AFoundUpdateIsPersistedInItsKeysAndRestoredAtTheNextStart) {
  manifest.answers = {manifestOf(fullUpdate())};
  configure();
  start();
  ASSERT_TRUE(UpdateCheck::active().value());
  ASSERT_TRUE(UpdateCheck::available().value());
  EXPECT_EQ(*UpdateCheck::available().value(), fullUpdate());
  EXPECT_TRUE(logged(QStringLiteral("checked: update available 1.7.0 (700)")));
  // The clock counts microseconds and the stored time of the last success is in milliseconds.
  EXPECT_EQ(prefs.getInt(UpdateCheck::kLastSuccessKey), clock.nowMicros() / 1000);
  EXPECT_EQ(prefs.getString(QStringLiteral("update_check_found_notes_by_locale")),
            QStringLiteral(R"({"ru":["Быстрее"]})"));

  // The next run restores it before its own check (which fails here).
  UpdateCheck::resetForTests();
  // The preferences are kept and the fetch fails, so an update that shows up now can only have
  // come from the saved keys.
  manifest.answers = {std::nullopt};
  configure();
  start();
  ASSERT_TRUE(UpdateCheck::available().value());
  EXPECT_EQ(*UpdateCheck::available().value(), fullUpdate());
  // The log still holds the lines of the first run, but that run had nothing to restore, so
  // restored=700 can only match the second.
  EXPECT_TRUE(logged(QStringLiteral("start: build=650 includeBeta=false restored=700 dismissed=0")));
}

TEST_F(UpdateCheckTest, AnUpdateWithoutOptionalFieldsRemovesTheirKeys) {
  // The first check writes the optional keys and the second finds a newer build without them. Keys
  // left behind would join the old size and hash to the new installer address at the next start.
  manifest.answers = {manifestOf(fullUpdate()), stableManifest(710)};
  configure();
  start();
  runTask(UpdateCheck::checkNow());
  for (const char* key : {"update_check_found_notes_by_locale", "update_check_found_date", "update_check_found_size",
                          "update_check_found_sha256", "update_check_found_store"})
    EXPECT_FALSE(prefs.contains(QString::fromLatin1(key))) << key;
  EXPECT_EQ(prefs.getInt(QStringLiteral("update_check_found_build")), 710);
  EXPECT_EQ(prefs.getString(QStringLiteral("update_check_found_url")), QStringLiteral("https://d.example/i.exe"));
}

TEST_F(UpdateCheckTest, RestoringFollowsTheBuildTheBetaOptInAndTheMode) {
  // Hiding an update and forgetting it are separate outcomes. The beta row is the one where they
  // differ: without the opt-in the update is not offered, yet its keys stay. An update found in
  // the other mode, or one no newer than the installed build, is removed.
  struct Case {
    const char* name;
    qint64 build;
    bool beta;
    std::optional<QString> store;
    bool storeMode;
    bool restored;
    bool keysKept;
  } cases[] = {
      {"newer direct", 700, false, {}, false, true, true},
      {"not newer", 650, false, {}, false, false, false},
      {"beta without opt-in", 700, true, {}, false, false, true},
      {"store update in direct mode", 700, false, QStringLiteral("microsoftStore"), false, false, false},
      {"direct update in store mode", 1000200950000, false, {}, true, false, false},
      {"store update in store mode", 1000200950000, false, QStringLiteral("microsoftStore"), true, true, true},
  };
  for (const Case& c : cases) {
    UpdateCheck::resetForTests();
    // Assigned in place, so the address given to configure() stays the same while the contents of
    // the previous row go.
    prefs = {};
    runTask(prefs.setString(QStringLiteral("update_check_found_version"), QStringLiteral("1.7")));
    runTask(prefs.setInt(QStringLiteral("update_check_found_build"), c.build));
    runTask(prefs.setBool(QStringLiteral("update_check_found_beta"), c.beta));
    // Neither this address nor the installer address below uses https, to see what restoring does
    // with each.
    runTask(prefs.setString(QStringLiteral("update_check_found_page"), QStringLiteral("ftp://odd.example/")));
    runTask(prefs.setString(QStringLiteral("update_check_found_url"), QStringLiteral("http://plain.example/i.exe")));
    if (c.store) runTask(prefs.setString(QStringLiteral("update_check_found_store"), *c.store));
    // A build other than the found one, so the checks below show the declined build following the
    // saved keys even when the two numbers differ.
    runTask(prefs.setInt(UpdateCheck::kDismissedKey, 690));
    // The check after the start fails in both modes, here through the manifest and below through
    // the provider. What is seen afterwards is therefore the result of restoring alone.
    manifest.answers = {std::nullopt};
    storeProvider->failChecks = true;
    configure(c.storeMode ? kStoreExe : kDirectExe);
    start();
    EXPECT_EQ(UpdateCheck::available().value().has_value(), c.restored) << c.name;
    EXPECT_EQ(prefs.contains(QStringLiteral("update_check_found_build")), c.keysKept) << c.name;
    EXPECT_EQ(prefs.contains(UpdateCheck::kDismissedKey), c.keysKept) << c.name;
    // 0 stands for no declined build.
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), c.keysKept ? 690 : 0) << c.name;
    if (c.restored) {
      // A page without https falls back to the download page; an http installer address is dropped.
      EXPECT_EQ(UpdateCheck::available().value()->page, config().downloadPageUrl) << c.name;
      EXPECT_FALSE(UpdateCheck::available().value()->url) << c.name;
    }
  }
}

TEST_F(UpdateCheckTest, ACheckThatFindsNothingNewerForgetsTheUpdateAndTheDeclinedOffer) {
  // The first answer is newer than the installed 650 and the second equals it, so the second check
  // finds nothing to offer.
  manifest.answers = {stableManifest(700), stableManifest(650)};
  configure();
  start();
  runTask(UpdateCheck::dismissOffer(*UpdateCheck::available().value()));
  EXPECT_EQ(prefs.getInt(UpdateCheck::kDismissedKey), 700);
  // Declining leaves the update available and only stops it from being offered.
  EXPECT_FALSE(UpdateCheck::shouldOffer(*UpdateCheck::available().value()));
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::upToDate);
  EXPECT_FALSE(UpdateCheck::available().value());
  // The declined build goes together with the update it belonged to, both in memory and in the
  // preferences.
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 0);
  EXPECT_FALSE(prefs.contains(UpdateCheck::kDismissedKey));
  EXPECT_FALSE(prefs.contains(QStringLiteral("update_check_found_version")));
  EXPECT_TRUE(logged(QStringLiteral("checked: up to date (current 650)")));
}

TEST_F(UpdateCheckTest, AnUnreadableManifestIsAFailedCheckThatChangesNothing) {
  // One body is not JSON, one is JSON with the wrong root, and one has an installer address of the
  // wrong type. The last names build 800, so a reader that skipped the bad field would replace the
  // saved 700 and be caught below.
  const QByteArray unreadable[] = {
      "<html><head><title>Hotel Wi-Fi</title></head><body>Accept the terms</body></html>",
      "[]",
      R"({"version":"1.8","build":800,"artifacts":{"windows":{"url":5}}})",
  };
  for (const QByteArray& body : unreadable) {
    UpdateCheck::resetForTests();
    prefs = {};
    // A good answer comes first, so that there is an update, a declined build and a success time
    // to lose.
    manifest.answers = {stableManifest(700), body};
    configure();
    start();
    runTask(UpdateCheck::dismissOffer(*UpdateCheck::available().value()));
    const auto lastSuccess = prefs.getInt(UpdateCheck::kLastSuccessKey);
    // Moves the time on, so a success time wrongly written by the failed check would differ from
    // the one read above.
    clock.advance(std::chrono::minutes(1));
    EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::failed) << body.constData();
    ASSERT_TRUE(UpdateCheck::available().value()) << body.constData();
    EXPECT_EQ(UpdateCheck::available().value()->build, 700);
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 700);
    EXPECT_EQ(prefs.getInt(UpdateCheck::kDismissedKey), 700);
    EXPECT_EQ(prefs.getInt(QStringLiteral("update_check_found_build")), 700);
    EXPECT_EQ(prefs.getInt(UpdateCheck::kLastSuccessKey), lastSuccess);
    EXPECT_TRUE(logged(QStringLiteral("check failed: manifest"))) << body.constData();
  }
  // On the automatic road it uses the retry budget like any failure.
  UpdateCheck::resetForTests();
  manifest.answers = {unreadable[0]};
  // The loop above has already raised the counter.
  manifest.fetches = 0;
  configure();
  start();
  EXPECT_EQ(manifest.fetches, 1);
  // The one timer is the pending retry, which fires 45 seconds after the failure.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  clock.advance(std::chrono::seconds(45));
  EXPECT_EQ(manifest.fetches, 2);
}

TEST_F(UpdateCheckTest, ResumesCheckOnlyWhenDueInEachMode) {
  // Both times count from the start. In direct mode a resume one second short of an hour must not
  // check and one at two hours must; in store mode two hours is too early and 24 hours is enough.
  struct Case {
    const char* name;
    QString exe;
    std::chrono::seconds noCheckAt;
    std::chrono::seconds checkAt;
  } cases[] = {
      {"direct", kDirectExe, std::chrono::hours(1) - std::chrono::seconds(1), std::chrono::hours(2)},
      {"store", kStoreExe, std::chrono::hours(2), std::chrono::hours(24)},
  };
  for (const Case& c : cases) {
    UpdateCheck::resetForTests();
    prefs = {};
    manifest = {};
    manifest.answers = {stableManifest(650)};
    storeProvider = std::make_shared<FakeStoreProvider>();
    configure(c.exe);
    const QDateTime begin = clock.now();
    start();
    // Each mode asks one of the two sources, so the sum counts its checks and would also show a
    // request to the wrong source.
    const auto checks = [&] { return manifest.fetches + storeProvider->checks; };
    EXPECT_EQ(checks(), 1) << c.name;
    clock.advance(std::chrono::seconds(30));
    resume();
    EXPECT_EQ(checks(), 1) << c.name << " 30 s after the start-up check";
    // Takes off the 30 seconds already passed, so the clock stands exactly at noCheckAt: 3599 - 30
    // = 3569 seconds more in the direct row.
    clock.advance(c.noCheckAt - std::chrono::seconds(30));
    resume();
    EXPECT_EQ(checks(), 1) << c.name;
    // Advances by what is left until checkAt. In the direct row 3599 seconds have passed, so 7200
    // - 3599 = 3601 remain.
    clock.advance(c.checkAt - std::chrono::seconds(begin.secsTo(clock.now())));
    resume();
    EXPECT_EQ(checks(), 2) << c.name;
  }
}

TEST_F(UpdateCheckTest, ThreeRetriesFortyFiveSecondsApartThenNoneUntilASuccess) {
  manifest.answers = {std::nullopt};
  configure();
  start();
  EXPECT_EQ(manifest.fetches, 1);
  // Before retry n there have been n fetches. At 44 seconds the count must not have moved, and one
  // second later it is n + 1, ending at 4: the first check and three retries.
  for (int retry = 1; retry <= 3; ++retry) {
    clock.advance(std::chrono::seconds(44));
    EXPECT_EQ(manifest.fetches, retry);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(manifest.fetches, retry + 1);
  }
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(std::chrono::minutes(10));
  EXPECT_EQ(manifest.fetches, 4);
  EXPECT_TRUE(logged(QStringLiteral("check failed: HTTP 503")));

  // A resume still tries when due; its failure sets no timer while the budget is spent.
  resume();
  EXPECT_EQ(manifest.fetches, 5);
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // A success refills the budget: the next failure is retried again.
  manifest.answers = {stableManifest(650), std::nullopt};
  // A minute after a failed check is enough for a resume to try again. After the success that
  // follows, the test waits two hours for the next check to be due.
  clock.advance(std::chrono::minutes(1));
  resume();
  EXPECT_EQ(manifest.fetches, 6);
  clock.advance(std::chrono::hours(2));
  resume();
  EXPECT_EQ(manifest.fetches, 7);
  // The timer shows that the budget is full again. With a spent budget this failure would leave
  // none, as after fetch 5.
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(UpdateCheckTest, CheckNowAnswersAndLeavesTheRetryBudgetAlone) {
  // The answers are taken in order by the start and the two later checkNow calls. The call before
  // configure() fails without using one.
  manifest.answers = {stableManifest(650), stableManifest(700), std::nullopt};
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::failed);  // not started
  configure();
  start();
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::found);
  EXPECT_EQ(runTask(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  // The failed checkNow sets no retry timer, unlike a failed check on the automatic road.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UpdateCheckTest, TheBetaOptIn) {
  // The beta build 705 is above the stable 700, so the opt-in alone decides which one is offered.
  // Empty windows objects are enough for an entry to count.
  const QByteArray both = R"({"version":"1.7","build":700,"artifacts":{"windows":{}},"beta":{"version":"1.8","build":705,"artifacts":{"windows":{}}}})";
  manifest.answers = {both};
  configure();
  start();
  EXPECT_EQ(UpdateCheck::available().value()->build, 700);

  runTask(UpdateCheck::setIncludeBeta(true));
  EXPECT_EQ(prefs.getBool(UpdateCheck::kIncludeBetaKey), true);
  // The opt-in checks at once and does not wait until a check is due.
  EXPECT_EQ(manifest.fetches, 2);
  ASSERT_TRUE(UpdateCheck::available().value());
  EXPECT_TRUE(UpdateCheck::available().value()->beta);
  EXPECT_EQ(UpdateCheck::available().value()->build, 705);

  // Off again: the beta offer goes at once, even when the check that follows fails.
  manifest.answers = {std::nullopt};
  // Collects each change of the available update, to show that the offer is withdrawn once and the
  // failed check adds no second notice.
  std::vector<bool> offered;
  const int listener =
      UpdateCheck::available().listen([&offered](const std::optional<UpdateInfo>& u) { offered.push_back(u.has_value()); });
  runTask(UpdateCheck::setIncludeBeta(false));
  // The listener refers to a local vector, so it must be removed before the test ends.
  UpdateCheck::available().unlisten(listener);
  EXPECT_EQ(offered, std::vector<bool>{false});
  EXPECT_EQ(manifest.fetches, 3);
  EXPECT_FALSE(prefs.contains(QStringLiteral("update_check_found_build")));
  EXPECT_EQ(prefs.getBool(UpdateCheck::kIncludeBetaKey), false);
  // Unchanged: nothing at all.
  runTask(UpdateCheck::setIncludeBeta(false));
  EXPECT_EQ(manifest.fetches, 3);
}

TEST_F(UpdateCheckTest, StoreModeAsksTheProviderAndStartsTheStoreUpdate) {
  UpdateInfo offer;
  offer.version = QStringLiteral("1.2.95.0");
  offer.build = 1000200950000;
  offer.store = AppStoreKind::microsoftStore;
  storeProvider->offer = offer;
  configure(kStoreExe);
  start();
  EXPECT_EQ(UpdateCheck::store(), AppStoreKind::microsoftStore);
  // The build comes from the provider; the package build number 650 given by configure() is not
  // used in store mode.
  EXPECT_EQ(UpdateCheck::currentBuild(), 1000200940000);
  EXPECT_EQ(UpdateCheck::available().value(), offer);
  EXPECT_EQ(prefs.getString(QStringLiteral("update_check_found_store")), QStringLiteral("microsoftStore"));
  // Store mode leaves the manifest alone.
  EXPECT_EQ(manifest.fetches, 0);
  EXPECT_TRUE(logged(QStringLiteral("start: store=microsoftStore build=1000200940000 restored=null dismissed=0")));
  runTask(UpdateCheck::openStoreUpdate(offer));
  EXPECT_EQ(storeProvider->starts, 1);
  EXPECT_TRUE(logged(QStringLiteral("open store update: microsoftStore 1.2.95.0")));
  // The beta opt-in is saved but checks nothing in store mode.
  runTask(UpdateCheck::setIncludeBeta(true));
  // Still the one check made by the start.
  EXPECT_EQ(storeProvider->checks, 1);
}

TEST_F(UpdateCheckTest, StartsThatLeaveTheCheckerInactive) {
  testing_support::runTask(UpdateCheck::start());
  EXPECT_FALSE(UpdateCheck::active().value());
  // A later start with a configuration runs (the first one did not count).
  storeProvider->installed.reset();
  configure(kStoreExe);
  start();
  EXPECT_FALSE(UpdateCheck::active().value());
  EXPECT_FALSE(UpdateCheck::store());
  EXPECT_TRUE(logged(QStringLiteral("store currentBuild failed: no_package: no identity")));

  UpdateCheck::resetForTests();
  // The path says Store build but there is no provider. The checker stays off and does not turn to
  // the manifest, which belongs to direct installs.
  storeProvider.reset();
  configure(kStoreExe);
  start();
  EXPECT_FALSE(UpdateCheck::active().value());
  EXPECT_TRUE(logged(QStringLiteral("start: store build, store not detected - проверка выключена")));
}

TEST_F(UpdateCheckTest, AnUnknownBuildNumberFallsBack) {
  // Build 640 lies between the fallback 613 and the usual 650, so it is offered only if the
  // fallback is in use.
  manifest.answers = {stableManifest(640)};
  // A dotted version is not a plain build number.
  configure(kDirectExe, QStringLiteral("1.2.94"));
  start();
  EXPECT_EQ(UpdateCheck::currentBuild(), 613);
  EXPECT_EQ(UpdateCheck::available().value()->build, 640);
}

TEST(UpdateDistribution, WindowsAppsFoldersInAnyLetterCase) {
  // Inside WindowsApps an install is direct only when both the package name and the publisher part
  // match, whatever the letter case. Pelorin.ChatBeta has the right publisher but must not pass as
  // a name that merely begins with Pelorin.Chat. A path outside WindowsApps is direct.
  const WindowsSideloadIdentity identity{QStringLiteral("Pelorin.Chat"), QStringLiteral("a1b2c3d4e5f6g")};
  struct Case {
    const char* path;
    bool direct;
  } cases[] = {
      {R"(C:\Program Files\Pelorin Chat\pelorin_chat.exe)", true},
      {R"(C:\Program Files\WindowsApps\Pelorin.Chat_1.2.94.0_x64__a1b2c3d4e5f6g\pelorin_chat.exe)", true},
      {R"(C:\PROGRAM FILES\WINDOWSAPPS\PELORIN.CHAT_1.2.94.0_X64__A1B2C3D4E5F6G\PELORIN_CHAT.EXE)", true},
      {R"(c:\program files\windowsapps\pelorin.chat_1.2.94.0_x64__a1b2c3d4e5f6g\pelorin_chat.exe)", true},
      {R"(C:\Program Files\WindowsApps\Pelorin.Chat_1.2.94.0_x64__8wekyb3d8bbwe\pelorin_chat.exe)", false},
      {R"(C:\Program Files\WindowsApps\Pelorin.ChatBeta_1.2.94.0_x64__a1b2c3d4e5f6g\pelorin_chat.exe)", false},
      {R"(D:\windowsApps\Other_1.0__x\pelorin_chat.exe)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isDirectDistribution(QString::fromLatin1(c.path), identity), c.direct) << c.path;
}

TEST(UpdateDownloadPageOfAnUpdate, RussianAndEnglish) {
  UpdateInfo update;
  update.page = QUrl(QStringLiteral("https://d.example/download"));
  // Russian adds a path segment before the last part of the address, English keeps the path, and
  // both get the install query.
  EXPECT_EQ(UpdateCheck::downloadPage(update, QStringLiteral("ru")), QUrl(QStringLiteral("https://d.example/ru/download?install=exe")));
  EXPECT_EQ(UpdateCheck::downloadPage(update, QStringLiteral("en")), QUrl(QStringLiteral("https://d.example/download?install=exe")));
}

}  // namespace
}  // namespace app::update_test
