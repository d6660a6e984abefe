#include "app_log_kit/app_log.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"

namespace app {
namespace {

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

bool onOtherThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() != app->thread();
}

// Entries made on another thread are handed to the logger's thread.
template <typename F>
void onLoggerThread(F&& f) {
  if (onOtherThread()) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::QueuedConnection);
  } else {
    f();
  }
}

}  // namespace

AppLogger& appLogger() {
  static RealClock clock;
  static AppLogger* logger = [] {
    AppLoggerOptions options;
    options.clock = &clock;
    options.folderResolver = [] { return standardFolder(QStandardPaths::AppDataLocation); };
    options.documentsFolder = [] { return standardFolder(QStandardPaths::DocumentsLocation); };
    options.labelFiles[QStringLiteral("activation")] = {QStringLiteral("activation.log"), 1048576};
    return new AppLogger(std::move(options));
  }();
  return *logger;
}

void appLog(LogLabel label, const QString& text, const QString& details) {
  // On the logger's thread the texts are used as they are, without copies.
  if (!onOtherThread()) {
    appLogger().log(logLabelId(label), text, details);
    return;
  }
  onLoggerThread([label, text, details] { appLogger().log(logLabelId(label), text, details); });
}

void appLogError(LogLabel label, const QString& text, std::exception_ptr error, const QString& stack) {
  std::optional<QString> errorText;
  if (error) errorText = describeException(error);
  std::optional<QString> stackText;
  if (!stack.isEmpty()) stackText = stack;
  onLoggerThread([label, text, errorText, stackText] {
    appLogger().error(logLabelId(label), text, errorText, stackText);
  });
}

void appLogError(LogLabel label, const QString& text, const QString& errorText, const QString& stack) {
  std::optional<QString> stackText;
  if (!stack.isEmpty()) stackText = stack;
  onLoggerThread([label, text, errorText, stackText] {
    appLogger().error(logLabelId(label), text, errorText, stackText);
  });
}

void appLogLine(LogLabel label, const QString& text) { appLog(label, text); }

void appLogCrash(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  onLoggerThread([trimmed] {
    appLogger().log(QStringLiteral("app"), trimmed, {}, AppLogLevel::error);
  });
}

QCoro::Task<std::optional<QString>> getAppLogPath() { return appLogger().filePath(); }

QCoro::Task<QStringList> appLogFiles(const QString& path) {
  const std::optional<QString> main = co_await appLogger().filePath();
  if (!main || path != *main) co_return QStringList{path};
  QStringList paths{*main};
  paths += co_await appLogger().labelFilePaths();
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
  setFireAndForgetReporter([](const QString& what, std::exception_ptr error) {
    appLogError(LogLabel::app, QStringLiteral("[Async] ") + what + QStringLiteral(" failed"), error);
  });
}

}  // namespace app
