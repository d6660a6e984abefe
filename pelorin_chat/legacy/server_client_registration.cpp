#include "server_client_registration.h"

#include "app_core_kit/clock.h"
#include "localization/localization_provider.h"
#include "server_settings.h"
#include "services/unauthorized_handler.h"
#include "soap/soap_client.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

void registerSoapTransport() {
  // Read now, so that a malformed API host setting fails the start instead of a later request.
  serverSettings();
  LegacyServiceLocator::registerIfAbsent<SoapClient>([] {
    auto client = std::make_shared<SoapClient>(LegacyServiceLocator::get<Clock>(), serverSettings().caFile);
    client->setMaxReplyBytes(serverSettings().maxReplyBytes);
    return client;
  });
}

void registerSessionCollaborators() {
  LegacyServiceLocator::registerIfAbsent<LocalizationProvider>(
      [] { return std::make_shared<LocalizationProviderStub>(); });
  LegacyServiceLocator::registerIfAbsent<UnauthorizedHandler>(
      [] { return std::make_shared<UnauthorizedHandlerImpl>(); });
}

}  // namespace app
