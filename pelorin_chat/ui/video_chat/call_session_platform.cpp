// The call session's platform in the program: the registered room service
// and repository, the registered engine's outputs, the program's call audio,
// call records and History, the kit's permission sheet. The call screens'
// sheets (cancelled call, output list) and the snack bar are not part of the
// program yet; without them nothing is shown.
#include "app_core_kit/clock.h"
#include "services/calls/video_room_repository.h"
#include "services/calls/video_room_service.h"
#include "state/history_tab.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/call_records.h"
#include "ui/video_chat/call_session.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

QCoro::Task<> exitThroughService(qint64 room) {
  if (!L::isRegistered<VideoRoomServiceImpl>()) co_return;
  QCoro::Task<> exiting = L::get<VideoRoomServiceImpl>().exit(QString::number(room));
  co_await std::move(exiting);
}

QCoro::Task<> declineThroughRepository(qint64 room) {
  if (!L::isRegistered<VideoRoomRepositoryImpl>()) co_return;
  QCoro::Task<> declining = L::get<VideoRoomRepositoryImpl>().declineInvite(QString::number(room));
  co_await std::move(declining);
}

QCoro::Task<> cancelThroughRepository(qint64 room) {
  if (!L::isRegistered<VideoRoomRepositoryImpl>()) co_return;
  QCoro::Task<> cancelling = L::get<VideoRoomRepositoryImpl>().cancelInvite(QString::number(room));
  co_await std::move(cancelling);
}

QCoro::Task<> nothingToShow() { co_return; }

QCoro::Task<> releaseAudioOfRoom(QString roomId) {
  QCoro::Task<> releasing = releaseCallAudio(roomId);
  co_await std::move(releasing);
}

}  // namespace

CallSessionPlatform CallSessionPlatform::standard() {
  CallSessionPlatform p;
  p.exitRoom = exitThroughService;
  p.declineInvite = declineThroughRepository;
  p.cancelInvite = cancelThroughRepository;
  p.createAudioRouter = []() -> std::shared_ptr<CallAudioRouter> {
    if (!L::isRegistered<webrtc::Engine>()) return nullptr;
    return std::make_shared<CallAudioRouter>(L::get<webrtc::Engine>().mediaDevices());
  };
  p.createEndTone = [](bool audioOnly) { return std::make_shared<CallEndTone>(audioOnly); };
  p.createRingback = [] { return std::make_shared<CallRingback>(false); };
  p.clock = &L::get<Clock>();
  p.releaseCallAudio = releaseAudioOfRoom;
  p.clearPendingForRoom = CallRecords::clearPendingForRoom;
  p.requestHistoryRefresh = app::requestHistoryRefresh;
  p.markHistoryRefreshNeeded = app::markHistoryRefreshNeeded;
  p.navigatorContext = [] {
    const auto& ports = videoRoomEnvironment().join;
    return ports.navigatorContext ? ports.navigatorContext() : nullptr;
  };
  // The kit's hook as it stands when a message comes (the desktop glue sets it to the permission sheet).
  p.showMediaPermissionDenied = [](QWidget* context, kit::MediaPermissionResult result) -> QCoro::Task<> {
    const auto& show = kit::feedbackHooks().showMediaPermissionDenied;
    return show ? show(context, result) : nothingToShow();
  };
  return p;
}

}  // namespace app
