#include "ui/face_verification/qr_login_push.h"

#include "app_core_kit/limited_json.h"

namespace app {

QString qrLoginPushValueText(const nlohmann::json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>())
                           : QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString qrLoginCodeForLog(const QString& code) { return QString::number(code.size()) + QStringLiteral(" chars"); }

namespace {

// The payload with the code message's value replaced by its length; none
// when the argument is no readable payload of that message.
std::optional<nlohmann::json> withCodeHidden(const nlohmann::json& argument, const QString& codeMessage) {
  std::optional<QrLoginPush> push;
  try {
    push = readQrLoginPush(nlohmann::json::array({argument}));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!push || push->what != codeMessage || !push->value.is_string()) return std::nullopt;
  const QString code = QString::fromStdString(push->value.get<std::string>());
  nlohmann::json payload = {{"what", codeMessage.toStdString()}, {"value", qrLoginCodeForLog(code).toStdString()}};
  return argument.is_string() ? nlohmann::json(payload.dump()) : payload;
}

}  // namespace

QStringList qrLoginPushArgumentsForLog(const nlohmann::json& arguments, const QString& codeMessage) {
  QStringList parts;
  if (!arguments.is_array()) return parts;
  for (const auto& a : arguments) {
    const std::optional<nlohmann::json> hidden = withCodeHidden(a, codeMessage);
    parts << QString::fromLatin1(a.type_name()) + u':' + qrLoginPushValueText(hidden ? *hidden : a);
  }
  return parts;
}

std::optional<QrLoginPush> readQrLoginPush(const nlohmann::json& arguments) {
  const nlohmann::json* first = arguments.is_array() && !arguments.empty() ? &arguments.front() : nullptr;
  nlohmann::json payload;
  if (first && first->is_string()) {
    // Outside JSON: nested past the limit it is malformed (its value is copied and written out).
    std::optional<nlohmann::json> parsed = parseLimitedJson(first->get_ref<const std::string&>());
    if (!parsed) throw std::runtime_error("the payload is not JSON within the nesting limit");
    if (!parsed->is_object()) throw std::runtime_error("the payload is not a JSON object");
    payload = std::move(*parsed);
  } else if (first && first->is_object()) {
    payload = *first;
  } else {
    return std::nullopt;
  }
  QrLoginPush push;
  const auto what = payload.find("what");
  if (what != payload.end() && !what->is_null()) {
    if (!what->is_string()) throw std::runtime_error("\"what\" is not a text");
    push.what = QString::fromStdString(what->get<std::string>());
  }
  const auto value = payload.find("value");
  if (value != payload.end()) push.value = std::move(*value);
  return push;
}

}  // namespace app
