#pragma once
// The app-lock PIN: a salted PBKDF2-HMAC-SHA-256 key (100,000 rounds) in
// secure storage; the PIN itself is never stored. Key derivation runs on a
// worker thread.

#include <QByteArray>
#include <QString>
#include <qcorotask.h>

namespace app {

// "app_pin_hash" holds the whole PIN record (salt, derived key and length,
// as one JSON text), so a save is one write: a failed save leaves the earlier
// PIN working. A plain key there with "app_pin_salt" and "app_pin_length"
// beside it (the layout of earlier builds) is still read.
class PinStore {
 public:
  static inline const QString kSaltKey = QStringLiteral("app_pin_salt");
  static inline const QString kHashKey = QStringLiteral("app_pin_hash");
  static inline const QString kLengthKey = QStringLiteral("app_pin_length");
  static constexpr int kIterations = 100000;
  static constexpr int kKeyLength = 32;
  static constexpr int kSaltLength = 16;

  static PinStore& instance();

  QCoro::Task<bool> hasPin();
  // 4 when absent or not a number.
  QCoro::Task<int> pinLength();
  // One write of the record; a failure passes to the caller and leaves the stored PIN as it was.
  QCoro::Task<> savePin(QString pin);
  QCoro::Task<bool> verifyPin(QString pin);
  QCoro::Task<> clearPin();
};

// PBKDF2-HMAC-SHA-256 on a worker thread.
QCoro::Task<QByteArray> derivePinKey(QString pin, QByteArray salt, int iterations = PinStore::kIterations);
// Compares without stopping at the first difference.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace app
