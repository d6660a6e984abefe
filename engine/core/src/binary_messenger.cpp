#include "engine/binary_messenger.h"

#include <map>
#include <mutex>

#include "engine/task_runner.h"

namespace engine {

struct MessengerPair::State {
  std::mutex mutex;
  TaskRunner* runner = nullptr;  // cleared when the pair goes away
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers[2];

  bool Post(Task task) {
    std::lock_guard lock(mutex);
    if (!runner) return false;
    runner->PostTask(std::move(task));
    return true;
  }
  std::shared_ptr<BinaryMessageHandler> Find(int side, const std::string& channel) {
    std::lock_guard lock(mutex);
    auto it = handlers[side].find(channel);
    return it == handlers[side].end() ? nullptr : it->second;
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

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    std::lock_guard lock(state_->mutex);
    if (handler) {
      state_->handlers[side_][channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
    } else {
      state_->handlers[side_].erase(channel);
    }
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
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> released[2];
  std::lock_guard lock(state_->mutex);
  state_->runner = nullptr;
  released[0].swap(state_->handlers[0]);
  released[1].swap(state_->handlers[1]);
  // Handlers are destroyed after the lock is released (locals die after the guard).
}

BinaryMessenger& MessengerPair::platform() { return *platform_; }
BinaryMessenger& MessengerPair::application() { return *application_; }

}  // namespace engine
