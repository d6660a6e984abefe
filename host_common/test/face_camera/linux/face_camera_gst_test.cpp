// The face camera on the real GStreamer pipeline with a virtual test-pattern
// camera and the steady clock: the start answers the output size, the
// texture gets frames at the pattern's rate and a picture is a still at the
// larger mode's size; a picture camera loops its QR code. And the PNG
// encoder read back by libpng.
#include <gtest/gtest.h>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "channel_testing/channel_harness.h"
#include "gst_camera_kit/gst_cameras.h"
#include "host_common/face_camera/png_encoder.h"
#include "host_common/face_camera_plugin.h"

namespace {

using channel_testing::Answer;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

const EncodableValue* Field(const Answer& answer, const char* key) {
  const auto* map = answer.value.Get<EncodableMap>();
  return map ? engine::FindValue(*map, key) : nullptr;
}

// RGB rows of a PNG through libpng's simplified reader; empty when it does not decode.
std::vector<uint8_t> DecodeRgb(const std::vector<uint8_t>& png, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return rgb;
}

// The plugin on the platform's cameras, without face models, answering on the harness's runner.
std::unique_ptr<host::FaceCameraPlugin> MakeCameraPlugin(channel_testing::ChannelHarness& harness) {
  host::FaceCameraEnvironment environment;
  environment.modelsFolder = "no-models-here";
  environment.cameras = host::MakePlatformCameraSystem();
  environment.makeMarshal = [&harness] { return std::make_unique<host::TaskRunnerFaceCameraMarshal>(harness.runner); };
  return std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                  std::move(environment));
}

TEST(FaceCameraPng, TheFileDecodesToTheFramesRgbValues) {
  const int w = 5, h = 3;
  std::vector<uint8_t> rgba, rgb;
  for (int i = 0; i < w * h; ++i) {
    const uint8_t r = uint8_t(17 * i), g = uint8_t(255 - 3 * i), b = uint8_t(i * i);
    rgba.insert(rgba.end(), {r, g, b, uint8_t(i)});  // alpha is dropped
    rgb.insert(rgb.end(), {r, g, b});
  }
  const std::vector<uint8_t> png = host::EncodeRgbaAsPng(rgba, w, h);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(png[25], 2);  // colour type RGB: no alpha channel
  uint32_t width = 0, height = 0;
  EXPECT_EQ(DecodeRgb(png, width, height), rgb);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 3u);
  EXPECT_TRUE(host::EncodeRgbaAsPng(rgba, w, h + 1).empty());  // too few pixels
}

