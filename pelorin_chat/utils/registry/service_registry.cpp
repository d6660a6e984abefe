// The registry mechanism of LegacyServiceLocator (its configure steps live in
// legacy_service_locator.cpp).

#include <QMutex>
#include <map>
#include <vector>

#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {

struct Slot {
  std::shared_ptr<void> instance;
  LegacyServiceLocator::Factory factory;
  bool constructing = false;
};

struct Registry {
  QRecursiveMutex mutex;
  std::map<std::type_index, Slot> entries;
  // The types in the order their instances came to be (given, or made by
  // their factory after what the factory looked up): released newest first,
  // each before what it was made with.
  std::vector<std::type_index> made;

  // Takes every entry out, the instances newest first.
  std::vector<std::shared_ptr<void>> takeAll() {
    std::vector<std::shared_ptr<void>> released;
    QMutexLocker lock(&mutex);
    for (auto it = made.rbegin(); it != made.rend(); ++it) released.push_back(std::move(entries[*it].instance));
    entries.clear();
    made.clear();
    return released;
  }

  // A program that ends without a reset releases in the same order.
  ~Registry() {
    for (auto& instance : takeAll()) instance.reset();
  }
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
  const bool given = instance != nullptr;
  r.entries.emplace(type, Slot{std::move(instance), std::move(factory), false});
  if (given) r.made.push_back(type);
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
    again.constructing = false;
    if (!made) throw RegistryError(QStringLiteral("factory gave nothing: ") + typeName(type));
    again.instance = std::move(made);
    again.factory = nullptr;
    r.made.push_back(type);
    return again.instance;
  }
  return slot.instance;
}

void LegacyServiceLocator::reset() {
  // Released outside the lock and newest first; a destructor may look things up.
  for (auto& instance : registry().takeAll()) instance.reset();
}

}  // namespace app
