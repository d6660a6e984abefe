#pragma once
// Turns any caught failure into a kind, a short display text and a full text
// for logs. The kit links no server client: errors describe themselves through
// ErrorFacts (plain values), either passed directly or offered by an exception
// that implements DescribableError.

#include <QString>
#include <exception>
#include <optional>

namespace kit {

enum class ErrorKind { offline, timeout, serverUnavailable, rejected, unknown };
QString toString(ErrorKind kind);

struct ErrorDescription {
  ErrorKind kind = ErrorKind::unknown;
  QString summary;  // short, sanitized, fit for display
  QString details;  // the full text for logs
  QString toString() const;
};

// What the description needs to know of a failure.
struct ErrorFacts {
  enum class Type { timeout, socket, tls, http, clientException, format, other };
  Type type = Type::other;
  QString message;                      // the error's own message
  QString textForm;                     // the error's text form ("Type: message")
  std::optional<qint64> timeoutMs;      // timeouts with a set duration
  QString osErrorMessage;               // socket errors: the operating system's message
};

// Exceptions that can describe themselves to the kit.
class DescribableError {
 public:
  virtual ~DescribableError() = default;
  virtual ErrorFacts errorFacts() const = 0;
};

ErrorDescription describeError(const ErrorFacts& facts);
// A DescribableError describes itself; any other std::exception is `unknown`
// with its text.
ErrorDescription describeError(std::exception_ptr error);
// The failure's own message (what()), or "unknown error" for a non-standard one.
QString exceptionMessage(std::exception_ptr error);
ErrorDescription describeHttpResponse(int status, const QString& body = QString());
QString sanitizeErrorDetail(const QString& text, int maxLines = 8, int maxChars = 600);
bool looksLikeHtml(const QString& text);
std::optional<QString> htmlTitle(const QString& text);

}  // namespace kit
