/*
 * Turns RGBA frames into the float buffers that models read, and model outputs into fields of a
 * FaceFrameResult; running the models is left to the caller. The functions share no state, so what
 * one step learns is handed to the next. For hands, the letterbox from PreparePalmInput goes into
 * DetectPalmRegion, and the region found there must serve both PrepareHandInput and
 * ReadHandLandmarks. For faces, ToPixels gives the pixel coordinates from which the angles and
 * crops are worked out, and FillFaceFields must come before FillContours. Buffers are written
 * without a size check, so the caller must size them for every plane.
 */
#include "host_common/face/face_analysis_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace host {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The cast drops the fraction before clamping: with size 640, 640.0 gives 639 and -0.5 gives 0.
// The size must be at least 1, as std::clamp needs ordered bounds.
int ClampIndex(float v, int size) { return std::clamp(static_cast<int>(v), 0, size - 1); }

// Rows are taken as packed, 4 bytes a pixel, and nothing is checked, so callers clamp x and y
// first. Widening y before the multiplication keeps the offset out of int range limits.
const uint8_t* PixelAt(const RgbaFrame& f, int x, int y) {
  return f.pixels + (static_cast<size_t>(y) * f.width + x) * 4;
}

// NaN fails these comparisons, so such a point counts as outside and never reaches the integer
// cast.
bool Inside(const RgbaFrame& f, float x, float y) {
  return x >= 0 && x < static_cast<float>(f.width) && y >= 0 && y < static_cast<float>(f.height);
}

// The source column (or row) of each of n model pixels spread over
// [start, start + max(extent, 1)), nearest and clamped to the frame.
void SpreadNearest(float start, float extent, int size, std::span<int> out) {
  const float step = std::max(extent, 1.0f) / static_cast<float>(out.size());
  // The half step samples the middle of each cell: start 10, extent 100 and 4 outputs give a step
  // of 25 and the indices 22, 47, 72 and 97.
  for (size_t k = 0; k < out.size(); ++k) out[k] = ClampIndex(start + (static_cast<float>(k) + 0.5f) * step, size);
}

// The source columns and rows of a crop of the rectangle.
void SpreadRect(const RgbaFrame& frame, const CropRect& rect, std::span<int> xs, std::span<int> ys) {
  SpreadNearest(rect.ax, rect.bx - rect.ax, frame.width, xs);
  SpreadNearest(rect.ay, rect.by - rect.ay, frame.height, ys);
}

}  // namespace

// Keep the returned transform: DetectPalmRegion needs it to undo the scaling and padding.
LetterboxTransform PreparePalmInput(const RgbaFrame& frame, std::span<float> buffer) {
  return FillLetterbox(frame.pixels, frame.width, frame.height, kPalmSize, PlaneOrder::Rgb, 1.0f / 255.0f, buffer);
}

HandRegion DetectPalmRegion(std::span<const float> output, std::span<const int64_t> shape,
                            const LetterboxTransform& letterbox) {
  HandRegion region;
  if (shape.size() < 2 || shape[1] < 8 || shape[0] < 1) return region;
  const size_t rows = static_cast<size_t>(shape[0]);
  // Dividing the size rather than multiplying the rows by 8 avoids overflow when the shape claims
  // a huge row count.
  if (output.size() / 8 < rows) return region;
  const float* best = nullptr;
  for (size_t r = 0; r < rows; ++r) {
    const float* row = output.data() + 8 * r;
    // The highest score strictly above 0.6 wins; on a tie the earlier row stays.
    if (row[0] > 0.6f && (!best || row[0] > best[0])) best = row;
  }
  if (!best) return region;
  const float cx = best[1], cy = best[2], size = best[3];
  if (!(size > 0)) return region;
  // The y difference is negated because image rows grow downwards. If the second point lies
  // straight above the first, the angle is pi/2 and the rotation 0; if it lies to the right, the
  // rotation is pi/2.
  const float angle = std::atan2(-(best[7] - best[5]), best[6] - best[4]);
  float rotation = kPi / 2 - angle;
  // Wraps the rotation into [-pi, pi): 5pi/4 becomes -3pi/4.
  rotation -= 2 * kPi * std::floor((rotation + kPi) / (2 * kPi));
  region.rotation = rotation;
  // The centre moves half the box size along the hand's direction, straight up at rotation 0. The
  // result is then scaled to model pixels, freed of the padding and divided by the letterbox scale
  // to give frame pixels.
  region.centerX = ((cx + std::sin(rotation) * size * 0.5f) * kPalmSize - letterbox.padX) / letterbox.scale;
  region.centerY = ((cy - std::cos(rotation) * size * 0.5f) * kPalmSize - letterbox.padY) / letterbox.scale;
  region.side = size * 2.9f * kPalmSize / letterbox.scale;
  region.valid = region.side > 1;
  return region;
}

