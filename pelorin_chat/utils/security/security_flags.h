#pragma once
// The lock settings in the preference store.

#include <QString>
#include <qcorotask.h>

namespace app {

class SecurityFlags {
 public:
  static inline const QString kBiometricsKey = QStringLiteral("biometrics_enabled");
  static inline const QString kFailedCountKey = QStringLiteral("pin_failed_count");
  static inline const QString kWipeThresholdKey = QStringLiteral("pin_wipe_threshold");
  static inline const QString kRelockKey = QStringLiteral("relock_seconds");
  // Set before a PIN-guard wipe clears anything, removed when it has finished.
  static inline const QString kWipePendingKey = QStringLiteral("pin_wipe_pending");

  static QCoro::Task<bool> biometricsEnabled();
  static QCoro::Task<> setBiometricsEnabled(bool value);
  static QCoro::Task<int> pinFailedCount();
  static QCoro::Task<> setPinFailedCount(int value);
  // 0 or less: never wipe.
  static QCoro::Task<int> pinWipeThreshold();
  static QCoro::Task<> setPinWipeThreshold(int value);
  // 0: at once; negative: never; a stored 10 reads as 30.
  static QCoro::Task<int> relockSeconds();
  static QCoro::Task<> setRelockSeconds(int value);
  // The lock settings; not the wipe mark, which only a finished wipe removes.
  static QCoro::Task<> clear();
  static bool wipePending();
  // false removes the mark.
  static QCoro::Task<> setWipePending(bool pending);
};

}  // namespace app
