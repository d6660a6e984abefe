#pragma once
// The failures that server calls report. They are C++ exceptions and pass
// through co_await unchanged.

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

#include "app_core_kit/text_exception.h"
#include "soap/xml_element.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

// A call used in a state that does not allow it ("null == lastError",
// "Missing element: x").
class StateError : public TextError {
 public:
  using TextError::TextError;
};

// A text that does not have the expected form (dates, numbers).
class FormatError : public TextError {
 public:
  using TextError::TextError;
};

class BusinessApiError;
enum class SystemErrorType { connectionTimeout, connectionError, noInternetConnection };
QString toString(SystemErrorType type);

// The common base of the two server-call failures; message is what screens show.
class ApiError : public TextError {
 public:
  using TextError::TextError;

  static BusinessApiError createBusinessError(int code, const QString& message,
                                              std::optional<XmlElement> response = std::nullopt);
  static class SystemApiError createSystemError(const QString& message,
                                                std::optional<SystemErrorType> systemErrorType = std::nullopt);
};

// The server answered with a nonzero result code.
class BusinessApiError : public ApiError {
 public:
  BusinessApiError(int code, const QString& message, std::optional<XmlElement> response = std::nullopt)
      : ApiError(message), _code(code), _response(std::move(response)) {}
  int code() const { return _code; }
  // The operation's response element of the failing reply, when the transport raised it.
  const std::optional<XmlElement>& response() const { return _response; }
  QString toString() const override;

 private:
  int _code;
  std::optional<XmlElement> _response;
};

// The HTTP exchange failed or answered with a wrong status.
class SystemApiError : public ApiError {
 public:
  explicit SystemApiError(const QString& message, std::optional<SystemErrorType> type = std::nullopt)
      : ApiError(message), _type(type) {}
  std::optional<SystemErrorType> systemErrorType() const { return _type; }
  // Any typed system error counts as a network failure (time-out, connection, no internet).
  bool isNetworkFailure() const { return _type.has_value(); }
  QString toString() const override { return QStringLiteral("SystemApiError: ") + message(); }

 private:
  std::optional<SystemErrorType> _type;
};

// The installation must be activated again.
class ActivationError : public std::exception {
 public:
  explicit ActivationError(std::optional<QString> message = std::nullopt, std::optional<int> code = std::nullopt);
  const std::optional<QString>& message() const { return _message; }
  std::optional<int> code() const { return _code; }
  QString toString() const;
  const char* what() const noexcept override { return _utf8.constData(); }

 private:
  std::optional<QString> _message;
  std::optional<int> _code;
  QByteArray _utf8;
};


// The text to show for any failure: the message of an ApiError, else the
// error's text form.
QString getApiErrorMessageFromException(const std::exception& error);
QString getApiErrorMessageFromException(std::exception_ptr error);
// The text form of any failure, as log lines write it.
QString errorTextForm(const std::exception& error);
QString errorTextForm(std::exception_ptr error);

}  // namespace app
