/*
 * Reads and writes the app-lock settings and the wipe mark in the PreferenceStore from the service
 * registry; nothing is cached here, so a read gives the stored value or its default.
 */
#include "utils/security/security_flags.h"

#include <QStringList>

#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {

PreferenceStore& prefs() { return LegacyServiceLocator::get<PreferenceStore>(); }

int readInt(const QString& key, int fallback) { return int(prefs().getInt(key).value_or(fallback)); }

}  // namespace

QCoro::Task<bool> SecurityFlags::biometricsEnabled() { co_return prefs().getBool(kBiometricsKey).value_or(false); }
QCoro::Task<> SecurityFlags::setBiometricsEnabled(bool v) { co_await prefs().setBool(kBiometricsKey, v); }
QCoro::Task<int> SecurityFlags::pinFailedCount() { co_return readInt(kFailedCountKey, 0); }
QCoro::Task<> SecurityFlags::setPinFailedCount(int v) { co_await prefs().setInt(kFailedCountKey, v); }
QCoro::Task<int> SecurityFlags::pinWipeThreshold() { co_return readInt(kWipeThresholdKey, 5); }
QCoro::Task<> SecurityFlags::setPinWipeThreshold(int v) { co_await prefs().setInt(kWipeThresholdKey, v); }

QCoro::Task<int> SecurityFlags::relockSeconds() {
  const int stored = readInt(kRelockKey, 60);
  // A stored 10 reads as 30; other values, 0 and negatives included, pass unchanged. A call of
  // setRelockSeconds(10) therefore also reads back as 30.
  co_return stored == 10 ? 30 : stored;
}

QCoro::Task<> SecurityFlags::setRelockSeconds(int v) { co_await prefs().setInt(kRelockKey, v); }

QCoro::Task<> SecurityFlags::clear() {
  // The wipe mark is not in this list: the PIN guard removes it last, so a wipe that fails in
  // between is still found pending. Once the keys are gone the getters give their defaults, such
  // as a threshold of 5.
  static const QStringList keys{kBiometricsKey, kWipeThresholdKey, kFailedCountKey, kRelockKey};
  for (const QString& key : keys) co_await prefs().remove(key);
}

bool SecurityFlags::wipePending() { return prefs().getBool(kWipePendingKey).value_or(false); }

QCoro::Task<> SecurityFlags::setWipePending(bool pending) {
  if (pending) {
    co_await prefs().setBool(kWipePendingKey, true);
  } else {
    co_await prefs().remove(kWipePendingKey);
  }
}

}  // namespace app
