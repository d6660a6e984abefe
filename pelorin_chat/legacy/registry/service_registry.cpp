// The registry mechanism of LegacyServiceLocator (its configure steps live in
// legacy_service_locator.cpp).

#include <QMutex>
#include <map>
#include <vector>

#include "legacy/registry/legacy_service_locator.h"

namespace app {
namespace {

// A slot starts with an instance or a factory, never with neither; once the factory has delivered,
// only the instance remains. The void pointer still destroys the object as its real type, since a
// shared_ptr fixes its deleter when the first owner is made.
struct Slot {
  std::shared_ptr<void> instance;
  LegacyServiceLocator::Factory factory;
  bool constructing = false;
};

struct Registry {
  // Recursive because a factory runs while lookup holds the lock and may look up further services
  // on the same thread.
  QRecursiveMutex mutex;
  std::map<std::type_index, Slot> entries;
  // The keys of entries in order of registration; add and reset change both together.
  std::vector<std::type_index> order;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

QString typeName(std::type_index type) { return QString::fromLatin1(type.name()); }

}  // namespace

void LegacyServiceLocator::add(std::type_index type, std::shared_ptr<void> instance, Factory factory) {
  auto& r = registry();
  QMutexLocker lock(&r.mutex);
  if (!instance && !factory) throw RegistryError(QStringLiteral("null registration of ") + typeName(type));
  if (r.entries.count(type)) throw RegistryError(QStringLiteral("already registered: ") + typeName(type));
  r.entries.emplace(type, Slot{std::move(instance), std::move(factory), false});
  r.order.push_back(type);
}

bool LegacyServiceLocator::contains(std::type_index type) {
  auto& r = registry();
  QMutexLocker lock(&r.mutex);
  return r.entries.count(type) != 0;
}

std::shared_ptr<void> LegacyServiceLocator::lookup(std::type_index type) {
  auto& r = registry();
  QMutexLocker lock(&r.mutex);
  auto it = r.entries.find(type);
  if (it == r.entries.end()) throw RegistryError(QStringLiteral("not registered: ") + typeName(type));
  Slot& slot = it->second;
  if (!slot.instance) {
    // Reached when a factory, directly or through other factories, asks for the type it is
    // building; without the flag the recursion would not end.
    if (slot.constructing) throw RegistryError(QStringLiteral("factory depends on itself: ") + typeName(type));
    slot.constructing = true;
    std::shared_ptr<void> made;
    try {
      made = slot.factory();
    } catch (...) {
      r.entries.find(type)->second.constructing = false;
      throw;
    }
    Slot& again = r.entries.find(type)->second;
    // Cleared before the null check, so a factory that gave nothing stays in place and runs again
    // at the next lookup.
    again.constructing = false;
    if (!made) throw RegistryError(QStringLiteral("factory gave nothing: ") + typeName(type));
    again.instance = std::move(made);
    again.factory = nullptr;
    return again.instance;
  }
  return slot.instance;
}

void LegacyServiceLocator::reset() {
  auto& r = registry();
  // These copies keep the instances alive while the registry is emptied, so that no destructor
  // runs under the lock. A lazy entry that was never asked for adds a null, whose reset does
  // nothing.
  std::vector<std::shared_ptr<void>> released;
  {
    QMutexLocker lock(&r.mutex);
    for (auto it = r.order.rbegin(); it != r.order.rend(); ++it) released.push_back(r.entries[*it].instance);
    r.entries.clear();
    r.order.clear();
  }
  // Released outside the lock and newest first; a destructor may look things up.
  for (auto& instance : released) instance.reset();
}

}  // namespace app
