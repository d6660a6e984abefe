// Cost of the liveness check per camera frame (30 frames a second).
// - BM_ChallengeUpdate/<step>: one FaceLivenessChallenge::update with the
//   sample windows full (3 s of frames at 30 fps), measured over the 2.8 s
//   that follow before the step would time out; the challenge-log entries
//   the step writes are built but go to a sink that drops them.
//   blinkProbs: both eye windows' medians and the per-frame blink line;
//   blinkContours: the ear window's median and its line; smileContours: the
//   mouth window's median and its line; turn: the ear and mouth windows fed,
//   the direction classified. Target: under 4 µs each.
// - BM_ChallengeUpdateToFile: blinkProbs with the real challenge log (a file
//   in a temporary profile folder), for comparison: the append is disk work.
// - BM_TrackersPerFrame: calibration, direction, planarity sample and the hand
//   classifier for one frame. Target: under 2 µs.
// - BM_IdentityFeed/<length>: one embedding against the reference (once per
//   embedding request, not per frame).
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>

#include "face_bench_contours.h"
#include "testing/fake_clock.h"
#include "ui/face_verification/liveness/face_dir_log.h"
#include "ui/face_verification/liveness/face_liveness_challenge.h"
#include "ui/face_verification/liveness/face_trackers.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

enum class Kind { blinkProbs, blinkContours, smileContours, turn };

void runUpdates(benchmark::State& state, Kind kind, LivenessOutputs outputs) {
  testing_support::FakeClock clock;
  QRandomGenerator random(7);
  FaceLivenessChallenge challenge(clock, false, &random, std::move(outputs));
  // Small jitter, so the medians sort real data; nothing completes a step.
  const FaceContourData contours[2] = {hostContours(1.0, 1.0), hostContours(0.98, 1.01)};
  LivenessStartOptions options;
  options.diagnostic = true;
  options.earBaseline = 0.3;
  options.mouthBaseline = 0.35;
  switch (kind) {
    case Kind::blinkProbs:
    case Kind::blinkContours: options.diagnosticSteps = QSet<QString>{"blink"}; break;
    case Kind::smileContours: options.diagnosticSteps = QSet<QString>{"smile"}; break;
    case Kind::turn: options.diagnosticSteps = QSet<QString>{"turn(n)"}; break;
  }
  auto frameAt = [&](int i) {
    LivenessFrame frame;
    const double wobble = 0.3 * std::sin(i * 0.7);
    frame.smoothed = FaceAngles{2 + wobble, -1 - wobble, 0};
    frame.rawCalibrated = frame.smoothed;
    frame.contours = &contours[i % 2];
    if (kind == Kind::blinkProbs) {
      frame.leftEyeOpenProbability = 0.9 + 0.05 * wobble;
      frame.rightEyeOpenProbability = 0.92 - 0.05 * wobble;
    }
    return frame;
  };
  // The ear window is not fed during a blink step: fill it in re-centring's
  // place by feeding the baselines as the screen does during a hand step.
  constexpr int kWarmFrames = 90;      // 3 s at 30 fps
  constexpr int kMeasuredFrames = 84;  // the next 2.8 s
  int updates = 0;
  for (auto _ : state) {
    challenge.start(options);
    for (int i = 0; i < kWarmFrames; ++i) {
      clock.advance(33ms);
      challenge.feedBaselines(contours[i % 2]);
      benchmark::DoNotOptimize(challenge.update(frameAt(i)));
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kMeasuredFrames; ++i) {
      clock.advance(33ms);
      benchmark::DoNotOptimize(challenge.update(frameAt(kWarmFrames + i)));
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count() / kMeasuredFrames);
    updates += kMeasuredFrames;
    if (!challenge.active || challenge.stepIndex != 0) state.SkipWithError("the step ended while measured");
  }
  state.counters["updates"] = updates;
}

void BM_ChallengeUpdate(benchmark::State& state, Kind kind) {
  runUpdates(state, kind, LivenessOutputs{[](const QString&) {}, [](const QString& line) { benchmark::DoNotOptimize(line); }});
}
BENCHMARK_CAPTURE(BM_ChallengeUpdate, blinkProbs, Kind::blinkProbs)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChallengeUpdate, blinkContours, Kind::blinkContours)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChallengeUpdate, smileContours, Kind::smileContours)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ChallengeUpdate, turn, Kind::turn)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_ChallengeUpdateToFile(benchmark::State& state) {
  QTemporaryDir profile;
#ifdef Q_OS_WIN
  qputenv("USERPROFILE", profile.path().toUtf8());
#else
  qputenv("HOME", profile.path().toUtf8());
#endif
  face_dir_log::resetPathsForTests();
  runUpdates(state, Kind::blinkProbs, LivenessOutputs{[](const QString&) {}, {}});
}
BENCHMARK(BM_ChallengeUpdateToFile)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TrackersPerFrame(benchmark::State& state) {
  testing_support::FakeClock clock;
  FaceCalibration calibration(clock);
  FaceDirectionDetector detector(calibration);
  FacePlanarityEstimator planarity;
  const FaceContourData contours = hostContours(1.0, 1.0);
  QList<QPointF> hand;
  for (int i = 0; i < 21; ++i) hand << QPointF(0.5 + 0.01 * i, 0.6 - 0.015 * (i % 5));
  int frame = 0;
  for (auto _ : state) {
    clock.advance(33ms);
    const double wobble = 0.5 * std::sin(frame * 0.3);
    const FaceAngles angles{3 + wobble, -2 + wobble, 1};
    // Calibration runs until it takes; afterwards every frame is calibrated.
    if (!calibration.isCalibrated) benchmark::DoNotOptimize(calibration.updateAutoCalibration(angles));
    benchmark::DoNotOptimize(calibration.progress());
    const auto [direction, smoothed] = detector.detect(angles);
    benchmark::DoNotOptimize(direction);
    benchmark::DoNotOptimize(planarity.addSample(smoothed, contours));
    benchmark::DoNotOptimize(HandGestureClassifier::classify(hand));
    // A challenge holds 30 s of samples at the most.
    if (++frame % 900 == 0) planarity.reset();
  }
}
BENCHMARK(BM_TrackersPerFrame)->Unit(benchmark::kNanosecond);

void BM_PlanarityEvaluate(benchmark::State& state) {
  FacePlanarityEstimator planarity;
  const FaceContourData contours = hostContours(1.0, 1.0);
  for (int i = 0; i < 900; ++i) planarity.addSample({std::sin(i * 0.1) * 20, std::cos(i * 0.1) * 5, 0}, contours);
  for (auto _ : state) benchmark::DoNotOptimize(planarity.evaluate());
}
BENCHMARK(BM_PlanarityEvaluate)->Unit(benchmark::kMicrosecond);

void BM_IdentityFeed(benchmark::State& state) {
  const int length = int(state.range(0));
  QList<double> reference, probe;
  for (int i = 0; i < length; ++i) {
    reference << std::sin(i * 0.37);
    probe << std::sin(i * 0.37) + 0.05 * std::cos(i * 1.3);
  }
  FaceIdentityTracker tracker;
  tracker.feed(reference);
  for (auto _ : state) benchmark::DoNotOptimize(tracker.feed(probe));
}
BENCHMARK(BM_IdentityFeed)->Arg(128)->Arg(512)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
