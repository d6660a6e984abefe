// The media test devices setting: the default set, a list of virtual
// cameras with their modes, and values that switch nothing.
#include <gtest/gtest.h>

#include "gst_camera_kit/gst_cameras.h"

namespace {

using gst_camera::CameraMode;
using gst_camera::TestCameraKind;

TEST(MediaTestDevicesSetting, OneOrTrueGiveTheDefaultSet) {
  for (const char* value : {"1", "true", " TRUE "}) {
    const auto cameras = gst_camera::ParseMediaTestDevices(value);
    ASSERT_TRUE(cameras) << value;
    ASSERT_EQ(cameras->size(), 4u);
    EXPECT_EQ((*cameras)[0].name, "Test camera 1");
    EXPECT_EQ((*cameras)[3].kind, TestCameraKind::neverDelivers);
  }
}

TEST(MediaTestDevicesSetting, AListNamesVirtualCamerasWithTheirModes) {
  const auto cameras = gst_camera::ParseMediaTestDevices(
      "kind=pattern, name=Test pattern, modes=1280x720@30 640x480@15 bogus;"
      "kind=picture,name=Reviewer QR,file=/tmp/qr.png;kind=picture,name=No file;kind=laser,name=Unknown");
  ASSERT_TRUE(cameras);
  ASSERT_EQ(cameras->size(), 2u);  // a picture without a file and an unknown kind are left out
  EXPECT_EQ((*cameras)[0].kind, TestCameraKind::moving);
  EXPECT_EQ((*cameras)[0].name, "Test pattern");
  EXPECT_EQ((*cameras)[0].modes,
            (std::vector<CameraMode>{{1280, 720, 30, 1, "YUY2"}, {640, 480, 15, 1, "YUY2"}}));
  EXPECT_EQ((*cameras)[1].kind, TestCameraKind::picture);
  EXPECT_EQ((*cameras)[1].file, "/tmp/qr.png");
  EXPECT_EQ((*cameras)[1].modes, (std::vector<CameraMode>{{1280, 720, 30, 1, "YUY2"}}));  // the default mode
}

TEST(MediaTestDevicesSetting, OtherValuesSwitchNothing) {
  for (const char* value : {"", "0", "false", "kind=laser", "name=only a name"}) {
    EXPECT_FALSE(gst_camera::ParseMediaTestDevices(value)) << value;
  }
}

}  // namespace
