#pragma once
// Reading a method call's map arguments as the channels do: a value of the
// wrong kind counts as missing.

#include <optional>
#include <string>

#include "engine/encodable_value.h"

namespace plugin_common {

inline std::string StringArgument(const engine::EncodableMap* map, const char* key) {
  const engine::EncodableValue* value = map ? engine::FindValue(*map, key) : nullptr;
  const std::string* text = value ? value->Get<std::string>() : nullptr;
  return text ? *text : std::string();
}

// A 32- or 64-bit integer; a 64-bit value gives its low 32 bits as a signed number.
inline std::optional<int32_t> Int32Argument(const engine::EncodableMap* map, const char* key) {
  const engine::EncodableValue* value = map ? engine::FindValue(*map, key) : nullptr;
  if (!value) return std::nullopt;
  if (const auto* v = value->Get<int32_t>()) return *v;
  if (const auto* v = value->Get<int64_t>()) return static_cast<int32_t>(static_cast<uint32_t>(*v));
  return std::nullopt;
}

}  // namespace plugin_common
