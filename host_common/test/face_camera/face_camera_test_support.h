#pragma once
// A face camera plug-in on a real engine messenger pair with a scripted
// camera and the manual clock; the test thread is the platform thread and
// runs its queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "channel_testing/channel_harness.h"
#include "engine/event_channel.h"
#include "host_common/face_camera_plugin.h"
#include "host_testing/manual_host_clock.h"
#include "scripted_camera.h"

namespace face_camera_testing {

using channel_testing::Answer;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

inline EncodableValue NoStream(bool value) { return EncodableMap{{EncodableValue("noStream"), EncodableValue(value)}}; }

// Moves the clock whenever a thread waits on it, until destroyed (for steps
// that block the test thread itself, such as the plug-in's destruction).
class ClockPump {
 public:
  explicit ClockPump(host_testing::ManualHostClock& clock)
      : _thread([this, &clock] {
          while (!_stop.load()) {
            if (clock.WaitForBlocked(1, 1ms)) clock.Advance(20ms);
          }
        }) {}
  ~ClockPump() {
    _stop.store(true);
    _thread.join();
  }

 private:
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

class FaceCameraFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    {
      ClockPump pump(*clock);
      plugin.reset();
    }
    if (camera) camera->Release();
  }

  host::FaceCameraEnvironment Environment(std::filesystem::path models = "no-models-here") {
    host::FaceCameraEnvironment environment;
    environment.modelsFolder = std::move(models);
    environment.clock = clock;
    environment.cameras = camera;
    environment.makeMarshal = [this] { return std::make_unique<host::TaskRunnerFaceCameraMarshal>(harness.runner); };
    return environment;
  }
  void Make(std::filesystem::path models = "no-models-here") {
    plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                      Environment(std::move(models)));
  }

  // A call answered at once.
  Answer Call(const std::string& method, const EncodableValue& arguments = EncodableValue()) {
    return harness.Call(host::kFaceCameraChannel, method, arguments);
  }
  void Send(const std::string& method, const EncodableValue& arguments, Answer& answer) {
    harness.Send(host::kFaceCameraChannel, method, arguments, answer);
  }
  // Runs the platform queue and moves the clock while the workers wait on it.
  bool Drive(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return clock->AdvanceUntil(done, 20ms, limit, [this] { harness.runner.RunPending(); });
  }
  Answer Drive(const std::string& method, const EncodableValue& arguments = EncodableValue()) {
    Answer answer;
    Send(method, arguments, answer);
    Drive([&] { return answer.count > 0; });
    harness.runner.RunPending();
    return answer;
  }
  // "stop" of a camera that ends when its source is shut down: no clock time
  // passes, so the 1500 ms join limit never runs out under a slow thread.
  Answer Stop() {
    Answer answer;
    Send("stop", EncodableValue(), answer);
    harness.RunUntil([&] { return answer.count > 0; });
    harness.runner.RunPending();
    return answer;
  }
  // "start"; when it opens a camera, the clock moves only once the capture
  // thread reads (it has published the frame size by then), so the clock
  // never outruns a slow thread.
  Answer Start(const EncodableValue& arguments = EncodableValue(), bool opens = true) {
    const int before = camera ? camera->reads() : 0;
    Answer answer;
    Send("start", arguments, answer);
    harness.runner.RunPending();  // the call reaches the handler
    if (opens) {
      EXPECT_TRUE(camera->WaitForReads(before + 1));
    }
    Drive([&] { return answer.count > 0; });
    harness.runner.RunPending();
    return answer;
  }
  // Real-time wait (10 s at most) for a condition that needs no clock time.
  static bool WaitInRealTime(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  std::string LogText() {
    const Answer answer = Call("getLog");
    const auto* text = answer.value.Get<std::string>();
    return text ? *text : std::string();
  }
  // Listens on the detections channel; events collect in `events`.
  void Listen() {
    ListenToDetections([this](const EncodableValue& event) { events.push_back(event); });
  }
  static bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }
  static size_t At(const std::string& log, const std::string& line) { return log.find(line); }
  // Each line found after the one before it.
  static void InOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& line : lines) {
      const size_t at = log.find(line, from);
      ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
      from = at + line.size();
    }
  }
  // The ring's milliseconds of the first line holding `text`, -1 when none does.
  static long LoggedAt(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t begin = log.rfind("[+", at);
    return begin == std::string::npos ? -1 : std::stol(log.substr(begin + 2, at - begin - 2));
  }
  static const EncodableValue* Field(const Answer& answer, const char* key) {
    const auto* map = answer.value.Get<EncodableMap>();
    return map ? engine::FindValue(*map, key) : nullptr;
  }

  // Attaches the application's listener to the detection channel.
  void ListenToDetections(std::function<void(const EncodableValue&)> onEvent) {
    detections = std::make_unique<engine::EventStreamListener>(harness.engine.applicationMessenger(),
                                                               host::kFaceCameraDetectionsChannel);
    detections->Listen(EncodableValue(), std::move(onEvent));
    harness.runner.RunPending();
  }

  channel_testing::ChannelHarness harness;
  std::shared_ptr<host_testing::ManualHostClock> clock = std::make_shared<host_testing::ManualHostClock>();
  std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>();
  std::unique_ptr<host::FaceCameraPlugin> plugin;
  std::unique_ptr<engine::EventStreamListener> detections;
  std::vector<EncodableValue> events;
};

// Collects the detection events other than the stream state ("noStream").
class FaceDetectionFixture : public FaceCameraFixture {
 protected:
  void Listen() {
    ListenToDetections([this](const EncodableValue& event) {
      const auto* map = event.Get<EncodableMap>();
      if (!map || !engine::FindValue(*map, "noStream")) events.push_back(event);
    });
  }
};

}  // namespace face_camera_testing
