// The room operations: what each sends (media "audio" only for audio-only
// calls), the connect options mapped, replies without a room or options
// failing, an empty invitee list refused before sending, service errors
// passed on, and the contact name read leniently.
#include <gtest/gtest.h>

#include <QTest>
#include <qcorotimer.h>

#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "services/calls/video_room_controller.h"
#include "services/calls/video_room_repository.h"
#include "services/calls/video_room_service.h"
#include "app_core_kit/fire_and_forget.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using testing_support::runTask;

// Scripted server for the whole test file. Public fields decide the replies and can be changed
// between calls, while each recorded request becomes one text line in `sent`, so a test can check
// both the calls made and their order with one list comparison.
class RoomsApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  QStringList sent;
  // Shared by the create, join and accept replies. While it is unset those replies carry no
  // options at all, which the repository answers with FormatError.
  std::optional<vcapp::ConnectOptions> options;
  // Read only by created(). The join and accept replies carry no room id, so an id returned from
  // those operations has to come from the caller's own argument.
  std::optional<QString> roomId = QStringLiteral("5001");
  bool refuse = false;
  // Must be set before a test reaches getContact(), because calling an empty std::function throws
  // std::bad_function_call.
  std::function<vcapp::GetContactResponse()> contact;

  QCoro::Task<vcapp::CreateRoomAndInviteOneResponse> createRoomAndInviteOne(QString userId, std::optional<QString> media) override {
    // An absent media value is written as "-", so "nothing sent" and "audio" give different lines.
    // The two-argument arg() fills both markers in one pass, so a percent sign inside the user id
    // is not taken for a marker.
    record(QStringLiteral("CreateRoomAndInviteOne %1 media=%2").arg(userId, media.value_or(QStringLiteral("-"))));
    co_return created<vcapp::CreateRoomAndInviteOneResponse>();
  }
  QCoro::Task<vcapp::CreateRoomAndInviteManyResponse> createRoomAndInviteMany(QStringList userIds, std::optional<QString> media) override {
    record(QStringLiteral("CreateRoomAndInviteMany %1 media=%2").arg(userIds.join(','), media.value_or(QStringLiteral("-"))));
    co_return created<vcapp::CreateRoomAndInviteManyResponse>();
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
  // Not recorded, so the exact comparisons of `sent` never include contact lookups, and the same
  // reply is given whatever id is asked for.
  QCoro::Task<vcapp::GetContactResponse> getContact(QString) override { co_return contact(); }
  QCoro::Task<vcapp::ExitRoomResponse> exitRoom(QString room) override {
    record(QStringLiteral("ExitRoom ") + room);
    co_return vcapp::ExitRoomResponse{};
  }
  // FindUser answers with `found` (the client sets `requested`); DecodeUserInfo with `decoded`.
  std::optional<vcapp::UserInfo> found;
  std::optional<vcapp::PublicUserInfo> decoded;
  QCoro::Task<vcapp::FindUserResponse> findUser(QString search) override {
    record(QStringLiteral("FindUser ") + search);
    vcapp::FindUserResponse reply;
    reply.info = found;
    // Echoes the search text beside the user found, so the two can disagree: with `found` holding
    // "someone-else" and a search for "bob", the reply shows that the server answered for another
    // user.
    reply.requested = search;
    co_return reply;
  }
  QCoro::Task<vcapp::DecodeUserInfoResponse> decodeUserInfo(QString encoded) override {
    record(QStringLiteral("DecodeUserInfo ") + encoded);
    co_return vcapp::DecodeUserInfoResponse{0, decoded};
  }

 private:
  // Builds either create reply, since both have `roomId` and `options`. Resetting one of the two
  // fields gives a reply that is incomplete in just that respect.
  template <class Reply>
  Reply created() const {
    Reply reply;
    reply.roomId = roomId;
    reply.options = options;
    return reply;
  }
  // The line is added before the throw, so a refused request still shows up in `sent`. Callers are
  // coroutines, so the exception is kept in their task and comes out where the task is awaited or
  // run.
  void record(const QString& line) {
    sent << line;
    if (refuse) throw BusinessApiError(3, QStringLiteral("Room limit reached"));
  }
};

