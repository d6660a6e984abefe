#include "server_log.h"

#include <cstdio>
#include <optional>

#include "app_log_kit/app_log.h"
#include "app_log_kit/logging.h"
#include "registry_access.h"

namespace app {

namespace {
int numericLevel(ServerLogLevel level) {
  switch (level) {
    case ServerLogLevel::trace: return logging::kTrace;
    case ServerLogLevel::debug: return logging::kDebug;
    case ServerLogLevel::info: return logging::kInfo;
    case ServerLogLevel::warning: return logging::kWarning;
    case ServerLogLevel::error: return logging::kError;
  }
  return logging::kInfo;
}
}  // namespace

void ApplicationServerLog::log(const QString& logger, ServerLogLevel level, const QString& message,
                               const QString& tag, const QString& error) {
  Q_UNUSED(tag);  // the records of the logging bridge carry no tag
  logging::log(logger, numericLevel(level), message, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
}

void ApplicationServerLog::activation(const QString& title, const QString& details) {
  appLog(LogLabel::activation, title, details);
}

void ApplicationServerLog::console(const QString& line) {
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

ServerClientLog& serverClientLog() {
  if (auto* log = registry::find<ServerClientLog>()) return *log;
  static ApplicationServerLog applicationLog;
  return applicationLog;
}

}  // namespace app
