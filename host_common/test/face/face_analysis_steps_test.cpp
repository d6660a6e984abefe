// The face and hand steps on plain arrays: palm rows and geometry, hand
// landmarks, crop rectangles and samplers, eye spacing, landmark angles,
// alignment, and the readers' size checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host_common/face/face_analysis_steps.h"

namespace host {
namespace {

constexpr int64_t kOneRow[] = {1, 8};

std::vector<float> PalmRow(float score, float size = 0.2f) {
  // Centre (0.5, 0.5); key point 2 straight above key point 0.
  return {score, 0.5f, 0.5f, size, 0.5f, 0.6f, 0.5f, 0.4f};
}

TEST(FaceStepsTest, PalmRowsNeedAScoreAboveSixTenths) {
  const LetterboxTransform t = LetterboxFor(640, 480, kPalmSize);
  struct Case {
    std::vector<float> rows;
    std::vector<int64_t> shape;
    bool valid;
  } cases[] = {
      {PalmRow(0.6f), {1, 8}, false},
      {PalmRow(0.61f), {1, 8}, true},
      {PalmRow(0.9f, 0.0f), {1, 8}, false},
      {PalmRow(0.9f), {1, 7}, false},  // rows narrower than 8
      {PalmRow(0.9f), {8}, false},     // one dimension
      {PalmRow(0.9f), {2, 8}, false},  // two rows announced, one delivered
      {PalmRow(0.9f, 0.001f), {1, 8}, true},    // side 1.856 px
      {PalmRow(0.9f, 0.0005f), {1, 8}, false},  // side 0.928 px: a pixel or less is no hand
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(DetectPalmRegion(cases[i].rows, cases[i].shape, t).valid, cases[i].valid) << "case " << i;
  }
  // The best of several rows; the first of equal scores.
  std::vector<float> rows;
  for (auto row : {PalmRow(0.7f, 0.3f), PalmRow(0.8f, 0.2f), PalmRow(0.8f, 0.1f)}) {
    rows.insert(rows.end(), row.begin(), row.end());
  }
  const int64_t three[] = {3, 8};
  EXPECT_NEAR(DetectPalmRegion(rows, three, t).side, 0.2f * 2.9f * 192 / 0.3f, 1e-3);
}

TEST(FaceStepsTest, PalmGeometryOnA640x480Frame) {
  const LetterboxTransform t = LetterboxFor(640, 480, kPalmSize);
  EXPECT_FLOAT_EQ(t.scale, 0.3f);
  EXPECT_FLOAT_EQ(t.padX, 0);
  EXPECT_FLOAT_EQ(t.padY, 24);
  const HandRegion r = DetectPalmRegion(PalmRow(0.9f), kOneRow, t);
  ASSERT_TRUE(r.valid);
  EXPECT_NEAR(r.side, 371.2f, 1e-3);
  EXPECT_NEAR(r.rotation, 0, 1e-6);
  // The palm centre is (320, 240); the crop centre half a palm size (64 px) above.
  EXPECT_NEAR(r.centerX, 320, 1e-3);
  EXPECT_NEAR(r.centerY, 240 - 64, 1e-3);
  // Key point 2 to the right of key point 0: a quarter turn.
  const std::vector<float> right = {0.9f, 0.5f, 0.5f, 0.2f, 0.4f, 0.5f, 0.6f, 0.5f};
  EXPECT_NEAR(DetectPalmRegion(right, kOneRow, t).rotation, std::numbers::pi_v<float> / 2, 1e-5);
}

TEST(FaceStepsTest, HandLandmarksNeedScoreOneHalf) {
  const std::vector<uint8_t> pixels(640 * 480 * 4);
  const RgbaFrame frame{pixels.data(), 640, 480};
  const HandRegion region{320, 176, 371.2f, 0, true};
  std::vector<float> lm(63, 112.0f);  // every point at the crop centre
  lm[3] = 224;                        // point 1 at the right edge
  const std::vector<float> half = {0.5f}, below = {0.49f}, none = {};
  struct Case {
    std::optional<std::span<const float>> score;
    bool ok, hand;
  } cases[] = {{half, true, true}, {below, true, false}, {std::nullopt, true, true}, {none, false, false}};
  for (const Case& c : cases) {
    FaceFrameResult r;
    EXPECT_EQ(ReadHandLandmarks(lm, c.score, region, frame, r), c.ok);
    ASSERT_EQ(r.hasHand, c.hand);
    if (!c.hand) {
      EXPECT_TRUE(r.handLandmarks.empty());
      continue;
    }
    ASSERT_EQ(r.handLandmarks.size(), 42u);
    ASSERT_EQ(r.handLandmarksFrame.size(), 42u);
    EXPECT_FLOAT_EQ(r.handLandmarks[0], 0.5f);
    EXPECT_FLOAT_EQ(r.handLandmarks[2], 1.0f);
    EXPECT_NEAR(r.handLandmarksFrame[0], 320.0f / 640, 1e-6);
    EXPECT_NEAR(r.handLandmarksFrame[1], 176.0f / 480, 1e-6);
    EXPECT_NEAR(r.handLandmarksFrame[2], (320.0f + 185.6f) / 640, 1e-5);
  }
  FaceFrameResult r;
  EXPECT_FALSE(ReadHandLandmarks(std::span<const float>(lm).first(62), std::nullopt, region, frame, r));
  EXPECT_FALSE(r.hasHand);
}

FacePixels Face(Point lm0, Point lm1, Point nose, Point m3, Point m4) {
  return {100, 50, 200, 250, {lm0, lm1, nose, m3, m4}};
}

TEST(FaceStepsTest, CropMarginsGrowTheBoxOnEachSide) {
  const FacePixels f = Face({}, {}, {}, {}, {});
  const CropRect pose = FaceCropRect(f, 0.2f);
  EXPECT_FLOAT_EQ(pose.ax, 80);
  EXPECT_FLOAT_EQ(pose.ay, 10);
  EXPECT_FLOAT_EQ(pose.bx, 220);
  EXPECT_FLOAT_EQ(pose.by, 290);
  const CropRect emotion = FaceCropRect(f, 0.1f);
  EXPECT_FLOAT_EQ(emotion.ax, 90);
  EXPECT_FLOAT_EQ(emotion.ay, 30);
  EXPECT_FLOAT_EQ(emotion.bx, 210);
  EXPECT_FLOAT_EQ(emotion.by, 270);
}

TEST(FaceStepsTest, EyeCropsNeedEyesMoreThanFourPixelsApart) {
  EXPECT_FALSE(EyeCropSide(Face({100, 100}, {104, 100}, {}, {}, {})).has_value());
  const auto side = EyeCropSide(Face({100, 100}, {110, 100}, {}, {}, {}));
  ASSERT_TRUE(side.has_value());
  EXPECT_FLOAT_EQ(*side, 5.5f);
}

TEST(FaceStepsTest, LandmarkAngles) {
  // Nose halfway between the eye line and the mouth line, straight below the eyes.
  FaceFrameResult r;
  ASSERT_TRUE(FillLandmarkAngles(Face({100, 100}, {140, 100}, {120, 125}, {105, 150}, {135, 150}), r));
  EXPECT_FLOAT_EQ(r.pitch, -50);
  EXPECT_FLOAT_EQ(r.yaw, 0);
  EXPECT_FLOAT_EQ(r.roll, 0);
  // Nose a tenth of the face width to the right; eyes tilted by 45 degrees.
  FaceFrameResult t;
  ASSERT_TRUE(FillLandmarkAngles(Face({100, 100}, {140, 140}, {130, 150}, {105, 200}, {135, 200}), t));
  EXPECT_NEAR(t.yaw, -18, 1e-4);
  EXPECT_NEAR(t.roll, 45, 1e-4);
  // Degenerate: mouth one pixel below the eyes; a box one pixel wide.
  FaceFrameResult d;
  EXPECT_FALSE(FillLandmarkAngles(Face({100, 100}, {140, 100}, {120, 100}, {105, 101}, {135, 101}), d));
  FacePixels narrow = Face({100, 100}, {140, 100}, {120, 125}, {105, 150}, {135, 150});
  narrow.x2 = narrow.x1 + 1;
  EXPECT_FALSE(FillLandmarkAngles(narrow, d));
  EXPECT_FALSE(d.hasAngles);
}

// A w x h frame whose pixel (x, y) has R = x, G = y, B = 200.
std::vector<uint8_t> Ramp(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
      px[0] = static_cast<uint8_t>(x), px[1] = static_cast<uint8_t>(y), px[2] = 200, px[3] = 255;
    }
  }
  return p;
}

