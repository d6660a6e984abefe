// The quit's flush: a preference set a moment before, a save the state
// holder kept back and the log's last line are all on disk once it ends,
// without the log's flush timer ever firing.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/quit_flush.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(QuitFlush, LastPreferenceSaveAndLogLineAreWrittenBeforeItEnds) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  testing_support::FakeClock clock;
  AtomicFileWriter writer;
  std::unique_ptr<JsonFilePreferenceStore> prefs = JsonFilePreferenceStore::open(dir.filePath("preferences.json"), writer);
  AppLoggerOptions options;
  options.clock = &clock;
  const QString folder = dir.path();
  options.folderResolver = [folder] { return std::optional<QString>(folder); };
  options.printToConsole = false;
  AppLogger logger(std::move(options));

  // Changed just before the quit; nobody awaits the write.
  fireAndForget(prefs->setBool(QStringLiteral("desktop_tray_icon_enabled"), false), QStringLiteral("test/pref"));
  logger.log(QStringLiteral("app"), QStringLiteral("[UpdateInstaller] installer started"));
  bool handedOver = false;
  auto handOver = [&] {
    handedOver = true;
    fireAndForget(writer.write(dir.filePath("state.json"), QByteArray("{\"kept\":true}")), QStringLiteral("test/state"));
  };

  testing_support::runTask(flushPendingWritesAtQuit(handOver, writer, logger));
  EXPECT_TRUE(handedOver);
  EXPECT_TRUE(readAll(dir.filePath("preferences.json")).contains("\"desktop_tray_icon_enabled\": false"));
  EXPECT_EQ(readAll(dir.filePath("state.json")), QByteArray("{\"kept\":true}"));
  EXPECT_TRUE(readAll(dir.filePath("app_log.log")).contains("[UpdateInstaller] installer started"));
}

}  // namespace
}  // namespace app