vcapp::ConnectOptions gatewayOptions() {
  vcapp::ConnectOptions options;
  options.wssServer = vcapp::WssServer{QStringLiteral("wss://gw.test/janus"), QStringLiteral("tok")};
  // The credential stays unset on purpose of the mapping check: the mapped server must then have
  // an empty credential rather than fail.
  vcapp::IceServer turn;
  turn.url = QStringLiteral("turn:127.0.0.2:3478?transport=udp");
  turn.userName = QStringLiteral("u");
  options.iceServers = QList<vcapp::IceServer>{turn};
  return options;
}

vcapp::UserInfo user(QString id, QString name, std::optional<QString> avatar) {
  vcapp::UserInfo info;
  info.id = id;
  info.name = name;
  info.avatar = avatar;
  return info;
}

// The checks build on each other. Five operations run against one fake, their requests are
// compared in one go, and the count of five is then the baseline that shows the refused call sent
// nothing.
TEST(VideoRoomRepository, OperationsSendAndMap) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  api.options = gatewayOptions();
  VideoRoomRepositoryImpl repository(api);

  // The first argument is the audio-only flag: true must send media "audio", while the false
  // passed to createRoomAndInviteMany below must send no media value.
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
    // Without this the test would pass when nothing is thrown, as the catch block with its checks
    // would simply be skipped.
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.name(), "clientIds");
    EXPECT_EQ(e.message(), "createRoomAndInviteMany requires at least one userId");
  }
  EXPECT_EQ(api.sent.size(), 5);

  // Options without a gateway give an empty address and no ICE servers.
  api.options = vcapp::ConnectOptions{};
  // Options that are present but empty are accepted, unlike a reply with no options, which fails.
  // The token stays unset instead of becoming an empty string.
  const ConnectionConfigModel bare = runTask(repository.acceptInvite(QStringLiteral("80")));
  EXPECT_TRUE(bare.wssUrl.isEmpty());
  EXPECT_FALSE(bare.token);
  EXPECT_TRUE(bare.iceServers.isEmpty());
}

// Each step leaves one cause for the failure: first the options are missing, then they are
// supplied and only the room id is missing, and last the request itself is refused.
TEST(VideoRoomRepository, IncompleteRepliesAndServiceErrorsFail) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  VideoRoomRepositoryImpl repository(api);
  EXPECT_THROW(runTask(repository.joinRoom(QStringLiteral("1"))), FormatError);  // no options
  api.options = gatewayOptions();
  api.roomId.reset();
  EXPECT_THROW(runTask(repository.createRoomAndInviteOne(false, QStringLiteral("bob"))), FormatError);
  api.refuse = true;
  // The service's own exception type must come through unchanged, not turned into the FormatError
  // used for incomplete replies.
  EXPECT_THROW(runTask(repository.busyInvite(QStringLiteral("2"))), BusinessApiError);
}

// A missing name is no error for the caller: a blank name, a non-zero result code and a thrown
// error all end as an empty optional. The third case keeps a usable name in the reply to show that
// the result code outweighs it.
TEST(VideoRoomRepository, ContactNameIsTrimmedAndLenient) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  VideoRoomRepositoryImpl repository(api);
  const auto withName = [](qint64 result, std::optional<QString> name) {
    // Copies both values, since the returned callable is stored in the fake and runs after this
    // lambda's parameters are gone.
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
  // The return type has to be spelled out. A body that only throws is deduced as void, which does
  // not fit the std::function field.
  api.contact = []() -> vcapp::GetContactResponse { throw SystemApiError(QStringLiteral("offline")); };
  EXPECT_FALSE(runTask(repository.getContactName(QStringLiteral("b"))));
}