// Walks the output pixels and looks each one up in the turned square of the frame, so the crop has
// no gaps. Offsets from the square's centre are in frame pixels; places outside the frame become
// 0. The output is three planes, R, G, B, from 0 to 1.
void PrepareHandInput(const RgbaFrame& frame, const HandRegion& region, std::span<float> buffer) {
  constexpr size_t plane = static_cast<size_t>(kHandSize) * kHandSize;
  const float cosR = std::cos(region.rotation);
  const float sinR = std::sin(region.rotation);
  for (int i = 0; i < kHandSize; ++i) {
    const float v = ((static_cast<float>(i) + 0.5f) / kHandSize - 0.5f) * region.side;
    for (int j = 0; j < kHandSize; ++j) {
      const float u = ((static_cast<float>(j) + 0.5f) / kHandSize - 0.5f) * region.side;
      const float x = u * cosR - v * sinR + region.centerX;
      const float y = u * sinR + v * cosR + region.centerY;
      const size_t at = static_cast<size_t>(i) * kHandSize + j;
      if (!Inside(frame, x, y)) {
        buffer[at] = buffer[plane + at] = buffer[2 * plane + at] = 0.0f;
        continue;
      }
      const uint8_t* p = PixelAt(frame, ClampIndex(x, frame.width), ClampIndex(y, frame.height));
      buffer[at] = p[0] / 255.0f;
      buffer[plane + at] = p[1] / 255.0f;
      buffer[2 * plane + at] = p[2] / 255.0f;
    }
  }
}

// False means malformed output: fewer than 21 x 3 values, or a score tensor without a value. A
// score below 0.5 or NaN is a valid "no hand": it returns true and leaves the result untouched, so
// callers must look at hasHand. Without a score tensor the hand is accepted.
bool ReadHandLandmarks(std::span<const float> landmarks, std::optional<std::span<const float>> score,
                       const HandRegion& region, const RgbaFrame& frame, FaceFrameResult& result) {
  if (landmarks.size() < 63) return false;
  if (score && score->empty()) return false;
  const float value = score ? (*score)[0] : 1.0f;
  if (!(value >= 0.5f)) return true;
  const float cosR = std::cos(region.rotation);
  const float sinR = std::sin(region.rotation);
  result.handLandmarks.resize(42);
  result.handLandmarksFrame.resize(42);
  for (int m = 0; m < 21; ++m) {
    const float x = landmarks[3 * m] / kHandSize;
    const float y = landmarks[3 * m + 1] / kHandSize;
    result.handLandmarks[2 * m] = x;
    result.handLandmarks[2 * m + 1] = y;
    // Applies the same rotation as PrepareHandInput, so a landmark in the middle of the crop (0.5,
    // 0.5) lands on the region's centre. Frame coordinates are not clamped and may leave 0 to 1.
    const float u = (x - 0.5f) * region.side;
    const float v = (y - 0.5f) * region.side;
    result.handLandmarksFrame[2 * m] = (u * cosR - v * sinR + region.centerX) / static_cast<float>(frame.width);
    result.handLandmarksFrame[2 * m + 1] = (u * sinR + v * cosR + region.centerY) / static_cast<float>(frame.height);
  }
  result.hasHand = true;
  return true;
}

