// The face detector's side of the per-frame analysis as plain functions over
// float spans: the letterboxed input, the decoding of its three strides into
// face candidates, the overlap suppression and the choice of the one face.
// Nothing here needs the runtime; FaceAnalyzer runs the model in between.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

inline constexpr int kDetectorSize = 640;
inline constexpr size_t kDetectorInputFloats = 3 * kDetectorSize * kDetectorSize;
inline constexpr float kFaceScoreThreshold = 0.7f;
inline constexpr float kFaceOverlapLimit = 0.3f;

struct LetterboxTransform {
  float scale = 1;
  float padX = 0;
  float padY = 0;
};

// The fit of a W x H frame into a size x size square, centred.
LetterboxTransform LetterboxFor(int width, int height, int size);

// The channel order of a letterboxed input's three planes.
enum class PlaneOrder { Bgr, Rgb };

// Fills size x size x 3 planar floats from an RGBA frame: nearest pixel, zero
// outside the frame, each byte times valueScale.
LetterboxTransform FillLetterbox(const uint8_t* frame, int width, int height, int size, PlaneOrder order,
                                 float valueScale, std::span<float> buffer);

// The detector's 640 x 640 input: planes B, G, R, values 0..255.
LetterboxTransform PrepareDetectorInput(const uint8_t* frame, int width, int height, std::span<float> buffer);

// 15 floats: the box corners, the score and five landmarks, normalised to the
// frame and unclamped.
struct FaceCandidate {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float score = 0;
  std::array<float, 10> landmarks{};
  float area() const { return (x2 - x1) * (y2 - y1); }
};

// The detector's twelve outputs in the order they are requested: cls, obj,
// bbox and kps, each at strides 8, 16 and 32.
using DetectorOutputs = std::array<std::span<const float>, 12>;
inline constexpr std::array<const char*, 12> kDetectorOutputNames = {
    "cls_8", "cls_16", "cls_32", "obj_8", "obj_16", "obj_32",
    "bbox_8", "bbox_16", "bbox_32", "kps_8", "kps_16", "kps_32"};

// Appends every cell scoring at least 0.7, stride by stride, row by row.
// Returns false, appending nothing, when an output holds fewer values than its
// stride's grid needs (n², n², 4n², 10n²).
bool DecodeFaceCandidates(const DetectorOutputs& outputs, const LetterboxTransform& letterbox, int width,
                          int height, std::vector<FaceCandidate>& candidates);

// Sorts by score (highest first) and keeps each candidate that overlaps no
// kept one by more than 0.3 (intersection over union).
std::vector<FaceCandidate> SuppressOverlaps(std::vector<FaceCandidate> candidates);

// The kept candidate with the largest area (the earlier one on equal areas).
// kept must not be empty.
const FaceCandidate& ChooseFace(const std::vector<FaceCandidate>& kept);

float IntersectionOverUnion(const FaceCandidate& a, const FaceCandidate& b);

}  // namespace host