TEST(VideoRoomRepository, DecodeUserBriefTakesFindUserOnlyForTheRequestedUser) {
  testing_support::ensureCoreApp();
  RoomsApi api;
  VideoRoomRepositoryImpl repository(api);
  // The id differs from the requested "bob", so this name must be dropped and the lookup must go
  // on to DecodeUserInfo.
  api.found = user(QStringLiteral("someone-else"), QStringLiteral("Mallory"), std::nullopt);
  vcapp::PublicUserInfo decoded;
  decoded.name = QStringLiteral("Bob Name");
  // Set alongside `name` to show which one wins: the nick is taken, with its outer spaces removed,
  // giving "Bobby". The icon is trimmed in the same way.
  decoded.nick = QStringLiteral(" Bobby ");
  decoded.icon = QStringLiteral(" https://pics/b.png ");
  api.decoded = decoded;
  // The pair holds the avatar first and the name second.
  auto brief = runTask(repository.decodeUserBrief(QStringLiteral("bob")));
  EXPECT_EQ(brief.second, "Bobby");
  EXPECT_EQ(brief.first, "https://pics/b.png");

  // The ids are compared without regard to case, so "BOB" counts as the requested "bob". The
  // decoded info is still set, yet the single recorded request proves that DecodeUserInfo is not
  // asked once FindUser has matched.
  api.found = user(QStringLiteral("BOB"), QStringLiteral(" Bob "), QStringLiteral("a.png"));
  api.sent.clear();
  brief = runTask(repository.decodeUserBrief(QStringLiteral("bob")));
  EXPECT_EQ(brief.second, "Bob");
  EXPECT_EQ(brief.first, "a.png");
  EXPECT_EQ(api.sent, QStringList{"FindUser bob"});

  api.found.reset();
  api.decoded.reset();
  brief = runTask(repository.decodeUserBrief(QStringLiteral("bob")));
  EXPECT_FALSE(brief.first);
  EXPECT_FALSE(brief.second);
}

// A controller that records what is done to it.
class RecordingController : public IVideoRoomController {
 public:
  // Not owned. It must point to a live list before joinRoom() or dispose() is called, since both
  // write through it without a null check; newController in the fixture sets it before handing the
  // controller out.
  QStringList* log = nullptr;
  bool failJoin = false;
  bool joinedFlag = false;
  QCoro::Task<> joinRoom() override {
    *log << QStringLiteral("joinRoom");
    // Thrown after the log entry, so a failed attempt is still visible as "joinRoom". The text is
    // what the setup result later reports as its error.
    if (failJoin) throw TextError(QStringLiteral("gateway unreachable"));
    co_return;
  }
  bool joined() const override { return joinedFlag; }
  QCoro::Task<> leaveRoom() override { co_return; }
  void dispose() override { *log << QStringLiteral("dispose"); }
  QCoro::Task<> switchCamera() override { co_return; }
  QCoro::Task<> setCameraEnabled(bool) override { co_return; }
  QCoro::Task<> setMicrophoneEnabled(bool) override { co_return; }
  bool isCameraEnabled() const override { return true; }
  bool isMicrophoneEnabled() const override { return true; }
  QList<RemoteFeedPtr> remoteFeeds() const override { return {}; }
  QList<DepartingFeed<RemoteFeedPtr>> departingFeeds() const override { return {}; }
  qint64 roomNumber() const override { return 0; }
};

