// The detector's decoding on plain arrays: letterbox, score threshold, box and
// landmark mapping, output sizes, suppression and the choice of the face.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host_common/face/face_analysis_steps.h"
#include "host_common/face/face_detection_decoding.h"

namespace host {
namespace {

// The scale is the smaller of 640 / w and 640 / h, and the space left over is split evenly. For
// 1280 x 720 the scale is 0.5, the picture becomes 640 x 360, and (640 - 360) / 2 = 140 is left
// above and below.
TEST(FaceDecodingTest, LetterboxFitsTheFrameCentred) {
  struct Case {
    int w, h;
    float scale, padX, padY;
  } cases[] = {{640, 480, 1, 0, 80}, {1280, 720, 0.5f, 0, 140}, {480, 640, 1, 80, 0}, {640, 640, 1, 0, 0}};
  for (const Case& c : cases) {
    const LetterboxTransform t = LetterboxFor(c.w, c.h, kDetectorSize);
    EXPECT_FLOAT_EQ(t.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(t.padX, c.padX) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(t.padY, c.padY) << c.w << "x" << c.h;
  }
}

TEST(FaceDecodingTest, DetectorInputIsBgrWithBlackBands) {
  // 640 x 480, every pixel R 10, G 20, B 30.
  std::vector<uint8_t> frame(640 * 480 * 4);
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = 10, frame[i + 1] = 20, frame[i + 2] = 30, frame[i + 3] = 255;
  }
  // Filled with -1, so a band that was never written would not pass for black.
  std::vector<float> input(kDetectorInputFloats, -1.0f);
  PrepareDetectorInput(frame.data(), 640, 480, input);
  const size_t plane = 640 * 640;
  // The picture takes rows 80 to 559, since 80 + 480 = 560. The rows checked are the first and
  // last of each band.
  for (int row : {0, 79, 560, 639}) {
    for (int p = 0; p < 3; ++p) EXPECT_EQ(input[p * plane + row * 640 + 320], 0.0f) << "row " << row;
  }
  for (int row : {80, 300, 559}) {
    // Blue comes in the first plane and red in the last, and the values stay on the 0 to 255
    // scale.
    EXPECT_EQ(input[row * 640 + 5], 30.0f);
    EXPECT_EQ(input[plane + row * 640 + 5], 20.0f);
    EXPECT_EQ(input[2 * plane + row * 640 + 5], 10.0f);
  }
}

// Detector outputs of the right sizes, all zero, that a case fills cell by cell.
struct Outputs {
  // Four groups of three, one entry per stride 8, 16 and 32: class score, objectness, box (4
  // values a cell) and key points (10 values a cell). The sides are 80, 40 and 20 cells.
  std::vector<float> data[12];
  Outputs() {
    for (int k = 0; k < 3; ++k) {
      const size_t n = static_cast<size_t>(640 / (8 << k));
      data[k].assign(n * n, 0);
      data[3 + k].assign(n * n, 0);
      data[6 + k].assign(4 * n * n, 0);
      data[9 + k].assign(10 * n * n, 0);
    }
  }
  DetectorOutputs spans() const {
    DetectorOutputs out;
    for (int i = 0; i < 12; ++i) out[i] = data[i];
    return out;
  }
  // One stride-8 cell with the given class and objectness and a 1-stride box.
  void Cell(int r, int c, float cls, float obj) {
    // The stride-8 grid has 640 / 8 = 80 cells in a row. The box values stay 0, and since sizes
    // are exponents, exp(0) = 1 makes the box one stride wide and high.
    const size_t i = static_cast<size_t>(r) * 80 + c;
    data[0][i] = cls;
    data[3][i] = obj;
  }
};

TEST(FaceDecodingTest, ScoreIsTheRootOfClassTimesObjectness) {
  struct Case {
    float cls, obj;
    bool taken;
    float score;
  } cases[] = {{0.64f, 0.81f, true, 0.72f}, {0.36f, 1.0f, false, 0}, {-0.9f, 0.9f, false, 0}, {0.49f, 1.0f, true, 0.7f}};
  // The first case gives sqrt(0.64 x 0.81) = 0.72. A root of 0.6 is refused and 0.7 is taken; a
  // negative class score must be refused too and must not slip through as the root of a negative
  // number.
  for (const Case& c : cases) {
    Outputs o;
    o.Cell(3, 4, c.cls, c.obj);
    std::vector<FaceCandidate> found;
    ASSERT_TRUE(DecodeFaceCandidates(o.spans(), LetterboxFor(640, 640, 640), 640, 640, found));
    ASSERT_EQ(found.size(), c.taken ? 1u : 0u) << c.cls << " " << c.obj;
    if (c.taken) {
      EXPECT_NEAR(found[0].score, c.score, 1e-6);
    }
  }
}

TEST(FaceDecodingTest, BoxAndLandmarksMapBackThroughTheLetterbox) {
  // 1280 x 720: scale 0.5, padY 140. Stride-16 cell (row 20, column 10).
  Outputs o;
  // The stride-16 grid has 640 / 16 = 40 cells in a row.
  const size_t i = 20 * 40 + 10;
  o.data[1][i] = 1;
  o.data[4][i] = 1;
  o.data[7][4 * i + 0] = 0.5f;
  o.data[7][4 * i + 1] = 0.5f;
  // Sizes are stored as logarithms in strides: exp(log 2) x 16 = 32 wide and exp(log 4) x 16 = 64
  // high. The offsets of 0.5 put the centre at 10.5 x 16 = 168 and 20.5 x 16 = 328.
  o.data[7][4 * i + 2] = std::log(2.0f);
  o.data[7][4 * i + 3] = std::log(4.0f);
  o.data[10][10 * i + 4] = 1.0f;  // landmark 2 one cell right
  std::vector<FaceCandidate> found;
  ASSERT_TRUE(DecodeFaceCandidates(o.spans(), LetterboxFor(1280, 720, 640), 1280, 720, found));
  ASSERT_EQ(found.size(), 1u);
  const FaceCandidate& f = found[0];
  // Centre (168, 328) model pixels, 32 x 64; frame x = x / 0.5 / 1280, y = (y - 140) / 0.5 / 720.
  EXPECT_NEAR(f.x1, (152.0f / 0.5f) / 1280, 1e-5);
  EXPECT_NEAR(f.x2, (184.0f / 0.5f) / 1280, 1e-5);
  EXPECT_NEAR(f.y1, ((296.0f - 140) / 0.5f) / 720, 1e-5);
  EXPECT_NEAR(f.y2, ((360.0f - 140) / 0.5f) / 720, 1e-5);
  EXPECT_NEAR(f.landmarks[0], (160.0f / 0.5f) / 1280, 1e-5);
  // Key points start from the cell's corner, not its centre: (10 + 1) x 16 = 176 in x and 20 x 16
  // = 320 in y.
  EXPECT_NEAR(f.landmarks[4], (176.0f / 0.5f) / 1280, 1e-5);
  EXPECT_NEAR(f.landmarks[5], ((320.0f - 140) / 0.5f) / 720, 1e-5);
}

TEST(FaceDecodingTest, CandidatesComeStrideByStrideAndRowByRow) {
  Outputs o;
  // The cells are filled in the reverse of the expected order, so the order of the results can
  // only come from the decoding.
  o.data[2][5] = o.data[5][5] = 1;                 // stride 32, cell 5
  o.Cell(2, 0, 1, 1);                              // stride 8, row 2
  o.Cell(1, 7, 0.9f, 0.9f);                        // stride 8, row 1
  std::vector<FaceCandidate> found;
  ASSERT_TRUE(DecodeFaceCandidates(o.spans(), LetterboxFor(640, 640, 640), 640, 640, found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NEAR(found[0].score, 0.9f, 1e-6);
  // The left edge is 4 px outside the picture and stays negative, as the decoding itself does not
  // clamp.
  EXPECT_NEAR(found[1].x1, -0.5f * 8 / 640, 1e-6);  // row 2 column 0: centre 0, width 8
  EXPECT_NEAR(found[2].x1, (5 * 32 - 16) / 640.0f, 1e-6);
}

TEST(FaceDecodingTest, ShortOutputsFailTheDecodingWithoutReading) {
  for (int which = 0; which < 12; ++which) {
    Outputs o;
    // This cell would be a sure candidate, so an empty list shows that the sizes were checked
    // before anything was added, whichever of the twelve outputs is short.
    o.Cell(0, 0, 1, 1);
    // Shorter by one value, in a vector of its own so a read past it would be caught.
    o.data[which].resize(o.data[which].size() - 1);
    o.data[which].shrink_to_fit();
    std::vector<FaceCandidate> found;
    EXPECT_FALSE(DecodeFaceCandidates(o.spans(), LetterboxFor(640, 640, 640), 640, 640, found)) << which;
    EXPECT_TRUE(found.empty());
  }
}

FaceCandidate Box(float x1, float y1, float x2, float y2, float score) {
  FaceCandidate f;
  f.x1 = x1, f.y1 = y1, f.x2 = x2, f.y2 = y2, f.score = score;
  return f;
}

TEST(FaceDecodingTest, SuppressionKeepsOverlapsUpToAThird) {
  // Intersection 6/32, union 20/32: exactly 0.3.
  const FaceCandidate a = Box(0, 0, 13 / 16.0f, 0.5f, 0.9f);
  const FaceCandidate b = Box(7 / 16.0f, 0, 20 / 16.0f, 0.5f, 0.8f);
  // Sixteenths are exact in binary, so the quotient is exactly the nearest float to 0.3 and tests
  // the limit itself. Both boxes stay, so only an overlap above the limit suppresses.
  EXPECT_EQ(IntersectionOverUnion(a, b), 0.3f);
  EXPECT_EQ(SuppressOverlaps({b, a}).size(), 2u);
  // A little more overlap: the lower score goes.
  const FaceCandidate c = Box(6 / 16.0f, 0, 19 / 16.0f, 0.5f, 0.8f);
  // One sixteenth closer gives 7/32 over 19/32, about 0.37. The stronger box is passed second and
  // still wins, so the input order does not decide.
  const auto kept = SuppressOverlaps({c, a});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].score, 0.9f);
  // Zero-area boxes never overlap.
  EXPECT_EQ(SuppressOverlaps({Box(0.2f, 0.2f, 0.2f, 0.2f, 0.9f), Box(0.2f, 0.2f, 0.2f, 0.2f, 0.8f)}).size(), 2u);
}

TEST(FaceDecodingTest, TheLargerBoxBeatsAHigherScore) {
  // None of these boxes overlap, so all three stay, sorted by score. The smallest has the best
  // score and still loses on area; the other two tie, and the sorting puts 0.8 ahead of 0.75
  // although it was passed later.
  const auto kept = SuppressOverlaps({Box(0, 0, 0.125f, 0.125f, 0.95f), Box(0.5f, 0.5f, 0.875f, 0.875f, 0.75f),
                                      Box(0.25f, 0.0f, 0.625f, 0.375f, 0.8f)});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].score, 0.95f);
  // Equal areas (0.375 x 0.375): the earlier, higher-scored one.
  EXPECT_EQ(ChooseFace(kept).score, 0.8f);
}

