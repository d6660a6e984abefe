// The camera component over real pipelines from the test cameras: the
// picture's size, a recording read back with libavformat, a camera that
// fails to open, one that errors after it started, and the preset sizes.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/media/camera/camera_component.h"
#include "services/media/camera/test/media_probe.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using gst::CameraTestSource;
using Kind = CameraTestSource::Kind;
using testing_support::runTask;

// Runs a nested event loop instead of sleeping, so queued frames and pipeline events still reach
// this thread while real time passes. The fake clock plays no part in it.
void wait(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

class CameraComponentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QGuiApplication keeps references to argc and argv, so both must outlive this function; hence
    // the statics.
    static int argc = 1;
    static char name[] = "camera_component_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QGuiApplication(argc, argv);
  }
  void SetUp() override { component.setOutputFolder(temp.path()); }
  void TearDown() override {
    // Test sources are set through free functions, not on the component, so they would outlast
    // this fixture and leak into the next test.
    gst::setCameraTestSources(std::nullopt);
    gst::setAudioTestSource(std::nullopt);
  }
  // Only lists and creates; the camera opens when the test calls initialize. The source must be
  // set before the listing, which reads it. With an empty list, value(0) gives a default device,
  // so the failed expectation is reported without an out-of-range access.
  int open(CameraTestSource source, bool audio = false) {
    gst::setCameraTestSources(QList<CameraTestSource>{source});
    const QList<gst::CameraDevice> cameras = runTask(component.availableCameras());
    EXPECT_EQ(cameras.size(), 1);
    return component.createCamera(cameras.value(0), ResolutionPreset::high, audio);
  }

  QTemporaryDir temp;
  testing_support::FakeClock clock;
  // Declared after the clock it refers to and after the folder it writes into, so it is destroyed
  // before both.
  CameraComponent component{clock};
};

// In a fresh process (the death test's own start of this program): the
// component made at the program's start leaves GStreamer alone until a camera
// is first listed.
TEST_F(CameraComponentTest, GStreamerStartsWithTheFirstCameraListNotWithTheComponent) {
  // The threadsafe style starts the program anew for the child. A plain fork would inherit a
  // GStreamer already initialised by an earlier test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which step failed: 2 when constructing the component already started
  // GStreamer, 3 when the listing did not find one camera or left GStreamer uninitialised.
  EXPECT_EXIT(
      {
        CameraComponent made(clock);
        if (gst_is_initialized()) std::_Exit(2);
        gst::setCameraTestSources(QList<CameraTestSource>{CameraTestSource{}});
        if (runTask(made.availableCameras()).size() != 1 || !gst_is_initialized()) std::_Exit(3);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CameraComponentTest, APictureIsAJpegOfThePreviewSize) {
  const int id = open(CameraTestSource{.size = QSize(640, 360)});
  const QSize preview = runTask(component.initialize(id));
  // The preview has the source's own size, although the camera was created with the high preset.
  EXPECT_EQ(preview, QSize(640, 360));
  const QString path = runTask(component.takePicture(id));
  EXPECT_TRUE(path.startsWith(temp.path())) << path.toStdString();
  QImageReader reader(path);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), preview);
  runTask(component.dispose(id));
  EXPECT_EQ(component.cameraCount(), 0);
}

TEST_F(CameraComponentTest, ARecordingIsAnMp4WhoseDurationIsRead) {
  for (const bool audio : {false, true}) {
    SCOPED_TRACE(audio ? "with sound" : "without sound");
    // Set in both rounds, so that a missing AAC stream in the first comes from the audio flag and
    // not from a missing source.
    gst::setAudioTestSource(gst::AudioTestSource{});
    const int id = open(CameraTestSource{.size = QSize(320, 240)}, audio);
    runTask(component.initialize(id));
    runTask(component.startVideoRecording(id));
    wait(1200ms);
    const QString path = runTask(component.stopVideoRecording(id));
    const test::MediaProbe p = test::probeMedia(path);
    // Stops here on a probe error, since the codecs and duration below would then say nothing.
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_TRUE(p.codecs.contains("h264")) << p.codecs.join(",").toStdString();
    EXPECT_EQ(p.codecs.contains("aac"), audio) << p.codecs.join(",").toStdString();
    // The bounds lie loosely around the 1.2 seconds waited, as starting and stopping the pipeline
    // shift the recorded length.
    EXPECT_GT(p.seconds, 0.8);
    EXPECT_LT(p.seconds, 2.5);
    // The preview ran on through the recording.
    EXPECT_FALSE(component.latestFrame(id).isNull());
    runTask(component.dispose(id));
  }
}

TEST_F(CameraComponentTest, ACameraThatFailsToOpenThrowsItsDescription) {
  const int id = open(CameraTestSource{.kind = Kind::failsToOpen});
  try {
    runTask(component.initialize(id));
    FAIL() << "opened";
  } catch (const CameraException& e) {
    EXPECT_EQ(e.code, "CameraAccess");
    // The wording may come from the source element or the system, so one of three texts is enough.
    EXPECT_TRUE(e.text().contains("pelorin-test-camera") || e.text().contains("not found", Qt::CaseInsensitive) ||
                e.text().contains("No such file"))
        << e.text().toStdString();
  }
  EXPECT_FALSE(component.isOpen(id));
}

TEST_F(CameraComponentTest, AnErrorAfterStartIsAnErrorEvent) {
  const int id = open(CameraTestSource{.kind = Kind::errorsAfterStart, .size = QSize(320, 240), .errorAfter = 300ms,
                                       .errorText = "unplugged"});
  QStringList errors;
  // Connected before initialize, so an error raised early is not missed.
  QObject::connect(&component, &CameraComponent::cameraError, [&](int camera, const QString& text) {
    EXPECT_EQ(camera, id);
    errors << text;
  });
  runTask(component.initialize(id));
  // Processes events for up to 3 seconds; the source errors after 300 ms. The assertion also keeps
  // first() below from running on an empty list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 3000));
  EXPECT_TRUE(errors.first().startsWith("unplugged")) << errors.first().toStdString();
}

TEST_F(CameraComponentTest, ACameraDisposedWhileOpeningFailsItsOpening) {
  const int id = open(CameraTestSource{.size = QSize(320, 240)});
  // A QCoro task starts running at the call, so the opening is already under way when dispose
  // runs. The task is kept and awaited afterwards to see how it ended.
  QCoro::Task<QSize> opening = component.initialize(id);
  runTask(component.dispose(id));
  EXPECT_THROW(runTask(std::move(opening)), CameraException);
  EXPECT_EQ(component.cameraCount(), 0);
}

// With no sizes offered, the wanted 1280x720 is returned. An exact match wins even over the larger
// 1920x1080. When 640x480 and 800x600 both fall short, the larger of them is taken.
TEST(CameraCaptureSize, TheHighPresetOrTheLargestOffered) {
  const QSize hd(1280, 720);
  EXPECT_EQ(gst::chooseCaptureSize({}, hd), hd);
  EXPECT_EQ(gst::chooseCaptureSize({QSize(640, 480), hd, QSize(1920, 1080)}, hd), hd);
  EXPECT_EQ(gst::chooseCaptureSize({QSize(640, 480), QSize(800, 600)}, hd), QSize(800, 600));
}

}  // namespace
}  // namespace app