// Runs the real service and the real repository on top of the fake server, with everything else
// replaced by lambdas over the fixture's fields. Googletest creates a new fixture for each test,
// so logs, consents and the busy set start fresh.
class VideoRoomServiceTest : public ::testing::Test {
 protected:
  VideoRoomServiceTest() {
    testing_support::ensureCoreApp();
    api.options = gatewayOptions();
  }
  // Returned by value so a test can replace single entries before building a service. The lambdas
  // capture `this` and read the fields when called, so changing `consents` or `contactNames` also
  // affects a service that already exists; the service must not outlive the fixture.
  VideoRoomServiceImpl::Deps deps() {
    VideoRoomServiceImpl::Deps d;
    d.repository = &repository;
    // An unknown id and an empty name both become "no contact name", which makes the service look
    // further.
    d.contactName = [this](const QString& id) { return contactNames.value(id).isEmpty() ? std::nullopt : std::optional(contactNames.value(id)); };
    d.contactAvatar = [](const QString&) { return std::optional<QString>(); };
    d.consent = [this](const QString& capability) {
      log << QStringLiteral("consent ") + capability;
      // A capability that is not listed counts as granted, so tests name only the consents they
      // want to deny.
      return consents.value(capability, VideoRoomServiceImpl::Consent::granted);
    };
    // Reads the same set that markBusyRejected fills, which is how a second report for a room is
    // recognised.
    d.wasBusyRejected = [this](const QString& room) { return busy.contains(room); };
    d.markBusyRejected = [this](const QString& room) { busy << room; };
    d.clearPendingForRoom = [this](qint64 room) -> QCoro::Task<> {
      log << QStringLiteral("clear pending %1").arg(room);
      co_return;
    };
    d.clearPendingBusy = [this]() -> QCoro::Task<> {
      log << QStringLiteral("clear busy");
      co_return;
    };
    d.newController = [this](VideoRoomInitParams p, QString display, qint64 room, ConnectionConfigModel connection) {
      // The bool is formatted as a number, hence "video=1" or "video=0" in the expected lines. The
      // address at the end shows which connection was used: the one from AcceptInvite or the one
      // supplied by the caller.
      log << QStringLiteral("controller %1 %2 video=%3 %4").arg(display).arg(room).arg(p.video).arg(connection.wssUrl);
      auto controller = std::make_shared<RecordingController>();
      controller->log = &log;
      controller->failJoin = failJoin;
      return std::shared_ptr<IVideoRoomController>(controller);
    };
    return d;
  }

  RoomsApi api;
  // Declared after `api` because it is constructed from it; members are initialised in declaration
  // order and destroyed in reverse.
  VideoRoomRepositoryImpl repository{api};
  QHash<QString, QString> contactNames;
  QHash<QString, VideoRoomServiceImpl::Consent> consents;
  QSet<QString> busy;
  QStringList log;
  bool failJoin = false;
};

TEST_F(VideoRoomServiceTest, NamesInOrderWithCaches) {
  VideoRoomServiceImpl service(deps());
  contactNames.insert(QStringLiteral("bob"), QStringLiteral("Bob Contact"));
  api.found = user(QStringLiteral("bob"), QStringLiteral("Bob Server"), QStringLiteral("https://pics/bob.png"));
  // The contact has a name but no avatar: the server is asked for the avatar only.
  auto brief = runTask(service.decodeUserBrief(QStringLiteral("bob")));
  EXPECT_EQ(brief.name, "Bob Contact");
  EXPECT_EQ(brief.avatarUrl, "https://pics/bob.png");
  EXPECT_EQ(api.sent, QStringList{"FindUser bob"});
  // Both cached now, also for another letter case of the name.
  contactNames.clear();
  // With the contact entry removed, the name can only come from the cache. The request count
  // staying at one shows that the avatar does too.
  brief = runTask(service.decodeUserBrief(QStringLiteral("bob")));
  EXPECT_EQ(brief.name, "Bob Contact");
  EXPECT_EQ(runTask(service.decodeName(QStringLiteral("BOB"))), "Bob Contact");
  EXPECT_EQ(api.sent.size(), 1);

  EXPECT_EQ(runTask(service.decodeName(QString())), "stranger");
  // Neither FindUser nor DecodeUserInfo has an answer now, so an unknown id ends at the same
  // fallback as an empty one.
  api.found.reset();
  EXPECT_EQ(runTask(service.decodeName(QStringLiteral("nobody"))), "stranger");
}

