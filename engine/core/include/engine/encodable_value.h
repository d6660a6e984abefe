#pragma once
// Values that cross a message channel: null, bool, 32/64-bit integers, double,
// UTF-8 string, typed numeric lists, lists and maps (any value as key).

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap,
                                      std::vector<float>>;

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  EncodableValue() = default;
  // A string literal is a string, never a bool.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}
  EncodableValue& operator=(const char* text) {
    EncodableVariant::operator=(std::string(text));
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // 32- or 64-bit integer as 64 bits; throws std::bad_variant_access for other kinds.
  int64_t LongValue() const;

  template <typename T>
  const T* Get() const { return std::get_if<T>(this); }

  // Declared here, not inherited from the variant, so that comparing the
  // recursive list and map kinds does not recurse in the constraint checks.
  friend bool operator==(const EncodableValue& a, const EncodableValue& b);
  friend std::weak_ordering operator<=>(const EncodableValue& a, const EncodableValue& b);
};

// Map lookup by string key; null when absent.
const EncodableValue* FindValue(const EncodableMap& map, const std::string& key);

}  // namespace engine
