/*
 * Builds one process-wide AppLogger on first use and wraps it in free functions for entries,
 * errors, crash text, file paths and flushing. The wrappers reach it through appLogger(), which
 * also tries to note the log folder on the way. The folder resolver reads the noted folder back,
 * or asks Qt while none is noted. Once appLogEnsureInit has run, failed fire-and-forget tasks come
 * back in as error entries.
 */
#include "app_log_kit/app_log.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <mutex>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"

namespace app {
namespace {

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

// The log folder, found on a logging thread once the application object
// exists, so that the file writer's thread does not ask Qt for it: at the
// process's exit a last write can run while Qt's own state goes away.
struct KnownLogFolder {
  std::atomic<bool> known{false};
  std::mutex mutex;
  QString folder;
};

KnownLogFolder& knownLogFolder() {
  static auto* known = new KnownLogFolder;  // never destroyed, like the writer
  return *known;
}

// Does nothing before the application object exists or while Qt knows no folder; known then stays
// false and the next call tries again. Threads that pass the check together write in turn under
// the mutex.
void noteLogFolder() {
  KnownLogFolder& known = knownLogFolder();
  if (known.known.load(std::memory_order_acquire) || !QCoreApplication::instance()) return;
  const std::optional<QString> folder = standardFolder(QStandardPaths::AppDataLocation);
  if (!folder) return;
  std::lock_guard lock(known.mutex);
  known.folder = *folder;
  // Set after the folder, so a thread that sees true also finds the folder filled.
  known.known.store(true, std::memory_order_release);
}

std::optional<QString> logFolder() {
  KnownLogFolder& known = knownLogFolder();
  if (known.known.load(std::memory_order_acquire)) {
    // Another thread that passed noteLogFolder's check early may still be assigning the string, so
    // reading it needs the lock even once known is true.
    std::lock_guard lock(known.mutex);
    return known.folder;
  }
  return standardFolder(QStandardPaths::AppDataLocation);
}

}  // namespace

AppLogger& appLogger() {
  static RealClock clock;
  static AppLogger* logger = [] {
    AppLoggerOptions options;
    options.clock = &clock;
    options.folderResolver = [] { return logFolder(); };
    options.documentsFolder = [] { return standardFolder(QStandardPaths::DocumentsLocation); };
    options.labelFiles[QStringLiteral("activation")] = {QStringLiteral("activation.log"), 1048576};
    // Only the thread an object lives on may move it elsewhere, so the move below has to happen
    // here, on the making thread. Without an application object the logger stays where it was
    // made.
    auto* made = new AppLogger(std::move(options));
    // Its timers run on the application's thread, whichever thread logged first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
      made->moveToThread(app->thread());
    return made;
  }();
  // Outside the initializer, because the first entry can come before the application object. Once
  // the folder is known, this costs little more than an atomic load.
  noteLogFolder();
  return *logger;
}

// Any thread logs directly: the logger only stamps and queues the entry.
void appLog(LogLabel label, const QString& text, const QString& details) {
  appLogger().log(logLabelId(label), text, details);
}

void appLogError(LogLabel label, const QString& text, std::exception_ptr error, const QString& stack) {
  std::optional<QString> errorText;
  if (error) errorText = describeException(error);
  std::optional<QString> stackText;
  if (!stack.isEmpty()) stackText = stack;
  appLogger().error(logLabelId(label), text, std::move(errorText), std::move(stackText));
}

void appLogError(LogLabel label, const QString& text, const QString& errorText, const QString& stack) {
  std::optional<QString> stackText;
  if (!stack.isEmpty()) stackText = stack;
  appLogger().error(logLabelId(label), text, errorText, std::move(stackText));
}

void appLogLine(LogLabel label, const QString& text) { appLog(label, text); }

void appLogCrash(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  appLogger().log(QStringLiteral("app"), trimmed, {}, AppLogLevel::error);
}

QCoro::Task<std::optional<QString>> getAppLogPath() { return appLogger().filePath(); }

QCoro::Task<QStringList> appLogFiles(QString path) {
  QCoro::Task<QStringList> listing = appLogFiles(appLogger(), std::move(path));
  QStringList paths = co_await std::move(listing);
  co_return paths;
}

// Only the main file's path is widened: with main a.log and a label file b.log, a.log gives both,
// main first, while b.log gives just itself. Without a main file the given path comes back alone.
QCoro::Task<QStringList> appLogFiles(AppLogger& logger, QString path) {
  QCoro::Task<std::optional<QString>> asking = logger.filePath();
  const std::optional<QString> main = co_await std::move(asking);
  if (!main || path != *main) co_return QStringList{path};
  QStringList paths{*main};
  QCoro::Task<QStringList> labels = logger.labelFilePaths();
  paths += co_await std::move(labels);
  co_return paths;
}

void appLogRestoreEnabled() { appLogger().restoreEnabled(); }

QCoro::Task<> appLogEnsureInit() {
  installAppLogAsyncReporter();
  return appLogger().ensureInit();
}

QCoro::Task<> appLogReplayPersisted() { return appLogger().replayPersisted(); }

void appLogFlushBlocking() { appLogger().flushBlocking(); }

void installAppLogAsyncReporter() {
  // A failed task named AppLogScreen/menu is logged as "[Async] AppLogScreen/menu failed" with the
  // exception's description.
  setFireAndForgetReporter([](const QString& what, std::exception_ptr error) {
    appLogError(LogLabel::app, QStringLiteral("[Async] ") + what + QStringLiteral(" failed"), error);
  });
}

}  // namespace app