TEST_F(VideoRoomServiceTest, BusyInviteOncePerRoom) {
  VideoRoomServiceImpl service(deps());
  runTask(service.reportBusyInvite(QStringLiteral("42")));
  // Stops at the busy set: neither a second request nor a second round of clearing appears in the
  // lists below.
  runTask(service.reportBusyInvite(QStringLiteral("42")));
  EXPECT_EQ(api.sent, QStringList{"BusyInvite 42"});
  EXPECT_EQ(log, (QStringList{"clear pending 42", "clear busy"}));
  // A failing send is only logged.
  api.refuse = true;
  // runTask() would pass on an escaping exception and fail the test, so returning normally shows
  // that the service caught it. The room counts as rejected even though the send failed.
  runTask(service.reportBusyInvite(QStringLiteral("x")));
  EXPECT_TRUE(busy.contains(QStringLiteral("x")));
}

// Incoming calls are shown one at a time: the second waits until the first
// is shown (not answered); the window comes to the front for each and its
// always-on-top goes off when each presentation ends. The caller's name is
// the push's title, else the contact's, else the server's; the avatar the
// contact's, else the push's icon, else the default picture. Without a
// navigator nothing is shown, and the window does not stay on top.
QCoro::Task<> untilTrue(std::shared_ptr<bool> flag) {
  // Polls instead of waiting for a signal, so a presentation ends up to about 5 ms after its flag
  // is set, and only while the event loop runs. The flag is held by shared pointer, which keeps it
  // alive as long as this coroutine.
  while (!*flag) {
    auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(5));
    co_await std::move(sleeping);
  }
}

// `done` is held by reference and must outlive the task. It stays false if the task throws, so a
// failed call shows up as a wait that times out.
QCoro::Task<> thenMark(QCoro::Task<> task, bool& done) {
  co_await std::move(task);
  done = true;
}

