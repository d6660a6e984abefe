// The camera capture screen offscreen over the real camera component and the
// test cameras: photos, recordings, cancelling, the failures, the consent
// watch and its fresh restart, the consent check before opening, and the
// elapsed text; screenshots of the preview, recording and failed states.
#include <gtest/gtest.h>


#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"
#include "services/media/camera/camera_component.h"
#include "services/media/camera/test/media_probe.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/camera_capture/camera_capture_screen.h"
#include "ui/camera_capture/capture_chrome.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using gst::CameraTestSource;
using Kind = CameraTestSource::Kind;

QCoro::Task<> keep(QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>>* out) {
  const std::optional<QString> file = co_await task;
  *out = file;
}

class CaptureScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "camera_capture_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }
  CaptureScreenTest() {
    component.setOutputFolder(temp.path());
    gst::setCameraTestSources(QList<CameraTestSource>{CameraTestSource{.size = QSize(640, 360)}});
    gst::setAudioTestSource(gst::AudioTestSource{});
    windowsConsentReader() = [this](const QString&) { return consent; };
    cameraCapturePermissionDialog() = [this](QWidget*) -> QCoro::Task<> { return permissionSheet(); };
    window = std::make_unique<QWidget>();
    window->resize(480, 640);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 480, 640);
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    kit::ThemeData::install(window.get(), kit::ThemeData::light());
    window->show();
  }
  ~CaptureScreenTest() override {
    window.reset();
    settle();
    EXPECT_TRUE(QTest::qWaitFor([this] { return component.cameraCount() == 0; }, 2000)) << "a camera stayed open";
    gst::setCameraTestSources(std::nullopt);
    gst::setAudioTestSource(std::nullopt);
    windowsConsentReader() = platformConsentStatus;
    cameraCapturePermissionDialog() = nullptr;
  }
  QCoro::Task<> permissionSheet() {
    ++sheets;
    consent = consentAfterSheet;
    co_return;
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  QWidget* page() const { return navigator->routes().first()->view(); }
  CameraCaptureDeps deps() { return CameraCaptureDeps{&component, &clock}; }
  CameraCaptureScreen* open(CameraCaptureMode mode) {
    runner = std::make_unique<QCoro::Task<>>(keep(showCameraCaptureScreen(page(), mode, deps()), &result));
    settle();
    return screen();
  }
  CameraCaptureScreen* screen() const {
    kit::Route* top = navigator->current();
    if (!top || !top->view()) return nullptr;
    if (auto* s = qobject_cast<CameraCaptureScreen*>(top->view())) return s;
    return top->view()->findChild<CameraCaptureScreen*>();
  }
  bool waitReady(CameraCaptureScreen* s) {
    return QTest::qWaitFor([s] { return s->shown() == CameraCaptureScreen::Shown::preview; }, 5000);
  }
  bool waitClosed() {
    return QTest::qWaitFor([this] { return result.has_value(); }, 8000);
  }
  QStringList filesIn(const QString& pattern) const { return QDir(temp.path()).entryList({pattern}, QDir::Files); }
  void save(const QString& name) {
    const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/camera_capture");
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png"));
  }

  QTemporaryDir temp;
  testing_support::FakeClock clock;
  CameraComponent component{clock};
  WindowsPermissionState consent = WindowsPermissionState::granted;
  WindowsPermissionState consentAfterSheet = WindowsPermissionState::denied;
  int sheets = 0;
  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  std::optional<std::optional<QString>> result;
  std::unique_ptr<QCoro::Task<>> runner;
  const AppLocalizations t = textsFor(nullptr);
};

TEST_F(CaptureScreenTest, APhotoIsAJpegOfThePreviewSizeAndADoublePressTakesOne) {
  CameraCaptureScreen* s = open(CameraCaptureMode::photo);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->topBar()->title(), t.takePhoto());
  ASSERT_TRUE(waitReady(s));
  EXPECT_EQ(s->captureButton()->text(), t.captureShutter());
  QTest::mouseClick(s->captureButton(), Qt::LeftButton);
  EXPECT_TRUE(s->busy());
  EXPECT_FALSE(s->captureButton()->isEnabled());
  QTest::mouseClick(s->captureButton(), Qt::LeftButton);
  s->onCapturePressed();
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(result->has_value());
  QImageReader reader(**result);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(640, 360));
  EXPECT_EQ(filesIn("CAP_*").size(), 1);
}

