// A thin owning layer over the runtime's C interface: every returned status
// becomes an OrtError carrying the runtime's message (the status is released),
// every runtime object is owned by one handle that releases it through the
// table, and a name handed out by the runtime is copied and freed at once.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host_common/face/ort_c_api.h"

namespace host {

class OrtError : public std::runtime_error {
 public:
  OrtError(OrtErrorCode code, const std::string& message) : std::runtime_error(message), _code(code) {}
  OrtErrorCode code() const { return _code; }

 private:
  OrtErrorCode _code;
};

// The runtime library's base table. Both hosts load the library from beside
// the program on first use (nothing maps it before). Throws OrtError when the
// library cannot be had.
const OrtApiBase& OrtRuntimeBase();
// What each host's OrtRuntimeBase is made of: `load` runs once per process
// and gives the table, or null with the reason in `failure`, which every
// later call then throws as OrtError.
const OrtApiBase& OrtRuntimeBaseLoadedOnce(const OrtApiBase* (*load)(std::string* failure));
// Its table at kOrtApiVersion and its version text ("1.30.0"); throw OrtError
// as above or when the library does not offer that version.
const OrtApi& OrtRuntimeApi();
std::string OrtRuntimeVersion();

// Throws OrtError with the status's code and message when status is not null.
void OrtCheck(const OrtApi& api, OrtStatus* status);

template <typename T>
class OrtHandle {
 public:
  using Release = void (*)(T*);
  OrtHandle() = default;
  OrtHandle(T* p, Release release) : _p(p), _release(release) {}
  OrtHandle(OrtHandle&& other) noexcept : _p(std::exchange(other._p, nullptr)), _release(other._release) {}
  OrtHandle& operator=(OrtHandle&& other) noexcept {
    if (this != &other) {
      reset();
      _p = std::exchange(other._p, nullptr);
      _release = other._release;
    }
    return *this;
  }
  OrtHandle(const OrtHandle&) = delete;
  OrtHandle& operator=(const OrtHandle&) = delete;
  ~OrtHandle() { reset(); }

  T* get() const { return _p; }
  explicit operator bool() const { return _p != nullptr; }
  void reset() {
    if (_p) _release(_p);
    _p = nullptr;
  }

 private:
  T* _p = nullptr;
  Release _release = nullptr;
};

using OrtEnvHandle = OrtHandle<OrtEnv>;
using OrtSessionHandle = OrtHandle<OrtSession>;
using OrtSessionOptionsHandle = OrtHandle<OrtSessionOptions>;
using OrtMemoryInfoHandle = OrtHandle<OrtMemoryInfo>;
using OrtValueHandle = OrtHandle<OrtValue>;

// Each throws OrtError on a failed status.
OrtEnvHandle OrtCreateEnv(const OrtApi& api, OrtLoggingLevel level, const char* logId);
OrtSessionOptionsHandle OrtCreateSessionOptions(const OrtApi& api);
OrtSessionHandle OrtCreateSession(const OrtApi& api, const OrtEnv* env, const OrtPathChar* path,
                                  const OrtSessionOptions* options);
OrtMemoryInfoHandle OrtCreateCpuMemoryInfo(const OrtApi& api);

// A float tensor over caller-owned memory (the runtime copies nothing).
OrtValueHandle OrtTensorOver(const OrtApi& api, const OrtMemoryInfo* info, std::span<float> data,
                             std::span<const int64_t> shape);

size_t OrtOutputCount(const OrtApi& api, const OrtSession* session);
std::string OrtInputName(const OrtApi& api, const OrtSession* session, size_t index);
std::string OrtOutputName(const OrtApi& api, const OrtSession* session, size_t index);
// The declared shape of an output (dynamic dimensions are -1).
std::vector<int64_t> OrtOutputShape(const OrtApi& api, const OrtSession* session, size_t index);

// One float output of a run: its values (owned by the value handle) and shape.
struct OrtTensorView {
  std::span<const float> values;
  std::vector<int64_t> shape;
};
OrtTensorView OrtReadTensor(const OrtApi& api, const OrtValueHandle& value);

// Runs a session with one input and the named outputs; the handles own the results.
std::vector<OrtValueHandle> OrtRun(const OrtApi& api, OrtSession* session, const char* inputName,
                                   const OrtValue* input, std::span<const char* const> outputNames);

}  // namespace host
