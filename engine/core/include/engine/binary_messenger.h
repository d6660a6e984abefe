#pragma once
// Named binary message channels between the host (platform side) and the
// application. Each side has its own endpoint; a message sent on one endpoint
// reaches the handler registered for that channel on the other endpoint.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Called with the reply bytes; an empty reply means no handler answered.
using BinaryReply = std::function<void(const uint8_t* reply, size_t size)>;
using BinaryMessageHandler = std::function<void(const uint8_t* message, size_t size, BinaryReply reply)>;

// Names one registration of a channel's handler, so that only its owner
// removes it; 0 is no registration.
using HandlerToken = uint64_t;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Delivery and the reply are posted to the platform thread. The bytes are copied.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t size,
                    BinaryReply reply = nullptr) const = 0;
  // Replaces the handler of the channel on this endpoint and returns the new
  // registration's token; null removes whatever is registered and returns 0.
  virtual HandlerToken SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
  // Removes the channel's handler only while it is the registration with that
  // token (a newer registration of the name stays); returns whether it did.
  virtual bool RemoveMessageHandler(const std::string& channel, HandlerToken token) = 0;
};

class TaskRunner;

// Two connected endpoints sharing one platform task runner.
class MessengerPair {
 public:
  explicit MessengerPair(TaskRunner& runner);
  ~MessengerPair();
  MessengerPair(const MessengerPair&) = delete;
  MessengerPair& operator=(const MessengerPair&) = delete;

  BinaryMessenger& platform();
  BinaryMessenger& application();

 private:
  struct State;
  class Endpoint;
  std::shared_ptr<State> state_;
  std::unique_ptr<Endpoint> platform_;
  std::unique_ptr<Endpoint> application_;
};

}  // namespace engine
