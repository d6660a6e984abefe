// Calls with the server end to end, inside the calls' network namespace,
// against the devserver there (which makes each room in the real gateway and
// names the gateway, a token per member and the TURN server in the connect
// options). Alice creates a room for bob and joins it with a controller of
// her own; bob's invitation comes over his SignalR hub and runs through the
// push dispatcher, the call stack's push handling and services, the shown
// incoming call and the join flow to his controller; each decodes the
// other's video. A call to bob during that call is answered busy. A join
// whose gateway answer is held past the join deadline leaves no gateway
// session of ours and no capturing track behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketServer>
#include <set>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "devserver_realtime.h"
#include "domain/eventing/event_bus.h"
#include "domain/push/notification_service_impl.h"
#include "domain/push/signalr_service.h"
#include "services/calls/e2e_test/gateway_rooms.h"
#include "services/calls/video_room_controller.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "testing/test_real_clock.h"
#include "ui/use_cases/call_stack.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::runTask;
using vcapp::test::kAlice;
using vcapp::test::kBob;
using vcapp::test::kCarol;
using namespace std::chrono_literals;

// The engine with the streams its media devices opened, so that a test can
// tell whether any of their tracks still captures.
class RecordingEngine : public webrtc::Engine {
 public:
  class Devices : public webrtc::MediaDevices {
   public:
    explicit Devices(webrtc::MediaDevices& inner) : _inner(inner) {}
    QCoro::Task<QList<webrtc::MediaDeviceInfo>> enumerateDevices() override { return _inner.enumerateDevices(); }
    QCoro::Task<webrtc::StreamPtr> getUserMedia(webrtc::MediaConstraints constraints) override {
      QCoro::Task<webrtc::StreamPtr> opening = _inner.getUserMedia(std::move(constraints));
      webrtc::StreamPtr stream = co_await std::move(opening);
      for (const webrtc::TrackPtr& track : stream->getTracks()) tracks.push_back(track);
      co_return stream;
    }
    QCoro::Task<bool> selectAudioOutput(QString deviceId) override { return _inner.selectAudioOutput(std::move(deviceId)); }
    std::vector<webrtc::TrackPtr> tracks;

   private:
    webrtc::MediaDevices& _inner;
  };

  RecordingEngine() : _inner(webrtc::makeGstEngine()), devices(_inner->mediaDevices()) {}
  webrtc::MediaDevices& mediaDevices() override { return devices; }
  QCoro::Task<webrtc::PeerConnectionPtr> createPeerConnection(webrtc::PeerConnectionConfiguration c) override {
    return _inner->createPeerConnection(std::move(c));
  }
  webrtc::RendererPtr createRenderer() override { return _inner->createRenderer(); }
  webrtc::StreamPtr createLocalMediaStream(const QString& label) override { return _inner->createLocalMediaStream(label); }
  // Tracks opened since the mark that have not ended.
  int liveTracksSince(size_t mark) const {
    int live = 0;
    for (size_t i = mark; i < devices.tracks.size(); ++i) live += devices.tracks[i]->ended() ? 0 : 1;
    return live;
  }

 private:
  std::unique_ptr<webrtc::Engine> _inner;

 public:
  Devices devices;
};

// A WebSocket relay to the gateway that keeps back every answer to a
// publisher's "join" request (its acknowledgement and its event), so that the
// join never completes.
class HoldingGatewayRelay : public QObject {
 public:
  explicit HoldingGatewayRelay(QUrl gateway) : _gateway(std::move(gateway)) {
    _server.setSupportedSubprotocols({QStringLiteral("janus-protocol")});
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket* client = _server.nextPendingConnection()) relay(client);
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(_server.serverPort())); }
  int held = 0;

 private:
  static std::string transactionOf(const Json& message) { return message.is_object() ? message.value("transaction", "") : ""; }

  void relay(QWebSocket* client) {
    client->setParent(this);
    auto* upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, client);
    auto waiting = std::make_shared<QStringList>();
    connect(upstream, &QWebSocket::connected, client, [upstream, waiting] {
      for (const QString& text : std::as_const(*waiting)) upstream->sendTextMessage(text);
      waiting->clear();
    });
    connect(client, &QWebSocket::textMessageReceived, upstream, [this, upstream, waiting](const QString& text) {
      const Json message = Json::parse(text.toStdString(), nullptr, false);
      if (message.is_object() && message.value("janus", "") == "message" &&
          message.value("body", Json::object()).value("request", "") == "join") {
        _heldTransactions.insert(transactionOf(message));
      }
      if (upstream->state() == QAbstractSocket::ConnectedState) upstream->sendTextMessage(text);
      else *waiting << text;
    });
    connect(upstream, &QWebSocket::textMessageReceived, client, [this, client](const QString& text) {
      if (_heldTransactions.count(transactionOf(Json::parse(text.toStdString(), nullptr, false)))) {
        ++held;
        return;
      }
      client->sendTextMessage(text);
    });
    connect(client, &QWebSocket::disconnected, upstream, [upstream] { upstream->close(); });
    connect(upstream, &QWebSocket::disconnected, client, [client] { client->close(); });
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("janus-protocol")});
    upstream->open(QNetworkRequest(_gateway), options);
  }

  QUrl _gateway;
  QWebSocketServer _server{QStringLiteral("holding relay"), QWebSocketServer::NonSecureMode};
  std::set<std::string> _heldTransactions;
};

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

