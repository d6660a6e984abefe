/*
 * Carries method calls and their answers as bytes over a BinaryMessenger. InvokeMethod encodes a
 * call; the lambda installed by SetMethodCallHandler decodes it and gives the handler a
 * ReplyResult, whose answer goes back through the binary reply and is decoded into the caller's
 * MethodResult. The public answer methods first pass through Claim, so a single answer reaches the
 * virtual Internal methods and later ones become misuse reports. The reporter is shared by the
 * whole process and guarded by a mutex.
 */
#include "engine/method_channel.h"

#include <iostream>
#include <mutex>

namespace engine {
namespace {

// A function-local static is built on first use, so a report made during static initialization
// still finds the mutex ready.
std::mutex& ReporterMutex() {
  static std::mutex m;
  return m;
}
MisuseReporter& Reporter() {
  static MisuseReporter reporter;
  return reporter;
}

// Encodes the handler's answer and sends it back through the binary reply.
class ReplyResult : public MethodResult {
 public:
  ReplyResult(std::string channel, std::string method, BinaryReply reply)
      : channel_(std::move(channel)), method_(std::move(method)), reply_(std::move(reply)) {}
  // A handler that drops its result still gets the caller an answer. This has to happen in the
  // derived destructor: once the base destructor runs, ErrorInternal no longer dispatches here and
  // reply_ is gone.
  ~ReplyResult() override {
    if (!answered()) {
      ReportMisuse("method '" + method_ + "' on '" + channel_ + "' was never answered");
      Error("unanswered", "The handler did not answer the call.");
    }
  }

 protected:
  void SuccessInternal(const EncodableValue& value) override {
    Send(StandardMethodCodec::EncodeSuccessEnvelope(value));
  }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue& details) override {
    Send(StandardMethodCodec::EncodeErrorEnvelope(code, message, details));
  }
  // An empty reply means not implemented. It cannot be mistaken for an envelope, since those hold
  // at least their flag byte.
  void NotImplementedInternal() override { Send({}); }

 private:
  void Send(const std::vector<uint8_t>& bytes) { reply_(bytes.data(), bytes.size()); }
  std::string channel_;
  std::string method_;
  BinaryReply reply_;
};

}  // namespace

void SetMisuseReporter(MisuseReporter reporter) {
  std::lock_guard lock(ReporterMutex());
  Reporter() = std::move(reporter);
}

void ReportMisuse(const std::string& what) {
  MisuseReporter reporter;
  {
    std::lock_guard lock(ReporterMutex());
    // The reporter is copied under the lock and called after it is released, so it may itself call
    // ReportMisuse or SetMisuseReporter without deadlocking.
    reporter = Reporter();
  }
  if (reporter) {
    reporter(what);
  } else {
    std::cerr << "[Engine] " << what << std::endl;
  }
}

bool MethodResult::Claim(const char* kind) {
  // The exchange reads and sets the flag in one atomic step, so of two threads answering at once
  // only one gets false and goes on.
  if (answered_.exchange(true)) {
    ReportMisuse(std::string("a method call was answered twice (second answer: ") + kind + ")");
    return false;
  }
  return true;
}

void MethodResult::Success(const EncodableValue& value) {
  if (Claim("success")) SuccessInternal(value);
}

void MethodResult::Error(const std::string& code, const std::string& message, const EncodableValue& details) {
  if (Claim("error")) ErrorInternal(code, message, details);
}

void MethodResult::NotImplemented() {
  if (Claim("not implemented")) NotImplementedInternal();
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

// The token tells this channel's handler from one that a newer channel has set under the same
// name.
MethodChannel::~MethodChannel() { messenger_.RemoveMessageHandler(name_, token_); }

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.RemoveMessageHandler(name_, token_);
    token_ = 0;
    return;
  }
  // The lambda captures copies of the name and handler, not this, so a call being handled does not
  // depend on the channel object.
  token_ = messenger_.SetMessageHandler(
      name_, [name = name_, handler = std::move(handler)](const uint8_t* data, size_t size, BinaryReply reply) {
        MethodCall call;
        try {
          call = StandardMethodCodec::DecodeMethodCall(data, size);
        } catch (const std::exception& e) {  // malformed (CodecError) or out of memory
          ReportMisuse("undecodable method call on '" + name + "': " + e.what());
          auto bytes = StandardMethodCodec::EncodeErrorEnvelope("bad_call", e.what());
          reply(bytes.data(), bytes.size());
          return;
        }
        auto result = std::make_unique<ReplyResult>(name, call.method, std::move(reply));
        handler(call, std::move(result));
      });
}

void MethodChannel::InvokeMethod(const std::string& method, const EncodableValue& arguments,
                                 std::unique_ptr<MethodResult> result) {
  auto bytes = StandardMethodCodec::EncodeMethodCall({method, arguments});
  if (!result) {
    messenger_.Send(name_, bytes.data(), bytes.size());
    return;
  }
  // The shared_ptr makes the lambda copyable, which a callable kept in a std::function must be.
  std::shared_ptr<MethodResult> shared(std::move(result));
  messenger_.Send(name_, bytes.data(), bytes.size(), [shared](const uint8_t* data, size_t size) {
    MethodEnvelope envelope;
    try {
      // Only decoding is inside the try: an exception from the result's own callbacks is not
      // turned into a second answer.
      envelope = StandardMethodCodec::DecodeEnvelope(data, size);
    } catch (const std::exception& e) {  // malformed (CodecError) or out of memory
      shared->Error("bad_reply", e.what());
      return;
    }
    switch (envelope.kind) {
      case MethodEnvelope::Kind::success: shared->Success(envelope.value); break;
      case MethodEnvelope::Kind::error:
        shared->Error(envelope.errorCode, envelope.errorMessage, envelope.value);
        break;
      case MethodEnvelope::Kind::notImplemented: shared->NotImplemented(); break;
    }
  });
}

}  // namespace engine
