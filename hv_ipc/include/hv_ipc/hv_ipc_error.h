#pragma once
// The failure of every companion operation: a text code ("unavailable",
// "locked", "denied", "not_paired", "bad_request", "internal" or the
// companion's own) and a message.

#include <QString>
#include <exception>
#include <string>

namespace app {

class HvIpcError : public std::exception {
 public:
  HvIpcError(QString code, QString message) : _code(std::move(code)), _message(std::move(message)) {
    _what = toString().toStdString();
  }
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }
  // "HvIpcError(" + code + "): " + message.
  QString toString() const { return QStringLiteral("HvIpcError(") + _code + QStringLiteral("): ") + _message; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _code, _message;
  std::string _what;
};

}  // namespace app
