#pragma once
// A preference store in memory, with switches that make writes fail.

#include <QVariantMap>

#include "app_core_kit/preference_store.h"

namespace testing_support {

class InMemoryPreferenceStore : public app::PreferenceStore {
 public:
  std::optional<QVariant> value(const QString& key) const override;
  QStringList keys() const override { return _values.keys(); }
  QCoro::Task<> setValue(const QString& key, QVariant value) override;
  QCoro::Task<> remove(const QString& key) override;

  // Writes of these keys (or of every key when failAll) throw PreferenceStoreError.
  QStringList failingKeys;
  bool failAll = false;
  int writes = 0;

 private:
  void check(const QString& key) const;
  QVariantMap _values;
};

}  // namespace testing_support
