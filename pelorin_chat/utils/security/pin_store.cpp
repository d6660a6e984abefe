#include "utils/security/pin_store.h"

#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "legacy/registry/legacy_service_locator.h"
#include "legacy/storage/secure_storage.h"

namespace app {
namespace {

SecureStorage& secure() { return LegacyServiceLocator::get<SecureStorage>(); }

QByteArray freshSalt() {
  QByteArray salt(PinStore::kSaltLength, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                       reinterpret_cast<quint32*>(salt.data() + salt.size()));
  return salt;
}

}  // namespace

PinStore& PinStore::instance() {
  static PinStore store;
  return store;
}

QCoro::Task<QByteArray> derivePinKey(QString pin, QByteArray salt, int iterations) {
  const QByteArray secret = pin.toUtf8();
  QFuture<QByteArray> key = QtConcurrent::run([secret, salt, iterations] {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, salt, iterations,
                                              PinStore::kKeyLength);
  });
  co_return co_await key;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QCoro::Task<bool> PinStore::hasPin() {
  const auto hash = co_await secure().read(kHashKey);
  co_return hash && !hash->isEmpty();
}

QCoro::Task<int> PinStore::pinLength() {
  const auto stored = co_await secure().read(kLengthKey);
  bool ok = false;
  const int length = stored ? stored->toInt(&ok) : 0;
  co_return ok ? length : 4;
}

QCoro::Task<> PinStore::savePin(QString pin) {
  const QByteArray salt = freshSalt();
  const QByteArray key = co_await derivePinKey(pin, salt);
  co_await secure().write(kSaltKey, QString::fromLatin1(salt.toBase64()));
  co_await secure().write(kHashKey, QString::fromLatin1(key.toBase64()));
  co_await secure().write(kLengthKey, QString::number(pin.size()));
}

QCoro::Task<bool> PinStore::verifyPin(QString pin) {
  const auto salt = co_await secure().read(kSaltKey);
  const auto hash = co_await secure().read(kHashKey);
  if (!salt || !hash || salt->isEmpty() || hash->isEmpty()) co_return false;
  const QByteArray key = co_await derivePinKey(pin, QByteArray::fromBase64(salt->toLatin1()));
  co_return constantTimeEquals(key, QByteArray::fromBase64(hash->toLatin1()));
}

QCoro::Task<> PinStore::clearPin() {
  co_await secure().remove(kHashKey);
  co_await secure().remove(kSaltKey);
  co_await secure().remove(kLengthKey);
}

}  // namespace app
