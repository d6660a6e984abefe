#pragma once
// PushIngest: every door that hands the application a push payload (on the
// desktop the SignalR hub method "message") wraps and spells it differently;
// this turns each wrapper into one PushIngestResult (type, data, tag) and
// reads the typed "Meta" list of a payload. Normalisation never fails: text
// that is not JSON, JSON that is not an object and values of other types fall
// back as the wrapper's rules say.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {

using PushMap = nlohmann::json;  // always an object

struct PushIngestResult {
  std::optional<QString> type;  // trimmed, never empty
  std::optional<PushMap> data;  // the payload object the type handlers read
  std::optional<QString> tag;   // never empty
  bool operator==(const PushIngestResult&) const = default;
};

class PushIngest {
 public:
  static PushIngestResult fromDataMap(const PushMap& wrapper);
  // The declared type fills in a missing "type" and a missing "Type".
  static PushIngestResult mergeDeclaredType(const QString& declaredType, const PushMap& wrapper);
  // The first non-empty value of the meta item with that name (any case).
  static std::optional<QString> metaValue(const PushMap& data, const QString& name);
  // Any value as trimmed text; absent when null or empty.
  static std::optional<QString> readString(const nlohmann::json& value);
};

}  // namespace app