TEST(FaceCameraGstPipeline, AVirtualPatternCameraStreamsAndTakesAStill) {
  setenv(gst_camera::kMediaTestDevicesVariable, "kind=pattern,name=Pattern,modes=1280x720@30 1920x1080@30", 1);
  channel_testing::ChannelHarness harness;
  std::atomic<int> frames{0};
  harness.engine.textureRegistrar().SetFrameListener([&](int64_t) { ++frames; });
  auto plugin = MakeCameraPlugin(harness);

  const Answer devices = harness.Call(host::kFaceCameraChannel, "listDevices");
  EXPECT_EQ(devices.value, EncodableValue(engine::EncodableList{
                               EncodableMap{{EncodableValue("id"), EncodableValue("test:0")},
                                            {EncodableValue("name"), EncodableValue("Pattern")}}}));

  const Answer start = harness.Call(host::kFaceCameraChannel, "start", EncodableValue(), 10s);
  ASSERT_EQ(start.kind, "success") << start.message;
  EXPECT_EQ(*Field(start, "width"), EncodableValue(int32_t{852}));
  EXPECT_EQ(*Field(start, "height"), EncodableValue(int32_t{480}));
  EXPECT_EQ(*Field(start, "deviceId"), EncodableValue("test:0"));

  // About 30 frames a second once the stream runs.
  harness.RunUntil([&] { return frames.load() >= 3; }, 10s);
  const int before = frames.load();
  const auto began = std::chrono::steady_clock::now();
  harness.RunUntil([] { return false; }, 1s);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double rate = (frames.load() - before) / seconds;
  EXPECT_GT(rate, 20.0);
  EXPECT_LT(rate, 40.0);

  const Answer picture = harness.Call(host::kFaceCameraChannel, "takePicture", EncodableValue(), 10s);
  ASSERT_EQ(picture.kind, "success") << picture.code;
  EXPECT_EQ(*Field(picture, "hiRes"), EncodableValue(true));
  EXPECT_EQ(*Field(picture, "width"), EncodableValue(int32_t{1920}));
  EXPECT_EQ(*Field(picture, "height"), EncodableValue(int32_t{1080}));
  uint32_t width = 0, height = 0;
  EXPECT_FALSE(DecodeRgb(*Field(picture, "bytes")->Get<std::vector<uint8_t>>(), width, height).empty());
  EXPECT_EQ(width, 1920u);
  EXPECT_EQ(height, 1080u);

  // The detection stream is back at its size after the still.
  const int afterStill = frames.load();
  harness.RunUntil([&] { return frames.load() >= afterStill + 3; }, 10s);
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  ASSERT_TRUE(harness.engine.textureRegistrar().CopyFrame(plugin->core().texture_id(), 0, 0, out, w, h));
  EXPECT_EQ(w, 852u);
  EXPECT_EQ(h, 480u);

  EXPECT_EQ(harness.Call(host::kFaceCameraChannel, "stop", EncodableValue(), 10s).kind, "success");
  const Answer logAnswer = harness.Call(host::kFaceCameraChannel, "getLog");
  const auto* log = logAnswer.value.Get<std::string>();
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("CaptureLoop: native types offered: YUY2 1280x720@30, YUY2 1920x1080@30"), std::string::npos)
      << *log;
  EXPECT_NE(log->find("RequestHiResStill: got 1920x1080"), std::string::npos) << *log;
  plugin.reset();
  unsetenv(gst_camera::kMediaTestDevicesVariable);
}

TEST(FaceCameraGstPipeline, APictureCameraLoopsItsImageInQrMode) {
  setenv(gst_camera::kMediaTestDevicesVariable,
         "kind=picture,name=QR,file=" REVIEWER_QR_PNG ",modes=1280x720@15", 1);
  channel_testing::ChannelHarness harness;
  std::atomic<int> frames{0};
  harness.engine.textureRegistrar().SetFrameListener([&](int64_t) { ++frames; });
  auto plugin = MakeCameraPlugin(harness);
  const Answer start = harness.Call(host::kFaceCameraChannel, "start",
                                    EncodableMap{{EncodableValue("mode"), EncodableValue("qr")}}, 10s);
  ASSERT_EQ(start.kind, "success") << start.message;
  EXPECT_EQ(*Field(start, "width"), EncodableValue(int32_t{1280}));
  EXPECT_EQ(*Field(start, "height"), EncodableValue(int32_t{720}));
  harness.RunUntil([&] { return frames.load() >= 3; }, 10s);
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  ASSERT_TRUE(harness.engine.textureRegistrar().CopyFrame(plugin->core().texture_id(), 0, 0, out, w, h));
  // The code's modules: black and white pixels, nothing else but the edges' greys.
  size_t black = 0, white = 0;
  for (size_t i = 0; i < out.size(); i += 4) {
    black += out[i] < 16 && out[i + 1] < 16 && out[i + 2] < 16;
    white += out[i] > 240 && out[i + 1] > 240 && out[i + 2] > 240;
  }
  EXPECT_GT(black, out.size() / 4 / 20);
  EXPECT_GT(white, out.size() / 4 / 2);
  EXPECT_GT(black + white, out.size() / 4 * 95 / 100);
  // ... which read as the reviewer's login-as link.
  const ZXing::Result code = ZXing::ReadBarcode(
      ZXing::ImageView(out.data(), int(w), int(h), ZXing::ImageFormat::RGBX), ZXing::DecodeHints());
  EXPECT_EQ(code.text(), "pelorin://login-as?user-id=REVIEW-ALICE");
  plugin.reset();
  unsetenv(gst_camera::kMediaTestDevicesVariable);
}

}  // namespace
