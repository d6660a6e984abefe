/*
 * Translates between JSON lines and the typed requests, responses, events and results of the
 * protocol. Incoming lines are sorted by classifyHvIpcLine, which looks for an id first and an
 * event name second, and yields monostate for a line that fits neither. The fromJson methods then
 * read a result through small field helpers: a missing or null field counts as absent, a text or
 * number of the wrong type throws HvIpcDecodeError, and a wrong flag or list is read as false or
 * empty. The toJson methods leave absent optional fields out.
 */
#include "hv_ipc/protocol.h"

#include <cmath>
#include <limits>

#include "app_core_kit/limited_json.h"

namespace app {
namespace {

const HvJson* field(const HvJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // The pointer leads into the caller's object, which must outlive its use.
  return &*it;
}

std::optional<QString> optionalText(const HvJson& object, const char* key) {
  const HvJson* value = field(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw HvIpcDecodeError(std::string("hv_ipc: \"") + key + "\" is not a text");
  return hvText(value->get_ref<const std::string&>());
}

// A missing text becomes an empty one, so fromJson does not report that a field such as "address"
// was absent.
QString text(const HvJson& object, const char* key) { return optionalText(object, key).value_or(QString()); }

bool isTrue(const HvJson& object, const char* key) {
  const HvJson* value = field(object, key);
  // Only a JSON true counts; 1 and "true" both read as false.
  return value && value->is_boolean() && value->get<bool>();
}

// Any number, truncated to an integer.
std::optional<qint64> optionalInteger(const HvJson& object, const char* key) {
  const HvJson* value = field(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    // is_number_integer also holds for unsigned values. One above the qint64 range, such as
    // 9223372036854775808, is clamped to the maximum, whereas a float out of range throws.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
      return std::numeric_limits<qint64>::max();
    }
    return value->get<qint64>();
  }
  if (value->is_number_float()) {
    // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3.
    const double number = std::trunc(value->get<double>());
    // The bounds are 2^63 and -2^63. The upper one is excluded because 2^63 does not fit a qint64
    // while -2^63 does, and casting a double that does not fit is undefined.
    if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18) {
      throw HvIpcDecodeError(std::string("hv_ipc: \"") + key + "\" is out of range");
    }
    return static_cast<qint64>(number);
  }
  throw HvIpcDecodeError(std::string("hv_ipc: \"") + key + "\" is not a number");
}

void putOptional(HvJson& out, const char* key, const std::optional<QString>& value) {
  if (value) out[key] = hvUtf8(*value);
}
void putOptional(HvJson& out, const char* key, const std::optional<qint64>& value) {
  if (value) out[key] = *value;
}

HvJson objectOr(const HvJson& object, const char* key) {
  const HvJson* value = field(object, key);
  return value && value->is_object() ? *value : HvJson::object();
}

}  // namespace

std::string HvIpcRequest::toLine() const {
  HvJson line = HvJson::object();
  line["id"] = id;
  line["method"] = hvUtf8(method);
  if (params.is_object() && !params.empty()) line["params"] = params;
  // Without indentation the dump stays on one line, since newlines inside texts are escaped.
  // Invalid UTF-8 is replaced rather than making dump throw.
  return line.dump(-1, ' ', false, HvJson::error_handler_t::replace);
}

HvIpcIncoming classifyHvIpcLine(const std::string& line) {
  std::optional<HvJson> parsed = parseLimitedJson<HvJson>(line);
  if (!parsed || !parsed->is_object()) return std::monostate{};
  const HvJson& object = *parsed;
  // The mere presence of an id decides, so a line with a null or text id is discarded even if it
  // also names an event.
  if (auto id = object.find("id"); id != object.end()) {
    if (!id->is_number_integer()) return std::monostate{};
    if (id->is_number_unsigned() && id->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
      return std::monostate{};
    }
    HvIpcResponse response;
    response.id = id->get<qint64>();
    // An error object wins over a result in the same line. An error that is null or a text is
    // ignored, and the line counts as a success.
    if (auto error = object.find("error"); error != object.end() && error->is_object()) {
      const HvJson* code = field(*error, "code");
      const HvJson* message = field(*error, "message");
      response.code = code && code->is_string() ? hvText(code->get_ref<const std::string&>()) : QStringLiteral("internal");
      // A message that is not a text still fails the call, with the code as its message.
      response.message = message && message->is_string() ? hvText(message->get_ref<const std::string&>()) : *response.code;
      return response;
    }
    // A result that is missing or not an object becomes {}, so the waiting call still succeeds.
    response.result = objectOr(object, "result");
    return response;
  }
  const HvJson* name = field(object, "event");
  if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) return std::monostate{};
  return HvIpcEvent{hvText(name->get_ref<const std::string&>()), objectOr(object, "params")};
}

