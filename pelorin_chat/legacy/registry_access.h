#pragma once
// Short forms of the application's service registry (LegacyServiceLocator)
// as the server client uses it: collaborators are looked up by type at the
// moment they are needed, and optional ones may be absent.

#include <memory>

#include "utils/registry/legacy_service_locator.h"

namespace app::registry {

// The instance registered for T, or null.
template <typename T>
T* find() {
  return LegacyServiceLocator::isRegistered<T>() ? &LegacyServiceLocator::get<T>() : nullptr;
}

// The instance registered for T; fails with RegistryError when none is.
template <typename T>
T& get() {
  return LegacyServiceLocator::get<T>();
}

// Registers the instance for T; registering a type twice fails (RegistryError).
template <typename T>
void put(std::shared_ptr<T> instance) {
  LegacyServiceLocator::registerSingleton<T>(std::move(instance));
}

// Empties the registry (tests).
inline void reset() {
  LegacyServiceLocator::reset();
}

}  // namespace app::registry
