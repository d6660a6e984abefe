/*
 * Gives the service locator factories for the push services; the factories fetch EventStorage and
 * Clock from the same locator.
 */
#include "domain/push/push_registration.h"


#include "domain/eventing/event_bus.h"
#include "domain/push/signalr_service.h"
#include "server_settings.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

void registerPushServices() {
  using L = LegacyServiceLocator;
  L::registerIfAbsent<EventStorage>([] { return std::make_shared<EventStorageStub>(); });
  L::registerIfAbsent<EventBus>([] { return std::make_shared<EventBus>(L::getShared<EventStorage>()); });
  L::registerIfAbsent<SignalRService>([] {
    SignalRService::Deps deps;
    deps.clock = &L::get<Clock>();
    deps.ssl = serverSettings().ssl();
    // The registration is checked first, so without one the answer is null, which onNotify turns
    // into its logged error.
    deps.notificationService = []() -> NotificationService* {
      return L::isRegistered<NotificationService>() ? &L::get<NotificationService>() : nullptr;
    };
    return std::make_shared<SignalRService>(deps);
  });
}

}  // namespace app