class CallStackNetnsTest : public vcapp::test::DevserverTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "call_stack_netns_tests";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    QList<gst::CameraTestSource> cameras;
    for (int i = 0; i < 2; ++i) cameras << gst::CameraTestSource{.name = QStringLiteral("Pattern %1").arg(i), .size = QSize(640, 360)};
    gst::setCameraTestSources(cameras);
    gst::setAudioTestSource(gst::AudioTestSource{.levelDb = -20});
  }

  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariable("PELORIN_CALLS_JANUS_URL").isEmpty());
    DevserverTest::SetUp();
    if (HasFatalFailure()) return;
    appLogger().store().clear();
    resetVideoRoomState();
    server = devrt::Server::fromEnvironment();
    const auto* settings = registry::find<ServerSettings>();
    ASSERT_TRUE(settings);
    server.scope = settings->apiHost.section(QLatin1Char('/'), 2);
    // The bookkeeping's clock goes with real time, faster when a test asks.
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, &driver, [this] { bookClock.advance(std::chrono::milliseconds(20 * speed)); });
    driver.start();

    // Every account signs in now, so that a later request as alice or carol starts without waiting.
    for (const auto& account : {kAlice, kCarol, kBob}) {
      as(account);
      bobSession = devtest::await(sessions->retrieveSession(std::nullopt));
    }
    const auto subscribed = devtest::await(api.subscribeWithMeta("push-bob", 1033, {}));
    const QString hubUrl = QString::fromStdString(
        Json::parse(vcapp::test::required(vcapp::test::required(subscribed.settings)[0].value).toStdString())["Url"].get<std::string>());
    makeBobsStack();
    NotificationServiceImpl::Deps nd;
    nd.clock = clock.get();
    nd.accountId = [] { return std::optional<QString>("bob"); };
    nd.isMe = [](const QString& id) { return id.trimmed().toLower() == "bob"; };
    nd.calls = &stack->pushHandling();
    dispatcher = std::make_unique<NotificationServiceImpl>(nd);
    SignalRService::Deps sd;
    sd.clock = clock.get();
    sd.ssl = server.ssl;
    sd.notificationService = [this] { return dispatcher.get(); };
    signalR = std::make_unique<SignalRService>(sd);
    devtest::await(signalR->connect(hubUrl));
    ASSERT_TRUE(signalR->isConnected());
  }

  void TearDown() override {
    for (auto& a : aliceControllers) a->dispose();
    aliceControllers.clear();
    callEnded = true;
    if (bobCall) runTask(bobCall->leaveRoom());
    bobCall.reset();
    QTest::qWait(300);
    if (signalR) devtest::await(signalR->disconnect());
    signalR.reset();
    dispatcher.reset();
    stack.reset();
    driver.stop();
    resetVideoRoomState();
    DevserverTest::TearDown();
  }

  void makeBobsStack() {
    CallStack::Deps d;
    d.api = &api;
    d.clock = &bookClock;
    d.mediaClock = &mediaClock;
    d.engine = [this]() -> webrtc::Engine& { return engine; };
    d.preferences = &preferences;
    d.clientDefaults.requestLimit = 3s;
    d.events = &events;
    d.accountId = [] { return std::optional<QString>("bob"); };
    d.sessionId = [this] { return std::optional<QString>(bobSession); };
    d.consent = [](const QString&) { return VideoRoomServiceImpl::Consent::granted; };
    d.join.navigatorContext = [this] { return &home; };
    // The incoming-call screen: recorded; the test answers for it.
    d.showIncoming = [this](QWidget* context, bool audioOnly, QString, QString name, QString room) {
      shown << QStringLiteral("%1 %2 audio=%3").arg(room, name).arg(audioOnly);
      incomingContext = context;
      return presented();
    };
    d.join.showJoinError = [this](QWidget*, QString method, QString message) {
      joinErrors << method + ": " + message;
      return presented();
    };
    // The call page: the joined controller, until the test ends the call.
    d.join.showRoom = [this](QWidget*, VideoRoomSetup& setup, VideoRoomInitParams, bool, std::shared_ptr<CallRingback>) {
      bobCall = static_cast<VideoRoomControllerProvider&>(setup).controller();
      return stayInCall();
    };
    stack = std::make_unique<CallStack>(std::move(d));
  }

  static QCoro::Task<> presented() { co_return; }
  QCoro::Task<> stayInCall() {
    while (!callEnded) {
      auto sleeping = bookClock.sleep(100ms);
      co_await std::move(sleeping);
    }
  }

  // A room for bob made by another account, as the server made it (its id
  // and the caller's connection). The request takes the caller's session as
  // it starts; the event loop then runs as bob again, so that what bob's
  // pushes start is sent as bob.
  ExtendedRoomInfoModel callBob(const vcapp::test::Account& caller, bool audioOnly) {
    VideoRoomRepositoryImpl repository(api);
    as(caller);
    QCoro::Task<ExtendedRoomInfoModel> creating = repository.createRoomAndInviteOne(audioOnly, QStringLiteral("bob"));
    as(kBob);
    return runTask(std::move(creating));
  }

  std::shared_ptr<VideoRoomController> aliceJoins(const ExtendedRoomInfoModel& room) {
    VideoRoomControllerDeps deps;
    deps.clock = &mediaClock;
    deps.engine = &engine;
    deps.preferences = &preferences;
    deps.service = &aliceNames;
    auto controller = std::make_shared<VideoRoomController>(deps, true, QStringLiteral("alice"), room.roomId.toLongLong(),
                                                            room.config.wssUrl, room.config.token, room.config.iceServers);
    controller->onStateChanged = [](std::function<void()> action) {
      if (action) action();
    };
    runTask(controller->joinRoom());
    aliceControllers << controller;
    return controller;
  }

  // Bob answers the shown call as the incoming-call screen would.
  void bobAnswers(const QString& room) {
    fireAndForget(stack->answerToVideoCall(false, room.toLongLong(), incomingContext, VideoRoomInitParams{}),
                  QStringLiteral("answer"));
  }

  static bool decodes(const IVideoRoomController& controller) {
    return QTest::qWaitFor([&] {
      const QList<RemoteFeedPtr> feeds = controller.remoteFeeds();
      return !feeds.isEmpty() && feeds.first()->lastFramesDecoded > 30;
    }, 30000);
  }

  // The devserver's record of this scope's operations, as "Operation roomId"
  // (with " as bob" when sent in bob's session).
  QStringList roomOperations() const {
    QStringList out;
    for (const auto& call : server.control(QStringLiteral("calls"))) {
      const QString body = QString::fromStdString(call.value("body", ""));
      const QString room = body.section(QStringLiteral("<roomId>"), 1).section(QStringLiteral("</roomId>"), 0, 0);
      const bool asBob = body.contains(QStringLiteral("<sessionId>") + bobSession + QStringLiteral("</sessionId>"));
      out << QString::fromStdString(call.value("operation", "")) + " " + room + (asBob ? " as bob" : "");
    }
    return out;
  }

  testing_support::FakeClock bookClock;
  testing_support::TestRealClock mediaClock;
  QTimer driver;
  int speed = 1;
  RecordingEngine engine;
  testing_support::InMemoryPreferenceStore preferences;
  EventBus events{std::make_shared<EventStorageStub>()};
  calls_test::DisplayNames aliceNames;
  QWidget home;
  devrt::Server server;
  QString bobSession;
  std::unique_ptr<CallStack> stack;
  std::unique_ptr<NotificationServiceImpl> dispatcher;
  std::unique_ptr<SignalRService> signalR;
  QStringList shown, joinErrors;
  QWidget* incomingContext = nullptr;
  std::shared_ptr<IVideoRoomController> bobCall;
  bool callEnded = false;
  QList<std::shared_ptr<VideoRoomController>> aliceControllers;
};

