// The engine end to end inside the calls' network namespace: two peer
// connections exchange the test sources' audio and video over host
// candidates and over the TURN server alone; the receiver's inbound video
// counts decoded frames, which stop while the sender's transceiver is
// inactive; replaceTrack keeps the sender; the renderer shows 1280x720; a
// null sink loaded into the sound server fires devicechange; an output chosen
// while the remote audio opens its stream is taken.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst/engine_parts.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/pulse_streams.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app::webrtc;
using testing_support::runTask;

template <typename T>
T await(QCoro::Task<T> task) {
  return runTask(std::move(task));
}
void await(QCoro::Task<> task) { runTask(std::move(task)); }

// The TURN server of the fixture, as a room's ICE server.
IceServer fixtureTurn() {
  const QUrl url(qEnvironmentVariable("PELORIN_CALLS_TURN_URL"));
  return IceServer{QStringLiteral("turn:%1:%2?transport=udp").arg(url.host()).arg(url.port()), url.userName(),
                   url.password()};
}

// One side of a call: a connection with the local camera and microphone.
struct Side {
  PeerConnectionPtr pc;
  StreamPtr local;
  StreamPtr remote;
  QList<TrackPtr> remoteTracks;
  QList<IceCandidate> early;  // candidates from the other side before its description
  bool described = false;
};

class EngineNetnsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::ensureCoreApp();
    app::gst::setCameraTestSources(QList<app::gst::CameraTestSource>{
        {.kind = app::gst::CameraTestSource::Kind::moving, .name = QStringLiteral("Pattern one")},
        {.kind = app::gst::CameraTestSource::Kind::moving, .name = QStringLiteral("Pattern two")}});
    app::gst::setAudioTestSource(app::gst::AudioTestSource{.levelDb = -12});
  }

  void SetUp() override { ASSERT_FALSE(qEnvironmentVariable("PELORIN_CALLS_TURN_URL").isEmpty()); }

  void TearDown() override {
    for (Side* side : {&a, &b}) {
      if (side->pc) side->pc->close();
      if (side->local) {
        for (const TrackPtr& t : side->local->getTracks()) t->stop();
      }
    }
    // Let the removed taps and pipelines finish on the event loop.
    QCoreApplication::processEvents();
  }

  // A connection with the camera and the microphone; none without a camera.
  void open(Side& side, const PeerConnectionConfiguration& configuration, const QString& camera) {
    side.pc = await(engine->createPeerConnection(configuration));
    if (!camera.isEmpty()) {
      VideoConstraints video;
      video.sourceId = camera;
      side.local = await(engine->mediaDevices().getUserMedia(MediaConstraints{true, video}));
      for (const TrackPtr& track : side.local->getTracks()) side.pc->addTrack(track, side.local);
    }
    QObject::connect(side.pc.get(), &PeerConnection::track, side.pc.get(), [&side](TrackPtr track, StreamPtr stream) {
      side.remote = stream;
      side.remoteTracks << track;
    });
  }

  static void relay(Side& from, Side& to) {
    QObject::connect(from.pc.get(), &PeerConnection::iceCandidate, from.pc.get(), [&to](const IceCandidate& candidate) {
      if (!to.described) {
        to.early << candidate;
        return;
      }
      await(to.pc->addCandidate(candidate));
    });
  }

  static void described(Side& side) {
    side.described = true;
    for (const IceCandidate& candidate : std::exchange(side.early, {})) await(side.pc->addCandidate(candidate));
  }

  // Offer from a, answer from b, candidates both ways; until both are connected.
  void connect(const PeerConnectionConfiguration& configuration, const QString& cameraOfA = QStringLiteral("test:0"),
               OfferOptions options = {}) {
    open(a, configuration, cameraOfA);
    open(b, configuration, QStringLiteral("test:1"));
    relay(a, b);
    relay(b, a);
    const SessionDescription offer = await(a.pc->createOffer(options));
    ASSERT_EQ(offer.type, "offer");
    await(a.pc->setLocalDescription(offer));
    await(b.pc->setRemoteDescription(offer));
    described(b);
    const SessionDescription answer = await(b.pc->createAnswer());
    await(b.pc->setLocalDescription(answer));
    await(a.pc->setRemoteDescription(answer));
    described(a);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return a.pc->connectionState() == PeerConnectionState::Connected &&
                 b.pc->connectionState() == PeerConnectionState::Connected;
        },
        30000))
        << "a: " << stateName(a.pc->connectionState()).toStdString()
        << " b: " << stateName(b.pc->connectionState()).toStdString();
  }

  static std::optional<StatsReport> inbound(const PeerConnectionPtr& pc, const char* kind) {
    for (const StatsReport& report : await(pc->getStats())) {
      if (report.type == QLatin1String("inbound-rtp") && report.values.value("kind", std::string()) == kind) return report;
    }
    return std::nullopt;
  }
  static qint64 counter(const PeerConnectionPtr& pc, const char* kind, const char* key) {
    const std::optional<StatsReport> report = inbound(pc, kind);
    return report && report->values.contains(key) ? report->values[key].get<qint64>() : -1;
  }
  // True once the counter grows past its value now.
  static bool grows(const PeerConnectionPtr& pc, const char* kind, const char* key) {
    const qint64 start = counter(pc, kind, key);
    return QTest::qWaitFor([&] { return counter(pc, kind, key) > std::max<qint64>(start, 0); }, 15000);
  }
  // The candidate type of the local end of each pair, read as W3C stats are.
  static QStringList localCandidates(const PeerConnectionPtr& pc) {
    const QList<StatsReport> reports = await(pc->getStats());
    QHash<QString, StatsReport> byId;
    for (const StatsReport& r : reports) byId.insert(r.id, r);
    QStringList types;
    for (const StatsReport& r : reports) {
      if (r.type != QLatin1String("candidate-pair") || !r.values.value("nominated", false)) continue;
      const StatsReport local = byId.value(QString::fromStdString(r.values.value("localCandidateId", std::string())));
      if (local.type == QLatin1String("local-candidate")) {
        types << QString::fromStdString(local.values.value("candidateType", std::string()));
      }
    }
    return types;
  }
  // True once two readings half a second apart are equal.
  static bool stops(const PeerConnectionPtr& pc, const char* kind, const char* key) {
    qint64 last = counter(pc, kind, key);
    for (int i = 0; i < 30; ++i) {
      QTest::qWait(500);
      const qint64 now = counter(pc, kind, key);
      if (now == last) return true;
      last = now;
    }
    return false;
  }

  std::unique_ptr<Engine> engine = makeGstEngine();
  Side a, b;
};

