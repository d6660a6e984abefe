// Three controllers against the real Janus gateway and coturn of the calls'
// network namespace: two join one room and each decodes the other's video;
// a third joins through the TURN server alone and leaves (the departure's
// timeline and the feed lists at the others); the camera switched off at one
// end is seen as video stopped at the other and back; the last peer leaving
// fires everyone-left once; afterwards the gateway's admin API lists none of
// our sessions.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "services/calls/e2e_test/gateway_rooms.h"
#include "services/calls/video_room_controller.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "testing/test_real_clock.h"

namespace {

using app::VideoRoomController;
using Json = nlohmann::ordered_json;
using testing_support::runTask;

const QString kToken = calls_test::kRoomToken;
using calls_test::adminRequest;

// A controller with its callbacks' record.
struct Peer {
  std::shared_ptr<VideoRoomController> controller;
  int everyoneLeft = 0;
  std::function<void()> onRender;
};

class VideoRoomNetnsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::ensureCoreApp();
    QList<app::gst::CameraTestSource> cameras;
    for (int i = 0; i < 3; ++i) cameras << app::gst::CameraTestSource{.name = QStringLiteral("Pattern %1").arg(i), .size = QSize(640, 360)};
    app::gst::setCameraTestSources(cameras);
    app::gst::setAudioTestSource(app::gst::AudioTestSource{.levelDb = -20});
  }

  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariable("PELORIN_CALLS_JANUS_URL").isEmpty());
    app::appLogger().store().clear();
    ASSERT_TRUE(calls_test::addRoomToken());
    room = 100000 + QRandomGenerator::global()->bounded(800000);
    ASSERT_TRUE(calls_test::createRoom(clock, *engine, room));
  }

  std::shared_ptr<Peer> join(const QString& display, bool relayOnly) {
    const QUrl turn(qEnvironmentVariable("PELORIN_CALLS_TURN_URL"));
    app::VideoRoomControllerDeps deps;
    deps.clock = &clock;
    deps.engine = engine.get();
    deps.preferences = &preferences;
    deps.service = &names;
    if (relayOnly) deps.clientDefaults.iceTransportPolicy = QStringLiteral("relay");
    auto peer = std::make_shared<Peer>();
    peer->controller = std::make_shared<VideoRoomController>(
        deps, true, display, room, qEnvironmentVariable("PELORIN_CALLS_JANUS_URL"), kToken,
        QList<app::TurnServerInfoModel>{{QStringLiteral("turn:%1:%2?transport=udp").arg(turn.host()).arg(turn.port()),
                                         turn.userName(), turn.password()}});
    std::weak_ptr<Peer> weak = peer;
    peer->controller->onStateChanged = [weak](std::function<void()> action) {
      if (action) action();
      if (auto p = weak.lock(); p && p->onRender) p->onRender();
    };
    peer->controller->onEveryoneLeft = [weak] {
      if (auto p = weak.lock()) ++p->everyoneLeft;
    };
    runTask(peer->controller->joinRoom());
    EXPECT_TRUE(peer->controller->joined()) << display.toStdString();
    peers << peer;
    return peer;
  }

  static QStringList feedNames(const Peer& peer) {
    QStringList out;
    for (const app::RemoteFeedPtr& feed : peer.controller->remoteFeeds()) out << feed->name;
    return out;
  }
  static app::RemoteFeedPtr feedOf(const Peer& peer, const QString& name) {
    for (const app::RemoteFeedPtr& feed : peer.controller->remoteFeeds()) {
      if (feed->name == name) return feed;
    }
    return nullptr;
  }
  // True once the named feed at the peer has decoded more than `frames` frames.
  static bool decodes(const Peer& peer, const QString& name, qint64 frames = 30) {
    return QTest::qWaitFor([&] {
      const app::RemoteFeedPtr feed = feedOf(peer, name);
      return feed && feed->lastFramesDecoded > frames;
    }, 30000);
  }

  void TearDown() override {
    for (const auto& peer : peers) peer->controller->dispose();
    QTest::qWait(500);
  }

  testing_support::TestRealClock clock;
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  testing_support::InMemoryPreferenceStore preferences;
  calls_test::DisplayNames names;
  qint64 room = 0;
  QList<std::shared_ptr<Peer>> peers;
};

