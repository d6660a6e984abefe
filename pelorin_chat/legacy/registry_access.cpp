/*
 * Keeps shared instances in a map of its own, keyed by type and created on first use; lookup gives
 * null for an unknown type, and store replaces an earlier instance without an error.
 */
#include "registry_access.h"

#include <unordered_map>

namespace app::registry {

namespace {
std::unordered_map<std::type_index, std::shared_ptr<void>>& entries() {
  static std::unordered_map<std::type_index, std::shared_ptr<void>> map;
  return map;
}
}  // namespace

namespace detail {
std::shared_ptr<void> lookup(std::type_index type) {
  auto it = entries().find(type);
  return it == entries().end() ? nullptr : it->second;
}
void store(std::type_index type, std::shared_ptr<void> instance) {
  entries()[type] = std::move(instance);
}
}  // namespace detail

void reset() {
  entries().clear();
}

}  // namespace app::registry
