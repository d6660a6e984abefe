#pragma once
// Shared pieces of the log tests: a logger on a test clock writing into a
// folder (with the activation label file), and entries built in one call.

#include <QDateTime>
#include <memory>

#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_entry.h"

namespace log_test {

inline std::unique_ptr<app::AppLogger> makeTestLogger(app::Clock& clock, const QString& folder,
                                                      app::PreferenceStore* prefs) {
  app::AppLoggerOptions options;
  options.clock = &clock;
  options.folderResolver = [folder] { return std::optional<QString>(folder); };
  options.labelFiles[QStringLiteral("activation")] = {QStringLiteral("activation.log"), 1048576};
  options.printToConsole = false;
  auto logger = std::make_unique<app::AppLogger>(std::move(options));
  logger->setPreferenceStore(prefs);
  return logger;
}

inline app::LogEntry logEntry(const QString& label, app::AppLogLevel level = app::AppLogLevel::info,
                              const QString& message = QStringLiteral("m"), qint64 localMicros = 0,
                              std::optional<QString> stack = std::nullopt) {
  app::LogEntry e;
  e.label = label;
  e.level = level;
  e.message = message;
  e.localMicros = localMicros;
  e.stack = stack;
  return e;
}

}  // namespace log_test