FacePixels ToPixels(const FaceCandidate& face, int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  FacePixels p{face.x1 * w, face.y1 * h, face.x2 * w, face.y2 * h, {}};
  for (int k = 0; k < 5; ++k) p.lm[k] = {face.landmarks[2 * k] * w, face.landmarks[2 * k + 1] * h};
  return p;
}

// Only the reported box is clamped; ToPixels works from the candidate's own values, so crops keep
// the part beyond the frame's edge.
void FillFaceFields(const FaceCandidate& face, FaceFrameResult& result) {
  result.faceDetected = true;
  result.faceScore = face.score;
  result.left = std::clamp(face.x1, 0.0f, 1.0f);
  result.top = std::clamp(face.y1, 0.0f, 1.0f);
  result.right = std::clamp(face.x2, 0.0f, 1.0f);
  result.bottom = std::clamp(face.y2, 0.0f, 1.0f);
}

// Estimates the angles from landmark proportions. A box at most 1 pixel wide, or a mouth not more
// than 1 pixel below the eyes, returns false with the result unchanged, which also keeps the
// divisors positive.
bool FillLandmarkAngles(const FacePixels& f, FaceFrameResult& result) {
  const Point eyes{(f.lm[0].x + f.lm[1].x) / 2, (f.lm[0].y + f.lm[1].y) / 2};
  const float mouthY = (f.lm[3].y + f.lm[4].y) / 2;
  const float faceWidth = f.x2 - f.x1;
  const float eyeToMouth = mouthY - eyes.y;
  if (!(faceWidth > 1) || !(eyeToMouth > 1)) return false;
  result.roll = std::atan2(f.lm[1].y - f.lm[0].y, f.lm[1].x - f.lm[0].x) * 57.29578f;
  // Linear in the nose's offset from the middle of the eyes: 10 pixels to the right on a face 100
  // wide gives -18.
  result.yaw = -((f.lm[2].x - eyes.x) / faceWidth) * 180;
  // Zero means the nose is level with the eyes; a nose halfway down to the mouth gives -50.
  result.pitch = -((f.lm[2].y - eyes.y) / eyeToMouth) * 100;
  result.hasAngles = true;
  return true;
}

// The margin is a share of the box added on each side: 0.2 turns a width of 100 into 140. The
// rectangle may leave the frame; SpreadRect then repeats the edge pixels.
CropRect FaceCropRect(const FacePixels& f, float margin) {
  const float mx = (f.x2 - f.x1) * margin;
  const float my = (f.y2 - f.y1) * margin;
  return {f.x1 - mx, f.y1 - my, f.x2 + mx, f.y2 + my};
}

// The side follows the distance between the eyes: 60 pixels give 33. At 4 pixels or less there is
// no crop.
std::optional<float> EyeCropSide(const FacePixels& f) {
  const float d = std::hypot(f.lm[1].x - f.lm[0].x, f.lm[1].y - f.lm[0].y);
  if (!(d > 4)) return std::nullopt;
  return d * 0.55f;
}

