#pragma once
// Event channels: the listener sends "listen" / "cancel" method calls; the
// stream side sends events as success envelopes, errors as error envelopes,
// and an empty message at the end of the stream.

#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"

namespace engine {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Thread-safe; events reach the listener through posted tasks, in order.
  virtual void Success(const EncodableValue& event) = 0;
  virtual void Error(const std::string& code, const std::string& message = std::string(),
                     const EncodableValue& details = EncodableValue()) = 0;
  virtual void EndOfStream() = 0;
};

struct StreamHandlerError {
  std::string code;
  std::string message;
};

struct StreamHandler {
  // Returning an error refuses the listen call.
  std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue& arguments, std::unique_ptr<EventSink> sink)>
      onListen;
  std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue& arguments)> onCancel;
};

// The stream side (usually the host or a plug-in).
class EventChannel {
 public:
  EventChannel(BinaryMessenger& messenger, std::string name);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void SetStreamHandler(StreamHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  bool hasHandler_ = false;
};

// The listening side (usually the application).
class EventStreamListener {
 public:
  using OnEvent = std::function<void(const EncodableValue& event)>;
  using OnError = std::function<void(const std::string& code, const std::string& message)>;
  using OnDone = std::function<void()>;

  EventStreamListener(BinaryMessenger& messenger, std::string name);
  ~EventStreamListener();  // cancels a running subscription
  EventStreamListener(const EventStreamListener&) = delete;
  EventStreamListener& operator=(const EventStreamListener&) = delete;

  void Listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError = nullptr, OnDone onDone = nullptr);
  void Cancel(const EncodableValue& arguments = EncodableValue());
  bool listening() const { return listening_; }

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  bool listening_ = false;
};

}  // namespace engine
