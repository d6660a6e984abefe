#pragma once
// Method channels: a method name plus one argument value, answered exactly once
// with a success value, an error (code and message) or not implemented.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/standard_codec.h"

namespace engine {

// Reports misuse of a channel (a second answer, an answer never given).
// Defaults to a line on standard error; tests may replace it.
using MisuseReporter = std::function<void(const std::string& what)>;
void SetMisuseReporter(MisuseReporter reporter);
void ReportMisuse(const std::string& what);

class MethodResult {
 public:
  virtual ~MethodResult() = default;
  // The first answer wins; later answers are reported as misuse and dropped.
  void Success(const EncodableValue& value = EncodableValue());
  void Error(const std::string& code, const std::string& message = std::string(),
             const EncodableValue& details = EncodableValue());
  void NotImplemented();
  bool answered() const { return answered_.load(); }

 protected:
  virtual void SuccessInternal(const EncodableValue& value) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue& details) = 0;
  virtual void NotImplementedInternal() = 0;

 private:
  bool Claim(const char* kind);
  std::atomic<bool> answered_{false};
};

// A result made of callbacks, for callers of InvokeMethod.
class MethodResultFunctions : public MethodResult {
 public:
  using SuccessFn = std::function<void(const EncodableValue&)>;
  using ErrorFn = std::function<void(const std::string& code, const std::string& message, const EncodableValue&)>;
  using NotImplementedFn = std::function<void()>;
  MethodResultFunctions(SuccessFn onSuccess, ErrorFn onError, NotImplementedFn onNotImplemented)
      : onSuccess_(std::move(onSuccess)), onError_(std::move(onError)), onNotImplemented_(std::move(onNotImplemented)) {}

 protected:
  void SuccessInternal(const EncodableValue& v) override { if (onSuccess_) onSuccess_(v); }
  void ErrorInternal(const std::string& c, const std::string& m, const EncodableValue& d) override {
    if (onError_) onError_(c, m, d);
  }
  void NotImplementedInternal() override { if (onNotImplemented_) onNotImplemented_(); }

 private:
  SuccessFn onSuccess_;
  ErrorFn onError_;
  NotImplementedFn onNotImplemented_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }
  // The handler's result may be answered later and from any thread. A result
  // destroyed without an answer answers with the error "unanswered".
  void SetMethodCallHandler(MethodCallHandler handler);
  void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                    std::unique_ptr<MethodResult> result = nullptr);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  HandlerToken token_ = 0;  // this channel's registration; a newer one of the name is not ours to remove
};

}  // namespace engine