TEST_F(VideoRoomNetnsTest, ThreePeersMeetOneLeavesThroughTheRelayTheCameraStopsAndComesBackAndTheLastOneEndsTheCall) {
  auto a = join(QStringLiteral("alice"), false);
  auto b = join(QStringLiteral("bob"), false);
  ASSERT_TRUE(decodes(*a, QStringLiteral("bob"))) << "alice decodes bob";
  ASSERT_TRUE(decodes(*b, QStringLiteral("alice"))) << "bob decodes alice";

  // Carol reaches the gateway through the TURN server only.
  auto c = join(QStringLiteral("carol"), true);
  ASSERT_TRUE(decodes(*c, QStringLiteral("alice")));
  ASSERT_TRUE(decodes(*c, QStringLiteral("bob")));
  ASSERT_TRUE(decodes(*a, QStringLiteral("carol")));
  EXPECT_EQ(feedNames(*a), (QStringList{"bob", "carol"}));
  EXPECT_EQ(feedNames(*b), (QStringList{"alice", "carol"}));

  // Carol leaves: at alice the tile stays with its last frame, drops the
  // video at 550 ms and leaves the view at 1150 ms.
  QElapsedTimer timer;
  qint64 departed = -1, faded = -1, gone = -1;
  a->onRender = [&] {
    const auto departing = a->controller->departingFeeds();
    if (departed < 0 && departing.size() == 1) {
      departed = timer.elapsed();
      EXPECT_TRUE(departing.first().showVideo);
      EXPECT_EQ(departing.first().slot, 1);
      EXPECT_EQ(departing.first().feed->name, "carol");
    }
    if (departed >= 0 && faded < 0 && departing.size() == 1 && !departing.first().showVideo) faded = timer.elapsed();
    if (departed >= 0 && gone < 0 && departing.isEmpty()) gone = timer.elapsed();
  };
  timer.start();
  runTask(c->controller->leaveRoom());
  ASSERT_TRUE(QTest::qWaitFor([&] { return gone >= 0; }, 10000));
  a->onRender = nullptr;
  EXPECT_EQ(feedNames(*a), QStringList{"bob"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return feedNames(*b) == QStringList{"alice"}; }, 5000));
  EXPECT_GE(faded - departed, 500);
  EXPECT_LT(faded - departed, 900);
  EXPECT_GE(gone - departed, 1100);
  EXPECT_LT(gone - departed, 1600);
  EXPECT_EQ(a->everyoneLeft, 0);

  // Alice's camera off: bob sees her video stop within two ticks, and come back.
  runTask(a->controller->setCameraEnabled(false));
  timer.restart();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !feedOf(*b, "alice")->videoActive; }, 10000));
  const qint64 stoppedAfter = timer.elapsed();
  EXPECT_LE(stoppedAfter, 2500) << "two 750 ms ticks after the last frame";
  std::printf("video seen stopped %lld ms after the camera went off\n", static_cast<long long>(stoppedAfter));
  runTask(a->controller->setCameraEnabled(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return feedOf(*b, "alice")->videoActive; }, 10000));

  // Bob leaves last: alice's call ends once.
  runTask(b->controller->leaveRoom());
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->everyoneLeft == 1; }, 10000));
  QTest::qWait(1500);
  EXPECT_EQ(a->everyoneLeft, 1);
  EXPECT_EQ(a->controller->endReason(), "everyoneLeft");
  runTask(a->controller->leaveRoom());

  // The gateway keeps none of our sessions (their ids are in the connect lines).
  QList<quint64> ours;
  for (const app::LogEntry& e : app::appLogger().store().entries()) {
    if (e.message.startsWith("connect | ok sessionId=")) ours << e.message.section('=', 1).toULongLong();
  }
  ASSERT_EQ(ours.size(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const Json sessions = adminRequest({{"janus", "list_sessions"}}).value("sessions", Json::array());
    for (quint64 id : ours) {
      if (std::find(sessions.begin(), sessions.end(), id) != sessions.end()) return false;
    }
    return true;
  }, 5000));
  for (quint64 id : ours) {
    const Json handles = adminRequest({{"janus", "list_handles"}, {"session_id", id}});
    EXPECT_EQ(handles.value("janus", ""), "error") << "session " << id << ": " << handles.dump();
  }
}

}  // namespace
