#pragma once
// The platform pieces that LegacyServiceLocator's configure steps build on:
// the preference store, the secure store, the installation's platform facts,
// the application-support folder and the platform passkey client (none:
// passkeys are not offered). configure() uses the desktop's; tests
// run the same steps over in-memory pieces.

#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace app {

class InstallationPlatform;
class PasskeyClient;
class PreferenceStore;
class SecureStorage;

struct ServicePlatform {
  std::function<std::shared_ptr<PreferenceStore>()> openPreferences;
  std::function<std::shared_ptr<SecureStorage>()> makeSecureStorage;
  std::function<std::shared_ptr<InstallationPlatform>()> installationPlatform;
  std::function<QString()> supportDir;
  std::function<std::shared_ptr<PasskeyClient>()> makePasskeyClient;

  static ServicePlatform desktop();
};

// The clock, the preference store and the secure store, each unless already
// registered: the start-up registers them before its first step (the
// first-run wipe and the boot preferences read them), configure after that.
void registerPlatformStores(const ServicePlatform& platform);

// The steps of LegacyServiceLocator::configure, configureBackground and
// ensureBackgroundApiAccess over the given platform pieces.
QCoro::Task<> configureServices(ServicePlatform platform);
QCoro::Task<> configureBackgroundServices(ServicePlatform platform);
QCoro::Task<bool> ensureApiAccess(ServicePlatform platform);

}  // namespace app