TEST_F(VideoRoomServiceTest, IncomingCallsAreShownOneAfterTheOther) {
  QWidget* const context = reinterpret_cast<QWidget*>(this);  // only passed along
  bool hasNavigator = true;
  std::vector<std::shared_ptr<bool>> presentations;  // each ends when its flag turns true
  auto d = deps();
  d.bringWindowToFront = [this] { log << QStringLiteral("front"); };
  d.resetAlwaysOnTop = [this] { log << QStringLiteral("not on top"); };
  d.navigatorContext = [&] { return hasNavigator ? context : nullptr; };
  // The returned task stands for the time the call stays on screen. It finishes only when the test
  // sets the matching flag, which lets the test tell "shown" from "ended".
  d.showIncoming = [&](QWidget* at, bool audioOnly, QString avatar, QString name, QString room) {
    log << QStringLiteral("show %1 audio=%2 %3 %4 at=%5").arg(room).arg(audioOnly).arg(avatar, name).arg(at == context);
    auto ended = std::make_shared<bool>(false);
    presentations.push_back(ended);
    return untilTrue(ended);
  };
  contactNames.insert(QStringLiteral("carol"), QStringLiteral("Carol Contact"));
  // Replaces the empty callable, which would throw, with a reply that has no contact details
  // filled in.
  api.contact = [] { return vcapp::GetContactResponse{}; };
  // The avatar is present but empty, and must be treated like a missing one: call 13 below gets
  // the default picture.
  api.found = user(QStringLiteral("dana"), QStringLiteral("Dana Server"), QString());
  VideoRoomServiceImpl service(d);
  const auto incoming = [](QString room, QString from, QString icon) {
    return VideoRoomIncomingCall{QStringLiteral("pel_vci.wav"), icon, QStringLiteral("me"), from, QStringLiteral("pel_vci"), 1, room};
  };
  bool firstShown = false, secondShown = false;
  // Both calls are started before either has finished. Media " Audio " must be read trimmed and in
  // any letter case, giving audio=1, and the title " Bob " is trimmed to "Bob".
  fireAndForget(thenMark(service.handleIncomingCall(incoming("11", "bob", "https://pics/bob.png"), QStringLiteral(" Audio "), {},
                                                     QStringLiteral(" Bob ")),
                         firstShown),
                QStringLiteral("first"));
  fireAndForget(thenMark(service.handleIncomingCall(incoming("12", "carol", ""), QStringLiteral("video"), {}, {}), secondShown),
                QStringLiteral("second"));
  // Runs the event loop until both calls report back. Both flags turn true while the two
  // presentations are still open, so handling a call ends with showing it, not with its end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstShown && secondShown; }));
  // The order carries the one-at-a-time rule: the second "front" comes only after "show 11". No
  // "not on top" appears yet, as neither presentation has ended.
  EXPECT_EQ(log, (QStringList{"front", "show 11 audio=1 https://pics/bob.png Bob at=1", "front",
                              "show 12 audio=0 assets/default_avatar.png Carol Contact at=1"}));
  log.clear();
  *presentations[1] = true;
  *presentations[0] = true;
  // The later call was ended first, and still each gives its own reset, so the cleanup does not
  // depend on the order in which presentations close.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }));
  EXPECT_EQ(log, (QStringList{"not on top", "not on top"}));

  // A name from the server; without a caller id the placeholder; without a navigator nothing is shown.
  log.clear();
  runTask(service.handleIncomingCall(incoming("13", "dana", ""), {}, {}, {}));
  runTask(service.handleIncomingCall(incoming("14", "", ""), {}, {}, {}));
  hasNavigator = false;
  runTask(service.handleIncomingCall(incoming("15", "bob", ""), {}, {}, {}));
  EXPECT_EQ(log.filter(QStringLiteral("show")),
            (QStringList{"show 13 audio=0 assets/default_avatar.png Dana Server at=1",
                         "show 14 audio=0 assets/default_avatar.png [имя указано] at=1"}));
  // Three calls, three entries: call 15 also brings the window forward although it is not shown,
  // which is why its reset has to be checked next.
  EXPECT_EQ(log.count(QStringLiteral("front")), 3);
  EXPECT_EQ(log.last(), "not on top") << "a call not shown does not leave the window on top";
  // Lets the polling loops of calls 13 and 14 leave at their next check; for the first two calls
  // the flag is already true.
  for (auto& ended : presentations) *ended = true;
  QCoreApplication::processEvents();
}

TEST_F(VideoRoomServiceTest, PermissionTable) {
  using C = VideoRoomServiceImpl::Consent;
  using R = kit::MediaPermissionResult;
  // One row gives the two stored consents, whether the call uses the camera, the expected result,
  // and whether the webcam consent may be looked up at all.
  struct Case {
    C microphone, webcam;
    bool camera;
    R result;
    bool webcamRead;
  };
  const Case cases[] = {
      {C::granted, C::notDetermined, true, R::granted, true},  // "Prompt" counts as allowed
      {C::denied, C::granted, true, R::microphoneDenied, true},
      {C::granted, C::denied, true, R::cameraDenied, true},
      {C::denied, C::denied, true, R::bothDenied, true},
      {C::denied, C::denied, false, R::microphoneDenied, false},  // audio call: webcam not read
  };
  VideoRoomServiceImpl service(deps());
  for (const Case& k : cases) {
    // Cleared for each row, otherwise a webcam lookup from an earlier row would hide that the
    // audio-only row makes none.
    log.clear();
    consents = {{QStringLiteral("microphone"), k.microphone}, {QStringLiteral("webcam"), k.webcam}};
    EXPECT_EQ(service.checkAndRequestPermission(k.camera), k.result);
    EXPECT_EQ(log.contains(QStringLiteral("consent webcam")), k.webcamRead);
  }
}

