#include "engine/binary_messenger.h"

#include <map>
#include <mutex>

#include "engine/task_runner.h"

namespace engine {

struct MessengerPair::State {
  std::mutex mutex;
  TaskRunner* runner = nullptr;  // cleared when the pair goes away
  struct Registration {
    HandlerToken token = 0;
    std::shared_ptr<BinaryMessageHandler> handler;
  };
  std::map<std::string, Registration> handlers[2];
  HandlerToken nextToken = 1;

  bool Post(Task task) {
    std::lock_guard lock(mutex);
    if (!runner) return false;
    runner->PostTask(std::move(task));
    return true;
  }
  std::shared_ptr<BinaryMessageHandler> Find(int side, const std::string& channel) {
    std::lock_guard lock(mutex);
    auto it = handlers[side].find(channel);
    return it == handlers[side].end() ? nullptr : it->second.handler;
  }
};

class MessengerPair::Endpoint : public BinaryMessenger {
 public:
  Endpoint(std::shared_ptr<State> state, int side) : state_(std::move(state)), side_(side) {}

  void Send(const std::string& channel, const uint8_t* message, size_t size, BinaryReply reply) const override {
    std::vector<uint8_t> bytes(message, message + size);
    std::weak_ptr<State> weak = state_;
    int target = 1 - side_;
    state_->Post([weak, target, channel, bytes = std::move(bytes), reply = std::move(reply)]() mutable {
      auto state = weak.lock();
      if (!state) return;
      auto handler = state->Find(target, channel);
      if (!handler) {
        if (reply) reply(nullptr, 0);
        return;
      }
      (*handler)(bytes.data(), bytes.size(), MakeReply(weak, std::move(reply)));
    });
  }

  HandlerToken SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    State::Registration released;  // destroyed after the lock is released
    std::lock_guard lock(state_->mutex);
    auto& handlers = state_->handlers[side_];
    auto it = handlers.find(channel);
    if (it != handlers.end()) {
      released = std::move(it->second);
      handlers.erase(it);
    }
    if (!handler) return 0;
    const HandlerToken token = state_->nextToken++;
    handlers[channel] = {token, std::make_shared<BinaryMessageHandler>(std::move(handler))};
    return token;
  }

  bool RemoveMessageHandler(const std::string& channel, HandlerToken token) override {
    State::Registration released;
    std::lock_guard lock(state_->mutex);
    auto& handlers = state_->handlers[side_];
    auto it = handlers.find(channel);
    if (token == 0 || it == handlers.end() || it->second.token != token) return false;
    released = std::move(it->second);
    handlers.erase(it);
    return true;
  }

 private:
  // The reply may be produced on any thread; it reaches the sender through a posted task.
  static BinaryReply MakeReply(std::weak_ptr<State> weak, BinaryReply reply) {
    if (!reply) return [](const uint8_t*, size_t) {};
    return [weak, reply = std::move(reply)](const uint8_t* data, size_t size) {
      auto state = weak.lock();
      if (!state) return;
      std::vector<uint8_t> bytes(data, data + size);
      state->Post([reply, bytes = std::move(bytes)] { reply(bytes.data(), bytes.size()); });
    };
  }

  std::shared_ptr<State> state_;
  int side_;
};

MessengerPair::MessengerPair(TaskRunner& runner) : state_(std::make_shared<State>()) {
  state_->runner = &runner;
  platform_ = std::make_unique<Endpoint>(state_, 0);
  application_ = std::make_unique<Endpoint>(state_, 1);
}

MessengerPair::~MessengerPair() {
  std::map<std::string, State::Registration> released[2];
  std::lock_guard lock(state_->mutex);
  state_->runner = nullptr;
  released[0].swap(state_->handlers[0]);
  released[1].swap(state_->handlers[1]);
  // Handlers are destroyed after the lock is released (locals die after the guard).
}

BinaryMessenger& MessengerPair::platform() { return *platform_; }
BinaryMessenger& MessengerPair::application() { return *application_; }

}  // namespace engine
