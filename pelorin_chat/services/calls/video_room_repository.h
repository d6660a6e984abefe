#pragma once
// The room operations over the messenger's SOAP service: each is one service
// operation, its reply mapped to the app's room records. Service failures
// (a nonzero result code among them) reach the caller unchanged.

#include "app_core_kit/text_exception.h"
#include "services/calls/video_room_records.h"

#include <utility>

namespace app {

namespace vcapp {
class VcAppApi;
struct ConnectOptions;
struct ApplicationLinkAction;
}  // namespace vcapp

// A call with an argument it cannot work with; name: the argument's.
class ArgumentError : public TextError {
 public:
  ArgumentError(QString name, QString message) : TextError(std::move(message)), _name(std::move(name)) {}
  const QString& name() const { return _name; }

 private:
  QString _name;
};

// The gateway address and token of the options ("" when missing) and one ICE
// server per entry.
ConnectionConfigModel toModel(const vcapp::ConnectOptions& options);

class VideoRoomRepositoryImpl : public VideoRoomRepository {
 public:
  explicit VideoRoomRepositoryImpl(vcapp::VcAppApi& api) : _api(api) {}

  // Media "audio" for an audio-only call, left out otherwise.
  QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteOne(bool audioOnly, QString userId) override;
  // Fails before sending when there is no user id.
  QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteMany(bool audioOnly, QStringList userIds) override;
  QCoro::Task<ExtendedRoomInfoModel> joinRoom(QString roomId) override;
  QCoro::Task<ConnectionConfigModel> acceptInvite(QString roomId);
  QCoro::Task<> declineInvite(QString roomId);
  QCoro::Task<> busyInvite(QString roomId);
  QCoro::Task<> exitRoom(QString roomId);
  QCoro::Task<> cancelInvite(QString roomId);
  QCoro::Task<> rejectInvite(QString roomId);
  // ProcessApplicationLink: what the server makes of a link (none when its answer holds no action).
  QCoro::Task<std::optional<vcapp::ApplicationLinkAction>> processApplicationLink(QString link);
  // The contact's name, trimmed; none when unknown, empty or on a failure.
  QCoro::Task<std::optional<QString>> getContactName(QString userId);
  // (avatar, name) of a user: FindUser when it answers about this very user
  // with a name, else DecodeUserInfo (nick, else name); both none when
  // neither knows a name. Failures are printed and fall through.
  QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> decodeUserBrief(QString userId);

 private:
  vcapp::VcAppApi& _api;
};

}  // namespace app
