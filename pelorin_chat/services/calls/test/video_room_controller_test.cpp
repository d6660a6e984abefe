// The video-room controller against a scripted gateway (a WebSocket server
// on loopback that answers as the gateway does) on the fake clock, with the
// engine's test cameras and test microphone: the message bodies and their
// order, the own feed never subscribed, "destroyed", plug-in errors, a JSEP
// without SDP, the leave order with a failing step, a controller that never
// joined, the duplicate subscription, the camera switch, the watchdog and the
// audio-only call.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "services/calls/video_room_controller.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using app::VideoRoomController;
using app::gst::CameraTestSource;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The numbers differ from one another, so an id put in the wrong field shows in the compared
// bodies.
constexpr quint64 kSession = 1001;
constexpr qint64 kRoom = 4242;
constexpr qint64 kPrivateId = 777;

// Answers as the gateway does: "success" to create, attach, hangup, detach and
// destroy, "ack" and then an event to plug-in messages; records every request.
class ScriptedGateway {
 public:
  ScriptedGateway() : _server(QStringLiteral("gateway"), QWebSocketServer::NonSecureMode) {
    // The server agrees to a subprotocol only if it is listed here; the first test reads the
    // agreed one back.
    _server.setSupportedSubprotocols({QStringLiteral("janus-protocol")});
    // Port 0 lets the system pick a free one, and url() asks the server which it got.
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] {
      QWebSocket* socket = _server.nextPendingConnection();
      socket->setParent(&_server);
      subprotocol = socket->subprotocol();
      _socket = socket;
      QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                       [this](const QString& text) { onRequest(Json::parse(text.toStdString())); });
    });
  }

  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/janus").arg(_server.serverPort()); }

  // Sends an event of a handle's plug-in.
  void event(quint64 handle, Json data, std::optional<Json> jsep = std::nullopt) {
    Json message = {{"janus", "event"}, {"session_id", kSession}, {"sender", handle},
                    {"plugindata", {{"plugin", "janus.plugin.videoroom"}, {"data", std::move(data)}}}};
    // The JSEP goes beside "plugindata", at the top level of the message, and not into the
    // plug-in's data.
    if (jsep) message["jsep"] = *jsep;
    send(message);
  }

  // The requests without candidates and keep-alives, as "janus" or "message:<request>@<handle>".
  QStringList sequence() const {
    // An unpublish on handle 2001 becomes "message:unpublish@2001", while a request without a
    // handle, such as "destroy", is just its kind. Candidates and keep-alives come at times the
    // tests do not set, so they would spoil an exact comparison.
    QStringList out;
    for (const Json& m : received) {
      const std::string kind = m["janus"];
      if (kind == "trickle" || kind == "keepalive") continue;
      QString entry = QString::fromStdString(kind);
      if (kind == "message") entry += ":" + QString::fromStdString(m["body"]["request"].get<std::string>());
      if (m.contains("handle_id")) entry += QStringLiteral("@%1").arg(m["handle_id"].get<quint64>());
      out << entry;
    }
    return out;
  }
  // The plug-in message bodies sent on a handle, in order.
  QList<Json> bodies(quint64 handle) const {
    QList<Json> out;
    for (const Json& m : received) {
      // The kind is tested first, because requests such as "create" carry no handle_id and a const
      // Json must not be indexed with a missing key.
      if (m["janus"] == "message" && m["handle_id"] == handle) out << m["body"];
    }
    return out;
  }
  int count(const char* kind) const {
    int n = 0;
    for (const Json& m : received) n += m["janus"] == kind;
    return n;
  }

  // What the publisher's join is answered with.
  Json joinedPublishers = Json::array();
  // Publisher ids the room already has: a join under one is refused as taken.
  QSet<qint64> takenIds;
  // Requests answered with a gateway error: "janus" kinds and plug-in "request" values.
  QSet<QString> failing;
  // Attach replies held back (by their number, 1 = the publisher's) until release().
  QSet<int> holdAttach;
  QString subprotocol;
  QList<Json> received;

  void release() {
    // The list is emptied before the replies run, so a second release() does not answer the same
    // attach again.
    for (auto& reply : std::exchange(_held, {})) reply();
  }

 private:
  void send(const Json& message) {
    // Before a client has connected there is nobody to send to, and the message is dropped.
    if (_socket) _socket->sendTextMessage(QString::fromStdString(message.dump()));
  }
  void reply(const Json& request, const char* kind, Json extra = Json::object()) {
    // The transaction is copied from the request, as it is what ties a reply to its request.
    Json message = {{"janus", kind}, {"session_id", kSession}, {"transaction", request["transaction"]}};
    for (auto& [key, value] : extra.items()) message[key] = value;
    send(message);
  }

  void onRequest(const Json& request) {
    // Recorded before a failure is looked up, so refused requests also appear in sequence() and
    // bodies().
    received << request;
    const std::string kind = request["janus"];
    // For a plug-in message the body's request counts and not "message", so failing = {"join"}
    // refuses joins and lets a configure through.
    const std::string what = kind == "message" ? request["body"].value("request", "") : kind;
    if (failing.contains(QString::fromStdString(what))) {
      reply(request, "error", {{"error", {{"code", 456}, {"reason", "scripted failure of " + what}}}});
      return;
    }
    if (kind == "create") {
      // Built by hand, since reply() would add a session_id, and the client learns its session
      // from this very answer.
      send({{"janus", "success"}, {"transaction", request["transaction"]}, {"data", {{"id", kSession}}}});
    } else if (kind == "attach") {
      const int number = ++_attaches;
      // Handles follow the order of the attaches: the publisher's is 2001 and the first
      // subscriber's 2002. A held attach has already taken its number.
      const quint64 handle = 2000 + number;
      // The request is captured by copy, because a held answer runs long after this call has
      // returned.
      auto answer = [this, request, handle] { reply(request, "success", {{"data", {{"id", handle}}}}); };
      if (holdAttach.contains(number)) {
        _held << answer;
      } else {
        answer();
      }
    } else if (kind == "message") {
      // The ack confirms receipt only; the result follows as an event, which carries the handle
      // but no transaction.
      reply(request, "ack");
      const quint64 handle = request["handle_id"];
      const Json& body = request["body"];
      // The refusal has to be tested before the general publisher branch, which would accept the
      // join. It comes as a plug-in event with an error code, not as a gateway error.
      if (what == "join" && body["ptype"] == "publisher" && takenIds.contains(body["id"].get<qint64>())) {
        event(handle, {{"videoroom", "event"}, {"error_code", 436},
                       {"error", "User ID " + std::to_string(body["id"].get<qint64>()) + " already exists"}});
      } else if (what == "join" && body["ptype"] == "publisher") {
        // Echoes the id the client chose and gives the private_id that later subscriber joins must
        // repeat.
        event(handle, {{"videoroom", "joined"}, {"room", kRoom}, {"id", body["id"]}, {"private_id", kPrivateId},
                       {"publishers", joinedPublishers}});
      } else if (what == "join") {
        // No JSEP offer comes with "attached", so a remote feed is listed but gets no video in
        // these tests.
        event(handle, {{"videoroom", "attached"}, {"room", kRoom}, {"id", body["feed"]},
                       {"display", "user-" + std::to_string(body["feed"].get<qint64>())}});
      } else if (what == "configure") {
        event(handle, {{"videoroom", "event"}, {"room", kRoom}, {"configured", "ok"}});
      }
    } else {
      reply(request, kind == "keepalive" || kind == "trickle" ? "ack" : "success");
    }
  }

  QWebSocketServer _server;
  QWebSocket* _socket = nullptr;
  int _attaches = 0;
  QList<std::function<void()>> _held;
};

