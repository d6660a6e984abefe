#pragma once
// The push services in the service registry, each only when absent: the
// event bus with its storage stub, and SignalRService, which hands each push
// to the registered NotificationService (none yet: the banner follow-ups of
// the chat store are still to come, so pushes are dropped with a log line).

namespace app {

void registerPushServices();

}  // namespace app
