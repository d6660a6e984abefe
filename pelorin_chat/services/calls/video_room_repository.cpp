/*
 * Maps each room operation of the messenger service to one API call and turns its reply into the
 * app's room records. Calls that create, join or accept a room must come back with connect
 * options, which toModel flattens into a gateway address, a token and ICE servers; without them
 * the call fails with a FormatError. The two name lookups at the end treat a failure as "not
 * known": they print it and return none, while the room operations let it reach the caller.
 * Parameters are taken by value because a coroutine may still need them after the caller's own
 * strings are gone.
 */
#include "services/calls/video_room_repository.h"

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "errors/api_error.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

std::optional<QString> mediaOf(bool audioOnly) { return audioOnly ? std::optional<QString>(QStringLiteral("audio")) : std::nullopt; }

// The result refers into the caller's reply, so it is valid only while that reply lives. The
// callers here pass it straight to toModel, which builds a model of its own. The operation's name
// serves only the error text.
const vcapp::ConnectOptions& requiredOptions(const std::optional<vcapp::ConnectOptions>& options, const char* operation) {
  if (!options) throw FormatError(QStringLiteral("%1 returned no connect options").arg(QLatin1String(operation)));
  return *options;
}

// The room id is checked first, so a reply with neither id nor options is reported as lacking the
// id.
ExtendedRoomInfoModel createdRoom(const vcapp::RoomAndOptionsReply& reply, const char* operation) {
  if (!reply.roomId) throw FormatError(QStringLiteral("%1 returned no room id").arg(QLatin1String(operation)));
  return ExtendedRoomInfoModel{*reply.roomId, toModel(requiredOptions(reply.options, operation))};
}

}  // namespace

ConnectionConfigModel toModel(const vcapp::ConnectOptions& options) {
  ConnectionConfigModel config;
  // Without a gateway entry the address stays empty and the token none; that is not an error here.
  if (options.wssServer) {
    config.wssUrl = options.wssServer->url.value_or(QString());
    config.token = options.wssServer->token;
  }
  // ICE servers keep the reply's order, and an entry with absent fields is still added, with empty
  // texts in their place.
  for (const vcapp::IceServer& server : options.iceServers.value_or(QList<vcapp::IceServer>{})) {
    config.iceServers << TurnServerInfoModel{server.url.value_or(QString()), server.userName.value_or(QString()),
                                             server.credential.value_or(QString())};
  }
  return config;
}

QCoro::Task<ExtendedRoomInfoModel> VideoRoomRepositoryImpl::createRoomAndInviteOne(bool audioOnly, QString userId) {
  const auto reply = co_await _api.createRoomAndInviteOne(userId, mediaOf(audioOnly));
  co_return createdRoom(reply, "CreateRoomAndInviteOne");
}

QCoro::Task<ExtendedRoomInfoModel> VideoRoomRepositoryImpl::createRoomAndInviteMany(bool audioOnly, QStringList userIds) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task, not at the call
  // itself.
  if (userIds.isEmpty()) throw ArgumentError(QStringLiteral("clientIds"), QStringLiteral("createRoomAndInviteMany requires at least one userId"));
  const auto reply = co_await _api.createRoomAndInviteMany(userIds, mediaOf(audioOnly));
  co_return createdRoom(reply, "CreateRoomAndInviteMany");
}

QCoro::Task<ExtendedRoomInfoModel> VideoRoomRepositoryImpl::joinRoom(QString roomId) {
  const auto reply = co_await _api.joinRoom(roomId);
  // The room id is the one passed in; of the reply only the connect options are read.
  co_return ExtendedRoomInfoModel{roomId, toModel(requiredOptions(reply.options, "JoinRoom"))};
}

QCoro::Task<ConnectionConfigModel> VideoRoomRepositoryImpl::acceptInvite(QString roomId) {
  const auto reply = co_await _api.acceptInvite(roomId);
  co_return toModel(requiredOptions(reply.options, "AcceptInvite"));
}

QCoro::Task<> VideoRoomRepositoryImpl::declineInvite(QString roomId) { co_await _api.declineInvite(roomId); }

QCoro::Task<std::optional<vcapp::ApplicationLinkAction>> VideoRoomRepositoryImpl::processApplicationLink(QString link) {
  const auto reply = co_await _api.processApplicationLink(link);
  co_return reply.action;
}
QCoro::Task<> VideoRoomRepositoryImpl::busyInvite(QString roomId) { co_await _api.busyInvite(roomId); }
QCoro::Task<> VideoRoomRepositoryImpl::exitRoom(QString roomId) { co_await _api.exitRoom(roomId); }
QCoro::Task<> VideoRoomRepositoryImpl::cancelInvite(QString roomId) { co_await _api.cancelInvite(roomId); }
QCoro::Task<> VideoRoomRepositoryImpl::rejectInvite(QString roomId) { co_await _api.rejectInvite(roomId); }

QCoro::Task<std::optional<QString>> VideoRoomRepositoryImpl::getContactName(QString userId) {
  std::optional<QString> name;
  std::exception_ptr failure;
  try {
    const auto reply = co_await _api.getContact(userId);
    const QString trimmed = reply.info ? reply.info->name.value_or(QString()).trimmed() : QString();
    // A name counts only with result code 0 and some text left after trimming: "  Ann " gives
    // "Ann", three spaces give none.
    if (reply.result == 0 && !trimmed.isEmpty()) name = trimmed;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printConsoleLine(QStringLiteral("[VideoRoomRepositoryImpl] getContact error: ") + describeException(failure));
  co_return name;
}

namespace {

std::optional<QString> trimmedText(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

}  // namespace

QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> VideoRoomRepositoryImpl::decodeUserBrief(QString userId) {
  std::exception_ptr failure;
  try {
    const vcapp::FindUserResponse found = co_await _api.findUser(userId);
    // Only an answer about the user asked for counts, not one about somebody else.
    const std::optional<vcapp::UserInfo> user = found.userAskedFor();
    if (found.result == 0 && user) {
      if (const std::optional<QString> name = trimmedText(user->name)) {
        // The pair is avatar first, name second. The avatar may be an empty text here, which
        // resolveUserBrief in the service turns into none. A user found without a name does not
        // end the search; DecodeUserInfo is asked next.
        co_return std::pair{std::optional<QString>(user->avatar.value_or(QString()).trimmed()), name};
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printConsoleLine(QStringLiteral("[VideoRoomRepositoryImpl] decodeUserBrief findUser error: ") + describeException(failure));
  // Cleared so that the second print reports only a DecodeUserInfo failure and not the FindUser
  // one again.
  failure = nullptr;
  try {
    const vcapp::DecodeUserInfoResponse decoded = co_await _api.decodeUserInfo(userId);
    if (decoded.info) {
      const std::optional<QString> name = trimmedText(decoded.info->nick ? decoded.info->nick : decoded.info->name);
      if (name) co_return std::pair{std::optional<QString>(decoded.info->icon.value_or(QString()).trimmed()), name};
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printConsoleLine(QStringLiteral("[VideoRoomRepositoryImpl] decodeUserBrief decodeUserInfo error: ") + describeException(failure));
  co_return std::pair<std::optional<QString>, std::optional<QString>>{};
}

}  // namespace app
