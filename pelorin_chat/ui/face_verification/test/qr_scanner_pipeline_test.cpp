// The QR scanner of the application over the host's face camera on the real
// GStreamer pipeline, with a virtual camera looping the reviewer's login-as
// code: the scanner starts it, hears the code and stops it, and no code
// arrives once the stop has begun.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <cstdlib>

#include "app_core_kit/fire_and_forget.h"
#include "channel_testing/channel_harness.h"
#include "gst_camera_kit/gst_cameras.h"
#include "host_common/face_camera_plugin.h"
#include "ui/face_verification/windows_face_camera.h"

namespace {

// The result goes out through the pointer, so the optional and the scanner must outlive the
// coroutine. An empty optional means the start has not finished, which keeps a start that answered
// false apart from one still pending.
QCoro::Task<> startInto(app::WindowsQrScanner& scanner, std::optional<bool>* started) {
  QCoro::Task<bool> starting = scanner.start();
  *started = co_await std::move(starting);
}

QCoro::Task<> stopInto(app::WindowsQrScanner& scanner, bool* stopped) {
  QCoro::Task<> stopping = scanner.stop();
  co_await std::move(stopping);
  *stopped = true;
}

TEST(QrScannerPipeline, TheVirtualCameraGivesItsCodeAndNothingAfterTheStop) {
  // QApplication keeps references to argc and argv, so they are static and live as long as it
  // does.
  static int argc = 1;
  static char name[] = "qr_scanner_pipeline_tests";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
  // The literals and REVIEWER_QR_PNG, which must expand to a string literal, join into one device
  // description. Its 1280x720 mode is what the width and height checks below expect.
  setenv(gst_camera::kMediaTestDevicesVariable, "kind=picture,name=QR,file=" REVIEWER_QR_PNG ",modes=1280x720@15", 1);
  channel_testing::ChannelHarness harness;
  host::FaceCameraEnvironment environment;
  environment.modelsFolder = "no-models-here";
  environment.cameras = host::MakePlatformCameraSystem();
  environment.makeMarshal = [&] { return std::make_unique<host::TaskRunnerFaceCameraMarshal>(harness.runner); };
  auto plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                          std::move(environment));
  // Runs the harness's runner and the Qt event loop by turns, since the test's coroutines need
  // both. The condition is read once more at the end, so one met in the last round before the
  // deadline still counts.
  const auto pumpUntil = [&](const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
      harness.runner.RunPendingFor(std::chrono::milliseconds(10));
      QCoreApplication::processEvents();
    }
    return done();
  };

  app::WindowsQrScanner scanner(harness.engine.applicationMessenger());
  QStringList codes;
  QObject::connect(&scanner, &app::WindowsQrScanner::codes, [&codes](const QString& text) { codes << text; });
  std::optional<bool> started;
  app::fireAndForget(startInto(scanner, &started), QStringLiteral("start"));
  ASSERT_TRUE(pumpUntil([&] { return started.has_value(); }, 10000));
  ASSERT_TRUE(*started);
  EXPECT_EQ(scanner.width(), 1280);
  EXPECT_EQ(scanner.height(), 720);
  ASSERT_TRUE(pumpUntil([&] { return !codes.isEmpty(); }, 10000)) << "the looped code is decoded";
  EXPECT_EQ(codes.first(), "pelorin://login-as?user-id=REVIEW-ALICE");

  // Counted before the stop is asked for, with no pumping in between, so a code that arrives while
  // the stop is under way also breaks the comparison below.
  const qsizetype heardBeforeTheStop = codes.size();
  bool stopped = false;
  app::fireAndForget(stopInto(scanner, &stopped), QStringLiteral("stop"));
  ASSERT_TRUE(pumpUntil([&] { return stopped; }, 10000));
  // The condition is never true, so this is a plain wait of 500 ms with both queues running, in
  // which a late code would still reach the list.
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(codes.size(), heardBeforeTheStop) << "no code once the stop has begun";
  plugin.reset();
  unsetenv(gst_camera::kMediaTestDevicesVariable);
}

}  // namespace
