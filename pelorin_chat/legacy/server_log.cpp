#include "server_log.h"

#include <QDebug>

#include "registry_access.h"

namespace app {

namespace {

class QtMessageLog : public ServerClientLog {
 public:
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
           const QString& error) override {
    const QString line = QStringLiteral("[%1]%2 %3%4")
                             .arg(logger, tag.isEmpty() ? QString() : QStringLiteral("[") + tag + QLatin1Char(']'),
                                  message, error.isEmpty() ? QString() : QStringLiteral(" | ") + error);
    if (level >= ServerLogLevel::warning) qWarning().noquote() << line;
    else qDebug().noquote() << line;
  }
  void activation(const QString& title, const QString& details) override {
    qInfo().noquote() << "[activation]" << title << (details.isEmpty() ? QString() : QStringLiteral("| ") + details);
  }
  void console(const QString& line) override { qInfo().noquote() << line; }
};

}  // namespace

ServerClientLog& serverClientLog() {
  if (auto* log = registry::find<ServerClientLog>()) return *log;
  static QtMessageLog fallback;
  return fallback;
}

}  // namespace app
