#pragma once
// The push message of the QR sign-in page's hub, read as outside input: the
// first argument of a "message" is the payload, a JSON text of an object
// (read with the nesting limit of outside JSON) or an object.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace app {

struct QrLoginPush {
  std::optional<QString> what;  // "what" as text, none when absent or null
  nlohmann::json value;         // "value", null when absent
};

// The arguments for the log line: each as its type name, ":" and its text
// form; a payload of the code message gives the code by its length only.
QStringList qrLoginPushArgumentsForLog(const nlohmann::json& arguments, const QString& codeMessage);
// The text form of a value for the log line (a text as it stands).
QString qrLoginPushValueText(const nlohmann::json& value);
// "6 chars": how the log names a confirmation code.
QString qrLoginCodeForLog(const QString& code);

// None when there is no payload (no argument, or one that is neither a text
// nor an object); throws std::runtime_error for a payload that is unreadable
// (a text that is no JSON object within the limit, a "what" that is no text).
std::optional<QrLoginPush> readQrLoginPush(const nlohmann::json& arguments);

}  // namespace app