TEST(FaceStepsTest, EyeCropIsBilinearBgr) {
  const auto pixels = Ramp(64, 64);
  const RgbaFrame frame{pixels.data(), 64, 64};
  std::vector<float> buffer(kEyeInputFloats);
  PrepareEyeInput(frame, 32, 20, 16, buffer);
  const size_t plane = 32 * 32;
  // Column 0: x = 32 - 8 + 0.25 - 0.5 = 23.75; row 3: y = 20 - 8 + 1.75 - 0.5 = 13.25.
  EXPECT_NEAR(buffer[0], (200 - 127) / 255.0f, 1e-5);
  EXPECT_NEAR(buffer[plane + 3 * 32], (13.25f - 127) / 255.0f, 1e-5);
  EXPECT_NEAR(buffer[2 * plane], (23.75f - 127) / 255.0f, 1e-5);
  // Past the frame's corner the edge pixel repeats.
  PrepareEyeInput(frame, -10, -10, 8, buffer);
  EXPECT_NEAR(buffer[2 * plane + 31], -127 / 255.0f, 1e-6);
}

TEST(FaceStepsTest, CropsPastTheEdgeRepeatTheEdgePixels) {
  const auto pixels = Ramp(10, 10);
  const RgbaFrame frame{pixels.data(), 10, 10};
  const CropRect past{-10, -10, 20, 20};
  std::vector<float> pose(kHeadPoseInputFloats);
  PrepareHeadPoseInput(frame, past, pose);
  const size_t plane = 224 * 224;
  EXPECT_NEAR(pose[0], (0 - 0.485f) / 0.229f, 1e-5);                     // R of pixel (0, 0)
  EXPECT_NEAR(pose[223], (9 / 255.0f - 0.485f) / 0.229f, 1e-5);          // R of pixel (9, 0)
  EXPECT_NEAR(pose[plane + 223 * 224], (9 / 255.0f - 0.456f) / 0.224f, 1e-5);  // G of pixel (0, 9)
  EXPECT_NEAR(pose[2 * plane], (200 / 255.0f - 0.406f) / 0.225f, 1e-5);
  std::vector<float> emotion(kEmotionInputFloats);
  PrepareEmotionInput(frame, past, emotion);
  EXPECT_NEAR(emotion[0], 0.114f * 200, 1e-4);
  EXPECT_NEAR(emotion[63], 0.299f * 9 + 0.114f * 200, 1e-4);
  // A rectangle narrower than a pixel samples one pixel width.
  PrepareEmotionInput(frame, {2, 2, 2, 2}, emotion);
  EXPECT_NEAR(emotion[64 * 64 - 1], 0.299f * 2 + 0.587f * 2 + 0.114f * 200, 1e-4);
}

