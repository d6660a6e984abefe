/*
 * Holds preferences in memory for tests, counts the writes, and fails writes for chosen keys or
 * for all of them by throwing app::PreferenceStoreError.
 */
#include "testing/in_memory_preference_store.h"

namespace testing_support {

std::optional<QVariant> InMemoryPreferenceStore::value(const QString& key) const {
  auto it = _values.constFind(key);
  if (it == _values.constEnd()) return std::nullopt;
  return *it;
}

void InMemoryPreferenceStore::check(const QString& key) const {
  if (failAll || failingKeys.contains(key)) throw app::PreferenceStoreError(QStringLiteral("write failed: ") + key);
}

QCoro::Task<> InMemoryPreferenceStore::setValue(const QString& key, QVariant value) {
  // Checked before the count and the change, so a failed write alters neither.
  check(key);
  ++writes;
  _values.insert(key, std::move(value));
  co_return;
}

QCoro::Task<> InMemoryPreferenceStore::remove(const QString& key) {
  check(key);
  ++writes;
  _values.remove(key);
  co_return;
}

}  // namespace testing_support