TEST_F(CallStackNetnsTest, BobsInvitationComesOverTheHubHeAnswersBothSeeEachOtherAndASecondCallIsBusy) {
  const ExtendedRoomInfoModel room = callBob(kAlice, false);
  EXPECT_EQ(room.config.wssUrl, qEnvironmentVariable("PELORIN_CALLS_JANUS_URL")) << "the devserver names the gateway";
  ASSERT_TRUE(room.config.token && !room.config.token->isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000)) << "the invitation reached bob's incoming-call screen";
  EXPECT_EQ(shown, QStringList{room.roomId + " Alice Archer audio=0"});

  auto alice = aliceJoins(room);
  ASSERT_TRUE(alice->joined());
  bobAnswers(room.roomId);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobCall && bobCall->joined(); }, 20000)) << joinErrors.join("; ").toStdString();
  EXPECT_EQ(videoRoomState().activeRoomId, room.roomId.toLongLong());
  ASSERT_TRUE(decodes(*alice)) << "alice decodes bob";
  ASSERT_TRUE(decodes(*bobCall)) << "bob decodes alice";

  // Carol calls bob while he talks to alice: his side answers busy, once, and shows nothing.
  const ExtendedRoomInfoModel second = callBob(kCarol, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return roomOperations().contains("BusyInvite " + second.roomId + " as bob"); }, 10000));
  EXPECT_EQ(shown.size(), 1);
  EXPECT_EQ(roomOperations().filter("BusyInvite").size(), 1);
  EXPECT_EQ(roomOperations().filter("AcceptInvite").size(), 1);
}

