// The face screen's capture from the still's bytes arriving to the upload
// request leaving: the host's picture reply (a 1920 x 1080 PNG) through the
// channel, the normalisation on its worker, the state update, the image
// stream's stop and the upload call of the face-control client (a stand-in
// that only notes the time). The UI thread's steps are timed one by one:
// every event Qt delivers, every batch of channel messages, every fired
// timer. Targets: under 60 ms in all, no UI-thread step over 4 ms.
//   face_capture_bench [--runs N]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "face_still.h"
#include "channel_testing/channel_harness.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "testing/fake_clock.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/windows_face_camera.h"

namespace {

using namespace app;
using engine::EncodableValue;

// Times every top-level event delivery on the UI thread.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // The counter tells the outermost delivery from nested ones. An event sent from inside a handler
  // re-enters here with the depth already at 1 or more and passes through untimed, because its
  // time is already part of the outer delivery's.
  bool notify(QObject* receiver, QEvent* event) override {
    if (_depth++ > 0) {
      const bool done = QApplication::notify(receiver, event);
      --_depth;
      return done;
    }
    QElapsedTimer timer;
    timer.start();
    const bool done = QApplication::notify(receiver, event);
    --_depth;
    longestStepNs = std::max(longestStepNs, timer.nsecsElapsed());
    return done;
  }
  // In nanoseconds. It only grows by itself; captureOnce sets it to zero when the measured stretch
  // begins.
  qint64 longestStepNs = 0;

 private:
  int _depth = 0;
};

// Result of one capture. A negative totalMs means that no upload was seen before the wait ended.
struct Run {
  double totalMs = 0;
  double longestStepMs = 0;
};