HvJson HvClientActivation::toJson() const { return HvJson{{"pid", pid}}; }

HvHelloResult HvHelloResult::fromJson(const HvJson& result) {
  HvHelloResult hello;
  hello.paired = isTrue(result, "paired");
  hello.token = optionalText(result, "token");
  hello.avatarError = optionalText(result, "avatarError");
  hello.launchPath = optionalText(result, "launchPath");
  hello.avatar = optionalText(result, "avatar");
  // More lenient than the text fields: a caps value that is not an array leaves the list empty,
  // and items that are not texts are skipped.
  if (const HvJson* caps = field(result, "caps"); caps && caps->is_array()) {
    for (const HvJson& item : *caps) {
      if (item.is_string()) hello.caps.append(hvText(item.get_ref<const std::string&>()));
    }
  }
  return hello;
}

HvJson HvHelloResult::toJson() const {
  HvJson out = HvJson::object();
  out["paired"] = paired;
  putOptional(out, "token", token);
  putOptional(out, "avatarError", avatarError);
  putOptional(out, "launchPath", launchPath);
  putOptional(out, "avatar", avatar);
  // An empty list is left out; fromJson reads its absence back as an empty list.
  if (!caps.isEmpty()) {
    HvJson list = HvJson::array();
    for (const QString& cap : caps) list.push_back(hvUtf8(cap));
    out["caps"] = std::move(list);
  }
  return out;
}

HvProfile HvProfile::fromJson(const HvJson& result) {
  return {text(result, "address"), optionalText(result, "name"), text(result, "checkDigits")};
}

HvJson HvProfile::toJson() const {
  HvJson out = HvJson::object();
  out["address"] = hvUtf8(address);
  putOptional(out, "name", name);
  out["checkDigits"] = hvUtf8(checkDigits);
  return out;
}

HvDecryptResult HvDecryptResult::fromJson(const HvJson& result) {
  return {text(result, "plaintext"), text(result, "sender"), optionalText(result, "meta"),
          optionalInteger(result, "sentAt")};
}

HvJson HvDecryptResult::toJson() const {
  HvJson out = HvJson::object();
  out["plaintext"] = hvUtf8(plaintext);
  out["sender"] = hvUtf8(sender);
  putOptional(out, "meta", meta);
  putOptional(out, "sentAt", sentAt);
  return out;
}

HvEncryptFileResult HvEncryptFileResult::fromJson(const HvJson& result) {
  return {text(result, "path"), text(result, "name")};
}

HvJson HvEncryptFileResult::toJson() const {
  HvJson out = HvJson::object();
  out["path"] = hvUtf8(path);
  out["name"] = hvUtf8(name);
  return out;
}

HvDecryptFileResult HvDecryptFileResult::fromJson(const HvJson& result) {
  HvDecryptFileResult file;
  file.path = text(result, "path");
  file.name = text(result, "name");
  // A missing size reads as 0, so it cannot be told from an empty file, while a missing sentAt
  // stays absent.
  file.size = optionalInteger(result, "size").value_or(0);
  file.sender = text(result, "sender");
  file.note = optionalText(result, "note");
  file.sentAt = optionalInteger(result, "sentAt");
  return file;
}

HvJson HvDecryptFileResult::toJson() const {
  HvJson out = HvJson::object();
  out["path"] = hvUtf8(path);
  out["name"] = hvUtf8(name);
  out["size"] = size;
  out["sender"] = hvUtf8(sender);
  putOptional(out, "note", note);
  putOptional(out, "sentAt", sentAt);
  return out;
}

HvPeerInfoResult HvPeerInfoResult::fromJson(const HvJson& result) {
  return {isTrue(result, "applied"), optionalText(result, "avatarError")};
}

HvJson HvPeerInfoResult::toJson() const {
  HvJson out = HvJson::object();
  out["applied"] = applied;
  putOptional(out, "avatarError", avatarError);
  return out;
}

}  // namespace app