TEST_F(EngineNetnsTest, HostCandidatesCarryAudioAndVideoBothWaysAndTheVideoFollowsTheTransceiver) {
  connect(PeerConnectionConfiguration{});
  ASSERT_TRUE(QTest::qWaitFor([this] { return a.remoteTracks.size() == 2 && b.remoteTracks.size() == 2; }, 15000));
  for (Side* side : {&a, &b}) {
    EXPECT_TRUE(grows(side->pc, "video", "framesDecoded"));
    EXPECT_TRUE(grows(side->pc, "audio", "packetsReceived"));
    EXPECT_EQ(localCandidates(side->pc), QStringList{"host"});
  }

  RendererPtr renderer = engine->createRenderer();
  await(renderer->initialize());
  ASSERT_TRUE(renderer->textureId());
  renderer->setSrcObject(b.remote);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !renderer->frame().isNull(); }, 15000));
  EXPECT_EQ(renderer->currentFrame().width, 1280);
  EXPECT_EQ(renderer->currentFrame().height, 720);
  EXPECT_EQ(renderer->frame().size(), QSize(1280, 720));
  EXPECT_EQ(renderer->srcObject(), b.remote);

  TransceiverPtr video;
  for (const TransceiverPtr& t : a.pc->getTransceivers()) {
    if (t->kind() == QLatin1String("video")) video = t;
  }
  ASSERT_TRUE(video);
  EXPECT_EQ(video->direction(), "sendrecv");
  video->setDirection(QStringLiteral("inactive"));
  EXPECT_TRUE(stops(b.pc, "video", "framesDecoded"));
  video->setDirection(QStringLiteral("sendrecv"));
  EXPECT_TRUE(grows(b.pc, "video", "framesDecoded"));

  // The second pattern camera in place of the first: the same sender sends it.
  const SenderPtr sender = video->sender();
  VideoConstraints other;
  other.sourceId = QStringLiteral("test:1");
  StreamPtr second = await(engine->mediaDevices().getUserMedia(MediaConstraints{false, other}));
  const TrackPtr replacement = second->getVideoTracks().first();
  EXPECT_EQ(replacement->settings().deviceId, "test:1");
  await(sender->replaceTrack(replacement));
  EXPECT_EQ(sender->track(), replacement);
  EXPECT_TRUE(a.pc->getSenders().contains(sender));
  EXPECT_TRUE(grows(b.pc, "video", "framesDecoded"));
  renderer->dispose();
  replacement->stop();
}

