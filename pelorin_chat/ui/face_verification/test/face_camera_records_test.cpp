// The face camera's records as read from the channel's maps: the smoothing
// of the head angles, the effective angles, the clamped box, the QR texts
// and the camera list.
#include <gtest/gtest.h>

#include "channel_testing/channel_harness.h"
#include "ui/face_verification/face_camera_records.h"

using channel_testing::Args;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace app;

namespace {

EncodableMap face(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap out = Args(entries);
  out[EncodableValue("faceDetected")] = EncodableValue(true);
  return out;
}

TEST(FaceCameraRecordsTest, AnglesAreSmoothedAgainstThePreviousValueAndTheMemoryClears) {
  FaceAngleSmoothing memory;
  const auto yaw = [&](EncodableMap event) { return parseFaceDetection(event, memory).angles; };
  memory.yaw = 0.0;
  memory.pitch = 0.0;
  memory.roll = 0.0;
  EXPECT_DOUBLE_EQ(yaw(face({{"yaw", 10.0}, {"pitch", 0.0}, {"roll", 0.0}}))->yaw, 4.5);
  EXPECT_DOUBLE_EQ(yaw(face({{"yaw", 10.0}, {"pitch", 0.0}, {"roll", 0.0}}))->yaw, 6.975);
  // No pitch: 0, smoothed against the previous pitch (0.55 of it).
  memory.pitch = 8.0;
  EXPECT_DOUBLE_EQ(yaw(face({{"yaw", int32_t{10}}}))->pitch, 0.55 * 8.0);
  memory.clear();
  EXPECT_DOUBLE_EQ(yaw(face({{"yaw", 10.0}}))->pitch, 0.0);
  // No yaw: no angles, and the next yaw is taken as it is.
  EXPECT_EQ(yaw(face({{"pitch", 4.0}})), std::nullopt);
  EXPECT_EQ(memory.yaw, std::nullopt);
  EXPECT_DOUBLE_EQ(yaw(face({{"yaw", 20.0}}))->yaw, 20.0);
  // No face clears it too.
  EXPECT_FALSE(parseFaceDetection(Args({{"faceDetected", false}}), memory).faceDetected);
  EXPECT_EQ(memory.yaw, std::nullopt);
}

TEST(FaceCameraRecordsTest, EffectiveAnglesPreferTheModelWithYawAndPitch) {
  FaceAngleSmoothing memory;
  const FaceDetectionResult model =
      parseFaceDetection(face({{"yaw", 30.0}, {"modelYaw", 12.0}, {"modelPitch", -3.0}}), memory);
  EXPECT_EQ(model.effectiveAngles(), (FaceAngles{12, -3, 0}));
  memory.clear();
  const FaceDetectionResult yawOnly = parseFaceDetection(face({{"yaw", 30.0}, {"modelYaw", 12.0}}), memory);
  EXPECT_EQ(yawOnly.effectiveAngles(), yawOnly.angles);
  EXPECT_EQ(yawOnly.effectiveAngles(), (FaceAngles{30, 0, 0}));
}

TEST(FaceCameraRecordsTest, AFaceEventGivesItsFieldsAndAbsentKeysGiveNothing) {
  FaceAngleSmoothing memory;
  const EncodableValue points(EncodableList{EncodableList{0.25, 0.5}, EncodableList{int32_t{1}, 0.0}});
  const FaceDetectionResult r = parseFaceDetection(
      face({{"boundingBox", Args({{"left", -0.1}, {"top", 0.2}, {"right", 1.3}, {"bottom", 0.9}})},
            {"contours", Args({{"faceOval", points}, {"noseBridge", EncodableValue("not a list")}})},
            {"faceScore", 0.8}, {"smilingProbability", int32_t{1}}, {"embedding", EncodableList{0.5, -1.0}},
            {"handLandmarks", points}}),
      memory);
  ASSERT_TRUE(r.faceDetected);
  EXPECT_EQ(r.boundingBox, QRectF(QPointF(0, 0.2), QPointF(1, 0.9)));
  ASSERT_TRUE(r.contours);
  EXPECT_EQ(r.contours->faceOval, (FacePoints{{0.25, 0.5}, {1, 0}}));
  EXPECT_TRUE(r.contours->noseBridge.isEmpty());
  EXPECT_TRUE(r.contours->upperLipBottom.isEmpty());
  EXPECT_EQ(r.faceScore, 0.8);
  EXPECT_EQ(r.smilingProbability, 1.0);
  EXPECT_EQ(r.leftEyeOpenProbability, std::nullopt);
  EXPECT_EQ(r.modelRoll, std::nullopt);
  EXPECT_EQ(r.embedding, (QList<double>{0.5, -1.0}));
  EXPECT_EQ(r.handLandmarks, (FacePoints{{0.25, 0.5}, {1, 0}}));
  EXPECT_EQ(r.handLandmarksFrame, std::nullopt);
  EXPECT_EQ(r.angles, std::nullopt);
}

TEST(FaceCameraRecordsTest, WithoutAFaceOnlyTheHandPoints) {
  FaceAngleSmoothing memory;
  const EncodableValue points(EncodableList{EncodableList{0.1, 0.2}});
  const FaceDetectionResult hand = parseFaceDetection(
      Args({{"faceDetected", false}, {"handLandmarks", points}, {"handLandmarksFrame", points}, {"faceScore", 1.0}}),
      memory);
  EXPECT_FALSE(hand.faceDetected);
  EXPECT_EQ(hand.handLandmarks, (FacePoints{{0.1, 0.2}}));
  EXPECT_EQ(hand.handLandmarksFrame, (FacePoints{{0.1, 0.2}}));
  EXPECT_EQ(hand.faceScore, std::nullopt);
  // The frame points alone make the empty result.
  const FaceDetectionResult none = parseFaceDetection(Args({{"handLandmarksFrame", points}}), memory);
  EXPECT_FALSE(none.faceDetected);
  EXPECT_EQ(none.handLandmarks, std::nullopt);
  EXPECT_EQ(none.handLandmarksFrame, std::nullopt);
}

TEST(FaceCameraRecordsTest, QrTextsThatAreNotBlankUnchangedInOrder) {
  EXPECT_EQ(qrCodesOfEvent(Args({{"qr", EncodableList{"  ", "ABC ", int32_t{5}}}})), QStringList{"ABC "});
  EXPECT_EQ(qrCodesOfEvent(Args({{"qr", EncodableList{"b", "a"}}})), (QStringList{"b", "a"}));
  EXPECT_TRUE(qrCodesOfEvent(Args({{"qr", "not a list"}})).isEmpty());
  EXPECT_EQ(noStreamOfEvent(Args({{"noStream", true}})), true);
  EXPECT_EQ(noStreamOfEvent(Args({{"noStream", "yes"}})), std::nullopt);
}

TEST(FaceCameraRecordsTest, RepliesOfTheHost) {
  const EncodableList cameras{Args({{"id", "x"}, {"name", ""}}), Args({{"id", ""}, {"name", "no id"}}), "bare"};
  EXPECT_EQ(parseCameraList(EncodableValue(cameras)), (QList<WindowsCameraDevice>{{"x", "x"}}));
  EXPECT_EQ(parseCameraList(EncodableValue(EncodableList{Args({{"id", "a"}, {"name", "Front"}})})),
            (QList<WindowsCameraDevice>{{"a", "Front"}}));
  EXPECT_TRUE(parseCameraList(EncodableValue()).isEmpty());

  const auto info = parseFaceStartReply(Args({{"textureId", int64_t{7}}, {"width", int32_t{1280}}, {"height", 720.0},
                                             {"detectorReady", int32_t{1}}, {"deviceId", "cam"}}));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->textureId, 7);
  EXPECT_EQ(info->width, 1280);
  EXPECT_EQ(info->height, 720);
  EXPECT_FALSE(info->detectorReady);  // only the value true counts
  EXPECT_EQ(info->deviceId, QString("cam"));
  EXPECT_EQ(parseFaceStartReply(Args({{"textureId", int64_t{7}}, {"width", int32_t{1280}}})), std::nullopt);

  EXPECT_EQ(parsePictureReply(EncodableValue(Args({{"bytes", std::vector<uint8_t>{}}, {"hiRes", true}}))), std::nullopt);
  const auto picture = parsePictureReply(EncodableValue(Args({{"bytes", std::vector<uint8_t>{1, 2}}, {"hiRes", true}})));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->bytes, QByteArray("\x01\x02", 2));
  EXPECT_TRUE(picture->hiRes);
}

}  // namespace
