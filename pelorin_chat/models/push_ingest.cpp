/*
 * Reduces the data map of a push to a type, a tag and a payload object, whether the parts are
 * nested objects, JSON texts or plain keys of the map. fromDataMap does the work through a chain
 * of fallbacks whose order matters; mergeDeclaredType first puts a type delivered beside the map
 * into a copy and then runs the same chain. metaValue is a separate search in a map's "Meta" list.
 */
#include "models/push_ingest.h"

#include <QDebug>

#include "app_core_kit/limited_json.h"

namespace app {

namespace {

using Json = nlohmann::json;

// The value of the first key present with a non-null value.
const Json* lookup(const Json& map, const char* first, const char* second = nullptr) {
  // A null under the first spelling falls through to the second. The result points into the map,
  // so it holds only while that map lives unchanged.
  for (const char* key : {first, second}) {
    if (!key || !map.is_object()) continue;
    const auto it = map.find(key);
    if (it != map.end() && !it->is_null()) return &*it;
  }
  return nullptr;
}

// A map, or the JSON text of an object, read with the nesting limit of outside
// JSON. *decodeError is set when a text did not decode (the reason and the
// length: never the text itself, which may carry a message).
std::optional<Json> objectFrom(const Json* value, QString* decodeError = nullptr) {
  if (!value) return std::nullopt;
  if (value->is_object()) return *value;
  if (!value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  JsonRefusal why = JsonRefusal::syntax;
  std::optional<Json> parsed = parseLimitedJson(text, &why);
  if (!parsed) {
    if (decodeError) {
      *decodeError = why == JsonRefusal::tooDeep ? QStringLiteral("nested deeper than %1 (%2 bytes)").arg(kMaxOutsideJsonDepth).arg(text.size())
                                                 : QStringLiteral("not JSON (%1 bytes)").arg(text.size());
    }
    return std::nullopt;
  }
  // Valid JSON of another kind, such as [1], gives none as well but leaves decodeError unset.
  if (!parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<QString> PushIngest::readString(const Json& value) {
  QString text;
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) text = QString::fromStdString(value.get<std::string>());
  else if (value.is_boolean()) text = value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  else if (value.is_number_integer()) text = QString::number(value.get<qint64>());
  else if (value.is_number_unsigned()) text = QString::number(value.get<quint64>());
  else if (value.is_number_float()) text = QString::number(value.get<double>());
  else text = QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  // Blank text counts as no value, so callers go on to their next fallback.
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

PushIngestResult PushIngest::fromDataMap(const PushMap& wrapper) {
  const auto readAt = [](const Json* v) { return v ? readString(*v) : std::nullopt; };
  PushIngestResult result;
  result.type = readAt(lookup(wrapper, "type", "Type"));

  QString badPayload;
  std::optional<Json> payload = objectFrom(lookup(wrapper, "payload", "Payload"), &badPayload);
  if (!badPayload.isEmpty()) qDebug().noquote() << QStringLiteral("[PushIngest] payload jsonDecode: ") + badPayload;
  // Without an event object the wrapper itself serves as the event, which covers flat pushes;
  // event is therefore always an object.
  const Json event = objectFrom(lookup(wrapper, "event", "Event")).value_or(wrapper.is_object() ? wrapper : Json::object());

  if (!result.type) result.type = readAt(lookup(event, "type", "Type"));
  if (!result.type) result.type = readAt(lookup(wrapper, "tag", "Tag"));
  // A known type is enough to take the event as payload: {"type":"x","id":"7"} has neither part,
  // so the whole map becomes the data.
  if (!payload && result.type) payload = event;
  if (payload) {
    const Json* user = lookup(wrapper, "user");
    // The payload is a copy, so adding the user leaves the wrapper as it was; a non-null user of
    // its own is kept.
    if (user && !lookup(*payload, "user")) (*payload)["user"] = *user;
  }
  const auto tag = event.find("tag");
  if (tag != event.end() && tag->is_string() && !tag->get_ref<const std::string&>().empty()) {
    result.tag = QString::fromStdString(tag->get<std::string>());
  }
  // Last resort for a push with no type and no payload; an empty map leaves data unset.
  if (!payload && wrapper.is_object() && !wrapper.empty()) payload = wrapper;
  result.data = std::move(payload);
  return result;
}

PushIngestResult PushIngest::mergeDeclaredType(const QString& declaredType, const PushMap& wrapper) {
  Json copy = wrapper.is_object() ? wrapper : Json::object();
  const QString declared = declaredType.trimmed();
  if (!declared.isEmpty()) {
    // A "type" already in the map is kept. If it is null, lookup moves on to "Type", which is why
    // the declared type is offered under both spellings.
    if (!copy.contains("type")) copy["type"] = declared.toStdString();
    if (!copy.contains("Type")) copy["Type"] = declared.toStdString();
  }
  return fromDataMap(copy);
}

std::optional<QString> PushIngest::metaValue(const PushMap& data, const QString& name) {
  if (!data.is_object()) return std::nullopt;
  const auto meta = data.find("Meta");
  if (meta == data.end() || !meta->is_array()) return std::nullopt;
  const QString wanted = name.toLower();
  for (const Json& item : *meta) {
    if (!item.is_object()) continue;
    const Json* itemName = lookup(item, "Name", "name");
    const auto text = itemName ? readString(*itemName) : std::nullopt;
    if (!text || text->toLower() != wanted) continue;
    const Json* value = lookup(item, "Value", "value");
    // A match without a usable value does not end the search: with "a" empty and a later "A"
    // holding "x", the result is "x".
    if (auto v = value ? readString(*value) : std::nullopt) return v;
  }
  return std::nullopt;
}

}  // namespace app
