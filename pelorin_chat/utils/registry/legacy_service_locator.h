#pragma once
// The application's one service registry: single instances looked up by type.
//
//   LegacyServiceLocator::registerSingleton<SecureStorage>(std::make_shared<SecureStorageImpl>(...));
//   LegacyServiceLocator::registerLazySingleton<Clock>([] { return std::make_shared<RealClock>(); });
//   auto& storage = LegacyServiceLocator::get<SecureStorage>();
//
// Registering a type twice and looking up a type that is not registered are
// errors (RegistryError). A lazy factory runs once, at the first lookup.
// Instances live until reset(), which only tests call.

#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>
#include <typeindex>
#include <typeinfo>

#include "app_core_kit/text_exception.h"

namespace app {

class RegistryError : public TextError {
 public:
  using TextError::TextError;
};

class LegacyServiceLocator {
 public:
  using Factory = std::function<std::shared_ptr<void>()>;

  template <class T>
  static void registerSingleton(std::shared_ptr<T> instance) {
    add(typeid(T), std::static_pointer_cast<void>(std::move(instance)), {});
  }

  template <class T>
  static void registerLazySingleton(std::function<std::shared_ptr<T>()> factory) {
    add(typeid(T), nullptr, [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
  }

  // Calls the factory at once and registers its result when the type has no
  // instance; otherwise does nothing. Returns the registered instance.
  template <class T>
  static T& registerIfAbsent(const std::function<std::shared_ptr<T>()>& factory) {
    if (!isRegistered<T>()) registerSingleton<T>(factory());
    return get<T>();
  }

  template <class T>
  static bool isRegistered() {
    return contains(typeid(T));
  }

  template <class T>
  static T& get() {
    return *static_cast<T*>(lookup(typeid(T)).get());
  }

  template <class T>
  static std::shared_ptr<T> getShared() {
    return std::static_pointer_cast<T>(lookup(typeid(T)));
  }

  // Empties the registry, releasing instances in reverse order of registration.
  static void reset();

  // Fills the registry at the deferred start-up (after ProtectedConfig is set).
  // These three are the composition's (app/service_setup.cpp).
  static QCoro::Task<> configure();
  // For code that runs without the main application (notification actions,
  // background push, prefetch).
  static QCoro::Task<> configureBackground();
  // True when the server services are available afterwards.
  static QCoro::Task<bool> ensureBackgroundApiAccess();

 private:
  static void add(std::type_index type, std::shared_ptr<void> instance, Factory factory);
  static bool contains(std::type_index type);
  static std::shared_ptr<void> lookup(std::type_index type);
};

}  // namespace app
