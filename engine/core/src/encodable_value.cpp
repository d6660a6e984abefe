#include "engine/encodable_value.h"

namespace engine {

int64_t EncodableValue::LongValue() const {
  if (const auto* v = std::get_if<int32_t>(this)) return *v;
  return std::get<int64_t>(*this);
}

namespace {

template <typename T>
std::weak_ordering CompareSame(const T& x, const T& y) {
  if constexpr (std::is_same_v<T, std::monostate>) {
    return std::weak_ordering::equivalent;
  } else {
    if (x < y) return std::weak_ordering::less;
    if (y < x) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
  }
}

}  // namespace

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
}

std::weak_ordering operator<=>(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return a.index() <=> b.index();
  return std::visit(
      [&b](const auto& x) -> std::weak_ordering {
        using T = std::decay_t<decltype(x)>;
        return CompareSame(x, std::get<T>(b));
      },
      static_cast<const EncodableVariant&>(a));
}

const EncodableValue* FindValue(const EncodableMap& map, const std::string& key) {
  auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace engine
