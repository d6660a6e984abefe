#pragma once
// Where the server client writes its log lines: the named loggers
// ("SoapClient", "ErrorApi"), entries of the activation label and console
// lines. The application registers a ServerClientLog that forwards to its
// log; without one, lines go to Qt's message handler.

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

// The registered log, or the fallback that writes to Qt's message handler.
ServerClientLog& serverClientLog();

// A named logger.
class LogAccessor {
 public:
  explicit LogAccessor(QString name) : _name(std::move(name)) {}
  void log(ServerLogLevel level, const QString& message, const QString& tagName = {},
           const QString& errorObject = {}) const {
    serverClientLog().log(_name, level, message, tagName, errorObject);
  }

 private:
  QString _name;
};

}  // namespace app
