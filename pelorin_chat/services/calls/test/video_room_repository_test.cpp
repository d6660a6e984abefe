// The room operations: what each sends (media "audio" only for audio-only
// calls), the connect options mapped, replies without a room or options
// failing, an empty invitee list refused before sending, service errors
// passed on, and the contact name read leniently.
#include <gtest/gtest.h>

#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "services/calls/video_room_repository.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using testing_support::runTask;

class RoomsApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  QStringList sent;
  std::optional<vcapp::ConnectOptions> options;
  std::optional<QString> roomId = QStringLiteral("5001");
  bool refuse = false;
  std::function<vcapp::GetContactResponse()> contact;

  QCoro::Task<vcapp::CreateRoomAndInviteOneResponse> createRoomAndInviteOne(QString userId, std::optional<QString> media) override {
    record(QStringLiteral("CreateRoomAndInviteOne %1 media=%2").arg(userId, media.value_or(QStringLiteral("-"))));
    vcapp::CreateRoomAndInviteOneResponse reply;
    reply.roomId = roomId;
    reply.options = options;
    co_return reply;
  }
  QCoro::Task<vcapp::CreateRoomAndInviteManyResponse> createRoomAndInviteMany(QStringList userIds, std::optional<QString> media) override {
    record(QStringLiteral("CreateRoomAndInviteMany %1 media=%2").arg(userIds.join(','), media.value_or(QStringLiteral("-"))));
    vcapp::CreateRoomAndInviteManyResponse reply;
    reply.roomId = roomId;
    reply.options = options;
    co_return reply;
  }
  QCoro::Task<vcapp::JoinRoomResponse> joinRoom(QString room) override {
    record(QStringLiteral("JoinRoom ") + room);
    co_return vcapp::JoinRoomResponse{0, options};
  }
  QCoro::Task<vcapp::AcceptInviteResponse> acceptInvite(QString room) override {
    record(QStringLiteral("AcceptInvite ") + room);
    co_return vcapp::AcceptInviteResponse{0, options};
  }
  QCoro::Task<vcapp::BusyInviteResponse> busyInvite(QString room) override {
    record(QStringLiteral("BusyInvite ") + room);
    co_return vcapp::BusyInviteResponse{};
  }
  QCoro::Task<vcapp::GetContactResponse> getContact(QString) override { co_return contact(); }

 private:
  void record(const QString& line) {
    sent << line;
    if (refuse) throw BusinessApiError(3, QStringLiteral("Room limit reached"));
  }
};

vcapp::ConnectOptions gatewayOptions() {
  vcapp::ConnectOptions options;
  options.wssServer = vcapp::WssServer{QStringLiteral("wss://gw.test/janus"), QStringLiteral("tok")};
  vcapp::IceServer turn;
  turn.url = QStringLiteral("turn:127.0.0.2:3478?transport=udp");
  turn.userName = QStringLiteral("u");
  options.iceServers = QList<vcapp::IceServer>{turn};
  return options;
}

TEST(VideoRoomRepository, OperationsSendAndMap) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  api.options = gatewayOptions();
  VideoRoomRepositoryImpl repository(api);

  const ExtendedRoomInfoModel one = runTask(repository.createRoomAndInviteOne(true, QStringLiteral("bob")));
  EXPECT_EQ(one.roomId, "5001");
  EXPECT_EQ(one.config.wssUrl, "wss://gw.test/janus");
  EXPECT_EQ(one.config.token, "tok");
  ASSERT_EQ(one.config.iceServers.size(), 1);
  EXPECT_EQ(one.config.iceServers[0].url, "turn:127.0.0.2:3478?transport=udp");
  EXPECT_EQ(one.config.iceServers[0].username, "u");
  EXPECT_TRUE(one.config.iceServers[0].credential.isEmpty());

  runTask(repository.createRoomAndInviteMany(false, {QStringLiteral("bob"), QStringLiteral("carol")}));
  EXPECT_EQ(runTask(repository.joinRoom(QStringLiteral("77"))).roomId, "77");
  EXPECT_EQ(runTask(repository.acceptInvite(QStringLiteral("78"))).wssUrl, "wss://gw.test/janus");
  runTask(repository.busyInvite(QStringLiteral("79")));
  EXPECT_EQ(api.sent, (QStringList{"CreateRoomAndInviteOne bob media=audio", "CreateRoomAndInviteMany bob,carol media=-", "JoinRoom 77",
                                   "AcceptInvite 78", "BusyInvite 79"}));

  // No invitees: refused before anything is sent.
  try {
    runTask(repository.createRoomAndInviteMany(false, {}));
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), "clientIds");
    EXPECT_EQ(e.message(), "createRoomAndInviteMany requires at least one userId");
  }
  EXPECT_EQ(api.sent.size(), 5);

  // Options without a gateway give an empty address and no ICE servers.
  api.options = vcapp::ConnectOptions{};
  const ConnectionConfigModel bare = runTask(repository.acceptInvite(QStringLiteral("80")));
  EXPECT_TRUE(bare.wssUrl.isEmpty());
  EXPECT_FALSE(bare.token);
  EXPECT_TRUE(bare.iceServers.isEmpty());
}

TEST(VideoRoomRepository, IncompleteRepliesAndServiceErrorsFail) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  VideoRoomRepositoryImpl repository(api);
  EXPECT_THROW(runTask(repository.joinRoom(QStringLiteral("1"))), FormatError);  // no options
  api.options = gatewayOptions();
  api.roomId.reset();
  EXPECT_THROW(runTask(repository.createRoomAndInviteOne(false, QStringLiteral("bob"))), FormatError);
  api.refuse = true;
  EXPECT_THROW(runTask(repository.busyInvite(QStringLiteral("2"))), BusinessApiError);
}

TEST(VideoRoomRepository, ContactNameIsTrimmedAndLenient) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  VideoRoomRepositoryImpl repository(api);
  const auto withName = [](qint64 result, std::optional<QString> name) {
    return [result, name] {
      vcapp::ContactInfo info;
      info.name = name;
      return vcapp::GetContactResponse{result, info};
    };
  };
  api.contact = withName(0, QStringLiteral("  Bob  "));
  EXPECT_EQ(runTask(repository.getContactName(QStringLiteral("b"))), "Bob");
  api.contact = withName(0, QStringLiteral("   "));
  EXPECT_FALSE(runTask(repository.getContactName(QStringLiteral("b"))));
  api.contact = withName(4, QStringLiteral("Bob"));
  EXPECT_FALSE(runTask(repository.getContactName(QStringLiteral("b"))));
  api.contact = []() -> vcapp::GetContactResponse { throw SystemApiError(QStringLiteral("offline")); };
  EXPECT_FALSE(runTask(repository.getContactName(QStringLiteral("b"))));
}

}  // namespace
