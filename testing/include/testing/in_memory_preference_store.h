#pragma once
// A preference store in memory, with switches that make writes fail.

#include <QVariantMap>
#include <functional>

#include "app_core_kit/preference_store.h"

namespace testing_support {

class InMemoryPreferenceStore : public app::PreferenceStore {
 public:
  std::optional<QVariant> value(const QString& key) const override;
  QStringList keys() const override { return _values.keys(); }
  QCoro::Task<> setValue(const QString& key, QVariant value) override;
  QCoro::Task<> remove(const QString& key) override;
  // Counts the reloads and runs beforeReload first (an outside writer).
  QCoro::Task<> reload() override {
    ++reloads;
    if (beforeReload) beforeReload();
    co_return;
  }

  // Writes of these keys (or of every key when failAll) throw PreferenceStoreError.
  QStringList failingKeys;
  bool failAll = false;
  int writes = 0;
  int reloads = 0;
  std::function<void()> beforeReload;

 private:
  void check(const QString& key) const;
  QVariantMap _values;
};

}  // namespace testing_support