class NameResolver : public app::FeedBriefResolver {
 public:
  QCoro::Task<app::FeedBrief> decodeUserBrief(std::optional<QString> display) override {
    co_return app::FeedBrief{QStringLiteral("Name of ") + display.value_or(QStringLiteral("nobody")), std::nullopt};
  }
};

bool logged(const QString& prefix) {
  // Compares beginnings, so a short prefix also finds longer tags. The store is emptied for each
  // test, so entries come from the running one.
  for (const app::LogEntry& e : app::appLogger().store().entries()) {
    if (e.message.startsWith(prefix)) return true;
  }
  return false;
}

class VideoRoomControllerTest : public ::testing::Test {
 protected:
  // Before the members: the gateway's server needs the application's event loop.
  static void SetUpTestSuite() { testing_support::ensureCoreApp(); }
  VideoRoomControllerTest() {
    // The log and the test sources are shared by the whole process, so each test starts by setting
    // them afresh and the destructor puts the sources back.
    app::appLogger().store().clear();
    cameras(3);
    app::gst::setAudioTestSource(app::gst::AudioTestSource{});
  }
  ~VideoRoomControllerTest() override {
    for (const auto& c : controllers) c->dispose();
    // Disposing goes on after the call returns. The wait lets it run while the gateway, the engine
    // and the clock still exist.
    QTest::qWait(100);
    app::gst::setCameraTestSources(std::nullopt);
    app::gst::setAudioTestSource(std::nullopt);
  }

