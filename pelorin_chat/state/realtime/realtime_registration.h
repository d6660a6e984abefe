#pragma once
// The realtime services in the service registry: ConnectivityService (also
// the SOAP client's ConnectionStatusListener), SocketIoService,
// PushSubscriptionService (as the controller's PushSubscription) and the
// chat store's realtime intake (as its ChatRealtime), each only when absent.
// Registered before AppController is made, so that its deps find them; the
// intake attaches to the controller on its first use (the controller's
// first connect or room join) and then subscribes to the socket.

#include "services/session_contracts.h"

#include <functional>

namespace app {

class AppController;

// Whether a call is in progress, for the socket and the intake (the calls
// subsystem sets it; none: never).
struct RealtimeCallState {
  static inline std::function<bool()> callInProgress;
};

void registerRealtimeServices();
// Attaches the intake to the controller and wires its streams (once).
void attachRealtimeToController(AppController& controller);
// The debug switches' effects on the channels: socket.io or SignalR switched
// off disconnects it; either switched back on, or delta sync switched either
// way, resyncs with the switch's reason. Once per process.
void wireRealtimeDebugSwitches();
// A lifecycle change of the application, for the resync on resume.
void notifyRealtimeLifecycle(AppLifecycleState state, bool callActive);

}  // namespace app
