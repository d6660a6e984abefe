#include "config/first_run_wipe.h"

#include <cstdio>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "legacy/registry/legacy_service_locator.h"
#include "legacy/storage/secure_storage.h"

namespace app {
namespace {

void console(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

}  // namespace

const QStringList& FirstRunWipe::secureKeys() {
  static const QStringList keys{"pelorin_ss",     "app_pin_hash", "app_pin_salt",
                                "app_pin_length", "hv_ipc_token", "hv_launch_path"};
  return keys;
}

QCoro::Task<> FirstRunWipe::ensure() {
  auto& prefs = LegacyServiceLocator::get<PreferenceStore>();
  if (prefs.getBool(kMarkerKey).value_or(false)) co_return;
  if (prefs.keys().isEmpty() || prefs.getBool(kPendingKey).value_or(false)) {
    auto& secure = LegacyServiceLocator::get<SecureStorage>();
    bool allDeleted = true;
    for (const QString& key : secureKeys()) {
      std::exception_ptr failure;
      try {
        co_await secure.remove(key);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        allDeleted = false;
        console(QStringLiteral("[FirstRunWipe] delete ") + key + QStringLiteral(" failed: ") +
                describeException(failure));
      }
    }
    if (!allDeleted) {
      co_await prefs.setBool(kPendingKey, true);
      co_return;
    }
    console(QStringLiteral("[FirstRunWipe] fresh install: secure storage wiped"));
  }
  co_await prefs.setBool(kMarkerKey, true);
  if (prefs.contains(kPendingKey)) co_await prefs.remove(kPendingKey);
}

}  // namespace app
