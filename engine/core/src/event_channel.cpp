#include "engine/event_channel.h"

#include <atomic>
#include <mutex>

#include "engine/method_channel.h"
#include "engine/standard_codec.h"

namespace engine {
namespace {

class MessengerSink : public EventSink {
 public:
  MessengerSink(BinaryMessenger& messenger, std::string name, std::shared_ptr<std::atomic<int>> generation, int mine)
      : messenger_(messenger), name_(std::move(name)), generation_(std::move(generation)), mine_(mine) {}

  void Success(const EncodableValue& event) override { Send(StandardMethodCodec::EncodeSuccessEnvelope(event)); }
  void Error(const std::string& code, const std::string& message, const EncodableValue& details) override {
    Send(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
  void EndOfStream() override { Send({}); }

 private:
  void Send(const std::vector<uint8_t>& bytes) {
    // A sink of a cancelled subscription sends nothing.
    if (generation_->load() != mine_) return;
    std::lock_guard lock(mutex_);  // keeps the events of one sink in order
    messenger_.Send(name_, bytes.data(), bytes.size());
  }
  BinaryMessenger& messenger_;
  std::string name_;
  std::shared_ptr<std::atomic<int>> generation_;
  int mine_;
  std::mutex mutex_;
};

void Answer(BinaryReply& reply, const std::vector<uint8_t>& bytes) { reply(bytes.data(), bytes.size()); }

}  // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventChannel::~EventChannel() {
  if (hasHandler_) messenger_.SetMessageHandler(name_, nullptr);
}

void EventChannel::SetStreamHandler(StreamHandler handler) {
  hasHandler_ = true;
  auto generation = std::make_shared<std::atomic<int>>(0);
  auto shared = std::make_shared<StreamHandler>(std::move(handler));
  BinaryMessenger* messenger = &messenger_;
  std::string name = name_;
  messenger_.SetMessageHandler(name_, [=](const uint8_t* data, size_t size, BinaryReply reply) {
    MethodCall call;
    try {
      call = StandardMethodCodec::DecodeMethodCall(data, size);
    } catch (const CodecError& e) {
      Answer(reply, StandardMethodCodec::EncodeErrorEnvelope("bad_call", e.what()));
      return;
    }
    if (call.method == "listen") {
      int mine = generation->fetch_add(1) + 1;
      if (mine > 1 && shared->onCancel) shared->onCancel(EncodableValue());  // a new listen replaces the old one
      auto sink = std::make_unique<MessengerSink>(*messenger, name, generation, mine);
      auto error = shared->onListen ? shared->onListen(call.arguments, std::move(sink)) : nullptr;
      Answer(reply, error ? StandardMethodCodec::EncodeErrorEnvelope(error->code, error->message)
                          : StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue()));
    } else if (call.method == "cancel") {
      generation->fetch_add(1);
      auto error = shared->onCancel ? shared->onCancel(call.arguments) : nullptr;
      Answer(reply, error ? StandardMethodCodec::EncodeErrorEnvelope(error->code, error->message)
                          : StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue()));
    } else {
      Answer(reply, {});
    }
  });
}

EventStreamListener::EventStreamListener(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventStreamListener::~EventStreamListener() {
  if (listening_) Cancel();
}

void EventStreamListener::Listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError, OnDone onDone) {
  listening_ = true;
  messenger_.SetMessageHandler(name_, [onEvent, onError, onDone](const uint8_t* data, size_t size, BinaryReply reply) {
    reply(nullptr, 0);
    MethodEnvelope envelope;
    try {
      envelope = StandardMethodCodec::DecodeEnvelope(data, size);
    } catch (const CodecError& e) {
      if (onError) onError("bad_event", e.what());
      return;
    }
    switch (envelope.kind) {
      case MethodEnvelope::Kind::success: if (onEvent) onEvent(envelope.value); break;
      case MethodEnvelope::Kind::error: if (onError) onError(envelope.errorCode, envelope.errorMessage); break;
      case MethodEnvelope::Kind::notImplemented: if (onDone) onDone(); break;
    }
  });
  auto bytes = StandardMethodCodec::EncodeMethodCall({"listen", arguments});
  messenger_.Send(name_, bytes.data(), bytes.size(), [onError](const uint8_t* data, size_t size) {
    try {
      auto envelope = StandardMethodCodec::DecodeEnvelope(data, size);
      if (envelope.kind == MethodEnvelope::Kind::error && onError) onError(envelope.errorCode, envelope.errorMessage);
      if (envelope.kind == MethodEnvelope::Kind::notImplemented && onError) onError("no_stream", "No stream handler.");
    } catch (const CodecError& e) {
      if (onError) onError("bad_reply", e.what());
    }
  });
}

void EventStreamListener::Cancel(const EncodableValue& arguments) {
  listening_ = false;
  messenger_.SetMessageHandler(name_, nullptr);
  auto bytes = StandardMethodCodec::EncodeMethodCall({"cancel", arguments});
  messenger_.Send(name_, bytes.data(), bytes.size());
}

}  // namespace engine
