#include "app/call_stack_setup.h"

#include <QPointer>
#include <QWidget>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/standard_sheets.h"
#include "domain/eventing/event_bus.h"
#include "legacy/auth/auth_repository.h"
#include "legacy/soap/soap_client.h"
#include "legacy/vc_app_api/vc_app_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_diagnostics.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "state/app_controller/app_controller.h"
#include "state/history_tab.h"
#include "ui/camera_capture/camera_consent.h"
#include "ui/file_actions/message_file_actions.h"
#include "ui/home/name_initials.h"
#include "ui/lock/lock_state.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/contacts_screen.h"
#include "ui/people/people_context.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/call_stack.h"
#include "ui/use_cases/room_links.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_screen_ports.h"
#include "ui/video_chat/call_video_tile.h"
#include "ui/video_chat/incoming_call_screen.h"
#include "ui/video_chat/outgoing_call_screen.h"
#include "ui/video_chat/video_room_page.h"
#include "utils/registry/legacy_service_locator.h"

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

QCoro::Task<> awaitDone(std::shared_ptr<DoneSignal> done) {
  DoneSignal::Awaiter waiting{std::move(done)};
  co_await waiting;
}

QCoro::Task<> showIncomingCall(QWidget* context, bool audioOnly, QString avatarUrl, QString name, QString roomId) {
  kit::Navigator* nav = context ? kit::Navigator::maybeOf(context) : nullptr;
  if (!nav) nav = appNavigator().data();
  std::shared_ptr<DoneSignal> shown = CallPresenter::showIncoming(nav, audioOnly, std::move(avatarUrl), std::move(name), std::move(roomId));
  QCoro::Task<> waiting = awaitDone(std::move(shown));
  co_await std::move(waiting);
}

QCoro::Task<> showJoinedRoom(QWidget* context, VideoRoomSetup& setup, VideoRoomInitParams params, bool replaceCurrentRoute,
                             std::shared_ptr<CallRingback> ringback) {
  auto* provider = dynamic_cast<VideoRoomControllerProvider*>(&setup);
  std::shared_ptr<IVideoRoomController> controller = provider ? provider->controller() : nullptr;
  if (!controller) co_return;
  const CallPresenterViews& views = CallPresenter::views();
  // A video call shows as the room page; an audio call as the page or the card.
  const bool shown = params.video ? bool(views.roomPage) : (views.roomPage || views.cardHost);
  if (!shown) {
    // No screen is registered for this call: rather than a call that nothing
    // shows (and nothing can end), the room is left again.
    appLog(LogLabel::push, QStringLiteral("CallPresenter"), QStringLiteral("no call screen to show the joined room; leaving it"));
    QCoro::Task<> abandoning = setup.abandon();
    co_await std::move(abandoning);
    co_return;
  }
  QCoro::Task<> presenting = CallPresenter::showRoom(context, std::move(controller), std::move(params), replaceCurrentRoute, std::move(ringback));
  co_await std::move(presenting);
}

// The contacts screen that invites contacts into the call's room.
QWidget* inviteContactsScreen(QWidget* parent, qint64 room) {
  people::ContactsScreen::Options options;
  options.roomId = room;
  return new people::ContactsScreen(options, people::peopleContext(), parent);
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
  // The call presenter shows the calls; the screens it shows are those
  // registered with it (the contacts screen in invite mode here).
  d.showIncoming = showIncomingCall;
  d.endCallForPush = [](const std::optional<QString>& room) { return CallPresenter::endForPush(room); };
  d.callShownAsCard = [] { return CallPresenter::floatingCallShown(); };
  d.join.showRoom = showJoinedRoom;
  d.join.navigatorContext = appNavigatorContext;
  // The loading overlay of a join, unless the call card shows the call.
  d.join.showLoadingOverlay = [](QWidget* context) {
    if (!CallPresenter::floatingCallShown()) kit::LoadingOverlay::show(context);
  };
  d.join.hideLoadingOverlay = [] { kit::LoadingOverlay::hide(); };
  d.join.showPermissionDenied = [](QWidget* context, kit::MediaPermissionResult result) -> QCoro::Task<> {
    if (kit::feedbackHooks().showMediaPermissionDenied) return kit::feedbackHooks().showMediaPermissionDenied(context, result);
    return nothingToDo();
  };
  d.join.showJoinError = [](QWidget* context, QString method, QString message) {
    return kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = message, .methodName = method});
  };
  d.join.joinTimeoutText = [] {
    const std::optional<AppLocalizations> texts = globalL10n();
    return texts ? texts->joinRoomTimeout() : QStringLiteral("Room join timed out");
  };
  return d;
}

std::unique_ptr<RoomLinks>& roomLinksSlot() {
  static std::unique_ptr<RoomLinks> slot;
  return slot;
}

