// "takePicture" over the scripted camera: the high-resolution still and its
// log, the fallbacks to the detection frame (no candidate taking effect, a
// stuck capture, QR mode, after a stop) and the failure without any frame.
#include "face_camera_test_support.h"

using channel_testing::Args;
using namespace face_camera_testing;
using Step = ScriptedCamera::Step;

namespace {

class StillPictureTest : public FaceCameraFixture {
 protected:
  void SetUp() override { camera->modes = {{1280, 720}, {1920, 1080}}; }
  // "takePicture" once the worker waits for the still, with `frames`
  // delivered then: the first ends the read that blocks, the rest serve the still.
  Answer TakePicture(int frames) {
    Answer answer;
    Send("takePicture", EncodableValue(), answer);
    harness.runner.RunPending();
    EXPECT_TRUE(clock->WaitForDeadlineAhead(3s));  // RequestHiResStill waits
    camera->Feed(Step::frame, frames);
    harness.RunUntil([&] { return answer.count > 0; });
    return answer;
  }
  // A picture answered without a wait for a still.
  Answer TakePictureAtOnce() {
    Answer answer;
    Send("takePicture", EncodableValue(), answer);
    harness.RunUntil([&] { return answer.count > 0; });
    return answer;
  }
  void StartWithAFrame(const EncodableValue& arguments = EncodableValue()) {
    ASSERT_EQ(Start(arguments).kind, "success");
    camera->Feed(Step::frame);
    ASSERT_TRUE(camera->WaitForReads(2));  // the detection frame is out
  }
  static void ExpectPicture(const Answer& answer, int32_t width, int32_t height, bool hiRes) {
    ASSERT_EQ(answer.kind, "success") << answer.code;
    EXPECT_EQ(*Field(answer, "width"), EncodableValue(width));
    EXPECT_EQ(*Field(answer, "height"), EncodableValue(height));
    EXPECT_EQ(*Field(answer, "hiRes"), EncodableValue(hiRes));
    const auto* png = Field(answer, "bytes")->Get<std::vector<uint8_t>>();
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 33u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png->begin()));
    auto be32 = [&](size_t at) {
      return uint32_t((*png)[at]) << 24 | uint32_t((*png)[at + 1]) << 16 | uint32_t((*png)[at + 2]) << 8 |
             (*png)[at + 3];
    };
    EXPECT_EQ(be32(16), uint32_t(width));   // IHDR
    EXPECT_EQ(be32(20), uint32_t(height));
    EXPECT_EQ((*png)[24], 8);  // bit depth
    EXPECT_EQ((*png)[25], 2);  // RGB, no alpha
  }
};

TEST_F(StillPictureTest, AHighResolutionStillFromTheLargestModeOfTheSameAspect) {
  Make();
  StartWithAFrame();
  Answer answer = TakePicture(1 + host::FaceCameraCore::kStillReads);
  ExpectPicture(answer, 1920, 1080, true);
  InOrder(LogText(), {"capture_still: requested 1920x1080 (native 1920x1080), stream reports 1920x1080",
                      "capture_still: 1920x1080, detection stream back at 852x480",
                      "RequestHiResStill: got 1920x1080", "takePicture worker: encoding PNG",
                      "takePicture worker: encoded "});
  EXPECT_TRUE(Has(LogText(), " bytes from 1920x1080 (hi-res still), posting deferred"));
  // The detection stream is back: the next frame is 852x480 again.
  camera->Feed(Step::frame);
  ASSERT_TRUE(camera->WaitForReads(2 + 1 + host::FaceCameraCore::kStillReads + 1));
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  ASSERT_TRUE(harness.engine.textureRegistrar().CopyFrame(plugin->core().texture_id(), 0, 0, out, w, h));
  EXPECT_EQ(w, 852u);
  EXPECT_EQ(h, 480u);
}

TEST_F(StillPictureTest, ARejectedCandidateIsLoggedAndTheNextOneIsTriedWithoutARestore) {
  camera->refusedModes = {1};
  Make();
  StartWithAFrame();
  Answer answer = TakePicture(1 + host::FaceCameraCore::kStillReads);
  ExpectPicture(answer, 1280, 720, true);
  InOrder(LogText(), {"capture_still: native 1920x1080 REJECTED hr=0xC00D36B4",
                      "capture_still: requested 1280x720 (native 1280x720), stream reports 1280x720",
                      "RequestHiResStill: got 1280x720"});
  EXPECT_EQ(camera->outputsSet, (std::vector<host::CameraFrameSize>{{852, 480}, {1280, 720}, {852, 480}}));
}

TEST_F(StillPictureTest, CandidatesWithoutEffectFallBackToTheDetectionFrame) {
  camera->outputKeepsFirstSize = true;
  Make();
  StartWithAFrame();
  Answer answer = TakePicture(1);
  ExpectPicture(answer, 852, 480, false);
  const std::string log = LogText();
  InOrder(log, {"capture_still: requested 1920x1080 (native 1920x1080), stream reports 852x480",
                "capture_still: mode did not take effect, trying next candidate",
                "capture_still: requested 1280x720 (native 1280x720), stream reports 852x480",
                "capture_still: mode did not take effect, trying next candidate",
                "capture_still: no frame, detection stream back at 852x480",
                "RequestHiResStill: camera has no bigger mode, using the preview frame"});
  EXPECT_TRUE(Has(log, " bytes from 852x480 (preview frame), posting deferred"));
}

TEST_F(StillPictureTest, AStuckCaptureFallsBackToTheDetectionFrameAfterFourSeconds) {
  Make();
  StartWithAFrame();
  camera->Feed(Step::hang);
  // The watchdog, done with its work since the first frame, ends at its next
  // tick: afterwards only the picture worker waits on the clock.
  for (int i = 0; i < 100 && clock->WaitForBlocked(1, 5ms); ++i) clock->Advance(100ms);
  plugin->Log("test: takePicture sent");
  Answer answer;
  Send("takePicture", EncodableValue(), answer);
  ASSERT_TRUE(Drive([&] { return answer.count > 0; }));
  ExpectPicture(answer, 852, 480, false);
  const std::string log = LogText();
  const long waited = LoggedAt(log, "RequestHiResStill: not delivered (timeout or camera stopped), falling back to "
                                    "the preview frame") -
                      LoggedAt(log, "test: takePicture sent");
  EXPECT_GE(waited, 4000) << log;
  EXPECT_LE(waited, 4020) << log;
}

TEST_F(StillPictureTest, WithoutAnyFrameThePictureFails) {
  Make();
  Answer answer = TakePictureAtOnce();
  EXPECT_EQ(answer.kind, "error");
  EXPECT_EQ(answer.code, "capture_failed");
  EXPECT_EQ(answer.message, "No frame available to capture");
  EXPECT_TRUE(Has(LogText(), "takePicture worker: encoded 0 bytes from 0x0 (preview frame), posting deferred"));
}

TEST_F(StillPictureTest, QrModeAndAStoppedCameraAnswerTheDetectionFrameWithoutAStillRequest) {
  Make();
  StartWithAFrame(Args({{"mode", "qr"}}));
  ExpectPicture(TakePictureAtOnce(), 1280, 720, false);
  EXPECT_FALSE(Has(LogText(), "RequestHiResStill"));
  ASSERT_EQ(Stop().kind, "success");
  ExpectPicture(TakePictureAtOnce(), 1280, 720, false);  // the last detection frame outlives the stop
  EXPECT_FALSE(Has(LogText(), "RequestHiResStill"));
}

}  // namespace