  static void cameras(int count, CameraTestSource::Kind kind = CameraTestSource::Kind::moving) {
    QList<CameraTestSource> list;
    // The tests address these cameras by index: "test:0" is the first, "test:3" the fourth.
    for (int i = 0; i < count; ++i) list << CameraTestSource{.kind = kind, .name = QStringLiteral("Camera %1").arg(i), .size = QSize(320, 180)};
    app::gst::setCameraTestSources(list);
  }

  std::shared_ptr<VideoRoomController> make(bool video = true) {
    app::VideoRoomControllerDeps deps;
    // The controller gets plain pointers to members of the fixture. They are declared before the
    // list of controllers and so outlive its references.
    deps.clock = &clock;
    deps.engine = engine.get();
    deps.preferences = &preferences;
    deps.service = &resolver;
    auto controller = std::make_shared<VideoRoomController>(deps, video, QStringLiteral("alice"), kRoom, gateway.url(),
                                                            QStringLiteral("room-token"), QList<app::TurnServerInfoModel>{});
    controller->onStateChanged = [this](std::function<void()> action) {
      // The change of state is inside the action, so it has to be run here or it would be lost.
      // The action may also be empty.
      if (action) action();
      ++renders;
    };
    controller->onMessage = [this](const QString& text) { messages << text; };
    controller->onEveryoneLeft = [this] { ++everyoneLeft; };
    controller->onLocalVideoStalled = [this] { ++stalled; };
    controllers << controller;
    return controller;
  }

  // Joins and waits until the own media is published.
  std::shared_ptr<VideoRoomController> joined(bool video = true) {
    auto controller = make(video);
    testing_support::runTask(controller->joinRoom());
    EXPECT_TRUE(controller->joined());
    // Waits in real time, because the socket and the media engine run on it; the controller's own
    // timers move only with the fake clock. The publisher's configure is the sign that the offer
    // has gone out.
    EXPECT_TRUE(QTest::qWaitFor([this] { return hasBody(kPublisher, "configure"); }, 10000));
    return controller;
  }

  bool hasBody(quint64 handle, const char* request) const {
    for (const Json& body : gateway.bodies(handle)) {
      if (body["request"] == request) return true;
    }
    return false;
  }

  static QString videoDevice(const VideoRoomController& c) {
    const QList<app::webrtc::TrackPtr> videos = c.localStream()->getVideoTracks();
    // An empty id stands for a stream without a video track, as in an audio-only call or between
    // two cameras.
    return videos.isEmpty() ? QString() : videos.first()->settings().deviceId;
  }

  // The publisher attaches first and so gets 2000 + 1.
  static constexpr quint64 kPublisher = 2001;
  testing_support::FakeClock clock;
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  testing_support::InMemoryPreferenceStore preferences;
  NameResolver resolver;
  ScriptedGateway gateway;
  QList<std::shared_ptr<VideoRoomController>> controllers;
  QStringList messages;
  int renders = 0;
  int everyoneLeft = 0;
  int stalled = 0;
};

