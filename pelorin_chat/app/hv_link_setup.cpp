/*
 * Builds the link service from the registry's secure storage and clock plus the program's folders,
 * and registers it as the HvService. A repeated call changes nothing. Without storage or clock it
 * logs and registers nothing, so both must be in the registry beforehand.
 */
#include "app/hv_link_setup.h"

#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/app_folders.h"
#include "data/file_transfer/decrypted_files_dir.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "domain/hv/hv_link_service.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"

namespace app {

void registerHvLink() {
  using L = LegacyServiceLocator;
  if (L::isRegistered<HvService>()) return;
  if (!L::isRegistered<SecureStorage>() || !L::isRegistered<Clock>()) {
    appLog(LogLabel::app, QStringLiteral("HV link not registered: no secure storage or clock"));
    return;
  }
  HvLinkSetup setup = HvLinkSetup::standard(L::get<SecureStorage>(), L::get<Clock>(), kit::appSupportDir());
  setup.tempDir = kit::appTempDir();
  setup.decryptedDir = [] { return decryptedFilesRunDir(); };
  setup.purgePlaintextTwins = []() -> QCoro::Task<> {
    // The cache is looked up when the purge runs, so it may be registered later than the link;
    // with none registered the purge ends at once.
    if (!L::isRegistered<MediaPersistentCache>()) co_return;
    QCoro::Task<> purging = L::get<MediaPersistentCache>().purgeHvPlaintextTwins();
    co_await std::move(purging);
  };
  L::registerSingleton<HvService>(std::make_shared<HvLinkService>(std::move(setup)));
}

}  // namespace app