void PrepareEyeInput(const RgbaFrame& frame, float cx, float cy, float side, std::span<float> buffer) {
  constexpr size_t plane = static_cast<size_t>(kEyeSize) * kEyeSize;
  struct Tap {
    int lo, hi;
    float f;
  };
  // Gives two neighbouring pixels and the weight of the second. Past either edge the edge pixel
  // alone counts: -0.3 gives index 0 with weight 0, and at the far end both indices are the last
  // one.
  auto tap = [](float v, int size) {
    const int lo = std::clamp(static_cast<int>(std::floor(v)), 0, size - 1);
    return Tap{lo, std::min(lo + 1, size - 1), std::clamp(v - static_cast<float>(lo), 0.0f, 1.0f)};
  };
  std::array<Tap, kEyeSize> xs;
  for (int j = 0; j < kEyeSize; ++j) {
    // The final -0.5 moves from edge-based coordinates to pixel centres, where the blend weights
    // apply. Columns are the same for every row, so they are worked out once.
    xs[j] = tap(cx - side / 2 + (static_cast<float>(j) + 0.5f) * side / kEyeSize - 0.5f, frame.width);
  }
  for (int i = 0; i < kEyeSize; ++i) {
    const Tap y = tap(cy - side / 2 + (static_cast<float>(i) + 0.5f) * side / kEyeSize - 0.5f, frame.height);
    for (int j = 0; j < kEyeSize; ++j) {
      const Tap& x = xs[j];
      const uint8_t* p00 = PixelAt(frame, x.lo, y.lo);
      const uint8_t* p10 = PixelAt(frame, x.hi, y.lo);
      const uint8_t* p01 = PixelAt(frame, x.lo, y.hi);
      const uint8_t* p11 = PixelAt(frame, x.hi, y.hi);
      const size_t at = static_cast<size_t>(i) * kEyeSize + j;
      // Planes B, G, R: channel 2, 1, 0 of the RGBA pixel.
      for (int plane_index = 0; plane_index < 3; ++plane_index) {
        const int ch = 2 - plane_index;
        const float v = (1 - y.f) * (1 - x.f) * p00[ch] + (1 - y.f) * x.f * p10[ch] + y.f * (1 - x.f) * p01[ch] +
                        y.f * x.f * p11[ch];
        buffer[plane_index * plane + at] = (v - 127.0f) / 255.0f;
      }
    }
  }
}

// Passes the second value on as it stands, without the softmax that ReadSmileProbability applies.
std::optional<float> ReadEyeOpenProbability(std::span<const float> output) {
  if (output.size() < 2) return std::nullopt;
  return output[1];
}

void PrepareHeadPoseInput(const RgbaFrame& frame, const CropRect& rect, std::span<float> buffer) {
  constexpr size_t plane = static_cast<size_t>(kHeadPoseSize) * kHeadPoseSize;
  // The usual ImageNet mean and deviation in R, G, B order; a red of 255 becomes (1 - 0.485) /
  // 0.229, about 2.25.
  constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
  constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
  std::array<int, kHeadPoseSize> xs, ys;
  SpreadRect(frame, rect, xs, ys);
  for (int i = 0; i < kHeadPoseSize; ++i) {
    for (int j = 0; j < kHeadPoseSize; ++j) {
      const uint8_t* p = PixelAt(frame, xs[j], ys[i]);
      const size_t at = static_cast<size_t>(i) * kHeadPoseSize + j;
      for (int c = 0; c < 3; ++c) buffer[c * plane + at] = (p[c] / 255.0f - kMean[c]) / kStd[c];
    }
  }
}

bool ReadHeadPose(std::span<const float> output, FaceFrameResult& result) {
  if (output.size() < 3) return false;
  result.modelYaw = output[0];
  result.modelPitch = output[1];
  result.modelRoll = output[2];
  result.hasModelAngles = true;
  return true;
}

