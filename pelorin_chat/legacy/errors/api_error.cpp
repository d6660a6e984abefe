/*
 * Builds the two server-call errors and turns failures into text for screens and logs. A failure
 * arrives as an exception reference or as a std::exception_ptr; the pointer overloads rethrow it
 * to regain the reference and then call the matching reference overload.
 */
#include "errors/api_error.h"

namespace app {

// A value outside the three enumerators gives a null QString.
QString toString(SystemErrorType type) {
  switch (type) {
    case SystemErrorType::connectionTimeout: return QStringLiteral("SystemErrorType.connectionTimeout");
    case SystemErrorType::connectionError: return QStringLiteral("SystemErrorType.connectionError");
    case SystemErrorType::noInternetConnection: return QStringLiteral("SystemErrorType.noInternetConnection");
  }
  return {};
}

BusinessApiError ApiError::createBusinessError(int code, const QString& message, std::optional<XmlElement> response) {
  return BusinessApiError(code, message, std::move(response));
}

SystemApiError ApiError::createSystemError(const QString& message, std::optional<SystemErrorType> systemErrorType) {
  return SystemApiError(message, systemErrorType);
}

// The message is substituted last, so a "%1" inside it stays as it is. Code 3 with "Expired" gives
// "Api error no. 3 -> Expired".
QString BusinessApiError::toString() const {
  return QStringLiteral("Api error no. %1 -> %2").arg(_code).arg(message());
}

// toString() runs while _utf8 is initialized and reads _message and _code, so both must stay
// declared before _utf8. The stored bytes keep the pointer from what() valid while the object
// lives.
ActivationError::ActivationError(std::optional<QString> message, std::optional<int> code)
    : _message(std::move(message)), _code(code), _utf8(toString().toUtf8()) {}

QString ActivationError::toString() const {
  if (_message) return *_message;
  const QString code = _code ? QString::number(*_code) : QStringLiteral("null");
  return QStringLiteral("ActivationError: activation required (code=%1)").arg(code);
}

// ActivationError derives straight from std::exception, so the TextError cast misses it and it
// needs its own branch.
QString errorTextForm(const std::exception& error) {
  if (auto* text = dynamic_cast<const TextError*>(&error)) return text->toString();
  if (auto* activation = dynamic_cast<const ActivationError*>(&error)) return activation->toString();
  return QString::fromUtf8(error.what());
}

QString getApiErrorMessageFromException(const std::exception& error) {
  if (auto* api = dynamic_cast<const ApiError*>(&error)) return api->message();
  return errorTextForm(error);
}

namespace {
// The pointer must not be null, as std::rethrow_exception requires. Catching by reference keeps
// the dynamic type that the casts in f depend on.
template <typename F>
QString withException(std::exception_ptr error, F&& f) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return f(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
}  // namespace

QString getApiErrorMessageFromException(std::exception_ptr error) {
  return withException(error, [](const std::exception& e) { return getApiErrorMessageFromException(e); });
}

QString errorTextForm(std::exception_ptr error) {
  return withException(error, [](const std::exception& e) { return errorTextForm(e); });
}

}  // namespace app