const std::array<Point, 5> kTemplate = {
    Point{38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f}, {41.5493f, 92.3655f}, {70.7299f, 92.2041f}};

TEST(FaceStepsTest, AlignmentMapsTheTemplateOntoItself) {
  const auto same = EstimateFaceAlignment(kTemplate);
  ASSERT_TRUE(same.has_value());
  EXPECT_NEAR(same->a, 1, 1e-5);
  EXPECT_NEAR(same->b, 0, 1e-5);
  EXPECT_NEAR(same->tx, 0, 1e-3);
  EXPECT_NEAR(same->ty, 0, 1e-3);
  // Twice as large and shifted: half the scale, shifted back.
  std::array<Point, 5> moved;
  for (int k = 0; k < 5; ++k) moved[k] = {kTemplate[k].x * 2 + 10, kTemplate[k].y * 2 + 20};
  const auto half = EstimateFaceAlignment(moved);
  ASSERT_TRUE(half.has_value());
  EXPECT_NEAR(half->a, 0.5f, 1e-5);
  EXPECT_NEAR(half->b, 0, 1e-5);
  EXPECT_NEAR(half->tx, -5, 1e-3);
  EXPECT_NEAR(half->ty, -10, 1e-3);
  // Five equal points, or a point that is not a number: no alignment.
  EXPECT_FALSE(EstimateFaceAlignment({Point{5, 5}, {5, 5}, {5, 5}, {5, 5}, {5, 5}}).has_value());
  std::array<Point, 5> broken = kTemplate;
  broken[2].x = NAN;
  EXPECT_FALSE(EstimateFaceAlignment(broken).has_value());
}

