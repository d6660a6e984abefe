#pragma once
// The server side of a call room as the app keeps it: the gateway connection
// of a room and the room operations of the messenger service.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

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

// The room operations; failures of the service reach the caller.
class VideoRoomRepository {
 public:
  virtual ~VideoRoomRepository() = default;
  virtual QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteOne(bool audioOnly, QString userId) = 0;
  virtual QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteMany(bool audioOnly, QStringList userIds) = 0;
  virtual QCoro::Task<ExtendedRoomInfoModel> joinRoom(QString roomId) = 0;
};

}  // namespace app
