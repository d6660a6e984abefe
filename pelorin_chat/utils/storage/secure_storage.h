#pragma once
// The stores of secret and plain strings the rest of the application looks
// up in the service registry.

#include <QString>
#include "utils/storage/keychain_locked_error.h"
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

class PreferenceStore;
class SecureStorageFileGuard;

// A failure of the platform's secure store: a code and a message.
class SecretStoreError : public TextError {
 public:
  enum class Kind { locked, other };
  SecretStoreError(Kind kind, QString code, QString message)
      : TextError(code + QStringLiteral(": ") + message), kind(kind), code(std::move(code)) {}
  Kind kind;
  QString code;
};

// The platform's secure key-value store (QtKeychain here).
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStorageImpl : public SecureStorage {
 public:
  static inline const QString kSharedSecretKey = QStringLiteral("pelorin_ss");

  // guard may be null (the key store keeps no data file of ours).
  explicit SecureStorageImpl(std::shared_ptr<SecretBackend> backend,
                             std::shared_ptr<SecureStorageFileGuard> guard = nullptr);

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  QCoro::Task<std::optional<QString>> guardedRead(QString key);
  QCoro::Task<> guardedWrite(QString key, std::optional<QString> value);

  std::shared_ptr<SecretBackend> _backend;
  std::shared_ptr<SecureStorageFileGuard> _guard;
  // Values read or written in this run, answered while the key store is locked.
  std::map<QString, std::optional<QString>> _known;
};

class SimpleStorage {
 public:
  virtual ~SimpleStorage() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  virtual QCoro::Task<> remove(QString key) = 0;
};

class SimpleStorageImpl : public SimpleStorage {
 public:
  explicit SimpleStorageImpl(PreferenceStore& prefs) : _prefs(prefs) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  PreferenceStore& _prefs;
};

// The secret backend over QtKeychain (libsecret here, Credential Manager on
// Windows), under one service name.
std::shared_ptr<SecretBackend> makeKeychainBackend(const QString& service);

}  // namespace app
