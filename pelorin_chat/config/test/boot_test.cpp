#include "config/boot_preferences.h"
#include "config/debug_flags.h"
#include "config/first_run_wipe.h"
#include "config/protected_config.h"
#include "legacy/storage/test/foundation_fixture.h"
#include "utils/app_version.h"

#include "app_log_kit/log_redaction.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using FirstRunWipeTest = FoundationTest;

void fillSecrets(InMemorySecretBackend& backend) {
  for (const QString& key : FirstRunWipe::secureKeys()) backend.values.insert(key, "old-" + key);
  backend.values.insert("unrelated", "kept");
}

TEST_F(FirstRunWipeTest, FreshInstallWipesEverySecretOnceAndSetsTheMarker) {
  fillSecrets(*backend);
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), QStringList{"unrelated"});
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
  backend->values.insert("pelorin_ss", "new activation");
  runTask(FirstRunWipe::ensure());
  EXPECT_TRUE(backend->values.contains("pelorin_ss"));
}

TEST_F(FirstRunWipeTest, UpgradeWithoutMarkerDeletesNothing) {
  fillSecrets(*backend);
  runTask(prefs->setString("app_locale", "ru"));
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.size(), 7);
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
}

TEST_F(FirstRunWipeTest, FailedDeleteTriesTheRestAndRetriesAtTheNextStart) {
  fillSecrets(*backend);
  backend->writeErrors.emplace("app_pin_salt", lockedError());
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), (QStringList{"app_pin_salt", "unrelated"}));
  EXPECT_FALSE(prefs->getBool("first_run_marker").has_value());

  // Preferences written meanwhile do not turn the retry into an "upgrade".
  runTask(prefs->setString("app_locale", "ru"));
  backend->writeErrors.clear();
  runTask(FirstRunWipe::ensure());
  EXPECT_EQ(backend->values.keys(), QStringList{"unrelated"});
  EXPECT_EQ(prefs->getBool("first_run_marker"), true);
  EXPECT_FALSE(prefs->contains("first_run_wipe_pending"));
}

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
  runTask(prefs->setStringList("debug_liveness_diagnostic_steps", {}));
  DebugFlags::load(*prefs);
  EXPECT_FALSE(DebugFlags::deltaSync.value());
  EXPECT_TRUE(DebugFlags::signalRChannelEnabled());
  EXPECT_EQ(DebugFlags::livenessDiagnosticSteps.value(), std::nullopt);
  EXPECT_EQ(DebugFlags::livenessDiagnosticRepeats.value(), 10);

  runTask(DebugFlags::setLivenessDiagnosticSteps(QSet<QString>{"smile", "left"}));
  EXPECT_EQ(prefs->getStringList("debug_liveness_diagnostic_steps"), (QStringList{"left", "smile"}));
  runTask(DebugFlags::setLivenessDiagnosticSteps(QSet<QString>{}));
  EXPECT_FALSE(prefs->contains("debug_liveness_diagnostic_steps"));
  int heard = 0;
  const int id = DebugFlags::disableSignalR.listen([&](bool) { ++heard; });
  runTask(DebugFlags::setDisableSignalR(true));
  DebugFlags::disableSignalR.unlisten(id);
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(DebugFlags::signalRChannelEnabled());
  EXPECT_EQ(prefs->getBool("debug_disable_signalr"), true);
  DebugFlags::resetForTests();
}

TEST_F(BootPrefsTest, FollowingTheSystemLanguageRemovesTheKey) {
  runTask(LocaleNotifier::setLocale(QString("tr")));
  EXPECT_EQ(LocaleNotifier::loadSavedLocale(), QString("tr"));
  runTask(LocaleNotifier::setLocale(QString("")));
  EXPECT_FALSE(prefs->contains("app_locale"));
  EXPECT_EQ(LocaleNotifier::value.value(), std::nullopt);
}

TEST(ProtectedConfigTest, ValuesComeFromSettingsAndAreMaskedInLogs) {
  ProtectedConfig::resetForTests();
  qputenv("PELORIN_APP_ID_WINDOWS", "11111111-2222-3333-4444-555555555555");
  ProtectedConfig::initForWindows();
  qunsetenv("PELORIN_APP_ID_WINDOWS");
  EXPECT_EQ(ProtectedConfig::appId(), QString("11111111-2222-3333-4444-555555555555"));
  ASSERT_TRUE(ProtectedConfig::ssoSecret());
  EXPECT_EQ(ProtectedConfig::ssoSecret()->size(), 36);
  EXPECT_EQ(redactLogText("caller 11111111-2222-3333-4444-555555555555 sign"), "caller *** sign");
  ProtectedConfig::initForEcosystem(Ecosystem::other);
  EXPECT_EQ(ProtectedConfig::appId(), std::nullopt);
  EXPECT_EQ(ProtectedConfig::appIdOrFallback().size(), 36);
  ProtectedConfig::resetForTests();
}

}  // namespace
