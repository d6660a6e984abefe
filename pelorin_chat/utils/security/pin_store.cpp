/*
 * Saves, checks and erases the app-lock PIN through the SecureStorage found in the service
 * registry. Saving derives a key from the PIN and a new random salt and writes both as one JSON
 * record; checking derives a key from the entered PIN with the stored salt and compares the two.
 * Reads try the JSON record first and otherwise fall back to the separate entries. The store
 * object holds no state of its own.
 */
#include "utils/security/pin_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <optional>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"

namespace app {
namespace {

SecureStorage& secure() { return LegacyServiceLocator::get<SecureStorage>(); }

QByteArray freshSalt() {
  QByteArray salt(PinStore::kSaltLength, Qt::Uninitialized);
  // Filled as whole 32-bit words, four for 16 bytes, so kSaltLength has to stay a multiple of 4.
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                       reinterpret_cast<quint32*>(salt.data() + salt.size()));
  return salt;
}

struct PinRecord {
  QByteArray salt;
  QByteArray key;
  std::optional<int> length;
};

QString recordText(const QByteArray& salt, const QByteArray& key, int length) {
  const QJsonObject record{{QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                           {QStringLiteral("hash"), QString::fromLatin1(key.toBase64())},
                           {QStringLiteral("length"), length}};
  return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// The record in "app_pin_hash"; none when it holds the earlier layout's plain key.
std::optional<PinRecord> parseRecord(const QString& text) {
  // A plain Base64 key is not a JSON object, which is how the two layouts are told apart. Missing
  // fields come out as empty arrays, and verifyPin refuses those.
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject record = document.object();
  PinRecord parsed{QByteArray::fromBase64(record.value(QStringLiteral("salt")).toString().toLatin1()),
                   QByteArray::fromBase64(record.value(QStringLiteral("hash")).toString().toLatin1()), std::nullopt};
  if (record.value(QStringLiteral("length")).isDouble()) parsed.length = record.value(QStringLiteral("length")).toInt();
  return parsed;
}

}  // namespace

PinStore& PinStore::instance() {
  static PinStore store;
  return store;
}

QCoro::Task<QByteArray> derivePinKey(QString pin, QByteArray salt, int iterations) {
  const QByteArray secret = pin.toUtf8();
  // The lambda holds its own copies, as it runs on another thread while the coroutine is
  // suspended.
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
  const auto hash = co_await secure().read(kHashKey);
  if (const auto record = hash ? parseRecord(*hash) : std::nullopt; record && record->length) {
    co_return *record->length;
  }
  const auto stored = co_await secure().read(kLengthKey);
  bool ok = false;
  const int length = stored ? stored->toInt(&ok) : 0;
  co_return ok ? length : 4;
}

QCoro::Task<> PinStore::savePin(QString pin) {
  const QByteArray salt = freshSalt();
  const QByteArray key = co_await derivePinKey(pin, salt);
  // The separate salt and length entries are not touched; once the record parses, its own salt and
  // length win.
  co_await secure().write(kHashKey, recordText(salt, key, int(pin.size())));
}

QCoro::Task<bool> PinStore::verifyPin(QString pin) {
  const auto hash = co_await secure().read(kHashKey);
  if (!hash || hash->isEmpty()) co_return false;
  QByteArray salt, key;
  if (const auto record = parseRecord(*hash)) {
    salt = record->salt;
    key = record->key;
  } else {
    const auto storedSalt = co_await secure().read(kSaltKey);
    if (!storedSalt || storedSalt->isEmpty()) co_return false;
    salt = QByteArray::fromBase64(storedSalt->toLatin1());
    key = QByteArray::fromBase64(hash->toLatin1());
  }
  if (salt.isEmpty() || key.isEmpty()) co_return false;
  // The record does not store the round count, so after a change of kIterations PINs saved earlier
  // would no longer match here.
  const QByteArray entered = co_await derivePinKey(pin, salt);
  co_return constantTimeEquals(entered, key);
}

QCoro::Task<> PinStore::clearPin() {
  // The hash goes first: once it is gone, hasPin and verifyPin give false even if a later removal
  // fails.
  co_await secure().remove(kHashKey);
  co_await secure().remove(kSaltKey);
  co_await secure().remove(kLengthKey);
}

}  // namespace app
