#pragma once
// One method call awaited in a coroutine: the awaiter sends the call when the
// coroutine suspends and resumes it with the answer (a value, an error code
// and message, or not implemented). Callers turn errors into their own types.

#include <coroutine>
#include <memory>
#include <string>

#include "engine/method_channel.h"

namespace engine {

struct MethodAnswer {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::success;
  EncodableValue value;
  std::string code;
  std::string message;
};

// The text callers give a call that no handler implements.
inline std::string MissingPluginText(const std::string& method) {
  return "MissingPluginException(No implementation found for method " + method + ")";
}

class MethodCallAwaiter {
 public:
  MethodCallAwaiter(MethodChannel& channel, std::string method, EncodableValue arguments = EncodableValue())
      : channel_(channel), method_(std::move(method)), arguments_(std::move(arguments)), state_(std::make_shared<State>()) {}

  bool await_ready() const noexcept { return false; }
  // Does not suspend when the answer came during the call itself.
  bool await_suspend(std::coroutine_handle<> handle) {
    std::shared_ptr<State> state = state_;
    const auto finish = [state](MethodAnswer answer) {
      state->answer = std::move(answer);
      state->done = true;
      if (state->waiter) std::exchange(state->waiter, nullptr).resume();
    };
    channel_.InvokeMethod(method_, arguments_,
                          std::make_unique<MethodResultFunctions>(
                              [finish](const EncodableValue& v) { finish({MethodAnswer::Kind::success, v, {}, {}}); },
                              [finish](const std::string& code, const std::string& message, const EncodableValue&) {
                                finish({MethodAnswer::Kind::error, EncodableValue(), code, message});
                              },
                              [finish] { finish({MethodAnswer::Kind::notImplemented, EncodableValue(), {}, {}}); }));
    if (state->done) return false;
    state->waiter = handle;
    return true;
  }
  MethodAnswer await_resume() const { return state_->answer; }

 private:
  struct State {
    bool done = false;
    std::coroutine_handle<> waiter;
    MethodAnswer answer;
  };
  MethodChannel& channel_;
  std::string method_;
  EncodableValue arguments_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
