/*
 * Gives a test two views of the same objects: code under test finds the stores in the registry,
 * while the test inspects and faults them through the fixture's pointers. Secrets pass through the
 * real SecureStorageImpl, without a file guard, so its handling of a locked store takes part in
 * the tests.
 */
#pragma once
// Test support for the foundations: an in-memory secret backend with failure
// switches, and a fixture that registers in-memory stores and resets the
// registry afterwards.

#include <gtest/gtest.h>

#include <QMap>
#include <map>

#include "app_core_kit/preference_store.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"

namespace app::test {

class InMemorySecretBackend : public SecretBackend {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Raised inside the coroutine and before the lookup, so the failure reaches the caller at the
    // await even for a key that is not stored.
    fail(key, readErrors);
    if (!values.contains(key)) co_return std::nullopt;
    co_return values.value(key);
  }
  QCoro::Task<> write(QString key, QString value) override {
    fail(key, writeErrors);
    values.insert(key, value);
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    fail(key, writeErrors);
    values.remove(key);
    co_return;
  }

  QMap<QString, QString> values;
  // Key to the failure a call on it throws ("*" for every key).
  std::map<QString, SecretStoreError> readErrors;
  // Also consulted by remove, so an entry here makes deleting the key fail.
  std::map<QString, SecretStoreError> writeErrors;

 private:
  // The key's own entry is looked up first and wins over the general one.
  static void fail(const QString& key, const std::map<QString, SecretStoreError>& errors) {
    if (auto it = errors.find(key); it != errors.end()) throw it->second;
    if (auto it = errors.find(QStringLiteral("*")); it != errors.end()) throw it->second;
  }
};

class FoundationTest : public ::testing::Test {
 protected:
  FoundationTest() {
    testing_support::ensureCoreApp();
    // Drops what an earlier test left registered; the new SecureStorageImpl below also starts with
    // no remembered values.
    LegacyServiceLocator::reset();
    prefs = std::make_shared<testing_support::InMemoryPreferenceStore>();
    backend = std::make_shared<InMemorySecretBackend>();
    clock = std::make_shared<testing_support::FakeClock>();
    LegacyServiceLocator::registerSingleton<Clock>(clock);
    LegacyServiceLocator::registerSingleton<PreferenceStore>(prefs);
    LegacyServiceLocator::registerSingleton<SecureStorage>(std::make_shared<SecureStorageImpl>(backend));
  }
  ~FoundationTest() override { LegacyServiceLocator::reset(); }

  SecureStorage& secure() { return LegacyServiceLocator::get<SecureStorage>(); }

  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs;
  std::shared_ptr<InMemorySecretBackend> backend;
  std::shared_ptr<testing_support::FakeClock> clock;
};

// Kind::locked makes SecureStorageImpl throw KeychainLockedError, except for reads it can answer
// from its map.
inline SecretStoreError lockedError() {
  return SecretStoreError(SecretStoreError::Kind::locked, QStringLiteral("keychain_4"), QStringLiteral("locked"));
}

}  // namespace app::test