TEST_F(VideoRoomControllerTest, TheMessagesReachTheGatewayInTheirOrderWithTheirBodiesAndTheOwnFeedIsNeverSubscribed) {
  gateway.joinedPublishers = Json::array();
  auto controller = make();
  // The own id is the join's start in milliseconds: list it beside another publisher.
  const qint64 own = clock.nowMicros() / 1000;
  // The clock does not move between these lines and the join, so the id can be known in advance
  // and placed in the reply.
  gateway.joinedPublishers = {{{"id", own}, {"display", "alice"}}, {{"id", 77}, {"display", "user-77"}}};
  testing_support::runTask(controller->joinRoom());
  ASSERT_TRUE(controller->joined());
  EXPECT_EQ(controller->myFeedId(), own);
  EXPECT_EQ(gateway.subprotocol, "janus-protocol");
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->remoteFeeds().size() == 1 && hasBody(2002, "join"); }, 10000));
  EXPECT_EQ(controller->remoteFeeds().first()->id, 77);
  EXPECT_EQ(controller->remoteFeeds().first()->name, "Name of user-77");

  // Envelopes: the kind first, the transaction and the token last, on every request.
  ASSERT_GE(gateway.received.size(), 3);
  // The first 30 characters end right after the word transaction, before its changing value. The
  // ordered JSON keeps the keys as they were sent, so a compared dump checks their order too.
  EXPECT_EQ(gateway.received[0].dump().substr(0, 30), R"({"janus":"create","transaction)");
  for (const Json& m : gateway.received) {
    ASSERT_EQ(m["token"], "room-token") << m.dump();
    const auto last = --m.end();
    EXPECT_EQ(last.key(), "token");
    EXPECT_EQ((--Json::const_iterator(last)).key(), "transaction");
  }
  EXPECT_EQ(gateway.received[1]["plugin"], "janus.plugin.videoroom");

  const QList<Json> publisher = gateway.bodies(kPublisher);
  ASSERT_GE(publisher.size(), 2);
  EXPECT_EQ(publisher[0].dump(), Json::parse(QStringLiteral(R"({"request":"join","ptype":"publisher","room":4242,"id":%1,"display":"alice"})")
                                                 .arg(own).toStdString()).dump());
  EXPECT_EQ(publisher[1].dump(), R"({"request":"configure","bitrate":1500000})");
  for (const Json& m : gateway.received) {
    if (m["janus"] == "message" && m["body"]["request"] == "configure") {
      EXPECT_EQ(m["jsep"]["type"], "offer");
      EXPECT_TRUE(QString::fromStdString(m["jsep"]["sdp"]).contains("m=video"));
    }
  }
  // 777 was given to the publisher in the "joined" reply; the subscriber repeats it together with
  // the feed it wants.
  EXPECT_EQ(gateway.bodies(2002).first().dump(),
            R"({"request":"join","room":4242,"ptype":"subscriber","feed":77,"private_id":777})");
  // One attach for the publisher and one for feed 77.
  EXPECT_EQ(gateway.count("attach"), 2) << "the own feed is not subscribed";

  testing_support::runTask(controller->setCameraEnabled(false));
  testing_support::runTask(controller->setMicrophoneEnabled(false));
  EXPECT_FALSE(controller->isCameraEnabled());
  EXPECT_FALSE(controller->isMicrophoneEnabled());
  QStringList directions;
  for (const auto& transceiver : controller->publisherConnection()->getTransceivers()) {
    directions << transceiver->kind() + "=" + transceiver->direction();
  }
  EXPECT_EQ(directions, (QStringList{"audio=inactive", "video=inactive"}));
  testing_support::runTask(controller->setCameraEnabled(true));
  EXPECT_TRUE(controller->isCameraEnabled());
  // Turning the camera back on must leave the muted audio alone: video returns to "sendonly" and
  // audio stays "inactive".
  for (const auto& transceiver : controller->publisherConnection()->getTransceivers()) {
    EXPECT_EQ(transceiver->direction(), transceiver->kind() == "video" ? "sendonly" : "inactive");
  }
  // Skips the join and the first configure. Each toggle then sends one body that names just the
  // medium it changes.
  const QList<Json> toggles = gateway.bodies(kPublisher).mid(2);
  ASSERT_EQ(toggles.size(), 3);
  EXPECT_EQ(toggles[0].dump(), R"({"request":"configure","video":false})");
  EXPECT_EQ(toggles[1].dump(), R"({"request":"configure","audio":false})");
  EXPECT_EQ(toggles[2].dump(), R"({"request":"configure","video":true})");

  // The keep-alive comes well inside the gateway's 60 s.
  const int before = gateway.count("keepalive");
  // Fires the controller's timer without a real wait; the request itself still needs real time to
  // cross the socket.
  clock.advance(30s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("keepalive") > before; }, 5000));
  EXPECT_EQ(gateway.received.last()["session_id"], kSession);

  // Cleared so that the sequence below starts with the first request of the leave.
  gateway.received.clear();
  testing_support::runTask(controller->leaveRoom());
  // The hang-up, detaches and destroy go without waiting for their answers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("destroy") == 1; }, 5000));
  // The publisher unpublishes and leaves first, then the subscriber is wound up. The publisher's
  // handle is detached after the subscriber's, and the session goes last.
  EXPECT_EQ(gateway.sequence(), (QStringList{"message:unpublish@2001", "message:leave@2001", "message:leave@2002",
                                             "message:leave@2002", "hangup@2002", "detach@2002", "detach@2001",
                                             "destroy"}));
  EXPECT_FALSE(controller->joined());
  EXPECT_FALSE(controller->connected());
  EXPECT_TRUE(controller->remoteFeeds().isEmpty());
  EXPECT_EQ(controller->endReason(), "hangup");
}

