/*
 * Builds the realtime objects and ties them together through the service registry. Most of their
 * dependencies are small callables that look a service up at the moment of use, so a service
 * registered later is still found and one that is absent is skipped. The intake is stored under
 * ChatRealtime as a LazyRealtime, and registeredIntake() finds it there again for the lifecycle
 * and debug-switch functions. Until a connect or a room join has attached a controller to it,
 * lifecycle changes and resyncs pass it by.
 */
#include "state/realtime/realtime_registration.h"


#include "app_core_kit/fire_and_forget.h"
#include "config/debug_flags.h"
#include "domain/push/signalr_service.h"
#include "domain/realtime/connectivity_service.h"
#include "domain/realtime/push_subscription_service.h"
#include "domain/realtime/socket_io_service.h"
#include "installation/installation_info.h"
#include "legacy/registry/user_id_resolver.h"
#include "localization/localization_provider.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// Gives the session call the plain Task shape the intake's deps ask for: only its completion
// counts, and a result is dropped.
QCoro::Task<> waitForSession() {
  auto asking = L::get<SessionProvider>().retrieveSession();
  co_await std::move(asking);
}

// Without a resolver the answer is nullopt, just as the cachedPublicId callable below answers.
QCoro::Task<std::optional<QString>> resolvePublicId(qint64 id) {
  if (!L::isRegistered<UserIdResolver>()) co_return std::nullopt;
  auto resolving = L::get<UserIdResolver>().resolve(id);
  const std::optional<QString> publicId = co_await std::move(resolving);
  co_return publicId;
}

// The intake whose controller is attached on its first use.
class LazyRealtime : public RealtimeChatHandlers {
 public:
  using RealtimeChatHandlers::RealtimeChatHandlers;
  // Attaching comes first because it subscribes to the socket's streams, which have to be listened
  // to before the socket can deliver. The attach goes through the registry, so it reaches this
  // object only while this object is the registered ChatRealtime.
  void connect(const AppData& data) override {
    attachRealtimeToController(appControllerProvider());
    RealtimeChatHandlers::connect(data);
    connectSignalR(data);
  }
  // The hub is closed and awaited before the socket. Unlike connect and joinChats, this attaches
  // no controller.
  QCoro::Task<> disconnect() override {
    if (L::isRegistered<SignalRService>()) {
      auto hub = L::get<SignalRService>().disconnect();
      co_await std::move(hub);
    }
    auto socket = RealtimeChatHandlers::disconnect();
    co_await std::move(socket);
  }
  // A join may come before the first connect, so it attaches as well; when a controller is already
  // there the attach changes nothing.
  void joinChats(const QStringList& ids) override {
    attachRealtimeToController(appControllerProvider());
    RealtimeChatHandlers::joinChats(ids);
  }
};

}  // namespace