TEST(FaceDecodingTest, ReportedBoxIsClampedAndLandmarksAreNot) {
  FaceCandidate f = Box(-0.2f, 0.1f, 0.5f, 1.3f, 0.9f);
  // Five x, y pairs in the order right eye, left eye, nose and the two mouth corners, some of them
  // outside 0 to 1 on purpose.
  f.landmarks = {-0.1f, 0.3f, 0.2f, 0.3f, 0.05f, 1.1f, -0.05f, 1.2f, 0.15f, 1.2f};
  FaceFrameResult r;
  FillFaceFields(f, r);
  FillContours(f, r);
  EXPECT_TRUE(r.faceDetected);
  EXPECT_EQ(r.faceScore, 0.9f);
  EXPECT_EQ(r.left, 0.0f);
  EXPECT_EQ(r.top, 0.1f);
  EXPECT_EQ(r.right, 0.5f);
  EXPECT_EQ(r.bottom, 1.0f);
  // The oval is just the four corners of the clamped box, clockwise from the top left.
  EXPECT_EQ(r.faceOval, (std::vector<float>{0, 0.1f, 0.5f, 0.1f, 0.5f, 1, 0, 1}));
  EXPECT_EQ(r.rightEye, (std::vector<float>{-0.1f, 0.3f}));
  EXPECT_EQ(r.leftEye, (std::vector<float>{0.2f, 0.3f}));
  EXPECT_EQ(r.noseBottom, (std::vector<float>{0.05f, 1.1f}));
  EXPECT_EQ(r.upperLipTop, (std::vector<float>{-0.05f, 1.2f, 0.15f, 1.2f}));
  // The detector has no points for these contours, so they stay empty and are not filled with
  // guesses.
  for (const auto* empty : {&r.lowerLipBottom, &r.noseBridge, &r.leftEyebrowTop, &r.rightEyebrowTop}) {
    EXPECT_TRUE(empty->empty());
  }
}

}  // namespace
}  // namespace host