TEST_F(CaptureScreenTest, RecordThenStopGivesAnMp4AndAPressWhileStartingDoesNothing) {
  CameraCaptureScreen* s = open(CameraCaptureMode::video);
  ASSERT_TRUE(waitReady(s));
  EXPECT_EQ(s->captureButton()->text(), t.captureStartRecording());
  // The second press lands while the start request runs.
  s->onCapturePressed();
  s->onCapturePressed();
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->recording(); }, 5000));
  QTest::qWait(300);
  EXPECT_FALSE(s->errorText().has_value()) << s->errorText().value_or("").toStdString();
  EXPECT_TRUE(s->indicatorShown());
  EXPECT_EQ(s->captureButton()->text(), t.captureStopRecording());
  EXPECT_EQ(s->elapsedText(), "00:00");
  clock.advance(59'000ms);
  EXPECT_EQ(s->elapsedText(), "00:59");
  clock.advance(1'000ms);
  EXPECT_EQ(s->elapsedText(), "01:00");
  QTest::qWait(700);
  s->onCapturePressed();
  EXPECT_TRUE(s->busy());
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(result->has_value());
  EXPECT_TRUE((*result)->endsWith(".mp4"));
  EXPECT_GT(test::probeMedia(**result).seconds, 0.5);
}

TEST_F(CaptureScreenTest, CancelWhileRecordingLeavesNoFileAndReturnsNone) {
  CameraCaptureScreen* s = open(CameraCaptureMode::video);
  ASSERT_TRUE(waitReady(s));
  s->onCapturePressed();
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->recording(); }, 5000));
  QTest::qWait(400);
  QTest::mouseClick(s->topBar()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitClosed());
  EXPECT_FALSE(result->has_value());
  ASSERT_TRUE(QTest::qWaitFor([this] { return component.cameraCount() == 0; }, 3000));
  QTest::qWait(300);
  EXPECT_EQ(filesIn("REC_*"), QStringList());
}

TEST_F(CaptureScreenTest, OpeningFailuresShowTheirText) {
  struct Case {
    const char* what;
    QList<CameraTestSource> cameras;
    bool withDescription;
  };
  for (const Case& c : {Case{"no camera", {}, false},
                        Case{"fails to open", {CameraTestSource{.kind = Kind::failsToOpen}}, true}}) {
    SCOPED_TRACE(c.what);
    result.reset();
    gst::setCameraTestSources(c.cameras);
    CameraCaptureScreen* s = open(CameraCaptureMode::photo);
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->shown() == CameraCaptureScreen::Shown::failed; }, 5000));
    const QString text = s->errorText().value_or("");
    if (c.withDescription) {
      EXPECT_TRUE(text.startsWith(t.cameraOpenFailed() + ": ")) << text.toStdString();
      EXPECT_GT(text.size(), t.cameraOpenFailed().size() + 2);
    } else {
      EXPECT_EQ(text, t.cameraOpenFailed());
    }
    EXPECT_TRUE(s->captureButton()->isHidden());
    EXPECT_FALSE(s->consentWatchRunning());
    s->onCancel();
    ASSERT_TRUE(waitClosed());
  }
}

TEST_F(CaptureScreenTest, AnErrorEventAfterStartShowsItsTextAndEndsTheRecording) {
  gst::setCameraTestSources(QList<CameraTestSource>{
      CameraTestSource{.kind = Kind::errorsAfterStart, .size = QSize(320, 240), .errorAfter = 1500ms, .errorText = "unplugged"}});
  CameraCaptureScreen* s = open(CameraCaptureMode::video);
  ASSERT_TRUE(waitReady(s));
  s->onCapturePressed();
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->recording(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->errorText().has_value(); }, 5000));
  EXPECT_EQ(*s->errorText(), "unplugged");
  EXPECT_FALSE(s->recording());
  EXPECT_FALSE(s->indicatorShown());
  EXPECT_FALSE(s->busy());
}

