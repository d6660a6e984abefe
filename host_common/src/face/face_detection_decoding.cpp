/*
 * Turns a frame into the detector's input and the detector's raw tensors back into face boxes. The
 * frame is scaled to fit a square with its proportions kept and the rest zeroed, and the
 * LetterboxTransform from that step is what later maps model coordinates back to the frame.
 * Decoding must therefore get the transform and size of the same frame. Boxes and landmarks come
 * out as fractions of the frame's width and height, then overlapping boxes are thinned out and the
 * largest one left is chosen.
 */
#include "host_common/face/face_detection_decoding.h"

#include <algorithm>
#include <cmath>

namespace host {

// Takes the smaller of the two ratios so that the whole frame fits, and splits the spare room
// evenly. 1280 x 720 into 640 gives scale 0.5, padX 0 and padY (640 - 360) / 2 = 140. Width and
// height must be at least 1.
LetterboxTransform LetterboxFor(int width, int height, int size) {
  const float s = static_cast<float>(size);
  LetterboxTransform t;
  t.scale = std::min(s / static_cast<float>(width), s / static_cast<float>(height));
  t.padX = (s - static_cast<float>(width) * t.scale) * 0.5f;
  t.padY = (s - static_cast<float>(height) * t.scale) * 0.5f;
  return t;
}

// Writes three planes of size * size floats one after another, so the buffer must hold three times
// that. Each model pixel takes one source pixel without blending. size may not exceed
// kDetectorSize, the length of the column table.
LetterboxTransform FillLetterbox(const uint8_t* frame, int width, int height, int size, PlaneOrder order,
                                 float valueScale, std::span<float> buffer) {
  const LetterboxTransform t = LetterboxFor(width, height, size);
  const size_t plane = static_cast<size_t>(size) * size;
  // The source column of every model column (-1: outside the frame), worked
  // out once per frame; the largest input is 640 wide.
  std::array<int, kDetectorSize> columns;
  for (int c = 0; c < size; ++c) {
    const float sx = (static_cast<float>(c) - t.padX) / t.scale;
    columns[c] = (sx >= 0 && sx < static_cast<float>(width)) ? std::min(static_cast<int>(sx), width - 1) : -1;
  }
  // Byte offsets of the three planes' channels within an RGBA pixel.
  const int first = order == PlaneOrder::Bgr ? 2 : 0;
  const int third = order == PlaneOrder::Bgr ? 0 : 2;
  float* p0 = buffer.data();
  float* p1 = p0 + plane;
  float* p2 = p1 + plane;
  for (int r = 0; r < size; ++r) {
    const size_t row = static_cast<size_t>(r) * size;
    const float sy = (static_cast<float>(r) - t.padY) / t.scale;
    // In the 1280 x 720 example row 139 maps to -2 and row 500 to 720, so both are cleared, while
    // rows 140 to 499 are filled. Clearing is needed because the buffer still holds the previous
    // frame.
    if (!(sy >= 0 && sy < static_cast<float>(height))) {
      std::fill_n(p0 + row, size, 0.0f);
      std::fill_n(p1 + row, size, 0.0f);
      std::fill_n(p2 + row, size, 0.0f);
      continue;
    }
    const uint8_t* src = frame + static_cast<size_t>(std::min(static_cast<int>(sy), height - 1)) * width * 4;
    for (int c = 0; c < size; ++c) {
      const int x = columns[c];
      if (x < 0) {
        p0[row + c] = p1[row + c] = p2[row + c] = 0.0f;
        continue;
      }
      const uint8_t* px = src + static_cast<size_t>(x) * 4;
      p0[row + c] = px[first] * valueScale;
      p1[row + c] = px[1] * valueScale;
      p2[row + c] = px[third] * valueScale;
    }
  }
  return t;
}

LetterboxTransform PrepareDetectorInput(const uint8_t* frame, int width, int height, std::span<float> buffer) {
  // The scale of 1 hands the detector the plain byte values from 0 to 255.
  return FillLetterbox(frame, width, height, kDetectorSize, PlaneOrder::Bgr, 1.0f, buffer);
}

// Reads twelve tensors in four groups of three, one per stride: class scores, object scores,
// boxes, landmarks. Faces are appended without clearing the list. A tensor that is too short gives
// false before anything is added.
bool DecodeFaceCandidates(const DetectorOutputs& outputs, const LetterboxTransform& letterbox, int width,
                          int height, std::vector<FaceCandidate>& candidates) {
  constexpr int kStrides[3] = {8, 16, 32};
  for (int k = 0; k < 3; ++k) {
    // With a 640 input, stride 8 gives 80 x 80 = 6400 cells, so 6400 values per score, 25600 for
    // boxes and 64000 for landmarks.
    const size_t n = static_cast<size_t>(kDetectorSize / kStrides[k]);
    if (outputs[k].size() < n * n || outputs[3 + k].size() < n * n || outputs[6 + k].size() < 4 * n * n ||
        outputs[9 + k].size() < 10 * n * n) {
      return false;
    }
  }
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Removes the padding, then the scale, then divides by the frame size: in the 1280 x 720 example
  // model y 320 becomes 180, 360 and 0.5. Nothing is clamped, so a face at the edge can reach
  // below 0 or above 1.
  auto mapX = [&](float x) { return ((x - letterbox.padX) / letterbox.scale) / w; };
  auto mapY = [&](float y) { return ((y - letterbox.padY) / letterbox.scale) / h; };
  for (int k = 0; k < 3; ++k) {
    const int stride = kStrides[k];
    const float fs = static_cast<float>(stride);
    const int n = kDetectorSize / stride;
    const float* cls = outputs[k].data();
    const float* obj = outputs[3 + k].data();
    const float* bbox = outputs[6 + k].data();
    const float* kps = outputs[9 + k].data();
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(r) * n + c;
        // The geometric mean of both scores: 0.81 and 0.64 give 0.72. Negative values are raised
        // to 0 first, or two of them would multiply to a positive score.
        const float score = std::sqrt(std::max(cls[i], 0.0f) * std::max(obj[i], 0.0f));
        // Written as a negation so that a NaN score is skipped too.
        if (!(score >= kFaceScoreThreshold)) continue;
        const float* b = bbox + 4 * i;
        // Offsets count in cells from the cell's corner: column 10 with offset 0.5 at stride 16
        // lies at 168. Sizes are logarithms, so 0 means one stride and the result is always
        // positive.
        const float cx = (static_cast<float>(c) + b[0]) * fs;
        const float cy = (static_cast<float>(r) + b[1]) * fs;
        const float bw = std::exp(b[2]) * fs;
        const float bh = std::exp(b[3]) * fs;
        FaceCandidate f;
        f.x1 = mapX(cx - bw * 0.5f);
        f.x2 = mapX(cx + bw * 0.5f);
        f.y1 = mapY(cy - bh * 0.5f);
        f.y2 = mapY(cy + bh * 0.5f);
        f.score = score;
        const float* p = kps + 10 * i;
        for (int j = 0; j < 5; ++j) {
          f.landmarks[2 * j] = mapX((static_cast<float>(c) + p[2 * j]) * fs);
          f.landmarks[2 * j + 1] = mapY((static_cast<float>(r) + p[2 * j + 1]) * fs);
        }
        candidates.push_back(f);
      }
    }
  }
  return true;
}

