// The face camera's method table through the messenger: defaults of the
// arguments, the answers given at once, the models folder.
#include <cmath>
#include <limits>

#include "face_camera_test_support.h"
#include "host_common/face_camera/models_folder.h"

using channel_testing::Args;
using namespace face_camera_testing;

namespace {

// Sends method calls through the fixture and compares each answer with the state it leaves in the
// core, the analyzer or the scripted camera. Make() builds the plug-in, but the analyzer appears
// with the first start, so tests that look into it start the camera first and stop it at the end.
// Tables of cases put the state to a known value, or stop the camera, between rows so that no row
// leans on the one before. The path functions at the end need no plug-in.
class FaceCameraPluginTest : public FaceCameraFixture {};

TEST_F(FaceCameraPluginTest, SetQrRoiKeepsFractionsInZeroToOneAndDefaultsTheRest) {
  Make();
  // NaN compares false with everything, so a check written as "reject if below or above" would let
  // it through. The row with it expects the default 1.0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    EncodableValue args;
    double w, h;
  } cases[] = {
      {Args({{"w", 0.5}, {"h", 0.0}}), 0.5, 1.0},
      {Args({{"w", int32_t{1}}, {"h", 0.25}}), 1.0, 0.25},  // an integer counts as absent
      {Args({{"w", int32_t{0}}, {"h", 1.0}}), 1.0, 1.0},
      {Args({{"w", 1.5}, {"h", -0.1}}), 1.0, 1.0},
      {Args({{"w", nan}, {"h", 0.3}}), 1.0, 0.3},
      {Args({{"w", 0.4}}), 0.4, 1.0},
      {EncodableValue("not a map"), 1.0, 1.0},
  };
  for (const auto& c : cases) {
    // 0.7 appears in no row, so a side that the call failed to set would show up as 0.7 instead of
    // the default 1.0. For {w: 0.4} the width becomes 0.4 and the height goes back to 1.0, not to
    // the earlier value.
    plugin->core().SetQrRoi(0.7, 0.7);
    Answer answer = Call("setQrRoi", c.args);
    EXPECT_EQ(answer.kind, "success");
    EXPECT_TRUE(answer.value.IsNull());
    EXPECT_EQ(plugin->core().qr_roi_w(), c.w);
    EXPECT_EQ(plugin->core().qr_roi_h(), c.h);
  }
}

// The runtime and the models are loaded at the first start, on the camera's
// lifecycle worker (the platform thread never waits for them), not with the
// program: the calls before it find no analyzer, and the switches asked
// meanwhile reach it when it is made.
TEST_F(FaceCameraPluginTest, AnalyzerIsMadeAtTheFirstStartWithTheSwitchesAskedBefore) {
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");
  EXPECT_EQ(Call("isAvailable").value, EncodableValue(true));
  EXPECT_EQ(Call("getLog").kind, "success");
  EXPECT_EQ(Call("requestEmbedding").value, EncodableValue(false));  // nothing to arm yet
  // Emotion is left out on purpose: it has to come up on by default, while eye off and hand on
  // must be held until there is an analyzer to take them.
  EXPECT_EQ(Call("setActiveModels", Args({{"eye", false}, {"hand", true}})).kind, "success");
  // Checked after the calls above, so it also proves that none of them made the analyzer.
  EXPECT_EQ(plugin->core().analyzer(), nullptr);
  const Answer started = Start();
  ASSERT_EQ(started.kind, "success");
  ASSERT_NE(plugin->core().analyzer(), nullptr);
  EXPECT_TRUE(plugin->core().analyzer()->IsReady());
  const auto active = plugin->core().analyzer()->Active();
  EXPECT_FALSE(active.eye);
  EXPECT_TRUE(active.emotion);
  EXPECT_TRUE(active.hand);
  EXPECT_EQ(Stop().kind, "success");
}

TEST_F(FaceCameraPluginTest, SetActiveModelsStartsFromEyeAndEmotionOnHandOff) {
  Make();
  ASSERT_EQ(Start().kind, "success");  // makes the analyzer
  struct Case {
    EncodableValue args;
    bool eye, emotion, hand;
  } cases[] = {
      {Args({{"hand", true}}), true, true, true},
      {Args({{"eye", false}, {"emotion", int32_t{0}}}), false, true, false},
      {EncodableValue(), true, true, false},  // no map restores the defaults
  };
  for (const auto& c : cases) {
    // All three switches go off first, so a true below comes from the call and not from the
    // previous row. In the second row emotion is the integer 0, which is not a bool, so it counts
    // as absent and the default true applies.
    plugin->core().analyzer()->SetActiveModels(false, false, false);
    EXPECT_EQ(Call("setActiveModels", c.args).kind, "success");
    const auto active = plugin->core().analyzer()->Active();
    EXPECT_EQ(active.eye, c.eye);
    EXPECT_EQ(active.emotion, c.emotion);
    EXPECT_EQ(active.hand, c.hand);
  }
  EXPECT_EQ(Stop().kind, "success");
}

TEST_F(FaceCameraPluginTest, RequestEmbeddingArmsOnlyWithTheRecognitionModel) {
  // The analyzer exists after this start, so the false answer here comes from the model set and
  // not from a missing analyzer as it does before any start.
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "detector_only");
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(Call("requestEmbedding").value, EncodableValue(false));
  EXPECT_FALSE(plugin->core().analyzer()->EmbeddingRequested());
  EXPECT_EQ(Stop().kind, "success");
  // The first plug-in goes before the next one is made, so the two do not hold the same channels
  // at once.
  plugin.reset();
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");  // the folder given to the constructor is the one loaded
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(Call("requestEmbedding").value, EncodableValue(true));
  EXPECT_TRUE(plugin->core().analyzer()->EmbeddingRequested());
  EXPECT_EQ(Stop().kind, "success");
}

