// The call screens' ports in the program: the registered room repository and
// service, the kit's permission and error sheets and toast, the program's
// History refresh, call audio and players, the bookkeeping, the registered
// call engine and the main window's visibility.
#include "ui/video_chat/call_screen_ports.h"

#include "app_core_kit/clock.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_sounds.h"
#include "services/calls/video_room_repository.h"
#include "services/calls/video_room_service.h"
#include "state/history_tab.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// An already finished task, so callers can await a port the same way when there is nothing behind
// it.
QCoro::Task<> nothing() { co_return; }

// Looked up on each call and null when none is registered; the invite ports then finish without
// sending anything.
VideoRoomRepositoryImpl* repository() {
  return L::isRegistered<VideoRoomRepositoryImpl>() ? &L::get<VideoRoomRepositoryImpl>() : nullptr;
}

QCoro::Task<> errorSheet(QWidget* context, QString methodName, QString error) {
  kit::ApiErrorSheetRequest request;
  request.methodName = std::move(methodName);
  request.message = error;
  request.source.kind = kit::ApiErrorSource::Kind::other;
  request.source.textForm = error;
  QCoro::Task<> showing = kit::showApiErrorBottomSheet(context, std::move(request));
  co_await std::move(showing);
}

// Needs a registered engine. The constraints are taken by value, so the coroutine holds its own
// copy while the camera opens.
QCoro::Task<webrtc::StreamPtr> cameraStream(webrtc::MediaConstraints constraints) {
  QCoro::Task<webrtc::StreamPtr> opening = L::get<webrtc::Engine>().mediaDevices().getUserMedia(std::move(constraints));
  co_return co_await std::move(opening);
}

// With no service registered this answers granted without asking the user.
QCoro::Task<kit::MediaPermissionResult> consents(bool requireCamera) {
  if (!L::isRegistered<VideoRoomServiceImpl>()) co_return kit::MediaPermissionResult::granted;
  co_return L::get<VideoRoomServiceImpl>().checkAndRequestPermission(requireCamera);
}

}  // namespace

// One shared set, made on first use and returned by reference, so a port replaced through it
// changes for every later caller.
CallScreenPorts& callScreenPorts() {
  static CallScreenPorts ports;
  return ports;
}

Clock& callScreenClock() {
  Clock* clock = callScreenPorts().clock;
  return clock ? *clock : L::get<Clock>();
}

// The repository, service and engine are looked up when a port is called, not while the set is
// built, so this may run before they are registered.
CallScreenPorts CallScreenPorts::program() {
  CallScreenPorts p;
  p.rejectInvite = [](QString room) { return repository() ? repository()->rejectInvite(std::move(room)) : nothing(); };
  p.declineInvite = [](QString room) { return repository() ? repository()->declineInvite(std::move(room)) : nothing(); };
  p.cancelInvite = [](QString room) { return repository() ? repository()->cancelInvite(std::move(room)) : nothing(); };
  p.checkPermission = consents;
  p.showPermissionDenied = [](QWidget* context, kit::MediaPermissionResult result) -> QCoro::Task<> {
    // The hook may be empty, in which case no sheet appears and the returned task is already
    // complete.
    const auto& show = kit::feedbackHooks().showMediaPermissionDenied;
    return show ? show(context, result) : nothing();
  };
  p.showApiError = errorSheet;
  p.showSnackBar = [](QWidget* context, QString text) { kit::showAppToast(context, text); };
  // The app:: prefix matters here and in the two audio ports below: inside this member function
  // the bare name would find the port itself instead of the free function.
  p.requestHistoryRefresh = app::requestHistoryRefresh;
  p.prepareCallAudio = [](bool audioOnly) { return app::prepareCallAudio(audioOnly, false); };
  p.releaseCallAudio = [](QString room) { return app::releaseCallAudio(std::move(room)); };
  p.createRingtonePlayer = [](QString asset) { return createCallRingtonePlayer(asset); };
  p.createRoomForTargets = VideoRoomBookkeeping::createRoomForTargets;
  p.answerToVideoCall = VideoRoomBookkeeping::answerToVideoCall;
  p.createRenderer = []() -> webrtc::RendererPtr {
    // Gives null without an engine, so callers have to handle a missing renderer.
    return L::isRegistered<webrtc::Engine>() ? L::get<webrtc::Engine>().createRenderer() : nullptr;
  };
  p.getUserMedia = cameraStream;
  // Reads the visibility afresh on each call, so the answer follows the window as it is hidden and
  // shown.
  p.producingFrames = [] { return kit::WindowVisibility::instance().visible().value(); };
  return p;
}

}  // namespace app
