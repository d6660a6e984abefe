#include "engine/encodable_value.h"

#include <algorithm>
#include <cmath>

namespace engine {

int64_t EncodableValue::LongValue() const {
  if (const auto* v = std::get_if<int32_t>(this)) return *v;
  return std::get<int64_t>(*this);
}

namespace {

// Doubles are ordered totally so that a map keyed by them stays consistent:
// NaN sorts after every number and is equal to itself (-0.0 and 0.0 stay equal).
std::weak_ordering CompareDouble(double x, double y) {
  const bool xNan = std::isnan(x);
  const bool yNan = std::isnan(y);
  if (xNan || yNan) {
    if (xNan == yNan) return std::weak_ordering::equivalent;
    return xNan ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  if (x < y) return std::weak_ordering::less;
  if (y < x) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

template <typename T>
std::weak_ordering CompareSame(const T& x, const T& y) {
  if constexpr (std::is_same_v<T, std::monostate>) {
    return std::weak_ordering::equivalent;
  } else if constexpr (std::is_same_v<T, double>) {
    return CompareDouble(x, y);
  } else if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
    return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end(), CompareDouble);
  } else {
    // One three-way comparison: asking x < y and then y < x would compare
    // nested lists and maps twice per level, 2^depth times in all.
    return x <=> y;
  }
}

}  // namespace

// Equality is the ordering's equivalence, so that NaN keys find themselves.
bool operator==(const EncodableValue& a, const EncodableValue& b) { return (a <=> b) == 0; }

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
