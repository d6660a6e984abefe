#include "app/call_stack_setup.h"

#include <QWidget>

#include "app_core_kit/clock.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/navigator.h"
#include "domain/eventing/event_bus.h"
#include "legacy/auth/auth_repository.h"
#include "legacy/registry/legacy_service_locator.h"
#include "legacy/soap/soap_client.h"
#include "legacy/vc_app_api/vc_app_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_diagnostics.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "state/history_tab.h"
#include "ui/camera_capture/camera_consent.h"
#include "ui/home/name_initials.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/call_stack.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// The call engine is made when the first call needs it, not at start-up.
webrtc::Engine& programCallEngine() { return L::get<webrtc::Engine>(); }

QCoro::Task<> releaseAudioOf(std::optional<QString> room) { return releaseCallAudio(std::move(room)); }

VideoRoomServiceImpl::Consent consentOf(const QString& capability) {
  switch (windowsConsentStatus(capability)) {
    case WindowsPermissionState::denied:
      return VideoRoomServiceImpl::Consent::denied;
    case WindowsPermissionState::notDetermined:
      return VideoRoomServiceImpl::Consent::notDetermined;
    case WindowsPermissionState::granted:
      break;
  }
  return VideoRoomServiceImpl::Consent::granted;
}

std::optional<QString> callText(const QString& key) {
  const std::optional<AppLocalizations> texts = globalL10n();
  if (!texts) return std::nullopt;
  if (key == QLatin1String("declinedCall")) return texts->declinedCall();
  if (key == QLatin1String("busyCall")) return texts->busyCall();
  return std::nullopt;
}

QWidget* navigatorContext() {
  kit::Navigator* nav = appNavigator().data();
  return nav && nav->current() ? nav->current()->view() : nullptr;
}

CallStack::Deps programDeps() {
  CallStack::Deps d;
  d.api = &L::get<vcapp::VcAppApi>();
  d.clock = &L::get<Clock>();
  d.engine = programCallEngine;
  d.preferences = &L::get<PreferenceStore>();
  d.diagnostics = &CallDiagnostics::instance();
  d.events = L::isRegistered<EventBus>() ? &L::get<EventBus>() : nullptr;
  d.accountId = []() -> std::optional<QString> {
    return L::isRegistered<CurrentAccountProvider>() ? L::get<CurrentAccountProvider>().accountId : std::nullopt;
  };
  d.sessionId = []() -> std::optional<QString> {
    auto* sessions = L::isRegistered<SessionProvider>() ? dynamic_cast<SessionProviderImpl*>(&L::get<SessionProvider>()) : nullptr;
    return sessions ? sessions->currentSessionId() : std::nullopt;
  };
  d.contactName = [](const QString& id) { return PelorinContactLookup::instance().getName(id); };
  d.contactAvatar = [](const QString& id) { return PelorinContactLookup::instance().getAvatarUrl(id); };
  d.consent = consentOf;
  d.apiReady = [] { return L::isRegistered<SoapClient>(); };
  d.ensureApiAccess = [] { return LegacyServiceLocator::ensureBackgroundApiAccess(); };
  d.text = callText;
  d.releaseCallAudio = releaseAudioOf;
  d.markHistoryRefreshNeeded = markHistoryRefreshNeeded;
  d.join.prepareCallAudio = [](bool audioOnly, bool incoming) { return prepareCallAudio(audioOnly, incoming); };
  d.join.refreshHistory = requestHistoryRefresh;
  d.rootCanPop = []() -> std::optional<bool> {
    kit::Navigator* nav = appNavigator().data();
    return nav ? std::optional<bool>(nav->canPop()) : std::nullopt;
  };
  d.popRoot = [] {
    if (kit::Navigator* nav = appNavigator().data()) nav->pop();
  };
  // The incoming-call screen, the call page and its sheets are not part of
  // this build: an incoming call is logged as not shown (the window is not
  // brought to the front for it), and nothing presents a joined room.
  d.join.navigatorContext = navigatorContext;
  return d;
}

}  // namespace

void registerProgramCallStack() {
  if (L::isRegistered<CallStack>()) return;
  if (!L::isRegistered<webrtc::Engine>()) {
    L::registerLazySingleton<webrtc::Engine>([] { return std::shared_ptr<webrtc::Engine>(webrtc::makeGstEngine()); });
  }
  L::registerLazySingleton<CallStack>([] { return std::make_shared<CallStack>(programDeps()); });
  L::registerLazySingleton<VideoRoomRepositoryImpl>([] {
    std::shared_ptr<CallStack> stack = L::getShared<CallStack>();
    return std::shared_ptr<VideoRoomRepositoryImpl>(stack, &stack->repository());
  });
  L::registerLazySingleton<VideoRoomServiceImpl>([] {
    std::shared_ptr<CallStack> stack = L::getShared<CallStack>();
    return std::shared_ptr<VideoRoomServiceImpl>(stack, &stack->service());
  });
  L::registerLazySingleton<CallPushHandler>([] {
    std::shared_ptr<CallStack> stack = L::getShared<CallStack>();
    return std::shared_ptr<CallPushHandler>(stack, &stack->pushHandling());
  });
}

}  // namespace app
