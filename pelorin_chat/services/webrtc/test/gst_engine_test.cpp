// The engine's local side on the test devices: the device list, getUserMedia
// with the chosen camera, a camera that fails to open, the camera that never
// delivers a frame, the renderer's frames, the setting that switches the
// program to the test devices, and the reshaping of webrtcbin's statistics.
#include <gtest/gtest.h>

#include <QTest>

#include "config/app_settings.h"
#include "services/gst/media_test_devices.h"
#include "services/webrtc/gst/stats_shape.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app::webrtc;
using app::gst::CameraTestSource;
using testing_support::runTask;

class GstEngineTest : public ::testing::Test {
 protected:
  GstEngineTest() {
    testing_support::ensureCoreApp();
    app::gst::setCameraTestSources(QList<CameraTestSource>{
        {.kind = CameraTestSource::Kind::moving, .name = QStringLiteral("Pattern"), .size = QSize(640, 360)},
        {.kind = CameraTestSource::Kind::neverDelivers, .name = QStringLiteral("Silent"), .size = QSize(640, 360)},
        {.kind = CameraTestSource::Kind::failsToOpen, .name = QStringLiteral("Broken")}});
    app::gst::setAudioTestSource(app::gst::AudioTestSource{});
  }
  ~GstEngineTest() override {
    for (const StreamPtr& s : streams) {
      for (const TrackPtr& t : s->getTracks()) t->stop();
    }
    app::gst::setCameraTestSources(std::nullopt);
    app::gst::setAudioTestSource(std::nullopt);
  }
  StreamPtr camera(const QString& id) {
    VideoConstraints video;
    video.width = 640;
    video.height = 360;
    video.sourceId = id;
    StreamPtr stream = runTask(engine->mediaDevices().getUserMedia(MediaConstraints{false, video}));
    streams << stream;
    return stream;
  }

  std::unique_ptr<Engine> engine = makeGstEngine();
  QList<StreamPtr> streams;
};

TEST_F(GstEngineTest, TheDeviceListHasTheTestCamerasAndTheTestMicrophone) {
  QStringList videos, audios;
  for (const MediaDeviceInfo& d : runTask(engine->mediaDevices().enumerateDevices())) {
    if (d.kind == QLatin1String("videoinput")) videos << d.deviceId + QLatin1Char('=') + d.label;
    if (d.kind == QLatin1String("audioinput")) audios << d.deviceId;
  }
  EXPECT_EQ(videos, (QStringList{"test:0=Pattern", "test:1=Silent", "test:2=Broken"}));
  EXPECT_EQ(audios, QStringList{"test:audio"});
}

TEST_F(GstEngineTest, TheRendererShowsThePatternAndNothingOfTheCameraThatNeverDelivers) {
  StreamPtr pattern = camera(QStringLiteral("test:0"));
  StreamPtr silent = camera(QStringLiteral("test:1"));
  ASSERT_EQ(pattern->getVideoTracks().size(), 1);
  EXPECT_EQ(pattern->getVideoTracks().first()->settings().deviceId, "test:0");
  EXPECT_EQ(silent->getVideoTracks().first()->label(), "Silent");

  RendererPtr shown = engine->createRenderer();
  RendererPtr dark = engine->createRenderer();
  EXPECT_FALSE(shown->textureId());
  runTask(shown->initialize());
  runTask(dark->initialize());
  EXPECT_NE(shown->textureId(), dark->textureId());
  int valueChanges = 0;
  QObject::connect(shown.get(), &VideoRenderer::frameValueChanged, shown.get(), [&valueChanges] { ++valueChanges; });
  dark->setSrcObject(silent);
  shown->setSrcObject(pattern);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->frame().isNull(); }, 10000));
  EXPECT_EQ(shown->frame().size(), QSize(640, 360));
  EXPECT_EQ(shown->currentFrame().width, 640);
  EXPECT_EQ(valueChanges, 1);
  // Wait for a few more pattern frames: the silent camera has had the same time.
  const QImage first = shown->frame();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->frame().constBits() != first.constBits(); }, 10000));
  EXPECT_TRUE(dark->frame().isNull());
  EXPECT_EQ(dark->currentFrame().width, 0);

  // The enabled flag reads back.
  pattern->getVideoTracks().first()->setEnabled(false);
  EXPECT_FALSE(pattern->getVideoTracks().first()->enabled());

  shown->dispose();
  EXPECT_FALSE(shown->textureId());
  EXPECT_THROW(shown->setSrcObject(pattern), DisposedError);
}