TEST_F(FaceCameraPluginTest, AnswersAtOnceWithoutACamera) {
  // Set before Make(), so the plug-in is built with no camera at all. Availability is still
  // answered true, and the device list is empty instead of an error.
  camera = nullptr;
  Make();
  EXPECT_EQ(Call("isAvailable").value, EncodableValue(true));
  EXPECT_EQ(Call("getLog").value, EncodableValue(""));  // nothing logged yet
  EXPECT_EQ(Call("listDevices").value, EncodableValue(engine::EncodableList{}));
  EXPECT_EQ(Call("frobnicate").kind, "notImplemented");
  EXPECT_EQ(harness.Call(host::kFaceCameraDetectionsChannel, "frobnicate").kind, "notImplemented");
  plugin.reset();  // its channels go with it: the messenger answers for no handler
  EXPECT_EQ(Call("isAvailable").kind, "notImplemented");
}

TEST_F(FaceCameraPluginTest, ListDevicesAnswersTheCamerasWithALinkOnThePlatformThread) {
  // The middle camera has an empty link, which would give a caller no id to start it by, so it is
  // missing from the answer. The other two keep their order.
  camera->devices = {{"\\\\?\\usb#a", "Front"}, {"", "No link"}, {"\\\\?\\usb#b", "Back"}};
  Make();
  Answer answer;
  Send("listDevices", EncodableValue(), answer);
  EXPECT_EQ(answer.count, 0);  // nothing answered inside the handler
  harness.RunUntil([&] { return answer.count > 0; });
  const engine::EncodableList expected{
      Args({{"id", "\\\\?\\usb#a"}, {"name", "Front"}}),
      Args({{"id", "\\\\?\\usb#b"}, {"name", "Back"}}),
  };
  EXPECT_EQ(answer.value, EncodableValue(expected));
  // One call must enumerate the cameras once.
  EXPECT_EQ(camera->listings.load(), 1);
}

TEST_F(FaceCameraPluginTest, StartArgumentsChooseModeAndCamera) {
  // The bytes C3 A9 are one non-ASCII letter in UTF-8. The link has to come through unchanged in
  // three places: the camera that is opened, the answer and the log.
  camera->devices.push_back({"\\\\?\\usb#cam\xC3\xA9", "Other"});
  Make();
  // The mode is matched by exact case, so "QR" falls back to face. A deviceId that is present but
  // null counts as absent and opens the default camera.
  struct Case {
    EncodableValue args;
    bool qr;
    std::string link;
    const char* line;
  } cases[] = {
      {EncodableValue(), false, "\\\\?\\usb#default-camera", "start: mode=face, requested deviceId=<default>"},
      {Args({{"mode", "QR"}}), false, "\\\\?\\usb#default-camera", "start: mode=face, requested deviceId=<default>"},
      {Args({{"mode", "qr"}, {"deviceId", EncodableValue()}}), true, "\\\\?\\usb#default-camera",
       "start: mode=qr, requested deviceId=<default>"},
      {Args({{"deviceId", "\\\\?\\usb#cam\xC3\xA9"}}), false, "\\\\?\\usb#cam\xC3\xA9",
       "start: mode=face, requested deviceId=\\\\?\\usb#cam\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const size_t before = camera->opened();
    Answer answer = Start(c.args);
    ASSERT_EQ(answer.kind, "success");
    // Each row needs a camera of its own, which is why the loop ends with a stop: a start while
    // running would open none and would leave the earlier lines at the head of the ring.
    ASSERT_EQ(camera->opened(), before + 1);
    EXPECT_EQ(camera->openedLinks.back(), c.link);
    // The answer names the camera really opened, so a start without a deviceId gets the default
    // camera's link back.
    EXPECT_EQ(*Field(answer, "deviceId"), EncodableValue(c.link));
    EXPECT_EQ(plugin->core().qr_mode(), c.qr);
    EXPECT_EQ(LogText().rfind(std::string("[+     0ms] ") + c.line + "\n", 0), 0u) << LogText();
    ASSERT_EQ(Stop().kind, "success");
  }
}

TEST(FaceModelsFolderTest, TheFaceFolderOfTheEngineAssetsBesideTheExecutable) {
  // Backslashes have to split the path on every platform, even where std::filesystem treats them
  // as ordinary characters.
  EXPECT_EQ(host::ExecutableDirectoryOf(L"C:\\Program Files\\Pelorin\\pelorin_chat.exe"),
            std::filesystem::path(L"C:\\Program Files\\Pelorin"));
  EXPECT_EQ(host::ExecutableDirectoryOf(L"/opt/pelorin/pelorin_chat"), std::filesystem::path("/opt/pelorin"));
  // A bare file name has no folder part and gives the current directory, not an empty path.
  EXPECT_EQ(host::ExecutableDirectoryOf(L"pelorin_chat.exe"), std::filesystem::path("."));
  EXPECT_EQ(host::FaceModelsFolder("/opt/pelorin"), std::filesystem::path("/opt/pelorin/data/engine_assets/assets/face"));
}

}  // namespace