TEST_F(VideoRoomControllerTest, ADestroyedRoomIsLeftWithItsReasonAndLaterEventsAreIgnored) {
  auto controller = joined();
  gateway.event(kPublisher, {{"videoroom", "destroyed"}, {"room", kRoom}});
  // The test does not call leaveRoom(): the event alone must take the controller through the leave
  // to the end of its session.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("destroy") == 1; }, 5000));
  EXPECT_EQ(controller->endReason(), "roomDestroyed");
  EXPECT_TRUE(controller->leaving());
  EXPECT_TRUE(hasBody(kPublisher, "unpublish"));
  // In a live room this event would bring an attach for feed 88.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"publishers", {{{"id", 88}, {"display", "user-88"}}}}});
  // A request that must not come cannot be waited for, so the test gives it a fixed time to turn
  // up.
  QTest::qWait(200);
  EXPECT_EQ(gateway.count("attach"), 1) << "no subscription after the room was destroyed";
}

TEST_F(VideoRoomControllerTest, APluginErrorIsShownWithItsCode) {
  auto controller = joined();
  // The gateway sends its errors as an "event" that carries them; the "error" form is read too.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"error_code", 426}, {"error", "No such room (4242)"}});
  gateway.event(kPublisher, {{"videoroom", "error"}, {"error_code", 499}, {"error", "Unknown error"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 5000));
  EXPECT_EQ(messages, (QStringList{"Plugin error: No such room (4242) (code: 426)", "Plugin error: Unknown error (code: 499)"}));
  EXPECT_TRUE(logged("janus_plugin"));
  // Errors of this kind are shown and logged but do not end the call.
  EXPECT_TRUE(controller->joined());
}

// The own id is the join's millisecond, so two members starting together ask
// for the same one: the refused join goes again under another id, once it is free.
TEST_F(VideoRoomControllerTest, AJoinRefusedForATakenIdJoinsAgainUnderAnotherId) {
  const qint64 start = clock.nowMicros() / 1000;
  // The clock stands still, so the id of the first join is known and can be marked as taken.
  gateway.takenIds = {start};
  auto controller = make();
  testing_support::runTask(controller->joinRoom());
  // Three bodies are expected: the refused join, the second join, and the configure that follows
  // once it is accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.bodies(kPublisher).size() >= 3; }, 5000));
  const QList<Json> bodies = gateway.bodies(kPublisher);
  EXPECT_EQ(bodies[0]["id"], start);
  EXPECT_EQ(bodies[1]["request"], "join");
  const qint64 second = bodies[1]["id"];
  EXPECT_GT(second, start);
  // The new id lies 1 to 1000 above the refused one.
  EXPECT_LE(second, start + 1000);
  EXPECT_EQ(bodies[2]["request"], "configure") << "published once joined";
  EXPECT_EQ(controller->myFeedId(), second);
  EXPECT_TRUE(messages.isEmpty()) << "a taken id is not shown as a plug-in error";
}

// A room that refuses every id: three more tries, then the error is shown.
TEST_F(VideoRoomControllerTest, AJoinRefusedForEveryIdGivesUpAfterThreeMoreTries) {
  const qint64 start = clock.nowMicros() / 1000;
  QSet<qint64> every;
  // If each try moves the id up by 1000 at most, three tries end no higher than start + 3000, well
  // inside the refused range.
  for (qint64 id = start; id <= start + 4000; ++id) every.insert(id);
  gateway.takenIds = every;
  auto controller = make();
  testing_support::runTask(controller->joinRoom());
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 1; }, 5000));
  EXPECT_TRUE(messages.first().contains("(code: 436)")) << messages.first().toStdString();
  int joins = 0;
  for (const Json& body : gateway.bodies(kPublisher)) joins += body["request"] == "join";
  // The first join and three more.
  EXPECT_EQ(joins, 4);
}

