#pragma once
// The calls' service: names and avatars of users (contacts first, then the
// server, kept for the process), the busy answer sent once per room, the
// camera and microphone consent, and the set-up of a room's controller, one
// permission check and one set-up per provider.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "legacy/utils/single_flight.h"
#include "services/calls/video_room_records.h"
#include "services/calls/video_room_repository.h"
#include "domain/push/call_push_handling.h"

class QWidget;

namespace app {

class IVideoRoomController;

class VideoRoomServiceImpl {
 public:
  // The consent states of the desktop's privacy settings.
  enum class Consent { denied, notDetermined, granted };

  struct Deps {
    VideoRoomRepositoryImpl* repository = nullptr;
    // The app contacts' name and avatar of a user id (none when unknown).
    std::function<std::optional<QString>(const QString&)> contactName;
    std::function<std::optional<QString>(const QString&)> contactAvatar;
    // The consent of "microphone" or "webcam".
    std::function<Consent(const QString& capability)> consent;
    // The call bookkeeping's busy marks and the call records.
    std::function<bool(const QString&)> wasBusyRejected;
    std::function<void(const QString&)> markBusyRejected;
    std::function<QCoro::Task<>(qint64)> clearPendingForRoom;
    std::function<QCoro::Task<>()> clearPendingBusy;
    // Makes the server client usable when this process has none yet; true when ready.
    std::function<bool()> apiReady;
    std::function<QCoro::Task<bool>()> ensureApiAccess;
    // The incoming call's presentation: the app window brought to the front
    // (shown, on top, focused) and its always-on-top switched off again; the
    // root navigator's current context (none: nothing can be shown); the call
    // presenter's incoming-call screen, completing when that presentation ends.
    std::function<void()> bringWindowToFront;
    std::function<void()> resetAlwaysOnTop;
    std::function<QWidget*()> navigatorContext;
    std::function<QCoro::Task<>(QWidget* context, bool audioOnly, QString avatarUrl, QString name, QString roomId)> showIncoming;
    // A controller for the room number and connection.
    std::function<std::shared_ptr<IVideoRoomController>(VideoRoomInitParams, QString display, qint64 roomNumber,
                                                        ConnectionConfigModel connection)>
        newController;
  };
  explicit VideoRoomServiceImpl(Deps deps) : _deps(std::move(deps)) {}

  struct UserBrief {
    std::optional<QString> avatarUrl;
    QString name;  // "stranger" when nobody knows one
  };
  QCoro::Task<UserBrief> decodeUserBrief(QString userId);
  QCoro::Task<QString> decodeName(QString userId);

  // Shows one incoming call at a time (a later one waits for the one before
  // to be shown); completes once the call is shown, not when it is answered.
  QCoro::Task<> handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title);
  // BusyInvite for the room, once per room; errors are only logged.
  QCoro::Task<> reportBusyInvite(QString roomId);
  // ExitRoom; a failure is only logged.
  QCoro::Task<> exit(QString roomId);
  // Reads the consents; asks nothing of the user.
  kit::MediaPermissionResult checkAndRequestPermission(bool requireCamera = true) const;
  // A new controller: an invitation's connection from AcceptInvite, the own room's from its info.
  QCoro::Task<std::shared_ptr<IVideoRoomController>> setupVideoRoomController(std::optional<VideoRoomInitParams> initParams,
                                                                              QString display, QString roomId,
                                                                              std::optional<ExtendedRoomInfoModel> roomInfo);

 private:
  QCoro::Task<UserBrief> resolveUserBrief(QString userId, bool withAvatar);

  QCoro::Task<bool> showIncomingCall(VideoRoomIncomingCall call, QString media, QString title);
  QCoro::Task<QString> incomingCallerName(QString callerId, QString title);

  Deps _deps;
  SingleFlight<bool> _incomingCallGate;  // runs while an incoming call is being shown
  QHash<QString, QString> _nameCache;
  QHash<QString, QString> _avatarCache;
};

}  // namespace app

namespace app {

// Sets up one controller for one room: the permission check and the set-up
// each run once (a check again only after one that did not grant); later
// calls get the same result.
class VideoRoomControllerProvider : public VideoRoomSetup {
 public:
  VideoRoomControllerProvider(VideoRoomServiceImpl& service, QString display, QString roomId,
                              std::optional<ExtendedRoomInfoModel> roomInfo, std::optional<VideoRoomInitParams> initParams);
  ~VideoRoomControllerProvider() override;

  QCoro::Task<VideoRoomSetupResult> setupVideoRoom() override;
  bool controllerJoined() const override;
  bool hasController() const override { return _controller != nullptr; }
  // Disposes the controller made (camera, microphone, gateway session) and
  // leaves the server room when it was entered.
  QCoro::Task<> abandon() override;
  std::shared_ptr<IVideoRoomController> controller() const { return _controller; }

 private:
  QCoro::Task<VideoRoomSetupResult> runSetup();
  QCoro::Task<kit::MediaPermissionResult> checkPermission(bool requireCamera);

  VideoRoomServiceImpl& _service;
  QString _display;
  QString _roomId;
  std::optional<ExtendedRoomInfoModel> _roomInfo;
  std::optional<VideoRoomInitParams> _initParams;
  bool _permissionGranted = false;
  SingleFlight<kit::MediaPermissionResult> _permission;
  SingleFlight<VideoRoomSetupResult> _setup;
  std::optional<VideoRoomSetupResult> _setupResult;
  std::shared_ptr<IVideoRoomController> _controller;
  bool _enteredRoom = false;
};

}  // namespace app
