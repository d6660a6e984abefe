#pragma once
// Drives a host or plug-in channel from the application's side of a real
// engine messenger pair, running the platform thread's queue in the test.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_core.h"
#include "engine/method_channel.h"

namespace channel_testing {

struct Answer {
  int count = 0;
  std::string kind;  // "success", "error" or "notImplemented"
  engine::EncodableValue value;
  std::string code;
  std::string message;
};

class ChannelHarness {
 public:
  ChannelHarness() {
    engine::SetMisuseReporter([this](const std::string& what) { misuse.push_back(what); });
  }
  ~ChannelHarness() { engine::SetMisuseReporter(nullptr); }

  std::unique_ptr<engine::MethodResult> Collect(Answer& answer) {
    return std::make_unique<engine::MethodResultFunctions>(
        [&answer](const engine::EncodableValue& v) { answer.count++, answer.kind = "success", answer.value = v; },
        [&answer](const std::string& code, const std::string& message, const engine::EncodableValue& details) {
          answer.count++, answer.kind = "error", answer.code = code, answer.message = message, answer.value = details;
        },
        [&answer] { answer.count++, answer.kind = "notImplemented"; });
  }

  // Sends one call and keeps running the platform queue until it is answered
  // or the time is up.
  void Send(const std::string& channel, const std::string& method, const engine::EncodableValue& arguments,
            Answer& answer) {
    engine::MethodChannel app(engine.applicationMessenger(), channel);
    app.InvokeMethod(method, arguments, Collect(answer));
  }
  void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    runner.RunPending();
    while (!done() && std::chrono::steady_clock::now() < deadline) runner.RunPendingFor(std::chrono::milliseconds(20));
  }
  Answer Call(const std::string& channel, const std::string& method,
              const engine::EncodableValue& arguments = engine::EncodableValue(),
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    Answer answer;
    Send(channel, method, arguments, answer);
    RunUntil([&] { return answer.count > 0; }, timeout);
    runner.RunPending();  // a second answer would show here
    return answer;
  }

  engine::QueueTaskRunner runner;
  engine::EngineCore engine{runner, nullptr};
  std::vector<std::string> misuse;
};

inline engine::EncodableMap Args(std::initializer_list<std::pair<const char*, engine::EncodableValue>> entries) {
  engine::EncodableMap map;
  for (const auto& [key, value] : entries) map[engine::EncodableValue(key)] = value;
  return map;
}

}  // namespace channel_testing
