#pragma once
// The registry of a test that signs in against the devserver fixture: the
// server settings of a fresh scope, the SOAP client trusting the test CA,
// the session, the messenger, activation and global services, the
// installation facts and the activation store.

#include <memory>

#include "app_core_kit/clock.h"
#include "auth/auth_repository.h"
#include "auth/sign_in_api.h"
#include "config/protected_config.h"
#include "registry_access.h"
#include "server_client_registration.h"
#include "soap/soap_client.h"
#include "test/devserver_test_support.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::devtest {

// Empties the registry and fills it; none when the fixture wrote no port.
// The SOAP client keeps soapClock (the registered clock when none is given).
inline std::shared_ptr<ServerSettings> registerSignInServices(const QString& scopePrefix, std::shared_ptr<Clock> clock,
                                                              SimpleStorage& simple,
                                                              std::shared_ptr<SessionProvider> sessions,
                                                              std::shared_ptr<AuthRepository> auth,
                                                              std::shared_ptr<ServerClientLog> log = nullptr,
                                                              Clock* soapClock = nullptr) {
  registry::reset();
  ProtectedConfig::resetForTests();
  ProtectedConfig::initForWindows();
  std::shared_ptr<ServerSettings> settings = devserverSettings(scopePrefix);
  if (!settings) return nullptr;
  registry::put<ServerSettings>(settings);
  registry::put<Clock>(clock);
  registry::put<ServerClientLog>(log ? std::move(log) : std::make_shared<QuietLog>());
  registry::put<SoapClient>(std::make_shared<SoapClient>(soapClock ? *soapClock : *clock, settings->caFile));
  registerSessionCollaborators();
  registry::put<SessionProvider>(std::move(sessions));
  registry::put<vcapp::VcAppApi>(std::make_shared<vcapp::SoapVcAppApi>());
  registry::put<AppActivationApi>(std::make_shared<AppActivationApi>());
  registry::put<GlobalApi>(std::make_shared<GlobalApi>());
  registry::put<InstallationInfoProvider>(
      std::make_shared<InstallationInfoProvider>(simple, *clock, makeDesktopInstallationPlatform()));
  registry::put<AuthRepository>(std::move(auth));
  return settings;
}

}  // namespace app::devtest
