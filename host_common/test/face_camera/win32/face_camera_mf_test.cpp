// The face camera on Media Foundation without any camera (Wine has none):
// "start" fails after about 3 s of the test clock with the enumeration's
// "no cameras found" line, "listDevices" answers an empty list, and a
// picture without any frame fails.
#include "face_camera_test_support.h"

using namespace face_camera_testing;

namespace {

class FaceCameraMediaFoundationTest : public FaceCameraFixture {
 protected:
  void SetUp() override { platformCameras = host::MakePlatformCameraSystem(); }
  void MakeOnPlatformCameras() {
    host::FaceCameraEnvironment environment = Environment();
    environment.cameras = platformCameras;
    plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                      std::move(environment));
  }
  std::shared_ptr<host::CameraSystem> platformCameras;
};

TEST_F(FaceCameraMediaFoundationTest, WithoutCamerasStartFailsWithTheNoCamerasLine) {
  MakeOnPlatformCameras();
  const Answer devices = Call("listDevices");
  EXPECT_EQ(devices.value, EncodableValue(engine::EncodableList{}));

  Answer answer;
  Send("start", EncodableValue(), answer);
  harness.RunUntil([&] { return Has(LogText(), "no cameras found"); });
  ASSERT_TRUE(Drive([&] { return answer.count > 0; }));
  EXPECT_EQ(answer.code, "camera_start_failed");
  EXPECT_EQ(answer.message, "Could not open the camera or read a frame");
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "CaptureLoop: MFStartup OK")) << log;
  EXPECT_TRUE(Has(log, ", devices=0 \xE2\x80\x94 no cameras found")) << log;
  const long waited = LoggedAt(log, "Start: capture thread did not report dimensions") -
                      LoggedAt(log, "start worker: lifecycle mutex acquired");
  EXPECT_GE(waited, 2980) << log;
  EXPECT_LE(waited, 3020) << log;

  const Answer picture = Drive("takePicture");
  EXPECT_EQ(picture.code, "capture_failed");
}

}  // namespace
