#include "app/hv_link_setup.h"

#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/app_folders.h"
#include "domain/hv/hv_link_service.h"
#include "legacy/registry/legacy_service_locator.h"
#include "legacy/storage/secure_storage.h"

namespace app {

void registerHvLink() {
  using L = LegacyServiceLocator;
  if (L::isRegistered<HvService>()) return;
  if (!L::isRegistered<SecureStorage>() || !L::isRegistered<Clock>()) {
    appLog(LogLabel::app, QStringLiteral("HV link not registered: no secure storage or clock"));
    return;
  }
  L::registerSingleton<HvService>(std::make_shared<HvLinkService>(
      HvLinkSetup::standard(L::get<SecureStorage>(), L::get<Clock>(), kit::appSupportDir())));
}

}  // namespace app
