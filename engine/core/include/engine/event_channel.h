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

struct EventSinkState;

// The stream side (usually the host or a plug-in).
class EventChannel {
 public:
  EventChannel(BinaryMessenger& messenger, std::string name);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  // Sinks handed out under an earlier handler go dead, as do all sinks when
  // the channel is destroyed: sending through a dead sink does nothing.
  void SetStreamHandler(StreamHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  HandlerToken token_ = 0;
  std::shared_ptr<EventSinkState> sinks_;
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

  // The callbacks run only while this subscription is the listener's own:
  // never after Cancel, a later Listen or the listener's destruction.
  void Listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError = nullptr, OnDone onDone = nullptr);
  // Ends the running subscription; "cancel" goes out only while the channel's
  // handler is still this subscription's (another listener may have taken the name).
  void Cancel(const EncodableValue& arguments = EncodableValue());
  bool listening() const { return subscription_ != nullptr; }

 private:
  struct Subscription;
  BinaryMessenger& messenger_;
  std::string name_;
  std::shared_ptr<Subscription> subscription_;
};

}  // namespace engine