TEST(FaceStepsTest, AlignedFaceIsZeroOutsideTheFrame) {
  const auto pixels = Ramp(10, 10);
  const RgbaFrame frame{pixels.data(), 10, 10};
  std::vector<float> buffer(kAlignedInputFloats, -1);
  ASSERT_TRUE(WarpAlignedFace(frame, {1, 0, 0, 0}, buffer));
  const size_t plane = 112 * 112;
  EXPECT_EQ(buffer[9], 9.0f);               // R of pixel (9, 0)
  EXPECT_EQ(buffer[plane + 9 * 112], 9.0f);  // G of pixel (0, 9)
  EXPECT_EQ(buffer[2 * plane + 5], 200.0f);
  EXPECT_EQ(buffer[10], 0.0f);
  EXPECT_EQ(buffer[2 * plane + 10 * 112], 0.0f);
  std::vector<float> untouched(kAlignedInputFloats, -1);
  EXPECT_FALSE(WarpAlignedFace(frame, {0, 0, 0, 0}, untouched));
  EXPECT_EQ(untouched[0], -1.0f);
}

TEST(FaceStepsTest, OutputReadersCheckTheirSizes) {
  const std::vector<float> smile = {0, std::log(3.0f), 0, 0, 0, 0, 0, 0};
  EXPECT_NEAR(*ReadSmileProbability(smile), 0.3f, 1e-6);
  const std::vector<float> large = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
  EXPECT_NEAR(*ReadSmileProbability(large), 0.125f, 1e-6);
  EXPECT_FALSE(ReadSmileProbability(std::span<const float>(smile).first(7)).has_value());

  const std::vector<float> eye = {0.1f, 0.8f};
  EXPECT_EQ(*ReadEyeOpenProbability(eye), 0.8f);
  EXPECT_FALSE(ReadEyeOpenProbability(std::span<const float>(eye).first(1)).has_value());

  const std::vector<float> pose = {10, -20, 5};
  FaceFrameResult r;
  EXPECT_FALSE(ReadHeadPose(std::span<const float>(pose).first(2), r));
  EXPECT_FALSE(r.hasModelAngles);
  ASSERT_TRUE(ReadHeadPose(pose, r));
  EXPECT_EQ(r.modelYaw, 10);
  EXPECT_EQ(r.modelPitch, -20);
  EXPECT_EQ(r.modelRoll, 5);
}

}  // namespace
}  // namespace host
