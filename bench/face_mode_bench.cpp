// Cost of the face verification screen's face mode on the UI thread.
// - BM_DetectionEvent: one detection event during the challenge (a turn step),
//   from the parsed result to the updated state: oval geometry, direction,
//   calibrated angles, the challenge update and its step log line (to a sink
//   that drops it). Target: under 0.3 ms.
// - BM_DetectionEventWithView: the same with the view's rebuild that follows
//   (the prompt rule, the layout of its layers; painting is left to the next
//   frame and not counted). Target: under 0.3 ms.
// - BM_PaintOverlay/<what>: FaceOverlayPainter over a 1280 x 800 canvas
//   (mask, border, calibration and time arcs, the arrow; legacy: the 40
//   sector ticks). Target: under 3 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "face_bench_contours.h"
#include "testing/fake_clock.h"
#include "ui/face_verification/windows_face_camera.h"
#include "ui/face_verification/face_mode/face_mode_state.h"
#include "ui/face_verification/face_mode/face_mode_view.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

FaceDetectionResult event(double yaw) {
  FaceDetectionResult e;
  e.faceDetected = true;
  e.angles = FaceAngles{yaw, 1, 0};
  e.modelYaw = yaw;
  e.modelPitch = 1;
  e.modelRoll = 0;
  e.boundingBox = QRectF(QPointF(0.42, 0.35), QPointF(0.58, 0.65));
  e.faceScore = 0.95;
  e.contours = hostContours(1.0, 1.0);
  e.leftEyeOpenProbability = 0.9;
  e.rightEyeOpenProbability = 0.9;
  e.smilingProbability = 0.2;
  return e;
}

FaceModeServices quietServices(Clock& clock, QRandomGenerator& random) {
  FaceModeServices s;
  s.clock = &clock;
  s.print = [](const QString&) {};
  s.challengeLog = [](const QString&) {};
  s.faceDirLog = [](const QString&) {};
  s.faceAppLog = [](const QString&) {};
  s.random = &random;
  s.livenessDiagnosticSwitch = [] { return false; };
  return s;
}

// Calibrated, the challenge on its first step; the clock then stands still,
// so the step never times out while the bench runs.
void calibrate(testing_support::FakeClock& clock, FaceModeState& state) {
  for (int i = 0; i < 60 && !state.calibration().isCalibrated; ++i) {
    clock.advance(50ms);
    state.handleDetectionResult(event(0));
  }
}

// Alternates two poses, one event an iteration.
void runEvents(benchmark::State& st, FaceModeState& state) {
  if (!state.challenge().active) st.SkipWithError("not calibrated");
  const FaceDetectionResult a = event(3), b = event(4);
  int i = 0;
  for (auto _ : st) {
    state.handleDetectionResult(++i % 2 ? a : b);
    benchmark::DoNotOptimize(state.ovalState());
  }
}

void BM_DetectionEvent(benchmark::State& st) {
  testing_support::FakeClock clock;
  QRandomGenerator random(7);
  FaceModeState state({}, quietServices(clock, random));
  state.setLayoutSize(QSizeF(1280, 800));
  calibrate(clock, state);
  runEvents(st, state);
}
BENCHMARK(BM_DetectionEvent);

// A host whose camera starts at once (1280 x 720), so the view shows the camera.
struct BenchHost {
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), kFaceCameraEventChannel};
  BenchHost() {
    methods.SetMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method != "start") return result->Success();
      engine::EncodableMap reply{{engine::EncodableValue("textureId"), engine::EncodableValue(int64_t{4})},
                                 {engine::EncodableValue("width"), engine::EncodableValue(int32_t{1280})},
                                 {engine::EncodableValue("height"), engine::EncodableValue(int32_t{720})}};
      result->Success(engine::EncodableValue(reply));
    });
    engine::StreamHandler handler;
    handler.onListen = [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> s)
        -> std::unique_ptr<engine::StreamHandlerError> {
      sink = std::move(s);
      return nullptr;
    };
    handler.onCancel = [](const engine::EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
    events.SetStreamHandler(std::move(handler));
  }
  std::unique_ptr<engine::EventSink> sink;
  void settle(testing_support::FakeClock& clock) {
    for (int i = 0; i < 6; ++i) {
      clock.runDue();
      runner.RunPending();
      QCoreApplication::processEvents();
    }
  }
};

void BM_DetectionEventWithView(benchmark::State& st) {
  testing_support::FakeClock clock;
  QRandomGenerator random(7);
  BenchHost host;
  FaceModeServices services = quietServices(clock, random);
  services.messenger = &host.pair.application();
  services.cameraConsent = [] { return WindowsPermissionState::granted; };
  FaceModeView view({}, std::move(services), nullptr);
  view.resize(1280, 800);
  host.settle(clock);
  FaceModeState& state = view.state();
  if (!state.cameraInfo()) st.SkipWithError("no camera");
  calibrate(clock, state);
  runEvents(st, state);
}
BENCHMARK(BM_DetectionEventWithView);

void BM_PaintOverlay(benchmark::State& st, bool legacy) {
  QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
  WinCameraInfo camera{4, 1280, 720, true, std::nullopt};
  FaceOverlayPainter painter;
  painter.borderState = OvalBorderState::inBounds;
  painter.displayRect = face_geometry::cameraDisplayRect(QSizeF(1280, 800), camera);
  painter.calibrationProgress = 0.6;
  painter.timeLeft = 0.3;
  painter.targetDirection = FaceDirection::e;
  painter.arrowPulse = 0.4;
  painter.progressColor = QColor::fromRgba(0xFF326AFB);
  painter.maskColor = QColor(0xF2, 0xF2, 0xF7);
  if (legacy) {
    painter.targetDirection.reset();
    painter.matched = QSet<FaceDirection>{FaceDirection::n, FaceDirection::e, FaceDirection::ne};
    painter.highlight = FaceDirection::e;
  }
  for (auto _ : st) {
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    painter.paint(p, QSizeF(1280, 800));
    p.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK_CAPTURE(BM_PaintOverlay, challenge, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintOverlay, legacySectors, true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
