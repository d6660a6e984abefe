#include "engine/event_channel.h"

#include <mutex>

#include "engine/method_channel.h"
#include "engine/standard_codec.h"

namespace engine {

// Shared by a channel and every sink it handed out. The channel clears the
// messenger when it goes (or takes a new handler), so a producer on another
// thread never sends through a messenger that may be gone.
struct EventSinkState {
  std::mutex mutex;  // held while sending: keeps events in order and the messenger alive
  BinaryMessenger* messenger = nullptr;
  std::string name;
  int generation = 0;  // the subscription whose sink may send

  void Kill() {
    std::lock_guard lock(mutex);
    messenger = nullptr;
  }
};

namespace {

class MessengerSink : public EventSink {
 public:
  MessengerSink(std::shared_ptr<EventSinkState> state, int mine) : state_(std::move(state)), mine_(mine) {}

  void Success(const EncodableValue& event) override { Send(StandardMethodCodec::EncodeSuccessEnvelope(event)); }
  void Error(const std::string& code, const std::string& message, const EncodableValue& details) override {
    Send(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
  void EndOfStream() override { Send({}); }

 private:
  void Send(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(state_->mutex);
    // A sink of a cancelled subscription or a gone channel sends nothing.
    if (!state_->messenger || state_->generation != mine_) return;
    state_->messenger->Send(state_->name, bytes.data(), bytes.size());
  }
  std::shared_ptr<EventSinkState> state_;
  int mine_;
};

void Answer(BinaryReply& reply, const std::vector<uint8_t>& bytes) { reply(bytes.data(), bytes.size()); }

void AnswerHandler(BinaryReply& reply, const std::unique_ptr<StreamHandlerError>& error) {
  Answer(reply, error ? StandardMethodCodec::EncodeErrorEnvelope(error->code, error->message)
                      : StandardMethodCodec::EncodeSuccessEnvelope(EncodableValue()));
}

// Starts the next subscription; returns its number and whether one was running.
std::pair<int, bool> NextGeneration(EventSinkState& state) {
  std::lock_guard lock(state.mutex);
  const int generation = ++state.generation;
  return {generation, generation > 1};
}

}  // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventChannel::~EventChannel() {
  if (sinks_) sinks_->Kill();
  messenger_.RemoveMessageHandler(name_, token_);
}

void EventChannel::SetStreamHandler(StreamHandler handler) {
  if (sinks_) sinks_->Kill();
  auto state = std::make_shared<EventSinkState>();
  state->messenger = &messenger_;
  state->name = name_;
  sinks_ = state;
  auto shared = std::make_shared<StreamHandler>(std::move(handler));
  token_ = messenger_.SetMessageHandler(name_, [state, shared](const uint8_t* data, size_t size, BinaryReply reply) {
    MethodCall call;
    try {
      call = StandardMethodCodec::DecodeMethodCall(data, size);
    } catch (const std::exception& e) {  // malformed (CodecError) or out of memory
      Answer(reply, StandardMethodCodec::EncodeErrorEnvelope("bad_call", e.what()));
      return;
    }
    if (call.method == "listen") {
      auto [mine, replacing] = NextGeneration(*state);
      if (replacing && shared->onCancel) shared->onCancel(EncodableValue());  // a new listen replaces the old one
      auto sink = std::make_unique<MessengerSink>(state, mine);
      AnswerHandler(reply, shared->onListen ? shared->onListen(call.arguments, std::move(sink)) : nullptr);
    } else if (call.method == "cancel") {
      NextGeneration(*state);
      AnswerHandler(reply, shared->onCancel ? shared->onCancel(call.arguments) : nullptr);
    } else {
      Answer(reply, {});
    }
  });
}

struct EventStreamListener::Subscription {
  OnEvent onEvent;
  OnError onError;
  OnDone onDone;
  HandlerToken token = 0;
};

EventStreamListener::EventStreamListener(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventStreamListener::~EventStreamListener() { Cancel(); }

void EventStreamListener::Listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError, OnDone onDone) {
  auto subscription = std::make_shared<Subscription>();
  subscription->onEvent = std::move(onEvent);
  subscription->onError = std::move(onError);
  subscription->onDone = std::move(onDone);
  subscription_ = subscription;  // an earlier subscription's callbacks stop here
  // The handler and the pending reply hold the subscription weakly: once the
  // listener lets it go, they call nothing.
  std::weak_ptr<Subscription> weak = subscription;
  subscription->token = messenger_.SetMessageHandler(name_, [weak](const uint8_t* data, size_t size, BinaryReply reply) {
    reply(nullptr, 0);
    auto running = weak.lock();  // kept for the call: a callback may destroy the listener
    if (!running) return;
    MethodEnvelope envelope;
    try {
      envelope = StandardMethodCodec::DecodeEnvelope(data, size);
    } catch (const std::exception& e) {  // malformed (CodecError) or out of memory
      if (running->onError) running->onError("bad_event", e.what());
      return;
    }
    switch (envelope.kind) {
      case MethodEnvelope::Kind::success: if (running->onEvent) running->onEvent(envelope.value); break;
      case MethodEnvelope::Kind::error:
        if (running->onError) running->onError(envelope.errorCode, envelope.errorMessage);
        break;
      case MethodEnvelope::Kind::notImplemented: if (running->onDone) running->onDone(); break;
    }
  });
  auto bytes = StandardMethodCodec::EncodeMethodCall({"listen", arguments});
  messenger_.Send(name_, bytes.data(), bytes.size(), [weak](const uint8_t* data, size_t size) {
    auto running = weak.lock();
    if (!running || !running->onError) return;
    try {
      auto envelope = StandardMethodCodec::DecodeEnvelope(data, size);
      if (envelope.kind == MethodEnvelope::Kind::error) running->onError(envelope.errorCode, envelope.errorMessage);
      if (envelope.kind == MethodEnvelope::Kind::notImplemented) running->onError("no_stream", "No stream handler.");
    } catch (const std::exception& e) {  // malformed (CodecError) or out of memory
      running->onError("bad_reply", e.what());
    }
  });
}

void EventStreamListener::Cancel(const EncodableValue& arguments) {
  if (!subscription_) return;
  auto ending = std::move(subscription_);
  subscription_ = nullptr;
  // Only the registration that is still ours ends a stream on the other side.
  if (!messenger_.RemoveMessageHandler(name_, ending->token)) return;
  auto bytes = StandardMethodCodec::EncodeMethodCall({"cancel", arguments});
  messenger_.Send(name_, bytes.data(), bytes.size());
}

}  // namespace engine
