/*
 * Builds the object graph behind calls and routes it in two directions. Pushes enter the push
 * handling, which asks the call services, whose ports lead into the video-room service or back out
 * to the caller's ports. Joins started through the process-wide bookkeeping come back through the
 * environment installed here, which supplies the repository and makes the set-up for a room. Many
 * of these links are lambdas that capture the stack, so it must stay at one address and outlive
 * the calls it serves. The destructor takes the environment away again.
 */
#include "ui/use_cases/call_stack.h"

#include "app_core_kit/fire_and_forget.h"
#include "services/calls/video_room_controller.h"
#include "ui/use_cases/call_records.h"

namespace app {

using B = VideoRoomBookkeeping;

namespace {

// A task that is already complete, so a caller can await the audio release even when no port was
// given.
QCoro::Task<> noCallAudio() { co_return; }

}  // namespace

// The controllers' names of the publishers they see, from the service.
class CallStack::FeedBriefs : public FeedBriefResolver {
 public:
  explicit FeedBriefs(VideoRoomServiceImpl& service) : _service(service) {}
  QCoro::Task<FeedBrief> decodeUserBrief(std::optional<QString> display) override {
    // A missing display reaches the service as an empty string, not as an absent value.
    QCoro::Task<VideoRoomServiceImpl::UserBrief> decoding = _service.decodeUserBrief(display.value_or(QString()));
    const VideoRoomServiceImpl::UserBrief brief = co_await std::move(decoding);
    co_return FeedBrief{brief.name, brief.avatarUrl};
  }

 private:
  VideoRoomServiceImpl& _service;
};

// The repository is built from the moved-in dependencies, so `_deps` must stay declared before
// `_repository`, and `api` must not be null.
CallStack::CallStack(Deps deps) : _deps(std::move(deps)), _repository(*_deps.api) {
  Clock* mediaClock = _deps.mediaClock ? _deps.mediaClock : _deps.clock;
  VideoRoomServiceImpl::Deps s;
  s.repository = &_repository;
  s.contactName = _deps.contactName;
  s.contactAvatar = _deps.contactAvatar;
  s.consent = _deps.consent;
  s.wasBusyRejected = [](const QString& room) { return B::wasBusyRejected(room); };
  s.markBusyRejected = [](const QString& room) { B::markBusyRejected(room); };
  s.clearPendingForRoom = [](qint64 room) { return CallRecords::clearPendingForRoom(room); };
  s.clearPendingBusy = [] { return CallRecords::clearPendingBusy(); };
  s.apiReady = _deps.apiReady;
  s.ensureApiAccess = _deps.ensureApiAccess;
  s.bringWindowToFront = _deps.bringWindowToFront;
  s.resetAlwaysOnTop = _deps.resetAlwaysOnTop;
  s.navigatorContext = _deps.join.navigatorContext;
  s.showIncoming = _deps.showIncoming;
  // Runs when the service needs a controller, not here. By then `_feedBriefs` is set, although it
  // is made after the service; copying its pointer at this point would capture null. The engine is
  // likewise first asked for when a controller is made.
  s.newController = [this, mediaClock](VideoRoomInitParams params, QString display, qint64 room, ConnectionConfigModel connection) {
    VideoRoomControllerDeps c;
    c.clock = mediaClock;
    c.engine = &_deps.engine();
    c.preferences = _deps.preferences;
    c.service = _feedBriefs.get();
    c.diagnostics = _deps.diagnostics;
    c.clientDefaults = _deps.clientDefaults;
    return std::shared_ptr<IVideoRoomController>(std::make_shared<VideoRoomController>(
        c, params.video, display, room, connection.wssUrl, connection.token, connection.iceServers));
  };
  _service = std::make_unique<VideoRoomServiceImpl>(std::move(s));
  // The resolver keeps a reference to the service. `_feedBriefs` is declared before `_service`, so
  // the service is destroyed first, and the resolver must not call it while being destroyed.
  _feedBriefs = std::make_unique<FeedBriefs>(*_service);

  BookkeepingCallServices::Ports p;
  p.handleIncomingCall = [this](VideoRoomIncomingCall call, QString media, QString subtitle, QString title) {
    return _service->handleIncomingCall(std::move(call), std::move(media), std::move(subtitle), std::move(title));
  };
  p.reportBusyInvite = [this](const QString& room) {
    // The port returns nothing, so the report runs detached and the push handling does not wait
    // for the server's answer.
    fireAndForget(_service->reportBusyInvite(room), QStringLiteral("VideoRoomService.reportBusyInvite"));
  };
  p.endCallForPush = _deps.endCallForPush;
  p.callShownAsCard = _deps.callShownAsCard;
  p.releaseCallAudio = _deps.releaseCallAudio;
  p.markHistoryRefreshNeeded = _deps.markHistoryRefreshNeeded;
  _callServices = std::make_unique<BookkeepingCallServices>(std::move(p));
  _pushHandling = std::make_unique<CallPushHandling>(CallPushHandling::Deps{
      _callServices.get(), _deps.events, _deps.sessionId, _deps.text, _deps.rootCanPop, _deps.popRoot});

  VideoRoomEnvironment& env = videoRoomEnvironment();
  PreferenceStore* preferences = _deps.preferences;
  env.store = [preferences] { return preferences; };
  env.clock = _deps.clock;
  env.repository = [this]() -> VideoRoomRepository* { return &_repository; };
  env.accountId = _deps.accountId;
  // Copies all of the caller's join ports. The two assignments below must come after this line, or
  // the copy would overwrite them.
  env.join = _deps.join;
  // Adapts a plain room id to the port's optional one. The port is captured by value, so this
  // lambda does not reach into the stack.
  env.join.releaseCallAudio = [release = _deps.releaseCallAudio](QString room) {
    return release ? release(std::optional<QString>(room)) : noCallAudio();
  };
  env.join.newSetup = [this](QString accountId, QString roomId, std::optional<ExtendedRoomInfoModel> roomInfo, VideoRoomInitParams params) {
    return std::unique_ptr<VideoRoomSetup>(
        new VideoRoomControllerProvider(*_service, std::move(accountId), std::move(roomId), std::move(roomInfo), params));
  };
}

// This body runs before the members are destroyed, so the environment's lambdas are dropped while
// the repository and the service they point to still exist.
CallStack::~CallStack() { videoRoomEnvironment() = {}; }

QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> CallStack::takePendingAcceptedAsync() {
  return CallRecords::takePendingAcceptedAsync();
}

QCoro::Task<std::optional<QString>> CallStack::takePendingBusyRoomIdAsync() { return CallRecords::takePendingBusyRoomIdAsync(); }

QCoro::Task<> CallStack::reportBusyInvite(QString roomId) { return _service->reportBusyInvite(std::move(roomId)); }

// Uses no member directly: the bookkeeping runs the join, with the environment that the
// constructor filled in.
QCoro::Task<> CallStack::answerToVideoCall(bool roomOwnedByMe, qint64 roomId, QWidget* context, VideoRoomInitParams params) {
  return B::answerToVideoCall(roomOwnedByMe, roomId, {.context = context, .initParams = params});
}

}  // namespace app
