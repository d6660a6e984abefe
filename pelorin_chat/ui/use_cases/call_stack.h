#pragma once
// The calls subsystem of one process, wired: the room operations over the
// messenger service, the video-room service and the controllers it makes,
// the call services that the push handling asks (over the process-wide call
// bookkeeping) and the push handling itself, and the pending-call flows'
// view of them. It installs the bookkeeping's environment while it lives.
// What shows a call (the presenter's screens, overlay and sheets) and the
// call audio come through ports; a port left empty does nothing.

#include <functional>
#include <memory>
#include <optional>

#include "domain/push/call_push_handling.h"
#include "services/calls/janus/janus_client.h"
#include "services/calls/video_room_repository.h"
#include "services/calls/video_room_service.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/call_services.h"
#include "ui/use_cases/pending_calls.h"

namespace app {

class CallDiagnostics;
class Clock;
class EventBus;
class PreferenceStore;
namespace vcapp {
class VcAppApi;
}
namespace webrtc {
class Engine;
}

class CallStack : public VideoRoomUseCases {
 public:
  struct Deps {
    vcapp::VcAppApi* api = nullptr;
    Clock* clock = nullptr;
    // The clock of the controllers and their gateway clients (the stack's clock when none).
    Clock* mediaClock = nullptr;
    // The call engine, made on first use.
    std::function<webrtc::Engine&()> engine;
    PreferenceStore* preferences = nullptr;
    CallDiagnostics* diagnostics = nullptr;
    // The gateway client's settings other than the address, the token and the ICE servers.
    janus::JanusClientOptions clientDefaults = {};
    EventBus* events = nullptr;
    // The signed-in account id (none or empty: not signed in) and the cached session id.
    std::function<std::optional<QString>()> accountId;
    std::function<std::optional<QString>()> sessionId;
    // The app contacts' name and avatar of a user id.
    std::function<std::optional<QString>(const QString&)> contactName;
    std::function<std::optional<QString>(const QString&)> contactAvatar;
    std::function<VideoRoomServiceImpl::Consent(const QString& capability)> consent;
    std::function<bool()> apiReady;
    std::function<QCoro::Task<bool>()> ensureApiAccess;
    // The localized text of a key, and the root navigator (none: none exists; else whether it can pop).
    std::function<std::optional<QString>(const QString& key)> text;
    std::function<std::optional<bool>()> rootCanPop;
    std::function<void()> popRoot;
    // The presentation of an incoming call (see VideoRoomServiceImpl::Deps).
    std::function<void()> bringWindowToFront;
    std::function<void()> resetAlwaysOnTop;
    std::function<QCoro::Task<>(QWidget* context, bool audioOnly, QString avatarUrl, QString name, QString roomId)> showIncoming;
    // The live call as the pushes end it, and whether it shows as a card.
    std::function<bool(const std::optional<QString>& room)> endCallForPush;
    std::function<bool()> callShownAsCard;
    std::function<QCoro::Task<>(std::optional<QString> room)> releaseCallAudio;
    std::function<void()> markHistoryRefreshNeeded;
    // The join flow's presentation and audio; its `newSetup` and
    // `releaseCallAudio` are the stack's own.
    VideoRoomJoinPorts join;
  };

  explicit CallStack(Deps deps);
  ~CallStack() override;
  CallStack(const CallStack&) = delete;
  CallStack& operator=(const CallStack&) = delete;

  VideoRoomRepositoryImpl& repository() { return _repository; }
  VideoRoomServiceImpl& service() { return *_service; }
  CallServices& callServices() { return *_callServices; }
  CallPushHandler& pushHandling() { return *_pushHandling; }

  QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> takePendingAcceptedAsync() override;
  QCoro::Task<std::optional<QString>> takePendingBusyRoomIdAsync() override;
  QCoro::Task<> reportBusyInvite(QString roomId) override;
  QCoro::Task<> answerToVideoCall(bool roomOwnedByMe, qint64 roomId, QWidget* context, VideoRoomInitParams params) override;

 private:
  class FeedBriefs;

  Deps _deps;
  VideoRoomRepositoryImpl _repository;
  std::unique_ptr<FeedBriefs> _feedBriefs;
  std::unique_ptr<VideoRoomServiceImpl> _service;
  std::unique_ptr<BookkeepingCallServices> _callServices;
  std::unique_ptr<CallPushHandling> _pushHandling;
};

}  // namespace app
