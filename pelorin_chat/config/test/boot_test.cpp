/*
 * Checks the first-run wipe and its gate, locale and version resolution, the debug flags and the
 * protected settings. The wipe tests start from fillSecrets(), which puts six listed secrets and
 * one unlisted key into an in-memory backend, and some stage failures through its writeErrors.
 * Tasks are run to their end with runTask, except where two writes must overlap; that test pumps
 * the event loop by hand. Flags and protected values are static, so the tests that change them
 * reset them at the end.
 */
#include <QPromise>

#include "config/boot_preferences.h"
#include "config/debug_flags.h"
#include "config/first_run_wipe.h"
#include "config/protected_config.h"
#include "utils/app_version.h"
#include "utils/storage/test/foundation_fixture.h"

#include "app_log_kit/log_redaction.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using FirstRunWipeTest = FoundationTest;

// The unlisted key shows that a wipe keeps to its list.
void fillSecrets(InMemorySecretBackend& backend) {
  for (const QString& key : FirstRunWipe::secureKeys()) backend.values.insert(key, "old-" + key);
  backend.values.insert("unrelated", "kept");
}

TEST_F(FirstRunWipeTest, FreshInstallWipesEverySecretOnceAndSetsTheMarker) {
  fillSecrets(*backend);
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), QStringList{"unrelated"});
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
  // Stands for a secret written after the wipe; the marker has to keep the second ensure() from
  // deleting it.
  backend->values.insert("pelorin_ss", "new activation");
  runTask(FirstRunWipe::ensure());
  EXPECT_TRUE(backend->values.contains("pelorin_ss"));
}

TEST_F(FirstRunWipeTest, UpgradeWithoutMarkerDeletesNothing) {
  fillSecrets(*backend);
  // One preference is enough to make the store non-empty, which ensure() takes for an upgrade.
  runTask(prefs->setString("app_locale", "ru"));
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.size(), 7);
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
}

TEST_F(FirstRunWipeTest, FailedDeleteTriesTheRestAndRetriesAtTheNextStart) {
  fillSecrets(*backend);
  // The failing key is the third of six, so the deletes after it show that the pass goes on.
  backend->writeErrors.emplace("app_pin_salt", lockedError());
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), (QStringList{"app_pin_salt", "unrelated"}));
  EXPECT_FALSE(prefs->getBool("first_run_marker").has_value());

  // Preferences written meanwhile do not turn the retry into an "upgrade".
  runTask(prefs->setString("app_locale", "ru"));
  backend->writeErrors.clear();
  // The store is no longer empty; the pending key is what leads to the second pass.
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), QStringList{"unrelated"});
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
  EXPECT_FALSE(prefs->contains("first_run_wipe_pending"));
}

TEST_F(FirstRunWipeTest, APendingWipeFinishesBeforeThisInstallationWritesASecret) {
  fillSecrets(*backend);
  backend->writeErrors.emplace("app_pin_salt", lockedError());
  runTask(FirstRunWipe::ensure());  // the first start: the key store locks part-way
  ASSERT_TRUE(FirstRunWipe::pending());
  FirstRunWipeGate gate(std::make_shared<SecureStorageImpl>(backend));

  // Signing in while it is still locked: refused with a message, nothing written.
  try {
    // The write first repeats the pass, which meets the same locked key and throws before the new
    // value is stored.
    runTask(gate.write("pelorin_ss", "new session"));
    ADD_FAILURE() << "the secret was written before the wipe finished";
  } catch (const KeychainLockedError& e) {
    EXPECT_TRUE(e.message().contains("key store is locked")) << e.message().toStdString();
  }
  EXPECT_FALSE(backend->values.contains("pelorin_ss"));

  backend->writeErrors.clear();  // unlocked: the next write finishes the wipe first
  // This write runs the pass, clears the pending key and only then stores its value. The next
  // write finds nothing pending, so no pass follows that could delete either new secret, though
  // both keys are on the list.
  runTask(gate.write("pelorin_ss", "new session"));
  runTask(gate.write("app_pin_hash", "new pin"));
  EXPECT_FALSE(FirstRunWipe::pending());
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
  runTask(FirstRunWipe::ensure());  // the next start deletes nothing of this installation
  EXPECT_EQ(backend->values.keys(), (QStringList{"app_pin_hash", "pelorin_ss", "unrelated"}));
  EXPECT_EQ(backend->values.value("pelorin_ss"), "new session");
  EXPECT_EQ(runTask(gate.read("app_pin_hash")), "new pin");
}

