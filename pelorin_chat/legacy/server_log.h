#pragma once
// Where the server client writes its log lines: the named loggers
// ("SoapClient", "ErrorApi", "BaseWebService"), entries of the activation
// label and console lines. They go to the application log (app_log_kit);
// tests register a ServerClientLog of their own to see them.

#include <QString>

namespace app {

enum class ServerLogLevel { trace, debug, info, warning, error };

class ServerClientLog {
 public:
  virtual ~ServerClientLog() = default;
  // One line of a named logger; tag and error may be empty.
  virtual void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
                   const QString& error) = 0;
  // An application log entry of the label activation (title, then " | " + details).
  virtual void activation(const QString& title, const QString& details) = 0;
  // A console line.
  virtual void console(const QString& line) = 0;
};

// The registered log, else the application log.
ServerClientLog& serverClientLog();

// The application log: lines through the named loggers (LogAccessor),
// activation entries through appLog, console lines on standard error.
class ApplicationServerLog : public ServerClientLog {
 public:
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
           const QString& error) override;
  void activation(const QString& title, const QString& details) override;
  void console(const QString& line) override;
};

}  // namespace app