TEST_F(CallStackNetnsTest, AJoinWhoseGatewayAnswerIsHeldEndsAtTheDeadlineWithNothingLeftBehind) {
  // Bob's gateway connection goes through a relay that keeps back the "joined" answer.
  ASSERT_TRUE(calls_test::addRoomToken());
  HoldingGatewayRelay relay(QUrl(qEnvironmentVariable("PELORIN_CALLS_JANUS_URL")));
  const QUrl turn(qEnvironmentVariable("PELORIN_CALLS_TURN_URL"));
  const QString options =
      QStringLiteral("<options><WssServer><Url>%1</Url><Token>%2</Token></WssServer><IceServers><IceServer>"
                     "<Url>turn:%3:%4?transport=udp</Url><UserName>%5</UserName><Credential>%6</Credential></IceServer>"
                     "</IceServers><CallTimeout>60</CallTimeout></options>")
          .arg(xmlEscaped(relay.url().toString()), xmlEscaped(calls_test::kRoomToken), turn.host())
          .arg(turn.port())
          .arg(xmlEscaped(turn.userName()), xmlEscaped(turn.password()));
  const nlohmann::json rule = {{"operation", "AcceptInvite"}, {"result", 0}, {"extra", options.toStdString()}};
  server.control(QStringLiteral("script"), {}, &rule);

  const ExtendedRoomInfoModel room = callBob(kAlice, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000));
  const size_t mark = engine.devices.tracks.size();
  bobAnswers(room.roomId);
  ASSERT_TRUE(QTest::qWaitFor([&] { return relay.held > 0; }, 20000)) << "the publisher's join reached the gateway";
  EXPECT_GT(engine.liveTracksSince(mark), 0) << "the camera and microphone capture while joining";
  // The join request's own limit (3 s of real time) ends the set-up; the
  // join deadline of 30 s then runs on the bookkeeping's clock, fast now.
  speed = 50;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !joinErrors.isEmpty(); }, 30000));
  EXPECT_EQ(joinErrors, QStringList{"JoinRoom: Room join timed out"});
  EXPECT_FALSE(bobCall) << "nothing presented the room";
  EXPECT_FALSE(VideoRoomBookkeeping::isJoiningRoom(room.roomId.toLongLong()));

  // Nothing is left: no track captures, the gateway keeps no session of ours, the room was left.
  EXPECT_TRUE(QTest::qWaitFor([&] { return engine.liveTracksSince(mark) == 0; }, 5000));
  QList<quint64> ours;
  for (const LogEntry& e : appLogger().store().entries()) {
    if (e.message.startsWith("connect | ok sessionId=")) ours << e.message.section('=', 1).toULongLong();
  }
  ASSERT_EQ(ours.size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    const Json sessions = calls_test::adminRequest({{"janus", "list_sessions"}}).value("sessions", Json::array());
    return std::find(sessions.begin(), sessions.end(), ours[0]) == sessions.end();
  }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return roomOperations().contains("ExitRoom " + room.roomId + " as bob"); }, 5000));
  EXPECT_EQ(roomOperations().filter("BusyInvite").size(), 0);
}

}  // namespace
}  // namespace app::test