// Builds its own clock, messenger, state and flow for each call, so a run takes over none of these
// from the one before; only the application and the PNG bytes are shared.
Run captureOnce(TimedApplication& app, const std::vector<uint8_t>& still) {
  testing_support::FakeClock clock;
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), kFaceCameraEventChannel};
  std::unique_ptr<engine::MethodResult> heldPicture;
  methods.SetMethodCallHandler([&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "start") {
      result->Success(EncodableValue(channel_testing::Args(
          {{"textureId", int64_t{4}}, {"width", int32_t{1920}}, {"height", int32_t{1080}}, {"detectorReady", true}})));
    } else if (call.method == "takePicture") {
      // The reply is kept instead of answered, so that the stopwatch can start just before the
      // picture's bytes are handed over.
      heldPicture = std::move(result);
    } else {
      result->Success();
    }
  });
  engine::StreamHandler handler;
  // The sink is dropped when this handler returns, so the host side sends no detection events
  // during the run.
  handler.onListen = [](const EncodableValue&, std::unique_ptr<engine::EventSink>)
      -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
  handler.onCancel = [](const EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
  events.SetStreamHandler(std::move(handler));

  QElapsedTimer sinceReply;
  qint64 uploadAtNs = -1;
  // The state's callbacks need the flow and the flow needs the state, so the callbacks hold this
  // pointer by reference. It is null until the flow exists, which is why initState comes after the
  // assignment.
  FaceCaptureFlow* flow = nullptr;
  FaceModeServices s;
  s.clock = &clock;
  s.messenger = &pair.application();
  s.cameraConsent = [] { return WindowsPermissionState::granted; };
  s.handOver = [&flow](FaceHandOver h) { flow->onHandOver(h); };
  s.cameraStarted = [&flow](bool started) { flow->onCameraStarted(started); };
  const auto quiet = [](const QString&) {};
  s.print = s.challengeLog = s.faceDirLog = s.faceAppLog = quiet;
  FaceModeParams params;
  params.meta = QList<SignInNameAndValue>{{QStringLiteral("use-final-flash"), QStringLiteral("false"), 0}};
  FaceModeState state(params, s);
  state.setLayoutSize(QSizeF(400, 800));
  FaceCaptureServices c;
  c.faceControl.createTask = []() -> QCoro::Task<CreateFaceControlTaskResponse> {
    CreateFaceControlTaskResponse reply;
    reply.task = FaceControlTask{QStringLiteral("t-1"), false, 0, 0, {FaceControlAction{1, {}, {}}}};
    reply.uploadUri = QStringLiteral("https://upload.test/face");
    co_return reply;
  };
  c.faceControl.uploadPhoto = [&](QString, QByteArray) -> QCoro::Task<QString> {
    // Noted as the call's first action; the picture itself is not looked at.
    uploadAtNs = sinceReply.nsecsElapsed();
    co_return QStringLiteral("file-1");
  };
  c.faceControl.sendDataList = [](QList<FaceControlTaskActionDataItem>, QString) -> QCoro::Task<SendFaceControlDataListResponse> {
    co_return SendFaceControlDataListResponse{0, QStringLiteral("token")};
  };
  c.close = [](std::optional<FaceVerificationResult>) {};
  c.activationLog = [](const QString&, const QString&) {};
  FaceCaptureFlow capture(state, c, nullptr);
  flow = &capture;

  // One UI-thread turn: queued channel messages, Qt's events, due timers; each timed.
  qint64 longestNs = 0;
  const auto turn = [&] {
    QElapsedTimer step;
    step.start();
    runner.RunPending();
    longestNs = std::max(longestNs, step.nsecsElapsed());
    // Not covered by the step timer: TimedApplication times these events one by one, while a
    // single timer would add a whole batch up into one step. The restart below keeps them out of
    // the timers' share too.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    step.restart();
    clock.runDue();
    longestNs = std::max(longestNs, step.nsecsElapsed());
  };
  state.initState();
  for (int i = 0; i < 50 && !capture.task(); ++i) turn();
  // With no detections arriving, the challenge cannot run its course here, so its completion is
  // reported to the flow directly.
  capture.onHandOver(FaceHandOver::challengeCompleted);
  for (int i = 0; i < 50 && !heldPicture; ++i) turn();
  if (!heldPicture) {
    std::fprintf(stderr, "no picture request\n");
    std::exit(1);
  }

  // Both maxima already hold steps from the start-up turns, which are not part of the capture.
  app.longestStepNs = 0;
  longestNs = 0;
  sinceReply.start();
  heldPicture->Success(EncodableValue(channel_testing::Args({{"bytes", still}, {"hiRes", true}})));
  while (uploadAtNs < 0 && sinceReply.elapsed() < 5000) turn();
  Run run;
  // 42500000 ns gives 42.5 ms. An uploadAtNs still at -1 gives -0.000001, which main recognises as
  // a failed run.
  run.totalMs = double(uploadAtNs) / 1e6;
  run.longestStepMs = double(std::max(longestNs, app.longestStepNs)) / 1e6;
  state.dispose();
  // Lets work still queued after the disposal run while the objects that the callbacks refer to
  // are alive.
  for (int i = 0; i < 10; ++i) turn();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the application object, whose constructor chooses the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int runs = 5;
  // Stopping one short of the end means a trailing --runs without a value is ignored and 5 stays.
  // A value that is not a number reads as 0 and becomes 1 run.
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = std::max(1, QByteArray(argv[i + 1]).toInt());
  }
  TimedApplication app(argc, argv);
  const QByteArray png = cameraStill(1920, 1080);
  const std::vector<uint8_t> still(png.begin(), png.end());
  captureOnce(app, still);  // warm-up: the worker pool, the JPEG and PNG code paths
  std::vector<double> totals, steps;
  for (int i = 0; i < runs; ++i) {
    const Run r = captureOnce(app, still);
    if (r.totalMs < 0) {
      std::fprintf(stderr, "the upload never left\n");
      return 1;
    }
    totals.push_back(r.totalMs);
    steps.push_back(r.longestStepMs);
  }
  std::printf("face capture 1920x1080 (PNG %lld KB), %d runs\n", static_cast<long long>(png.size() / 1024), runs);
  std::printf("  bytes arriving -> upload leaving: median %.1f ms, max %.1f ms (target < 60)\n", median(totals),
              percentile(totals, 1.0));
  std::printf("  longest UI-thread step:          median %.2f ms, max %.2f ms (target <= 4)\n", median(steps),
              percentile(steps, 1.0));
  // The targets are only printed; missing one does not change the exit code.
  return 0;
}