TEST_F(VideoRoomControllerTest, ARemoteJsepWithoutSdpIsSkipped) {
  auto controller = joined();
  // The description has a type but no "sdp" key, so there is nothing that could be applied.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"configured", "ok"}}, Json{{"type", "answer"}});
  ASSERT_TRUE(QTest::qWaitFor([] { return logged("handleRemoteJsep_in | type=answer sdpNull=true sdpLen=-1"); }, 5000));
  // Leaves time for a wrongly applied description to reach the log before its absence is checked.
  QTest::qWait(100);
  EXPECT_TRUE(logged("handleRemoteJsep"));
  EXPECT_FALSE(logged("handleRemoteJsep | publisher")) << "nothing is applied";
  EXPECT_TRUE(controller->joined());
}

TEST_F(VideoRoomControllerTest, EveryLeaveStepRunsWhenOneFails) {
  gateway.joinedPublishers = {{{"id", 77}, {"display", "user-77"}}};
  auto controller = joined();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hasBody(2002, "join"); }, 10000));
  // Set after the join, so the refusal meets the first step of the leave. The gateway still
  // records it, which is why the expected sequence is that of an ordinary leave.
  gateway.failing = {QStringLiteral("unpublish")};
  gateway.received.clear();
  testing_support::runTask(controller->leaveRoom());
  // The hang-up, detaches and destroy go without waiting for their answers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("destroy") == 1; }, 5000));
  EXPECT_EQ(gateway.sequence(), (QStringList{"message:unpublish@2001", "message:leave@2001", "message:leave@2002",
                                             "message:leave@2002", "hangup@2002", "detach@2002", "detach@2001",
                                             "destroy"}));
  EXPECT_TRUE(logged("leaveRoom unpublish"));
  EXPECT_TRUE(logged("leaveRoom | done"));
  EXPECT_FALSE(controller->joined());
}

TEST_F(VideoRoomControllerTest, LeaveRoomOnANeverJoinedControllerDoesNothingAndDisposeReleasesIt) {
  // The join is refused with a gateway error, so the session and the publisher's handle exist but
  // the room was not entered.
  gateway.failing = {QStringLiteral("join")};
  auto controller = make();
  testing_support::runTask(controller->joinRoom());
  EXPECT_TRUE(controller->connected());
  EXPECT_FALSE(controller->joined());
  EXPECT_TRUE(messages.first().startsWith("Join error: ")) << messages.join('|').toStdString();
  // Compared again after leaveRoom(), which must send nothing and must not mark the controller as
  // leaving.
  const int requests = gateway.received.size();
  testing_support::runTask(controller->leaveRoom());
  EXPECT_EQ(gateway.received.size(), requests) << "leaveRoom sends nothing";
  EXPECT_FALSE(controller->leaving());
  // The renderer was already set up before the join failed, so dispose() has something to release.
  ASSERT_TRUE(controller->localSource()->renderer().textureId());
  controller->dispose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("destroy") == 1; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->localSource()->renderer().textureId(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([] { return logged("cleanupAll | done"); }, 5000));
}

