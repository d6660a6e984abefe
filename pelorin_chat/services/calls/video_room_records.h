#pragma once
// The server side of a call room as the app keeps it: the gateway connection
// of a room and the room operations of the messenger service.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

namespace kit {
enum class MediaPermissionResult;  // app_ui_kit/feedback.h
}  // namespace kit

namespace app {

// One ICE server of a room's connect options (an absent text is empty).
struct TurnServerInfoModel {
  QString url;
  QString username;
  QString credential;
};

// The gateway connection of a room; wssUrl is empty when the server gave none.
struct ConnectionConfigModel {
  QString wssUrl;
  std::optional<QString> token;
  QList<TurnServerInfoModel> iceServers;
};

// A room with its connection.
struct ExtendedRoomInfoModel {
  QString roomId;
  ConnectionConfigModel config;
};

// The start parameters of a call room, handed through the join to the
// controller set-up and the call session.
struct VideoRoomInitParams {
  bool video = true;             // false: audio only
  bool waitingForPeer = false;   // this side created the room and waits for the peer
  QString peerName;
  QString peerAvatarUrl;
  std::optional<QString> subtitle;
};

// The result of setting up a room's controller: success (granted, joined),
// a join that failed (granted, not joined, the failure's text) or a denied
// media permission (not granted, with the denial).
struct VideoRoomSetupResult {
  bool permissionGranted = false;
  bool joined = false;
  std::optional<QString> error;
  std::optional<kit::MediaPermissionResult> permissionResult;
};

// The set-up of one room's controller, made by the join flow.
class VideoRoomSetup {
 public:
  virtual ~VideoRoomSetup() = default;
  virtual QCoro::Task<VideoRoomSetupResult> setupVideoRoom() = 0;
  // The controller made reports that it has joined the room.
  virtual bool controllerJoined() const = 0;
  virtual bool hasController() const = 0;
  // A join given up after the set-up: the controller is released (and the
  // server room left when it was entered).
  virtual QCoro::Task<> abandon() = 0;
};

// The room operations; failures of the service reach the caller.
class VideoRoomRepository {
 public:
  virtual ~VideoRoomRepository() = default;
  virtual QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteOne(bool audioOnly, QString userId) = 0;
  virtual QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteMany(bool audioOnly, QStringList userIds) = 0;
  virtual QCoro::Task<ExtendedRoomInfoModel> joinRoom(QString roomId) = 0;
};

}  // namespace app
