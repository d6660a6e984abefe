/*
 * Carries the server client's log lines to the application log and standard error, unless a
 * ServerClientLog is registered to receive them instead.
 */
#include "server_log.h"

#include <cstdio>

#include "app_log_kit/app_log.h"
#include "registry_access.h"
#include "utils/log_accessor.h"

namespace app {

namespace {
LogLevel loggerLevel(ServerLogLevel level) {
  switch (level) {
    case ServerLogLevel::trace: return LogLevel::trace;
    case ServerLogLevel::debug: return LogLevel::debug;
    case ServerLogLevel::info: return LogLevel::info;
    case ServerLogLevel::warning: return LogLevel::warning;
    case ServerLogLevel::error: return LogLevel::error;
  }
  // Reached only by a value outside the enumerators, which is then logged as info.
  return LogLevel::info;
}
}  // namespace

void ApplicationServerLog::log(const QString& logger, ServerLogLevel level, const QString& message,
                               const QString& tag, const QString& error) {
  LogOptions options;
  // Empty texts are left out, so the options keep their defaults for them.
  if (!error.isEmpty()) options.errorObject = error;
  if (!tag.isEmpty()) options.tagName = tag;
  LogAccessor(logger).log(loggerLevel(level), message, options);
}

void ApplicationServerLog::activation(const QString& title, const QString& details) {
  appLog(LogLabel::activation, title, details);
}

void ApplicationServerLog::console(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

ServerClientLog& serverClientLog() {
  // The registry is asked at every call, so a log registered later takes over from the fallback,
  // except where a caller has kept the earlier reference.
  if (auto* log = registry::find<ServerClientLog>()) return *log;
  static ApplicationServerLog applicationLog;
  return applicationLog;
}

}  // namespace app