// The link flows over the stack, the program's sheets and the presenter.
RoomLinkPorts roomLinkPorts(CallStack& stack) {
  RoomLinkPorts p;
  p.clock = &L::get<Clock>();
  p.api = &L::get<vcapp::VcAppApi>();
  p.repository = &stack.repository();
  p.navigatorContext = appNavigatorContext;
  p.waitUntilUnlocked = [](QWidget*) {
    return LockState::waitUntilAppUnlocked(L::get<Clock>(), [] { return appControllerProvider().state(); });
  };
  p.accountId = []() -> std::optional<QString> {
    return L::isRegistered<CurrentAccountProvider>() ? L::get<CurrentAccountProvider>().accountId : std::nullopt;
  };
  p.isMe = [](const QString& id) { return L::isRegistered<CurrentAccountProvider>() && L::get<CurrentAccountProvider>().isMe(id); };
  p.join = videoRoomEnvironment().join;
  p.releaseCallAudio = releaseAudioOf;
  p.callPresented = [] { return CallPresenter::hasCall(); };
  p.expandCall = [] { CallPresenter::expand(); };
  p.confirmJoinRoom = confirmRoomLinkJoin;
  p.ensureNotificationPermission = requestNotificationPermissionIfNeeded;
  p.checkMediaPermission = [&stack] { return stack.service().checkAndRequestPermission(true); };
  p.showOwnAccountSheet = [](QWidget* context) {
    if (people::peopleContext().openAccountDetails) people::peopleContext().openAccountDetails(context);
  };
  p.showContactDetails = people::showContactDetailsSheet;
  p.showSnack = [](QWidget* context, QString text) { kit::showAppToast(context, text); };
  p.showResultMessage = [](QWidget* context, vcapp::ResultMessage message) { return showResultMessageSheet(context, message); };
  p.showApiError = kit::showApiErrorBottomSheet;
  p.chooseShareOrCopy = people::showInviteLinkActionMenu;
  p.share = [](const QString& text, const QRect& origin) {
    if (kit::feedbackHooks().share) kit::feedbackHooks().share(text, QRectF(origin));
  };
  p.shareOrigin = shareOrigin;
  p.copyWithToast = kit::copyToClipboardWithToast;
  p.avatarUrlOf = [](const QString& id) { return PelorinContactLookup::instance().getAvatarUrl(id); };
  p.presentOutgoing = [](QWidget* context, CallBackRequest call) {
    return startOutgoingCall(context, call.avatarUrl, call.title, call.memberIds, call.audioOnly);
  };
  return p;
}

}  // namespace

QCoro::Task<> startOutgoingCall(QWidget* context, QString avatarUrl, QString title, QStringList memberIds, bool audioOnly,
                                std::optional<QString> subtitle) {
  QCoro::Task<> presenting = OutgoingCallScreen::present(context, std::move(avatarUrl), std::move(title), std::move(memberIds),
                                                         audioOnly, std::move(subtitle));
  co_await std::move(presenting);
}

void registerProgramCallStack() {
  if (L::isRegistered<CallStack>()) return;
  CallPresenterViews views = CallPresenter::views();
  views.inviteContacts = inviteContactsScreen;
  views.incomingScreen = [](QWidget* parent, IncomingCallView call) { return new IncomingCallScreen(std::move(call), std::nullopt, parent); };
  views.outgoingScreen = [](QWidget* parent, OutgoingCallView call) { return new OutgoingCallScreen(std::move(call), nullptr, parent); };
  views.roomPage = [](QWidget* parent, std::shared_ptr<CallSession> session) -> QWidget* {
    VideoRoomPagePorts ports;
    ports.myAvatarUrl = [] { return appControllerProvider().state().data().accountAvatarUrl; };
    return new VideoRoomPage(std::move(session), ports, parent);
  };
  // A minimised call floats over the window: an audio call as the card (or
  // its pill), a video call as the video tile.
  views.cardHost = [](QWidget* parent) -> QWidget* { return new calls::CallCardHost(parent); };
  views.tileHost = [](QWidget* parent, std::shared_ptr<CallSession> session,
                      std::shared_ptr<CallFloatingPlacement> placement) -> QWidget* {
    return new calls::CallVideoTileHost(std::move(session), std::move(placement), parent);
  };
  CallPresenter::setViews(views);
  // The card's incoming and outgoing stages are the call screens in their card form.
  calls::CallCardPorts card = calls::CallCardHost::ports();
  card.incoming = [](QWidget* parent, std::shared_ptr<IncomingCardStage> stage, std::function<void()> close,
                     std::function<void()> accepted) -> QWidget* {
    IncomingCallView view{stage->callerName, stage->avatarUrl, stage->roomId, true};
    return new IncomingCallScreen(std::move(view), IncomingCardCallbacks{std::move(close), std::move(accepted)}, parent);
  };
  card.outgoing = [](QWidget* parent, std::shared_ptr<OutgoingCardStage> stage, std::function<void()> close) -> QWidget* {
    OutgoingCallView view{stage->memberIds, stage->title, stage->avatarUrl, stage->subtitle, true};
    return new OutgoingCallScreen(std::move(view), std::move(close), parent);
  };
  calls::CallCardHost::setPorts(std::move(card));
  callScreenPorts() = CallScreenPorts::program();
  if (!L::isRegistered<webrtc::Engine>()) {
    L::registerLazySingleton<webrtc::Engine>([] { return std::shared_ptr<webrtc::Engine>(webrtc::makeGstEngine()); });
  }
  L::registerLazySingleton<CallStack>([] {
    auto stack = std::make_shared<CallStack>(programDeps());
    roomLinksSlot() = std::make_unique<RoomLinks>(roomLinkPorts(*stack));
    RoomLinks::installed() = roomLinksSlot().get();
    return stack;
  });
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

RoomLinks* programRoomLinks() {
  if (!L::isRegistered<CallStack>()) return nullptr;
  L::get<CallStack>();
  return RoomLinks::installed();
}

QCoro::Task<bool> confirmRoomLinkJoin(QWidget* context, qint64 room) {
  QPointer<QWidget> shownFrom(context ? context : appNavigator().data());
  if (!shownFrom) co_return false;
  const AppLocalizations texts = textsFor(shownFrom);
  kit::ConfirmSheetOptions options;
  options.title = texts.joinRoomLinkConfirmRoom(QString::number(room));
  auto sheet = kit::showAppConfirmBottomSheet(shownFrom, texts.cancel(), texts.ok(), kit::Icon::infoOutline,
                                              texts.joinRoomLinkConfirm(), options);
  const std::optional<bool> yes = co_await std::move(sheet);
  co_return yes.value_or(false);
}

}  // namespace app