TEST_F(VideoRoomControllerTest, ASecondSubscriptionOfAFeedThatIsStillBeingSubscribedIsDropped) {
  gateway.joinedPublishers = {{{"id", 77}, {"display", "user-77"}}};
  // Holds the second attach, the one for feed 77, so the subscription stays half done until
  // release().
  gateway.holdAttach = {2};
  auto controller = joined();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("attach") == 2; }, 10000));
  // The same publisher named again while its first attach waits for its reply.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"publishers", {{{"id", 77}, {"display", "user-77"}}}}});
  // Time for the repeated event to be handled while the attach is still open; releasing sooner
  // would test a feed already subscribed.
  QTest::qWait(200);
  gateway.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->remoteFeeds().size() == 1; }, 5000));
  QTest::qWait(200);
  EXPECT_EQ(gateway.count("attach"), 2) << "one subscriber handle";
  EXPECT_EQ(controller->remoteFeeds().size(), 1);
  gateway.received.clear();
  testing_support::runTask(controller->leaveRoom());
  // Two detaches, the publisher's and one subscriber's.
  EXPECT_TRUE(QTest::qWaitFor([&] { return gateway.count("detach") == 2; }, 5000));
}

TEST_F(VideoRoomControllerTest, TheCameraSwitchGoesToTheNextCameraOnce) {
  // Four cameras at the start, the last one saved; then it is gone: the current camera is unknown.
  cameras(4);
  testing_support::runTask(preferences.setString("desktop_selected_camera_id", "test:3"));
  auto controller = joined();
  EXPECT_EQ(videoDevice(*controller), "test:3");
  EXPECT_TRUE(logged("videoConstraints | saved camera test:3"));
  // The list shrinks to test:0, test:1 and test:2 while the running track still comes from test:3.
  cameras(3);
  testing_support::runTask(controller->switchCamera());
  EXPECT_EQ(videoDevice(*controller), "test:1") << "an unknown camera counts as the first: the second is next";
  EXPECT_EQ(preferences.getString("desktop_selected_camera_id"), "test:1");
  // The preview must show the stream the controller now holds, or it would stay on the old camera.
  EXPECT_EQ(controller->localSource()->renderer().srcObject(), controller->localStream());

  // A second switch while one runs does nothing.
  app::fireAndForget(controller->switchCamera(), "first switch");
  testing_support::runTask(controller->switchCamera());
  ASSERT_TRUE(QTest::qWaitFor([&] { return videoDevice(*controller) != "test:1"; }, 5000));
  QTest::qWait(300);
  // One step from test:1 is test:2. A second step would have wrapped round to test:0.
  EXPECT_EQ(videoDevice(*controller), "test:2");
  EXPECT_EQ(controller->localStream()->getVideoTracks().size(), 1);
}

TEST_F(VideoRoomControllerTest, WithOneCameraTheSwitchDoesNothing) {
  cameras(1);
  auto controller = joined();
  const app::webrtc::TrackPtr before = controller->localStream()->getVideoTracks().first();
  testing_support::runTask(controller->switchCamera());
  // The very same track, so the camera was not even reopened.
  EXPECT_EQ(controller->localStream()->getVideoTracks().first(), before);
  EXPECT_FALSE(logged("switchCameraDesktop"));
}

TEST_F(VideoRoomControllerTest, ASavedCameraThatIsNotConnectedFallsBackToTheDefault) {
  testing_support::runTask(preferences.setString("desktop_selected_camera_id", "test:9"));
  auto controller = joined();
  EXPECT_TRUE(logged("videoConstraints | saved camera test:9 not connected — using default"));
  // The first camera in the list serves as the default.
  EXPECT_EQ(videoDevice(*controller), "test:0");
}

