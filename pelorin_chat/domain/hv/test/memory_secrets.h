#pragma once
// Secure storage in memory for the link's tests and bench, counting reads.

#include <map>

#include "utils/storage/secure_storage.h"

namespace app {

class MemorySecrets : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ++reads;
    co_return value(key);
  }
  QCoro::Task<> write(QString key, QString value) override {
    values[key] = value;
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    values.erase(key);
    co_return;
  }
  std::optional<QString> value(const QString& key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  std::map<QString, QString> values;
  int reads = 0;
};

}  // namespace app