// Two boxes of 0.2 x 0.2 shifted by 0.1 along one side share 0.02 of 0.06, about 0.33. Boxes that
// do not meet give 0, and so does an empty union, which avoids dividing by zero.
float IntersectionOverUnion(const FaceCandidate& a, const FaceCandidate& b) {
  const float iw = std::max(0.0f, std::min(a.x2, b.x2) - std::max(a.x1, b.x1));
  const float ih = std::max(0.0f, std::min(a.y2, b.y2) - std::max(a.y1, b.y1));
  const float inter = iw * ih;
  const float uni = a.area() + b.area() - inter;
  return uni > 0 ? inter / uni : 0.0f;
}

// Goes from the best score down and compares each box only with those already kept, so a dropped
// box cannot remove another. The stable sort leaves equal scores in decoding order.
std::vector<FaceCandidate> SuppressOverlaps(std::vector<FaceCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const FaceCandidate& a, const FaceCandidate& b) { return a.score > b.score; });
  std::vector<FaceCandidate> kept;
  for (const FaceCandidate& c : candidates) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const FaceCandidate& k) {
      return IntersectionOverUnion(k, c) > kFaceOverlapLimit;
    });
    if (!overlaps) kept.push_back(c);
  }
  return kept;
}

// Picks by area, not by score. Equal areas keep the earlier entry, which is the better scored one
// after SuppressOverlaps. The list must not be empty, and the reference is valid only as long as
// the list.
const FaceCandidate& ChooseFace(const std::vector<FaceCandidate>& kept) {
  size_t best = 0;
  for (size_t i = 1; i < kept.size(); ++i) {
    if (kept[i].area() > kept[best].area()) best = i;
  }
  return kept[best];
}

}  // namespace host