// Deletes only when the test lets each one go.
class HeldSecretBackend : public InMemorySecretBackend {
 public:
  // Each call adds its hold and suspends until the test finishes the promise; the actual delete
  // comes after that.
  QCoro::Task<> remove(QString key) override {
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    holds.push_back({key, hold});
    QFuture<void> released = hold->future();
    co_await released;
    co_await InMemorySecretBackend::remove(key);
  }
  std::vector<std::pair<QString, std::shared_ptr<QPromise<void>>>> holds;
};

TEST_F(FirstRunWipeTest, WritesDuringAFinishingPassWaitForIt) {
  auto held = std::make_shared<HeldSecretBackend>();
  fillSecrets(*held);
  runTask(prefs->setBool("first_run_wipe_pending", true));
  FirstRunWipeGate gate(std::make_shared<SecureStorageImpl>(held));
  // A QCoro task starts at once, so both writes see the pending wipe before any delete has been
  // let go.
  QCoro::Task<> first = gate.write("pelorin_ss", "new session");
  QCoro::Task<> second = gate.write("hv_ipc_token", "new token");
  // Let every delete go except a second pass's delete of "pelorin_ss", which
  // is let go only after the first write has finished.
  auto pump = [&](const std::function<bool()>& done, bool holdSecondPass) {
    // The round limit turns a write that never finishes into a failed assertion instead of an
    // endless loop.
    for (int round = 0; round < 2000 && !done(); ++round) {
      int seen = 0;
      for (auto& [key, hold] : held->holds) {
        // `++seen` runs just for this key, so it reaches 2 at the key's second hold, which appears
        // only if a second pass starts.
        const bool secondPass = key == "pelorin_ss" && ++seen == 2;
        if (!(secondPass && holdSecondPass) && !hold->future().isFinished()) hold->finish();
      }
      // Released deletes resume here, and the pass then adds the next key's hold for a later
      // round.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  };
  pump([&] { return first.isReady(); }, true);
  ASSERT_TRUE(first.isReady());
  pump([&] { return second.isReady(); }, false);
  ASSERT_TRUE(second.isReady());
  runTask(std::move(first));
  runTask(std::move(second));
  // A second pass would have deleted this value after the first write stored it.
  EXPECT_EQ(held->values.value("pelorin_ss"), "new session");
  EXPECT_EQ(held->values.value("hv_ipc_token"), "new token");
  EXPECT_EQ(held->holds.size(), 6u);  // one pass
}

// An unsupported saved "de" gives "en" without a look at the platform, and an empty saved code
// counts as none. The platform codes "iw" and "in" are renamed to "he" and "id", which are not
// supported either, so both end as "en".
TEST(BootValues, ResolveAppLocale) {
  struct Case {
    std::optional<QString> saved;
    QString platform;
    QString expected;
  } cases[] = {
      {QString("de"), "ru", "en"}, {std::nullopt, "iw", "en"}, {QString("fa"), "en", "fa"},
      {std::nullopt, "pt", "pt"},  {QString(""), "bn", "bn"},  {std::nullopt, "in", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveAppLocale(c.saved, c.platform), c.expected);
}

// The parts weigh 10,000,000, 1,000 and 1: "2.10.5" is 20,000,000 + 10,000 + 5 = 20,010,005. The
// middle part thus has room for four digits and the last for three, which the largest case fills.
TEST(BootValues, AppVersionToNumber) {
  const std::pair<const char*, qint64> cases[] = {
      {"1.2.94", 10002094}, {"2.10.5", 20010005}, {"0.0.0", 0}, {"3.9999.999", 39999999}};
  for (const auto& [text, number] : cases) EXPECT_EQ(appVersionToNumber(text), number) << text;
  try {
    appVersionToNumber("1.2");
    FAIL();
  } catch (const VersionFormatError& e) {
    EXPECT_EQ(e.message(), "Invalid version format: 1.2");
  }
  EXPECT_THROW(appVersionToNumber("1.x.3"), VersionFormatError);
  EXPECT_THROW(appVersionToNumber("a.2.3"), VersionFormatError);
}

using BootPrefsTest = FoundationTest;

TEST_F(BootPrefsTest, DebugFlagsLoadDefaultsAndStepsRemoval) {
  DebugFlags::resetForTests();
  runTask(prefs->setBool("debug_delta_sync_v1", false));
  // Stores an empty list rather than leaving the key out; load() has to give none for it all the
  // same.
  runTask(prefs->setStringList("debug_liveness_diagnostic_steps", {}));
  DebugFlags::load(*prefs);
  EXPECT_FALSE(DebugFlags::deltaSync.value());
  EXPECT_TRUE(DebugFlags::signalRChannelEnabled());
  EXPECT_EQ(DebugFlags::livenessDiagnosticSteps.value(), std::nullopt);
  EXPECT_EQ(DebugFlags::livenessDiagnosticRepeats.value(), 10);

  runTask(DebugFlags::setLivenessDiagnosticSteps(QSet<QString>{"smile", "left"}));
  // The set has no order of its own, so the sorted list is what can be compared.
  EXPECT_EQ(prefs->getStringList("debug_liveness_diagnostic_steps"), (QStringList{"left", "smile"}));
  runTask(DebugFlags::setLivenessDiagnosticSteps(QSet<QString>{}));
  EXPECT_FALSE(prefs->contains("debug_liveness_diagnostic_steps"));
  int heard = 0;
  const int id = DebugFlags::disableSignalR.listen([&](bool) { ++heard; });
  runTask(DebugFlags::setDisableSignalR(true));
  // The flag is static and the listener refers to a local, so it has to go before the test ends.
  DebugFlags::disableSignalR.unlisten(id);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(DebugFlags::signalRChannelEnabled());
  EXPECT_EQ(prefs->getBool("debug_disable_signalr"), true);
  DebugFlags::resetForTests();
}

TEST_F(BootPrefsTest, FollowingTheSystemLanguageRemovesTheKey) {
  runTask(LocaleNotifier::setLocale(QString("tr")));
  EXPECT_EQ(LocaleNotifier::loadSavedLocale(), QString("tr"));
  // Empty text has to act like none: the key goes away and the observable holds no code.
  runTask(LocaleNotifier::setLocale(QString("")));
  EXPECT_FALSE(prefs->contains("app_locale"));
  EXPECT_EQ(LocaleNotifier::value.value(), std::nullopt);
}

TEST(ProtectedConfigTest, ValuesComeFromSettingsAndAreMaskedInLogs) {
  ProtectedConfig::resetForTests();
  qputenv("PELORIN_APP_ID_WINDOWS", "11111111-2222-3333-4444-555555555555");
  ProtectedConfig::initForWindows();
  // Unset at once, since the identifier was taken when initForWindows() ran and later tests must
  // not see the variable.
  qunsetenv("PELORIN_APP_ID_WINDOWS");
  EXPECT_EQ(ProtectedConfig::appId(), QString("11111111-2222-3333-4444-555555555555"));
  ASSERT_TRUE(ProtectedConfig::ssoSecret());
  // A UUID in text form is 36 characters long: 32 hex digits and four hyphens.
  EXPECT_EQ(ProtectedConfig::ssoSecret()->size(), 36);
  EXPECT_EQ(redactLogText("caller 11111111-2222-3333-4444-555555555555 sign"), "caller *** sign");
  // This ecosystem has no identifier of its own, so appId() turns to none and the fallback reads
  // the shared setting.
  ProtectedConfig::initForEcosystem(Ecosystem::other);
  EXPECT_EQ(ProtectedConfig::appId(), std::nullopt);
  EXPECT_EQ(ProtectedConfig::appIdOrFallback().size(), 36);
  ProtectedConfig::resetForTests();
}

}  // namespace