TEST_F(VideoRoomServiceTest, ProviderSetsUpOnceAndAbandonReleases) {
  VideoRoomServiceImpl service(deps());
  // An invitation: the connection from AcceptInvite; a second call gives the same result.
  VideoRoomControllerProvider invited(service, QStringLiteral("alice"), QStringLiteral("42"), std::nullopt, VideoRoomInitParams{});
  // Goes through the whole path: consent, AcceptInvite for the connection, creating the
  // controller, joining. No room info is passed in, which is what makes AcceptInvite necessary.
  VideoRoomSetupResult result = runTask(invited.setupVideoRoom());
  EXPECT_TRUE(result.permissionGranted && result.joined);
  result = runTask(invited.setupVideoRoom());
  EXPECT_TRUE(result.joined);
  EXPECT_EQ(api.sent, QStringList{"AcceptInvite 42"});
  EXPECT_EQ(log.filter(QStringLiteral("controller")), QStringList{"controller alice 42 video=1 wss://gw.test/janus"});
  // Releases the controller and also tells the server, so the room is left on both sides and the
  // provider no longer holds a controller.
  runTask(invited.abandon());
  EXPECT_TRUE(log.contains(QStringLiteral("dispose")));
  EXPECT_EQ(api.sent.last(), "ExitRoom 42");
  EXPECT_FALSE(invited.hasController());

  // A room id that is no number: joinFailed, nothing sent.
  api.sent.clear();
  VideoRoomControllerProvider odd(service, QStringLiteral("alice"), QStringLiteral("room-7"), std::nullopt, std::nullopt);
  // Permission is checked before the id is parsed, so the result reports it as granted while the
  // join fails. With no controller created, the later abandon sends no ExitRoom either.
  result = runTask(odd.setupVideoRoom());
  EXPECT_TRUE(result.permissionGranted);
  EXPECT_FALSE(result.joined);
  EXPECT_TRUE(result.error && result.error->contains(QStringLiteral("room-7")));
  runTask(odd.abandon());
  EXPECT_TRUE(api.sent.isEmpty());

  // A failing join disposes nothing by itself; the abandon does, and leaves the room.
  failJoin = true;
  log.clear();
  VideoRoomServiceImpl failing(deps());
  // Room info is supplied here, so its own connection is used and no AcceptInvite is sent: the
  // only request in the end is ExitRoom 43. Absent init parameters give video=1, the same as
  // default ones.
  VideoRoomControllerProvider own(failing, QStringLiteral("alice"), QStringLiteral("43"),
                                  ExtendedRoomInfoModel{QStringLiteral("43"), {QStringLiteral("wss://own"), std::nullopt, {}}}, std::nullopt);
  result = runTask(own.setupVideoRoom());
  EXPECT_EQ(result.error, "gateway unreachable");
  runTask(own.abandon());
  // Compares the full sequence, which fixes consent before controller before join. "dispose" comes
  // last, from the abandon and not from the failed join.
  EXPECT_EQ(log, (QStringList{"consent microphone", "consent webcam", "controller alice 43 video=1 wss://own", "joinRoom", "dispose"}));
  EXPECT_EQ(api.sent, QStringList{"ExitRoom 43"});

  // Denied consent: no controller.
  consents = {{QStringLiteral("microphone"), VideoRoomServiceImpl::Consent::denied}};
  // The service built earlier sees the new consent because it is read at call time. Video is off,
  // so the microphone alone decides the result.
  VideoRoomControllerProvider denied(failing, QStringLiteral("alice"), QStringLiteral("44"), std::nullopt, VideoRoomInitParams{.video = false});
  result = runTask(denied.setupVideoRoom());
  EXPECT_FALSE(result.permissionGranted);
  EXPECT_EQ(result.permissionResult, kit::MediaPermissionResult::microphoneDenied);
  EXPECT_FALSE(denied.hasController());
}

}  // namespace
