// The per-frame result and the steps of the face and hand analysis that need
// no runtime: the crops that fill each model's input buffer, the readers that
// turn each model's output into fields (each checks the output holds the
// values it reads), and the geometry between them (palm region, landmark
// angles, five-point alignment, contours).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host_common/face/face_detection_decoding.h"

namespace host {

struct FaceFrameResult {
  bool faceDetected = false;
  float faceScore = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  float yaw = 0, pitch = 0, roll = 0;
  bool hasAngles = false;
  float modelYaw = 0, modelPitch = 0, modelRoll = 0;
  bool hasModelAngles = false;
  float leftEyeOpenProbability = 0, rightEyeOpenProbability = 0;
  bool hasEyes = false;
  float smilingProbability = 0;
  bool hasSmile = false;
  std::vector<float> handLandmarks;
  bool hasHand = false;
  std::vector<float> handLandmarksFrame;
  std::vector<float> embedding;
  bool hasEmbedding = false;
  std::vector<float> faceOval, leftEye, rightEye, upperLipTop, lowerLipBottom, noseBridge, noseBottom,
      leftEyebrowTop, rightEyebrowTop;
};

// Model input sizes (floats) of the six other slots.
inline constexpr int kPalmSize = 192;
inline constexpr int kHandSize = 224;
inline constexpr int kEyeSize = 32;
inline constexpr int kHeadPoseSize = 224;
inline constexpr int kEmotionSize = 64;
inline constexpr int kAlignedSize = 112;
inline constexpr size_t kPalmInputFloats = 3 * kPalmSize * kPalmSize;
inline constexpr size_t kHandInputFloats = 3 * kHandSize * kHandSize;
inline constexpr size_t kEyeInputFloats = 3 * kEyeSize * kEyeSize;
inline constexpr size_t kHeadPoseInputFloats = 3 * kHeadPoseSize * kHeadPoseSize;
inline constexpr size_t kEmotionInputFloats = kEmotionSize * kEmotionSize;
inline constexpr size_t kAlignedInputFloats = 3 * kAlignedSize * kAlignedSize;

struct RgbaFrame {
  const uint8_t* pixels;  // RGBA, rows packed
  int width;
  int height;
};

// --- hand ---

struct HandRegion {
  float centerX = 0, centerY = 0;  // frame pixels
  float side = 0;                  // frame pixels
  float rotation = 0;              // radians
  bool valid = false;
};

// The 192 x 192 palm input: planes R, G, B, value / 255.
LetterboxTransform PreparePalmInput(const RgbaFrame& frame, std::span<float> buffer);

// The best palm row (score strictly above 0.6) as a hand square. No hand when
// the shape is not at least rows x 8 or the output holds fewer than rows x 8
// values.
HandRegion DetectPalmRegion(std::span<const float> output, std::span<const int64_t> shape,
                            const LetterboxTransform& letterbox);

// The 224 x 224 rotated hand square: planes R, G, B, value / 255.
void PrepareHandInput(const RgbaFrame& frame, const HandRegion& region, std::span<float> buffer);

// Fills the two hand lists when the score is at least 0.5. Returns false
// (nothing filled) when the landmarks hold fewer than 63 values or a score
// output holds none; an absent score output (nullopt) counts as score 1.
bool ReadHandLandmarks(std::span<const float> landmarks, std::optional<std::span<const float>> score,
                       const HandRegion& region, const RgbaFrame& frame, FaceFrameResult& result);

// --- face ---

struct Point {
  float x = 0, y = 0;
};

// The chosen face in frame pixels.
struct FacePixels {
  float x1, y1, x2, y2;     // unclamped box
  std::array<Point, 5> lm;  // eyes, nose tip, mouth corners
};
FacePixels ToPixels(const FaceCandidate& face, int width, int height);

// Face fields and box (clamped) of the chosen face.
void FillFaceFields(const FaceCandidate& face, FaceFrameResult& result);

// Yaw, pitch and roll from the five landmarks; false for a box 1 pixel wide or
// less or a mouth at most 1 pixel below the eyes.
bool FillLandmarkAngles(const FacePixels& face, FaceFrameResult& result);

// Rectangle of the face box grown on each side by margin times its size.
struct CropRect {
  float ax, ay, bx, by;
};
CropRect FaceCropRect(const FacePixels& face, float margin);

// Edge of the eye crops (0.55 of the eye distance), or nullopt when the eyes
// are 4 pixels or less apart.
std::optional<float> EyeCropSide(const FacePixels& face);

// 32 x 32 bilinear crop centred on (cx, cy) with edge side: planes B, G, R,
// (value - 127) / 255.
void PrepareEyeInput(const RgbaFrame& frame, float cx, float cy, float side, std::span<float> buffer);
// Element 1 of the eye model's output; nullopt when it holds fewer than 2.
std::optional<float> ReadEyeOpenProbability(std::span<const float> output);

// 224 x 224 nearest crop of the rectangle: planes R, G, B, normalised by the
// usual image means and deviations.
void PrepareHeadPoseInput(const RgbaFrame& frame, const CropRect& rect, std::span<float> buffer);
// Elements 0, 1, 2 as the model angles; false when fewer than 3.
bool ReadHeadPose(std::span<const float> output, FaceFrameResult& result);

// 64 x 64 nearest grey crop of the rectangle, values 0..255.
void PrepareEmotionInput(const RgbaFrame& frame, const CropRect& rect, std::span<float> buffer);
// Softmax probability of class 1 of 8; nullopt when fewer than 8 scores.
std::optional<float> ReadSmileProbability(std::span<const float> output);

// Similarity transform frame -> 112-pixel aligned face: (a x - b y + tx, b x + a y + ty).
struct FaceAlignment {
  float a, b, tx, ty;
};
std::optional<FaceAlignment> EstimateFaceAlignment(const std::array<Point, 5>& points);
// The 112 x 112 aligned face: planes R, G, B, 0..255, zero outside the frame.
// False (buffer untouched) for a degenerate transform.
bool WarpAlignedFace(const RgbaFrame& frame, const FaceAlignment& alignment, std::span<float> buffer);

// The nine contour lists of the chosen face.
void FillContours(const FaceCandidate& face, FaceFrameResult& result);

}  // namespace host