TEST_F(CaptureScreenTest, DeniedConsentWaitsAndANewCameraComesBackWithoutClosing) {
  gst::setCameraTestSources(QList<CameraTestSource>{
      CameraTestSource{.kind = Kind::errorsAfterStart, .size = QSize(320, 240), .errorAfter = 200ms}});
  CameraCaptureScreen* s = open(CameraCaptureMode::photo);
  ASSERT_TRUE(waitReady(s));
  consent = WindowsPermissionState::denied;
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->errorText().has_value(); }, 5000));
  EXPECT_EQ(*s->errorText(), t.faceCameraAccessDenied());
  EXPECT_TRUE(s->consentWatchRunning());
  const int first = s->cameraId();
  clock.advance(1000ms);  // still denied
  EXPECT_TRUE(s->consentWatchRunning());
  gst::setCameraTestSources(QList<CameraTestSource>{CameraTestSource{.size = QSize(320, 240)}});
  consent = WindowsPermissionState::granted;
  clock.advance(1000ms);  // the check that sees it back
  EXPECT_FALSE(s->consentWatchRunning());
  clock.advance(499ms);
  EXPECT_EQ(s->cameraId(), first);
  clock.advance(1ms);
  EXPECT_NE(s->cameraId(), first);
  EXPECT_FALSE(s->errorText().has_value());
  ASSERT_TRUE(waitReady(s));
  EXPECT_EQ(screen(), s);
  EXPECT_FALSE(result.has_value());
}

TEST_F(CaptureScreenTest, TheConsentBeforeOpening) {
  struct Case {
    WindowsPermissionState before, afterSheet;
    bool allowed;
    int sheets;
  };
  using W = WindowsPermissionState;
  for (const Case& c : {Case{W::notDetermined, W::denied, true, 0}, Case{W::granted, W::denied, true, 0},
                        Case{W::denied, W::denied, false, 1}, Case{W::denied, W::notDetermined, true, 1}}) {
    consent = c.before;
    consentAfterSheet = c.afterSheet;
    sheets = 0;
    EXPECT_EQ(testing_support::runTask(ensureWindowsCameraConsent(page())), c.allowed);
    EXPECT_EQ(sheets, c.sheets);
  }
  // Still denied after the sheet: the screen never opens and the caller gets none.
  consent = W::denied;
  consentAfterSheet = W::denied;
  EXPECT_EQ(testing_support::runTask(captureDesktopPhoto(page(), deps())), std::nullopt);
  EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(CaptureScreenTest, AScreenClosedWhileOpeningDisposesTheCamera) {
  // A camera that opens but never delivers a frame: the screen stays opening
  // however fast the machine is.
  gst::setCameraTestSources(QList<CameraTestSource>{CameraTestSource{.kind = Kind::neverDelivers, .size = QSize(640, 360)}});
  CameraCaptureScreen* s = open(CameraCaptureMode::photo);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([this] { return component.cameraCount() == 1; }, 3000));
  EXPECT_FALSE(s->ready());
  navigator->pop();
  ASSERT_TRUE(waitClosed());
  ASSERT_TRUE(QTest::qWaitFor([this] { return component.cameraCount() == 0; }, 3000));
  QTest::qWait(300);
  EXPECT_EQ(component.cameraCount(), 0);
}

TEST(CaptureElapsedText, MinutesThenHours) {
  const std::pair<qint64, const char*> cases[] = {{7, "00:07"}, {59, "00:59"}, {60, "01:00"}, {765, "12:45"},
                                                  {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatElapsed(std::chrono::seconds(seconds)), text) << seconds;
}

TEST_F(CaptureScreenTest, Screenshots) {
  CameraCaptureScreen* s = open(CameraCaptureMode::video);
  ASSERT_TRUE(waitReady(s));
  QTest::qWait(200);
  save("capture_preview");
  s->onCapturePressed();
  ASSERT_TRUE(QTest::qWaitFor([s] { return s->recording(); }, 5000));
  clock.advance(7'000ms);
  QTest::qWait(200);
  save("capture_recording");
  s->onCancel();
  ASSERT_TRUE(waitClosed());
  result.reset();
  gst::setCameraTestSources(QList<CameraTestSource>{CameraTestSource{.kind = Kind::failsToOpen}});
  CameraCaptureScreen* failed = open(CameraCaptureMode::photo);
  ASSERT_TRUE(QTest::qWaitFor([failed] { return failed->errorText().has_value(); }, 5000));
  save("capture_failed");
}

}  // namespace
}  // namespace app
