#pragma once
// Named loggers for the service classes. Each class keeps one accessor under
// a fixed name; initLogger() copies their records into the application log.
//
//   static const LogAccessor kLog(QStringLiteral("SoapClient"));
//   kLog.log(LogLevel::warning, "retrying", {.errorObject = error});

#include <QString>
#include <optional>

namespace app {

enum class LogLevel { trace, debug, info, warning, error };

struct LogOptions {
  std::optional<QString> errorObject;
  bool appendStackTrace = false;
  std::optional<QString> tagName;
};

class LogAccessor {
 public:
  explicit LogAccessor(QString name) : _name(std::move(name)) {}
  const QString& name() const { return _name; }
  void log(LogLevel level, const QString& message, const LogOptions& options = {}) const;

 private:
  QString _name;
};

// The numeric level of the logging library.
int numericLevel(LogLevel level);

// Attaches the bridge from named loggers to the application log: socket.io
// library records below info are dropped, labels follow the logger names.
void initLogger();

}  // namespace app
