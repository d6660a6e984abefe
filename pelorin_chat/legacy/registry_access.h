#pragma once
// How the server client looks its collaborators up by type. It is a thin
// seam over the application's service registry, so that the transport and
// the services can be tested with fakes registered here.

#include <memory>
#include <stdexcept>
#include <typeindex>

namespace app::registry {

namespace detail {
std::shared_ptr<void> lookup(std::type_index type);
void store(std::type_index type, std::shared_ptr<void> instance);
}  // namespace detail

// The instance registered for T, or null.
template <typename T>
T* find() {
  return static_cast<T*>(detail::lookup(typeid(T)).get());
}

// The instance registered for T; fails when none is.
template <typename T>
T& get() {
  if (T* instance = find<T>()) return *instance;
  throw std::logic_error(std::string("no service registered for ") + typeid(T).name());
}

// Registers the instance for T, replacing an earlier one (tests only replace).
template <typename T>
void put(std::shared_ptr<T> instance) {
  detail::store(typeid(T), std::static_pointer_cast<void>(std::move(instance)));
}

// Forgets every registration (tests).
void reset();

}  // namespace app::registry
