#pragma once
// The host's face camera channels played by a test on a real messenger pair:
// every method call is recorded and answered by `answer` (success without a
// value when it is null), the event sink of the one subscription is kept for
// the test's events, and settle() runs what the messenger and Qt queued.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "ui/face_verification/windows_face_camera.h"

namespace face_camera_test {

class FakeCameraHost {
 public:
  FakeCameraHost() {
    methods.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      calls.push_back({call.method, call.arguments});
      if (answer) answer(call, std::move(result));
      else result->Success();
    });
    engine::StreamHandler handler;
    handler.onListen = [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> s)
        -> std::unique_ptr<engine::StreamHandlerError> {
      sink = std::move(s);
      return nullptr;
    };
    handler.onCancel = [](const engine::EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> {
      return nullptr;
    };
    events.SetStreamHandler(std::move(handler));
  }

  void settle() {
    for (int i = 0; i < 5; ++i) {
      runner.RunPending();
      QCoreApplication::processEvents();
    }
  }
  bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
      settle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
  }
  std::vector<std::string> methodsCalled() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.first);
    return out;
  }
  engine::BinaryMessenger& messenger() { return pair.application(); }

  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), app::kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), app::kFaceCameraEventChannel};
  std::function<void(const engine::MethodCall&, std::unique_ptr<engine::MethodResult>)> answer;
  std::unique_ptr<engine::EventSink> sink;
  std::vector<std::pair<std::string, engine::EncodableValue>> calls;
};

}  // namespace face_camera_test
