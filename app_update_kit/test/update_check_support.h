/*
 * Runs the static UpdateCheck without network, real time or a Store. A test scripts the manifest
 * answers or the Store provider, calls configure() and then start(), and moves the fake clock or
 * calls resume() to cause further checks. UpdateCheck gets pointers to the fixture's clock and
 * preferences, so it is reset before and after each test. Preferences survive a reset in the
 * middle of a test, which is how a second run of the application is played.
 */
#pragma once
// The update checker on a fake clock and preferences in memory, with a
// scripted manifest (texts in turn, or a failure) and a scripted Store provider.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>

#include "app_ui_kit/sheet_parts.h"
#include "app_update_kit/store_update.h"
#include "app_update_kit/update_check.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace app::update_test {

struct ManifestScript {
  // The next answers; the last one stays for every later fetch. An empty
  // optional fails the fetch.
  std::deque<std::optional<QByteArray>> answers;
  int fetches = 0;
};

inline QCoro::Task<QByteArray> scriptedFetch(ManifestScript* script, QUrl url) {
  // Counted before the answer is looked at, so failed fetches count too.
  ++script->fetches;
  std::optional<QByteArray> answer = script->answers.empty() ? std::nullopt : script->answers.front();
  // With answers A and B the first fetch gives A, and the second and later ones give B. An empty
  // script fails each fetch.
  if (script->answers.size() > 1) script->answers.pop_front();
  if (!answer) throw std::runtime_error("HTTP 503");
  co_return *answer;
}

class FakeStoreProvider : public StoreUpdateProvider {
 public:
  std::optional<qint64> installed = 1000200940000;
  std::optional<UpdateInfo> offer;
  bool failChecks = false;
  int checks = 0;
  int starts = 0;

  AppStoreKind kind() const override { return AppStoreKind::microsoftStore; }
  QCoro::Task<std::optional<UpdateInfo>> check(qint64 currentBuild) override {
    ++checks;
    if (failChecks) throw StoreChannelError("check_failed", "offline");
    // Offers strictly newer builds only, so an offer equal to the installed build gives nothing.
    std::optional<UpdateInfo> out = offer && offer->build > currentBuild ? offer : std::nullopt;
    co_return out;
  }
  QCoro::Task<qint64> currentBuild() override {
    if (!installed) throw StoreChannelError("no_package", "no identity");
    qint64 build = *installed;
    co_return build;
  }
  QCoro::Task<> startUpdate() override {
    ++starts;
    co_return;
  }
};

inline const QString kDirectExe = QStringLiteral("C:\\Program Files\\Pelorin Chat\\pelorin_chat.exe");
// Both the package name and the publisher part differ from the sideload identity in config(), so
// this path selects store mode.
inline const QString kStoreExe =
    QStringLiteral("C:\\Program Files\\WindowsApps\\Pelorin.ChatStore_1.2.94.0_x64__8wekyb3d8bbwe\\pelorin_chat.exe");

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    UpdateCheck::resetForTests();
    ASSERT_TRUE(downloads.isValid());
  }
  // Runs before the members are destroyed, while the clock and preferences that UpdateCheck points
  // to still exist.
  void TearDown() override { UpdateCheck::resetForTests(); }

  UpdateCheckConfig config() {
    UpdateCheckConfig c;
    c.manifestUrl = QUrl(QStringLiteral("https://downloads.example/pelorin-downloads.json"));
    c.downloadPageUrl = QUrl(QStringLiteral("https://downloads.example/download"));
    c.sideloadIdentity = {QStringLiteral("Pelorin.Chat"), QStringLiteral("a1b2c3d4e5f6g")};
    c.storeIds.microsoftStoreProductId = QStringLiteral("9NBLGGH4NNS1");
    c.onLog = [this](const QString& text, const std::optional<QString>& error) {
      // An error is joined to its text, giving lines such as "check failed: HTTP 503" for logged()
      // to find.
      lines << (error ? text + QStringLiteral(": ") + *error : text);
    };
    return c;
  }
  void configure(const QString& exe = kDirectExe, QString buildNumber = QStringLiteral("650")) {
    UpdateCheckServices s;
    s.clock = &clock;
    s.prefs = &prefs;
    s.executablePath = exe;
    s.packageBuildNumber = [buildNumber] { return buildNumber; };
    s.fetchManifest = [this](QUrl url) { return scriptedFetch(&manifest, url); };
    // Reads the member when called, so a test can replace or reset storeProvider and have the next
    // start see it.
    s.storeProvider = [this]() -> std::shared_ptr<StoreUpdateProvider> { return storeProvider; };
    s.downloadFolder = downloads.path();
    UpdateCheck::configure(config(), std::move(s));
  }
  void start() {
    testing_support::runTask(UpdateCheck::start());
    // Runs what the start left due on the clock. Without it the start-up check may not have
    // happened when start() returns.
    clock.runDue();
  }
  // The application comes back to the foreground.
  void resume() {
    // Goes through paused first so that resumed is a change of state.
    kit::AppLifecycle::instance().setState(kit::LifecycleState::paused);
    kit::AppLifecycle::instance().setState(kit::LifecycleState::resumed);
  }
  bool logged(const QString& text) const {
    for (const QString& line : lines)
      if (line.contains(text)) return true;
    return false;
  }

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  ManifestScript manifest;
  std::shared_ptr<FakeStoreProvider> storeProvider = std::make_shared<FakeStoreProvider>();
  QTemporaryDir downloads;
  QStringList lines;
};

// A manifest with a stable entry of that build (current layout).
inline QByteArray stableManifest(qint64 build, const QString& extra = {}) {
  // Both %1 places take the build, so 650 gives version "1.650" and build 650. The extra text
  // lands just before the closing brace and must begin with a comma.
  return QStringLiteral(R"({"version":"1.%1","build":%1,"artifacts":{"windows":{"url":"https://d.example/i.exe"}}%2})")
      .arg(build)
      .arg(extra)
      .toUtf8();
}

}  // namespace app::update_test
