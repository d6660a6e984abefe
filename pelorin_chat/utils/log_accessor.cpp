/*
 * Passes a service's records to the logging library under the accessor's fixed name, with the
 * level as that library's number. The bridge set up here works on that name again: it picks the
 * record's label and decides which records to drop.
 */
#include "utils/log_accessor.h"

#include <QSet>

#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/logging.h"

namespace app {

int numericLevel(LogLevel level) {
  switch (level) {
    case LogLevel::trace:
      return logging::kTrace;
    case LogLevel::debug:
      return logging::kDebug;
    case LogLevel::info:
      return logging::kInfo;
    case LogLevel::warning:
      return logging::kWarning;
    case LogLevel::error:
      return logging::kError;
  }
  return logging::kInfo;
}

void LogAccessor::log(LogLevel level, const QString& message, const LogOptions& options) const {
  static const QSet<QString> ignoreTags{QStringLiteral("test")};
  if (options.tagName && ignoreTags.contains(*options.tagName)) return;
  std::optional<QString> stack;
  // Relies on the enumerators standing in rising order of severity: warning and error carry a
  // stack even when it was not asked for.
  if (level >= LogLevel::warning || options.appendStackTrace) stack = currentStackTrace(2);
  logging::log(_name, numericLevel(level), message, options.errorObject, stack);
}

void initLogger() {
  appLogger().attachLoggingPackage(
      [](const QString& name) { return logLabelId(logLabelFromLoggerName(name)); },
      [](int level, const QString& name) { return level < logging::kInfo && name.startsWith(QLatin1String("socket_io")); });
}

}  // namespace app
