// Face camera detection: the costs per frame on both sides of the event channel.
//   BM_FaceEventRoundTrip: one face event built from an analysis result (box,
//     the nine contours as the analysis fills them, angles, eyes, head pose,
//     smile), encoded by the standard codec, decoded and parsed into the
//     application's FaceDetectionResult (target: under 25 us). The variant
//     WithHandAndEmbedding adds the 21 hand points twice and a 512-value
//     embedding (the one event that answers an embedding request).
//   BM_QrDecode: one QR decoding of a 1280x720 frame, the code in view
//     (target: under 25 ms); BM_QrDecodeNoCode: a frame without a code, which
//     is read twice (the inverted retry).
#include <benchmark/benchmark.h>

#include "engine/standard_codec.h"
#include "host_common/face_camera/detection_events.h"
#include "host_common/face_camera/qr_decoding.h"
#include "qr_picture.h"
#include "ui/face_verification/face_camera_records.h"

namespace {

std::vector<float> Points(int count, float base) {
  std::vector<float> pairs;
  for (int i = 0; i < count; ++i) {
    pairs.push_back(base + 0.01f * i);
    pairs.push_back(base + 0.02f * i);
  }
  return pairs;
}

host::FaceFrameResult TypicalFace() {
  host::FaceFrameResult r;
  r.faceDetected = true;
  r.faceScore = 0.93f;
  r.left = 0.31f, r.top = 0.22f, r.right = 0.64f, r.bottom = 0.71f;
  r.hasAngles = true;
  r.yaw = 4.2f, r.pitch = -7.5f, r.roll = 1.25f;
  r.hasEyes = true;
  r.leftEyeOpenProbability = 0.91f, r.rightEyeOpenProbability = 0.88f;
  r.hasModelAngles = true;
  r.modelYaw = 3.9f, r.modelPitch = -6.1f, r.modelRoll = 0.8f;
  r.hasSmile = true;
  r.smilingProbability = 0.12f;
  r.faceOval = Points(4, 0.3f);
  r.leftEye = Points(1, 0.4f);
  r.rightEye = Points(1, 0.5f);
  r.upperLipTop = Points(2, 0.45f);
  r.lowerLipBottom = Points(2, 0.47f);
  r.noseBottom = Points(1, 0.5f);
  return r;
}

void RoundTrip(benchmark::State& state, const host::FaceFrameResult& result) {
  app::FaceAngleSmoothing memory;
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = engine::StandardMessageCodec::Encode(host::BuildFaceDetectionEvent(result));
    const engine::EncodableValue event = engine::StandardMessageCodec::Decode(bytes);
    const auto* map = event.Get<engine::EncodableMap>();
    if (!map) {
      state.SkipWithError("not a map");
      break;
    }
    app::FaceDetectionResult parsed = app::parseFaceDetection(*map, memory);
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_FaceEventRoundTrip(benchmark::State& state) { RoundTrip(state, TypicalFace()); }
BENCHMARK(BM_FaceEventRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_FaceEventRoundTripWithHandAndEmbedding(benchmark::State& state) {
  host::FaceFrameResult r = TypicalFace();
  r.hasHand = true;
  r.handLandmarks = Points(21, 0.1f);
  r.handLandmarksFrame = Points(21, 0.2f);
  r.hasEmbedding = true;
  r.embedding.assign(512, 0.03125f);
  RoundTrip(state, r);
}
BENCHMARK(BM_FaceEventRoundTripWithHandAndEmbedding)->Unit(benchmark::kMicrosecond);

void Decode(benchmark::State& state, const host_testing::RgbaPicture& frame, size_t expected) {
  for (auto _ : state) {
    const std::vector<std::string> texts = host::DecodeQrCodes(frame.pixels.data(), frame.width, frame.height);
    if (texts.size() != expected) {
      state.SkipWithError("unexpected number of codes");
      break;
    }
    benchmark::DoNotOptimize(texts);
  }
}

void BM_QrDecode(benchmark::State& state) {
  host_testing::RgbaPicture frame(1280, 720, 200);  // a grey scene
  if (!face_camera_testing::DrawQrCode(frame, "pelorin://contact/invite/4F7A-21C9-88D0", 540, 260, 5)) {
    state.SkipWithError("no code drawn");
    return;
  }
  Decode(state, frame, 1);
}
BENCHMARK(BM_QrDecode)->Unit(benchmark::kMillisecond);

void BM_QrDecodeNoCode(benchmark::State& state) { Decode(state, host_testing::RgbaPicture(1280, 720, 200), 0); }
BENCHMARK(BM_QrDecodeNoCode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
