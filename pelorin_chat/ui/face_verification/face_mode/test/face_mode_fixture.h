#pragma once
// A face mode over a host that the test plays on a real messenger pair: the
// host answers the camera calls (a start can be held back), and the test
// sends scripted detection events through the event channel. Time is a
// FakeClock; the view is 400 x 800 over a 1280 x 720 camera.

#include <gtest/gtest.h>

#include <QApplication>
#include <QRandomGenerator>
#include <cmath>
#include <map>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "channel_testing/channel_harness.h"
#include "testing/fake_clock.h"
#include "ui/face_verification/face_mode/test/face_events.h"
#include "ui/face_verification/face_mode/face_mode_state.h"
#include "ui/face_verification/windows_face_camera.h"

namespace face_mode_test {

using namespace app;
using namespace std::chrono_literals;
using channel_testing::Args;
using engine::EncodableList, engine::EncodableMap, engine::EncodableValue;

inline SignInNameAndValue item(const char* name, const char* value) {
  return SignInNameAndValue{QString::fromUtf8(name), QString::fromUtf8(value), 0};
}

class FaceModeFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "face_mode_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }

  FaceModeFixture() {
    methods.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      calls.push_back(call.method);
      arguments[call.method] = call.arguments;
      if (call.method == "start") {
        if (holdStart) {
          heldStart = std::move(result);
          return;
        }
        result->Success(EncodableValue(startReply()));
      } else if (call.method == "requestEmbedding") {
        result->Success(EncodableValue(embedderAvailable));
      } else if (const auto reply = replies.find(call.method); reply != replies.end()) {
        result->Success(reply->second);
      } else {
        result->Success();
      }
    });
    engine::StreamHandler handler;
    handler.onListen = [this](const EncodableValue&, std::unique_ptr<engine::EventSink> s)
        -> std::unique_ptr<engine::StreamHandlerError> {
      sink = std::move(s);
      return nullptr;
    };
    handler.onCancel = [](const EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> { return nullptr; };
    events.SetStreamHandler(std::move(handler));
  }

  // The stops that disposal sends are answered before the host goes.
  ~FaceModeFixture() override {
    state.reset();
    if (heldStart) answerStart();
    interruptedOpen = permissionSheetOpen = false;  // the test's sheets close
    clock.advance(20ms);
    settle();
  }

  // Answers the start that the host held back.
  void answerStart() {
    ASSERT_TRUE(heldStart);
    std::exchange(heldStart, nullptr)->Success(EncodableValue(startReply()));
  }

  static EncodableMap startReply() {
    return Args({{"textureId", int64_t{4}}, {"width", int32_t{1280}}, {"height", int32_t{720}},
                {"detectorReady", true}, {"deviceId", "cam"}});
  }

  FaceModeServices services() {
    FaceModeServices s;
    s.clock = &clock;
    s.messenger = &pair.application();
    s.cameraConsent = [this] { return consent; };
    s.showPermissionSheet = [this]() -> QCoro::Task<> { return permissionSheet(); };
    s.closePermissionSheet = [this] { permissionSheetOpen = false; ++permissionCloses; };
    s.showInterruptedSheet = [this](FaceInterruption i) -> QCoro::Task<> { return interruptedSheet(std::move(i)); };
    s.handOver = [this](FaceHandOver h) { handOvers.push_back(h); };
    s.print = [this](const QString& line) { console << line; };
    s.challengeLog = [this](const QString& line) { challengeLines << line; };
    s.faceDirLog = [this](const QString& line) { faceDirLines << line; };
    s.faceAppLog = [this](const QString& line) { appLines << line; };
    s.random = &random;
    s.livenessDiagnosticSwitch = [this] { return diagnosticSwitch; };
    return s;
  }

  // The sheets stay open until the test closes them.
  QCoro::Task<> permissionSheet() {
    permissionSheetOpen = true;
    while (permissionSheetOpen) {
      Clock::SleepAwaiter wait = clock.sleep(10ms);
      co_await wait;
    }
  }
  QCoro::Task<> interruptedSheet(FaceInterruption interruption) {
    interruptions.push_back(std::move(interruption));
    interruptedOpen = true;
    while (interruptedOpen) {
      Clock::SleepAwaiter wait = clock.sleep(10ms);
      co_await wait;
    }
  }

  void make(FaceModeParams params = {}) {
    state = std::make_unique<FaceModeState>(std::move(params), services());
    state->setLayoutSize(QSizeF(400, 800));
    active = state.get();
  }

  // Starts the screen and lets the camera start finish.
  void open(FaceModeParams params = {}) {
    make(std::move(params));
    state->initState();
    settle();
  }

  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.runDue();
      runner.RunPending();
      QCoreApplication::processEvents();
    }
  }

  // Sends one event `after` the previous one.
  void send(const Face& f, std::chrono::milliseconds after = 33ms) {
    clock.advance(after);
    ASSERT_TRUE(sink);
    sink->Success(EncodableValue(faceEvent(f)));
    runner.RunPending();
    QCoreApplication::processEvents();
  }

  // Holds a centred face until the calibration completes (2 s steady).
  void calibrate() {
    for (int i = 0; i < 80 && !active->calibration().isCalibrated; ++i) send(Face{}, 50ms);
    ASSERT_TRUE(active->calibration().isCalibrated);
  }

  // The first seed whose challenge (built as the screen builds it) has the wanted steps.
  void seedFor(const std::function<bool(const std::vector<LivenessStep>&)>& wanted, bool shortChallenge = false) {
    for (quint32 seed = 1; seed < 2000; ++seed) {
      QRandomGenerator probe(seed);
      testing_support::FakeClock c;
      FaceLivenessChallenge challenge(c, true, &probe, LivenessOutputs{[](const QString&) {}, [](const QString&) {}});
      LivenessStartOptions options;
      options.shortChallenge = shortChallenge;
      challenge.start(options);
      if (wanted(challenge.steps())) {
        random.seed(seed);
        return;
      }
    }
    FAIL() << "no seed gives the wanted steps";
  }

  int count(const std::string& method) const { return int(std::count(calls.begin(), calls.end(), method)); }

  testing_support::FakeClock clock;
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), kFaceCameraEventChannel};
  std::unique_ptr<engine::EventSink> sink;
  std::unique_ptr<engine::MethodResult> heldStart;
  bool holdStart = false;
  bool embedderAvailable = false;
  std::vector<std::string> calls;
  std::map<std::string, EncodableValue> arguments;
  std::map<std::string, EncodableValue> replies;  // what the host answers other methods with (else nothing)

  WindowsPermissionState consent = WindowsPermissionState::granted;
  bool permissionSheetOpen = false;
  int permissionCloses = 0;
  bool interruptedOpen = false;
  std::vector<FaceInterruption> interruptions;
  std::vector<FaceHandOver> handOvers;
  bool diagnosticSwitch = false;
  QStringList console, challengeLines, faceDirLines, appLines;
  QRandomGenerator random{1};
  std::unique_ptr<FaceModeState> state;
  FaceModeState* active = nullptr;  // the state the helpers drive (the fixture's or a view's)
};

}  // namespace face_mode_test