void PrepareEmotionInput(const RgbaFrame& frame, const CropRect& rect, std::span<float> buffer) {
  std::array<int, kEmotionSize> xs, ys;
  SpreadRect(frame, rect, xs, ys);
  for (int i = 0; i < kEmotionSize; ++i) {
    for (int j = 0; j < kEmotionSize; ++j) {
      const uint8_t* p = PixelAt(frame, xs[j], ys[i]);
      // One grey plane of BT.601 luma, left in the range 0 to 255.
      buffer[static_cast<size_t>(i) * kEmotionSize + j] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
  }
}

std::optional<float> ReadSmileProbability(std::span<const float> output) {
  if (output.size() < 8) return std::nullopt;
  // Subtracting the largest value before the exponential keeps every term at 1 or below, so the
  // softmax cannot overflow. With 2 at index 1 and 0 elsewhere the result is 1 / (1 + 7 x 0.135),
  // about 0.51.
  const float top = *std::max_element(output.begin(), output.begin() + 8);
  float sum = 0;
  float smile = 0;
  for (int k = 0; k < 8; ++k) {
    const float e = std::exp(output[k] - top);
    sum += e;
    if (k == 1) smile = e;
  }
  return sum > 0 ? smile / sum : 0.0f;
}

// Least-squares fit of a turn, uniform scale and shift that takes the points onto the template: x'
// = a x - b y + tx, y' = b x + a y + ty. Points twice as far apart as the template's, without a
// turn, give a = 0.5 and b = 0.
std::optional<FaceAlignment> EstimateFaceAlignment(const std::array<Point, 5>& points) {
  constexpr Point kTemplate[5] = {
      {38.2946f, 51.6963f}, {73.5318f, 51.5014f}, {56.0252f, 71.7366f}, {41.5493f, 92.3655f}, {70.7299f, 92.2041f}};
  // The mean of the five template points; it must change together with them.
  constexpr double kMeanX = 56.02616, kMeanY = 71.90078;
  double mx = 0, my = 0;
  for (const Point& p : points) {
    mx += p.x;
    my += p.y;
  }
  mx /= 5;
  my /= 5;
  double s = 0, sa = 0, sb = 0;
  for (int k = 0; k < 5; ++k) {
    const double x = points[k].x - mx, y = points[k].y - my;
    const double X = kTemplate[k].x - kMeanX, Y = kTemplate[k].y - kMeanY;
    s += x * x + y * y;
    sa += x * X + y * Y;
    sb += x * Y - y * X;
  }
  // Points that all but coincide leave no spread to divide by.
  if (s < 0.000001) return std::nullopt;
  const double a = sa / s, b = sb / s;
  const double tx = kMeanX - (a * mx - b * my);
  const double ty = kMeanY - (b * mx + a * my);
  // NaN input passes the spread test and is caught here. A non-finite b also makes tx non-finite,
  // so it needs no test of its own.
  if (!std::isfinite(a) || !std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
  return FaceAlignment{static_cast<float>(a), static_cast<float>(b), static_cast<float>(tx), static_cast<float>(ty)};
}

bool WarpAlignedFace(const RgbaFrame& frame, const FaceAlignment& t, std::span<float> buffer) {
  // The square of the scale, by which the inverse mapping below divides. With a = 0.5, b = 0 and
  // no shift, output pixel (10, 20) reads the frame at (20, 40).
  const float det = t.a * t.a + t.b * t.b;
  if (!(std::fabs(det) >= 0.000000001f)) return false;
  constexpr size_t plane = static_cast<size_t>(kAlignedSize) * kAlignedSize;
  for (int i = 0; i < kAlignedSize; ++i) {
    const float dy = static_cast<float>(i) - t.ty;
    for (int j = 0; j < kAlignedSize; ++j) {
      const float dx = static_cast<float>(j) - t.tx;
      const float x = (t.a * dx + t.b * dy) / det;
      const float y = (-t.b * dx + t.a * dy) / det;
      const size_t at = static_cast<size_t>(i) * kAlignedSize + j;
      if (!Inside(frame, x, y)) {
        buffer[at] = buffer[plane + at] = buffer[2 * plane + at] = 0.0f;
        continue;
      }
      const uint8_t* p = PixelAt(frame, ClampIndex(x, frame.width), ClampIndex(y, frame.height));
      // Values stay 0 to 255 here, unlike in the hand crop.
      buffer[at] = p[0];
      buffer[plane + at] = p[1];
      buffer[2 * plane + at] = p[2];
    }
  }
  return true;
}

void FillContours(const FaceCandidate& face, FaceFrameResult& result) {
  const auto& lm = face.landmarks;
  // The oval is just the four corners of the clamped box, clockwise from the top left, which is
  // why FillFaceFields must have run.
  result.faceOval = {result.left, result.top, result.right, result.top,
                     result.right, result.bottom, result.left, result.bottom};
  result.rightEye = {lm[0], lm[1]};
  result.leftEye = {lm[2], lm[3]};
  result.noseBottom = {lm[4], lm[5]};
  result.upperLipTop = {lm[6], lm[7], lm[8], lm[9]};
  // Five landmarks give no points for these contours; clearing them keeps a reused result from
  // showing old ones.
  result.lowerLipBottom.clear();
  result.noseBridge.clear();
  result.leftEyebrowTop.clear();
  result.rightEyebrowTop.clear();
}

}  // namespace host