// Needs the Clock registered beforehand: the factories keep a reference to it, so it must outlive
// what they make.
void registerRealtimeServices() {
  Clock& clock = L::get<Clock>();
  if (!L::isRegistered<ConnectivityService>()) {
    auto connectivity = std::make_shared<ConnectivityService>(clock, std::make_shared<QtSystemConnectivity>());
    L::registerSingleton<ConnectivityService>(connectivity);
    // The second pointer shares ownership with the first, so both registrations name one object
    // and either keeps it alive.
    L::registerSingleton<ConnectionStatusListener>(std::shared_ptr<ConnectionStatusListener>(connectivity, connectivity.get()));
    fireAndForget(connectivity->init(), QStringLiteral("ConnectivityService.init"));
  }
  // The flag only borrows the address of the service's online value, so the service must outlive
  // it.
  if (!L::isRegistered<ConnectivityFlag>() && L::isRegistered<ConnectivityService>()) {
    L::registerSingleton<ConnectivityFlag>(std::make_shared<ConnectivityFlag>(ConnectivityFlag{&L::get<ConnectivityService>().online()}));
  }
  L::registerIfAbsent<SocketIoService>([&clock] {
    SocketIoService::Deps deps;
    deps.clock = &clock;
    deps.ssl = serverSettings().ssl();
    deps.markFailure = [](const QString& reason) {
      if (L::isRegistered<ConnectivityService>()) L::get<ConnectivityService>().markFailure(reason);
    };
    deps.markSuccess = [] {
      if (L::isRegistered<ConnectivityService>()) L::get<ConnectivityService>().markSuccess();
    };
    // The first test covers the time before the calls subsystem has set the function: calling an
    // empty std::function throws. It is read anew at each question, so it may be set at any later
    // time.
    deps.callInProgress = [] { return RealtimeCallState::callInProgress && RealtimeCallState::callInProgress(); };
    return std::make_shared<SocketIoService>(deps);
  });
  L::registerIfAbsent<PushSubscription>([] {
    PushSubscriptionService::Deps deps;
    deps.api = &L::get<vcapp::VcAppApi>();
    deps.installation = [] { return L::get<InstallationInfoProvider>().getInstallationInfo(); };
    deps.lcid = [] { return qint64(lcid(L::get<LocalizationProvider>().language())); };
    deps.signalREnabled = [] { return DebugFlags::signalRChannelEnabled(); };
    return std::make_shared<PushSubscriptionService>(deps);
  });
  // The controller stays null here and is filled in by the attach. SocketIoService has to be
  // registered before this factory runs, since its address is taken directly.
  L::registerIfAbsent<ChatRealtime>([&clock] {
    RealtimeChatHandlers::Deps deps;
    deps.socket = &L::get<SocketIoService>();
    deps.clock = &clock;
    if (L::isRegistered<ConnectivityService>()) deps.connectivity = &L::get<ConnectivityService>();
    deps.retrieveSession = [] { return waitForSession(); };
    deps.callInProgress = [] { return RealtimeCallState::callInProgress && RealtimeCallState::callInProgress(); };
    deps.socketIoDisabled = [] { return DebugFlags::disableSocketIo.value(); };
    deps.deltaSyncEnabled = [] { return DebugFlags::deltaSync.value(); };
    deps.cachedPublicId = [](qint64 id) -> std::optional<QString> {
      if (!L::isRegistered<UserIdResolver>()) return std::nullopt;
      return L::get<UserIdResolver>().cachedSync(id);
    };
    deps.resolvePublicId = resolvePublicId;
    deps.signalREnabled = [] { return DebugFlags::signalRChannelEnabled(); };
    deps.connectSignalRHub = [](const QString& url) {
      if (L::isRegistered<SignalRService>()) fireAndForget(L::get<SignalRService>().connect(url), QStringLiteral("SignalRService.connect"));
    };
    return std::make_shared<LazyRealtime>(deps);
  });
}

namespace {

// Null when no ChatRealtime is registered or when it is of another class; the callers then do
// nothing.
RealtimeChatHandlers* registeredIntake() {
  if (!L::isRegistered<ChatRealtime>()) return nullptr;
  return dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>());
}

void resyncFor(const QString& reason) {
  if (RealtimeChatHandlers* intake = registeredIntake(); intake && intake->attached()) {
    intake->resyncAfterWakeOrNetwork(reason);
  }
}

// Switching the SignalR channel off closes the hub; switching it back on
// resyncs, which connects the hub again. (The debug section renews the push
// subscription after either, as its meta names the channels in use.)
QCoro::Task<> onSignalRSwitch(bool disabled) {
  if (disabled && L::isRegistered<SignalRService>()) {
    auto closing = L::get<SignalRService>().disconnect();
    co_await std::move(closing);
  }
  if (!disabled) resyncFor(QStringLiteral("debug-signalr-reenable"));
}

// Goes to the socket service directly, not through the intake, so it also works before a
// controller is attached.
QCoro::Task<> disconnectSocket() {
  if (!L::isRegistered<SocketIoService>()) co_return;
  auto closing = L::get<SocketIoService>().disconnect();
  co_await std::move(closing);
}

}  // namespace

void wireRealtimeDebugSwitches() {
  static bool wired = false;
  // A second pass would add a second listener to each flag, and one flip would then start its
  // effect twice.
  if (wired) return;
  wired = true;
  DebugFlags::disableSocketIo.listen([](const bool& disabled) {
    if (disabled) {
      fireAndForget(disconnectSocket(), QStringLiteral("debug switch: socket.io off"));
    } else {
      resyncFor(QStringLiteral("debug-socketio-reenable"));
    }
  });
  DebugFlags::disableSignalR.listen([](const bool& disabled) {
    fireAndForget(onSignalRSwitch(disabled), QStringLiteral("debug switch: SignalR"));
  });
  DebugFlags::deltaSync.listen([](const bool&) { resyncFor(QStringLiteral("debug-delta-sync")); });
}

void notifyRealtimeLifecycle(AppLifecycleState state, bool callActive) {
  if (RealtimeChatHandlers* intake = registeredIntake(); intake && intake->attached()) {
    // An active call is what asks the intake to keep the sockets alive.
    intake->notifyAppLifecycleState(state, callActive);
  }
}

// The first controller stays: a later call with a different one returns without effect.
void attachRealtimeToController(AppController& controller) {
  RealtimeChatHandlers* handlers = registeredIntake();
  if (!handlers || handlers->attached()) return;
  handlers->attach(&controller);
}

}  // namespace app
