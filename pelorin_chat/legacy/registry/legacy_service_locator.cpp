// What LegacyServiceLocator registers, in start-up order. Services of later
// modules join here as they are built.

#include <QStandardPaths>
#include <cstdio>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_logger.h"
#include "legacy/installation/installation_info.h"
#include "legacy/registry/legacy_service_locator.h"
#include "legacy/registry/user_id_resolver.h"
#include "legacy/storage/secure_storage.h"
#include "legacy/storage/secure_storage_file_guard.h"
#include "utils/log_accessor.h"

namespace app {
namespace {

void console(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }

std::shared_ptr<PreferenceStore> openPreferenceStore() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return JsonFilePreferenceStore::open(folder + QStringLiteral("/preferences.json"), AtomicFileWriter::shared());
}

std::shared_ptr<SecureStorage> makeSecureStorage() {
  // The system key store keeps no data file of ours, so the guard only logs.
  auto guard = std::make_shared<SecureStorageFileGuard>(
      [](const QString& message) { appLog(LogLabel::activation, QStringLiteral("SecureStorageFileGuard"), message); },
      std::nullopt);
  return std::make_shared<SecureStorageImpl>(makeKeychainBackend(QStringLiteral("pelorin_chat")), guard);
}

// Shared by the full and the background start. The factory fetches SimpleStorage and Clock from
// the registry, and registerIfAbsent builds the instance at once, so both must be registered
// before this is called.
void registerApiAccess() {
  LegacyServiceLocator::registerIfAbsent<InstallationInfoProvider>([] {
    return std::make_shared<InstallationInfoProvider>(LegacyServiceLocator::get<SimpleStorage>(),
                                                      LegacyServiceLocator::get<Clock>(),
                                                      makeDesktopInstallationPlatform());
  });
}

}  // namespace

// The steps run in dependency order: the preference store, the storage built on it, then the
// services that look these up. registerSingleton throws RegistryError for a type already present,
// so this needs a registry without PreferenceStore, SimpleStorage and SecureStorage. An exception
// is delivered when the returned task is awaited.
QCoro::Task<> LegacyServiceLocator::configure() {
  initLogger();
  registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  auto prefs = openPreferenceStore();
  registerSingleton<PreferenceStore>(prefs);
  registerSingleton<SimpleStorage>(std::make_shared<SimpleStorageImpl>(*prefs));
  registerSingleton<SecureStorage>(makeSecureStorage());
  registerApiAccess();
  // The resolver keeps only a reference to the store, which the registry entry holds on to. It is
  // warmed before anyone can use it, so that its first write of the cache still contains the pairs
  // saved in earlier runs.
  registerIfAbsent<UserIdResolver>([prefs] {
    auto resolver = std::make_shared<UserIdResolver>(*prefs);
    resolver->warmFromPersistent();
    return resolver;
  });
  appLogger().setPreferenceStore(prefs.get());
  co_return;
}

// Registers only what a background start needs first and leaves alone what is already there, so it
// can follow another start step.
QCoro::Task<> LegacyServiceLocator::configureBackground() {
  initLogger();
  registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  if (!isRegistered<PreferenceStore>()) {
    try {
      registerSingleton<PreferenceStore>(openPreferenceStore());
    } catch (...) {
      // A store that cannot be opened does not fail the task. The line goes to standard error, no
      // PreferenceStore is registered, and ensureBackgroundApiAccess then answers false.
      console(QStringLiteral("[LegacyServiceLocator] configureBackground prefs error: ") +
              describeException(std::current_exception()));
      co_return;
    }
  }
  co_return;
}

// False means that there is no preference store to build on and that nothing was registered.
// Calling it again keeps the existing instances.
QCoro::Task<bool> LegacyServiceLocator::ensureBackgroundApiAccess() {
  if (!isRegistered<PreferenceStore>()) co_return false;
  // The protected configuration is set for this platform at start-up; a
  // background start without it reads the fallback values.
  registerIfAbsent<Clock>([] { return std::make_shared<RealClock>(); });
  registerIfAbsent<SimpleStorage>([] { return std::make_shared<SimpleStorageImpl>(get<PreferenceStore>()); });
  registerIfAbsent<SecureStorage>([] { return makeSecureStorage(); });
  registerApiAccess();
  co_return true;
}

}  // namespace app
