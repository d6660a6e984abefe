#pragma once
// Base of the exceptions whose message is a QString.

#include <QByteArray>
#include <QString>
#include <exception>

namespace app {

class TextError : public std::exception {
 public:
  explicit TextError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _utf8.constData(); }
  // The error's text form, as log lines write it.
  virtual QString toString() const { return _message; }

 private:
  QString _message;
  QByteArray _utf8;
};

}  // namespace app
