/*
 * Reads and writes secrets through a backend, with an optional file guard around the calls, and
 * translates backend failures for callers. Successful results are also kept in a per-run map,
 * which answers reads while the key store is locked. A value that cannot be decrypted is deleted
 * and reported as absent. Log lines are written just for the shared-secret key and give the length
 * of its value. Plain strings go straight to the preference store.
 */
#include "utils/storage/secure_storage.h"

#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "utils/storage/secure_storage_file_guard.h"
#include "app_core_kit/stack_trace.h"

namespace app {
namespace {

bool isSharedSecret(const QString& key) { return key == SecureStorageImpl::kSharedSecretKey; }

QString firstLines(const QString& text, int count) { return text.split(u'\n').mid(0, count).join(QStringLiteral(" / ")); }

}  // namespace

SecureStorageImpl::SecureStorageImpl(std::shared_ptr<SecretBackend> backend,
                                     std::shared_ptr<SecureStorageFileGuard> guard)
    : _backend(std::move(backend)), _guard(std::move(guard)) {}

QCoro::Task<std::optional<QString>> SecureStorageImpl::guardedRead(QString key) {
  if (!_guard) co_return co_await _backend->read(key);
  // The guard may run the operation twice, before and after restoring the data file, so the lambda
  // owns copies of the backend pointer and the key.
  SecureStorageFileGuard::ReadOp op = [backend = _backend, key]() { return backend->read(key); };
  co_return co_await _guard->read(std::move(op));
}

// No value means remove. Sharing one path makes a removal update the guard's backup as a write
// does.
QCoro::Task<> SecureStorageImpl::guardedWrite(QString key, std::optional<QString> value) {
  SecureStorageFileGuard::WriteOp op = [backend = _backend, key, value]() -> QCoro::Task<> {
    return value ? backend->write(key, *value) : backend->remove(key);
  };
  if (!_guard) {
    co_await op();
  } else {
    co_await _guard->write(std::move(op));
  }
}

QCoro::Task<std::optional<QString>> SecureStorageImpl::read(QString key) {
  std::optional<QString> value;
  // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the
  // deletion follows after the try.
  bool badDecrypt = false;
  try {
    value = co_await guardedRead(key);
  } catch (const SecretStoreError& e) {
    const QString text = e.message().toLower();
    if (e.kind == SecretStoreError::Kind::locked) {
      // The map also remembers absent keys: one read as missing earlier is answered as missing
      // again, and a key with no entry throws KeychainLockedError.
      auto it = _known.find(key);
      if (it == _known.end()) throw KeychainLockedError(e.message());
      value = it->second;  // answered from this run's copy
    } else if (text.contains(QLatin1String("bad_decrypt")) || text.contains(QLatin1String("badpaddingexception"))) {
      badDecrypt = true;
    } else {
      if (isSharedSecret(key)) {
        appLogError(LogLabel::activation, QStringLiteral("SecureStorage.read PlatformException key=") + key,
                    e.message());
      }
      throw;
    }
  } catch (const std::exception& e) {
    if (isSharedSecret(key)) {
      appLogError(LogLabel::activation, QStringLiteral("SecureStorage.read failed key=") + key,
                  QString::fromUtf8(e.what()), currentStackTrace());
    }
    throw;
  }
  if (badDecrypt) {
    // The value cannot be decrypted (typically after a reinstall): forget it.
    co_await guardedWrite(key, std::nullopt);
    _known.erase(key);
    if (isSharedSecret(key)) {
      appLog(LogLabel::activation, QStringLiteral("SecureStorage.read BAD_DECRYPT"),
             QStringLiteral("key=") + key + QStringLiteral(", key deleted (likely reinstall)"));
    }
    co_return std::nullopt;
  }
  if (isSharedSecret(key)) {
    const qsizetype len = value ? value->size() : 0;
    appLog(LogLabel::activation, QStringLiteral("SecureStorage.read"),
           QStringLiteral("key=%1, found=%2, len=%3").arg(key, len > 0 ? "true" : "false").arg(len));
  }
  _known[key] = value;
  co_return value;
}

QCoro::Task<> SecureStorageImpl::write(QString key, QString value) {
  if (isSharedSecret(key)) {
    appLog(LogLabel::activation, QStringLiteral("SecureStorage.write"),
           QStringLiteral("key=%1, valueLen=%2").arg(key).arg(value.size()));
  }
  try {
    co_await guardedWrite(key, value);
  } catch (const SecretStoreError& e) {
    if (isSharedSecret(key)) {
      appLogError(LogLabel::activation, QStringLiteral("SecureStorage.write PlatformException key=") + key,
                  e.message());
    }
    // This throw leaves the whole try statement; the std::exception handler below does not catch
    // it, so the failure is not logged twice.
    if (e.kind == SecretStoreError::Kind::locked) throw KeychainLockedError(e.message());
    throw;
  } catch (const std::exception& e) {
    if (isSharedSecret(key)) {
      appLogError(LogLabel::activation, QStringLiteral("SecureStorage.write failed key=") + key,
                  QString::fromUtf8(e.what()), currentStackTrace());
    }
    throw;
  }
  // Reached only after a successful write, so the copy does not take a value the store refused.
  _known[key] = value;
}

QCoro::Task<> SecureStorageImpl::remove(QString key) {
  if (isSharedSecret(key)) {
    appLog(LogLabel::activation, QStringLiteral("SecureStorage.delete"),
           QStringLiteral("key=") + key + QStringLiteral(", stack=") + firstLines(currentStackTrace(), 8));
  }
  // The copy goes first: if the deletion then fails, a later read on a locked store throws and
  // does not return the value meant to be gone.
  _known.erase(key);
  co_await guardedWrite(key, std::nullopt);
}

QCoro::Task<std::optional<QString>> SimpleStorageImpl::read(QString key) {
  auto v = _prefs.value(key);
  if (!v) co_return std::nullopt;
  co_return v->toString();
}

QCoro::Task<> SimpleStorageImpl::write(QString key, QString value) { co_await _prefs.setString(key, value); }

QCoro::Task<> SimpleStorageImpl::remove(QString key) { co_await _prefs.remove(key); }

}  // namespace app