TEST_F(EngineNetnsTest, TheTurnServerAloneCarriesTheCallUnderTheRelayPolicy) {
  PeerConnectionConfiguration relayOnly;
  relayOnly.iceServers = {fixtureTurn()};
  relayOnly.iceTransportPolicy = QStringLiteral("relay");
  connect(relayOnly);
  EXPECT_TRUE(grows(b.pc, "video", "framesDecoded"));
  EXPECT_TRUE(grows(a.pc, "audio", "packetsReceived"));
  for (Side* side : {&a, &b}) EXPECT_EQ(localCandidates(side->pc), QStringList{"relay"});
}

TEST_F(EngineNetnsTest, AnOfferToReceiveOnlyGetsTheAnswerersAudioAndVideo) {
  connect(PeerConnectionConfiguration{}, QString(), OfferOptions{true, true});
  QStringList directions;
  for (const TransceiverPtr& t : a.pc->getTransceivers()) directions << t->kind() + QLatin1Char(' ') + t->direction();
  EXPECT_EQ(directions, (QStringList{"audio recvonly", "video recvonly"}));
  EXPECT_TRUE(grows(a.pc, "video", "framesDecoded"));
  EXPECT_TRUE(grows(a.pc, "audio", "packetsReceived"));
  EXPECT_TRUE(b.remoteTracks.isEmpty());
}

TEST_F(EngineNetnsTest, ANullSinkLoadedIntoTheSoundServerFiresDevicechangeAndIsListed) {
  const auto outputs = [this] {
    QStringList ids;
    for (const MediaDeviceInfo& d : await(engine->mediaDevices().enumerateDevices())) {
      if (d.kind == QLatin1String("audiooutput")) ids << d.deviceId;
    }
    return ids;
  };
  const QStringList before = outputs();
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(before.first(), "default");
  EXPECT_TRUE(before.contains("pelorin_null"));
  int changes = 0;
  QObject watching;
  QObject::connect(&engine->mediaDevices(), &MediaDevices::devicechange, &watching, [&changes] { ++changes; });
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=pelorin_null_engine")});
  ASSERT_TRUE(pactl.waitForFinished(10000));
  const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(module.isEmpty()) << pactl.readAllStandardError().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 10000));
  EXPECT_TRUE(outputs().contains("pelorin_null_engine"));
  EXPECT_TRUE(await(engine->mediaDevices().selectAudioOutput(QStringLiteral("pelorin_null_engine"))));
  EXPECT_FALSE(await(engine->mediaDevices().selectAudioOutput(QStringLiteral("no_such_sink"))));
  QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
}

// The output is chosen at varying moments after a remote track starts to
// play, so that some choices come while its stream on the sound server is
// still being made: none may hang the sound server's connection, and the
// last choice holds.
TEST_F(EngineNetnsTest, AnOutputChosenWhileTheAudioOpensIsTaken) {
  const StreamPtr microphone = await(engine->mediaDevices().getUserMedia(MediaConstraints{true, std::nullopt}));
  const auto track = std::dynamic_pointer_cast<gstengine::Track>(microphone->getTracks().first());
  ASSERT_TRUE(track);
  gstengine::AudioOutput output;
  std::shared_ptr<void> player;
  QString chosen;
  for (int i = 0; i < 60; ++i) {
    player.reset();
    player = output.play(track->feed());
    ASSERT_TRUE(player);
    QThread::usleep((i % 20) * 500);
    chosen = i % 2 ? QStringLiteral("pelorin_null_2") : QStringLiteral("pelorin_null");
    output.setDevice(chosen);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return testing_support::ownStreamSinks() == QStringList{chosen}; }, 10000))
      << testing_support::ownStreamSinks().join(',').toStdString();
  player.reset();
  track->stop();
}

}  // namespace