TEST_F(VideoRoomControllerTest, ACameraThatNeverDeliversIsReacquiredTwiceSixSecondsApartThenReportedOnce) {
  cameras(1, CameraTestSource::Kind::neverDelivers);
  auto controller = joined();
  ASSERT_TRUE(controller->watchdogRunning());
  // Collects the tracks seen so far, so that a reacquired camera shows as one not in the set.
  QSet<app::webrtc::TrackPtr> tracks{controller->localStream()->getVideoTracks().first()};
  for (int attempt = 1; attempt <= 2; ++attempt) {
    clock.advance(5999ms);
    EXPECT_EQ(tracks.size(), attempt) << "nothing before 6 s";
    clock.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto videos = controller->localStream()->getVideoTracks();
      // The watchdog must be running again before the clock moves on: time advanced before its
      // timer is set would not count towards the next 6 s.
      return !videos.isEmpty() && !tracks.contains(videos.first()) && controller->watchdogRunning();
    }, 10000)) << "attempt " << attempt;
    tracks << controller->localStream()->getVideoTracks().first();
    EXPECT_EQ(stalled, 0);
  }
  // After the two reacquires a third period without frames brings the report instead of another
  // try.
  clock.advance(6s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stalled == 1; }, 5000));
  EXPECT_TRUE(logged("localVideoWatchdog | no frames after 2 reacquires — giving up"));
  EXPECT_FALSE(controller->watchdogRunning());
  // Five more periods: the report does not come again and no further track is taken.
  clock.advance(30s);
  QTest::qWait(100);
  EXPECT_EQ(stalled, 1);
  EXPECT_EQ(controller->localStream()->getVideoTracks().size(), 1);
}

TEST_F(VideoRoomControllerTest, AnAudioOnlyCallAsksNoVideoAndStartsNoWatchdogAndNoStatsTimer) {
  gateway.joinedPublishers = {{{"id", 77}, {"display", "user-77"}}};
  auto controller = joined(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->remoteFeeds().size() == 1; }, 10000));
  EXPECT_TRUE(controller->localStream()->getVideoTracks().isEmpty());
  EXPECT_EQ(controller->localStream()->getAudioTracks().size(), 1);
  EXPECT_FALSE(controller->isCameraEnabled());
  EXPECT_TRUE(controller->isMicrophoneEnabled());
  EXPECT_FALSE(controller->watchdogRunning());
  // Stays off even with a remote feed in the room, where a video call has it on.
  EXPECT_FALSE(controller->statsPolling());
}

TEST_F(VideoRoomControllerTest, TheLastPeerLeavingFiresEveryoneLeftOnce) {
  gateway.joinedPublishers = {{{"id", 77}, {"display", "user-77"}}};
  auto controller = joined();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller->remoteFeeds().size() == 1; }, 10000));
  EXPECT_TRUE(controller->statsPolling());
  // The gateway tells "unpublished" and then "leaving" for one participant.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"room", kRoom}, {"unpublished", 77}});
  // The first event has already removed feed 77; this one names a feed that is gone and must not
  // fire the callback again.
  gateway.event(kPublisher, {{"videoroom", "event"}, {"room", kRoom}, {"leaving", 77}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return everyoneLeft == 1; }, 5000));
  // The wait above ends at the first call, so a second one needs time to show.
  QTest::qWait(200);
  EXPECT_EQ(everyoneLeft, 1);
  EXPECT_EQ(controller->endReason(), "everyoneLeft");
  EXPECT_TRUE(controller->remoteFeeds().isEmpty());
  EXPECT_EQ(controller->departingFeeds().size(), 1) << "the tile stays in view";
  // The fake clock has not moved since the departure, so the subscriber's detach cannot have come
  // from the 550 ms timer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.count("detach") == 1; }, 5000)) << "no video: torn down at once";
  // The tile goes at 1150 ms after the departure, though its teardown was long done.
  clock.advance(1150ms);
  EXPECT_TRUE(controller->departingFeeds().isEmpty());
}

}  // namespace