TEST_F(GstEngineTest, ACameraThatFailsToOpenFailsGetUserMedia) {
  VideoConstraints video;
  video.sourceId = QStringLiteral("test:2");
  EXPECT_THROW(runTask(engine->mediaDevices().getUserMedia(MediaConstraints{false, video})), EngineError);
}

TEST_F(GstEngineTest, TheSettingSwitchesToThreePatternsTheSilentCameraAndTheSine) {
  app::gst::setCameraTestSources(std::nullopt);
  app::gst::setAudioTestSource(std::nullopt);
  qputenv("PELORIN_MEDIA_TEST_DEVICES", "0");
  app::reloadAppSettings();
  EXPECT_FALSE(app::gst::applyMediaTestDevicesSetting());
  EXPECT_FALSE(app::gst::audioTestSource());
  qputenv("PELORIN_MEDIA_TEST_DEVICES", "1");
  app::reloadAppSettings();
  EXPECT_TRUE(app::gst::applyMediaTestDevicesSetting());
  qunsetenv("PELORIN_MEDIA_TEST_DEVICES");
  QStringList names;
  for (const app::gst::CameraDevice& c : app::gst::listCameras()) names << c.id + QLatin1Char('=') + c.name;
  EXPECT_EQ(names, (QStringList{"test:0=Test camera 1", "test:1=Test camera 2", "test:2=Test camera 3",
                                "test:3=Silent test camera"}));
  ASSERT_TRUE(app::gst::audioTestSource());
  EXPECT_EQ(app::gst::audioTestSource()->kind, app::gst::AudioTestSource::Kind::sine);
}

TEST(StatsShape, KindsBySsrcDecodedFramesAndThePairInW3cShape) {
  using app::webrtc::gstengine::shapeStats;
  using Json = nlohmann::ordered_json;
  QList<StatsReport> reports = {
      {"in-1", "inbound-rtp", 1, Json{{"ssrc", 11}, {"kind", "audio"}}},
      {"in-2", "inbound-rtp", 1, Json{{"ssrc", 22}, {"kind", "audio"}}},
      {"out-3", "outbound-rtp", 1, Json{{"ssrc", 33}, {"kind", "audio"}}},
      {"ice-candidate-local_1", "remote-candidate", 1, Json{{"candidateType", "relay"}, {"url", "127.0.0.2"}}},
      {"ice-candidate-remote_1", "local-candidate", 1, Json{{"candidateType", "host"}}},
      {"pair", "candidate-pair", 1,
       Json{{"localCandidateId", "ice-candidate-local_1"}, {"remoteCandidateId", "ice-candidate-remote_1"}}},
  };
  QHash<quint32, app::webrtc::gstengine::SsrcFacts> facts;
  facts.insert(11, {"audio", -1, 0, 0});
  facts.insert(22, {"video", 42, 1280, 720});
  facts.insert(33, {"video", -1, 0, 0});
  shapeStats(reports, facts, true);
  EXPECT_EQ(reports[0].values["kind"], "audio");
  EXPECT_FALSE(reports[0].values.contains("framesDecoded"));
  EXPECT_EQ(reports[1].values.dump(),
            R"({"ssrc":22,"kind":"video","mediaType":"video","framesDecoded":42,"frameWidth":1280,"frameHeight":720})");
  EXPECT_EQ(reports[2].values["kind"], "video");
  EXPECT_EQ(reports[5].values.dump(),
            R"({"localCandidateId":"ice-candidate-local_1","remoteCandidateId":"ice-candidate-remote_1","state":"succeeded","nominated":true})");
  EXPECT_EQ(reports[3].type, "local-candidate");
  EXPECT_EQ(reports[4].type, "remote-candidate");
  EXPECT_EQ(app::webrtc::gstengine::camelCase("packets-received"), "packetsReceived");
}

}  // namespace
