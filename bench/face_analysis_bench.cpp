// Cost of the face analysis on a 1280 x 720 frame.
// - BM_OwnWork: what Analyze does besides the model runs, step by step in its
//   order: the detector's letterbox, the decoding of all 8,400 cells (a face's
//   worth of cells above the threshold), suppression and choice, the palm
//   input, the hand crop, both eye crops, the head-pose and emotion crops and
//   the aligned face. Target: under 2.5 ms.
// - BM_Analyze: a whole Analyze with the fixture models (every step on, a
//   face and a hand in the frame). Target: under 6 ms.
// Both report the largest single allocation (operator new) of a frame: the
// model inputs live in the buffers made at load time, so what a frame
// allocates is the candidate arrays (a few hundred candidates) and the
// result's lists, never a pixel buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "host_common/face/face_analysis_steps.h"
#include "host_common/face/face_analyzer.h"

namespace {

std::atomic<size_t> gLargestNew{0};

}  // namespace

void* operator new(size_t size) {
  size_t seen = gLargestNew.load(std::memory_order_relaxed);
  while (size > seen && !gLargestNew.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace host;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint8_t> NoisyFrame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  std::mt19937 rng(7);
  for (auto& p : pixels) p = static_cast<uint8_t>(rng());
  return pixels;
}

// Detector outputs with low scores everywhere but a face-sized patch of cells.
struct SyntheticOutputs {
  std::vector<float> data[12];
  SyntheticOutputs() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> low(0, 0.6f), offset(0.2f, 0.8f), size(0.5f, 1.5f);
    for (int k = 0; k < 3; ++k) {
      const int n = 640 / (8 << k);
      const size_t cells = static_cast<size_t>(n) * n;
      data[k].resize(cells);
      data[3 + k].resize(cells);
      data[6 + k].resize(4 * cells);
      data[9 + k].resize(10 * cells);
      for (size_t i = 0; i < cells; ++i) {
        const int r = static_cast<int>(i) / n, c = static_cast<int>(i) % n;
        const bool face = std::abs(r - n / 2) <= n / 16 && std::abs(c - n / 2) <= n / 16;
        data[k][i] = face ? 0.95f : low(rng);
        data[3 + k][i] = face ? 0.9f : low(rng);
        data[6 + k][4 * i] = offset(rng);
        data[6 + k][4 * i + 1] = offset(rng);
        data[6 + k][4 * i + 2] = size(rng);
        data[6 + k][4 * i + 3] = size(rng);
        const float kps[10] = {0.1f, 0.2f, 0.9f, 0.2f, 0.5f, 0.5f, 0.2f, 0.9f, 0.8f, 0.9f};
        std::copy(kps, kps + 10, &data[9 + k][10 * i]);
      }
    }
  }
  DetectorOutputs spans() const {
    DetectorOutputs out;
    for (int i = 0; i < 12; ++i) out[i] = data[i];
    return out;
  }
};

void BM_OwnWork(benchmark::State& state) {
  const auto pixels = NoisyFrame();
  const RgbaFrame frame{pixels.data(), kWidth, kHeight};
  const SyntheticOutputs outputs;
  const DetectorOutputs views = outputs.spans();
  const std::vector<float> palmRow = {0.9f, 0.5f, 0.5f, 0.2f, 0.5f, 0.6f, 0.5f, 0.4f};
  const int64_t palmShape[] = {1, 8};
  const std::vector<float> handPoints(63, 112.0f);
  const std::vector<float> handScore = {1.0f};
  std::vector<float> detector(kDetectorInputFloats), palm(kPalmInputFloats), hand(kHandInputFloats),
      eye(kEyeInputFloats), pose(kHeadPoseInputFloats), emotion(kEmotionInputFloats), aligned(kAlignedInputFloats);
  size_t kept = 0;
  gLargestNew = 0;
  for (auto _ : state) {
    FaceFrameResult result;
    const LetterboxTransform letterbox = PrepareDetectorInput(frame.pixels, kWidth, kHeight, detector);
    std::vector<FaceCandidate> candidates;
    DecodeFaceCandidates(views, letterbox, kWidth, kHeight, candidates);
    const LetterboxTransform palmBox = PreparePalmInput(frame, palm);
    const HandRegion region = DetectPalmRegion(palmRow, palmShape, palmBox);
    PrepareHandInput(frame, region, hand);
    ReadHandLandmarks(handPoints, std::span<const float>(handScore), region, frame, result);
    const std::vector<FaceCandidate> survivors = SuppressOverlaps(std::move(candidates));
    kept = survivors.size();
    const FaceCandidate& chosen = ChooseFace(survivors);
    FillFaceFields(chosen, result);
    const FacePixels face = ToPixels(chosen, kWidth, kHeight);
    FillLandmarkAngles(face, result);
    const float side = EyeCropSide(face).value_or(8.0f);
    PrepareEyeInput(frame, face.lm[0].x, face.lm[0].y, side, eye);
    PrepareEyeInput(frame, face.lm[1].x, face.lm[1].y, side, eye);
    PrepareHeadPoseInput(frame, FaceCropRect(face, 0.2f), pose);
    if (auto alignment = EstimateFaceAlignment(face.lm)) WarpAlignedFace(frame, *alignment, aligned);
    PrepareEmotionInput(frame, FaceCropRect(face, 0.1f), emotion);
    FillContours(chosen, result);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(detector.data());
  }
  state.counters["kept_faces"] = static_cast<double>(kept);
  state.counters["largest_new_bytes"] = static_cast<double>(gLargestNew.load());
}
BENCHMARK(BM_OwnWork)->Unit(benchmark::kMillisecond);

void BM_Analyze(benchmark::State& state) {
  auto pixels = NoisyFrame();
  // Darken the frame, then a blue 16 x 16 face and a yellow 12 x 12 hand.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] /= 4, pixels[i + 1] /= 4, pixels[i + 2] /= 4;
  auto block = [&](int x0, int y0, int size, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y0 + size; ++y) {
      for (int x = x0; x < x0 + size; ++x) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        p[0] = r, p[1] = g, p[2] = b;
      }
    }
  };
  block(400, 200, 16, 0, 0, 255);
  block(900, 400, 12, 255, 255, 0);
  FaceAnalyzer analyzer;
  std::string error;
  if (!analyzer.LoadModels(std::filesystem::path(FACE_FIXTURES_DIR) / "full", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  analyzer.SetActiveModels(true, true, true);
  bool faces = true, hands = true;
  analyzer.Analyze(pixels.data(), kWidth, kHeight);  // the runtime's first-run set-up
  gLargestNew = 0;
  for (auto _ : state) {
    const FaceFrameResult r = analyzer.Analyze(pixels.data(), kWidth, kHeight);
    faces = faces && r.faceDetected && r.hasEyes && r.hasModelAngles && r.hasSmile;
    hands = hands && r.hasHand;
  }
  if (!faces || !hands) state.SkipWithError("the fixture frame lost its face or hand");
  state.counters["largest_new_bytes"] = static_cast<double>(gLargestNew.load());
}
BENCHMARK(BM_Analyze)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
