/*
 * Wraps the ONNX Runtime C interface so that failures become OrtError exceptions and runtime
 * objects are held by handles that release them. The library is loaded on first use, its base
 * table yields the API table, and the other functions take that table as an argument. Names and
 * shapes are copied out, while tensor contents are only viewed in place.
 */
#include "host_common/face/ort_handles.h"

#include <mutex>

namespace host {

// Only the first loader to finish is used, and later calls ignore the one they pass. A null result
// is remembered with its text, so every later call throws the same error without trying to load
// again.
const OrtApiBase& OrtRuntimeBaseLoadedOnce(const OrtApiBase* (*load)(std::string* failure)) {
  static const OrtApiBase* base = nullptr;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [load] { base = load(&failure); });
  if (!base) throw OrtError(ORT_FAIL, failure);
  return *base;
}

const OrtApi& OrtRuntimeApi() {
  // If the base throws, this static stays unset and the next call asks again. A null table for an
  // unsupported version is kept, and the check below throws on each call.
  static const OrtApi* api = OrtRuntimeBase().GetApi(kOrtApiVersion);
  if (!api) throw OrtError(ORT_FAIL, "the ONNX Runtime library does not offer API version 20");
  return *api;
}

std::string OrtRuntimeVersion() { return OrtRuntimeBase().GetVersionString(); }

// Takes ownership of the status; null means success. A failing call throws here, so the creating
// functions build their handles only from objects that exist.
void OrtCheck(const OrtApi& api, OrtStatus* status) {
  if (!status) return;
  const OrtErrorCode code = api.GetErrorCode(status);
  const char* message = api.GetErrorMessage(status);
  // The message belongs to the status, so it is copied before the status is released.
  std::string text = message ? message : "";
  api.ReleaseStatus(status);
  throw OrtError(code, text);
}

OrtEnvHandle OrtCreateEnv(const OrtApi& api, OrtLoggingLevel level, const char* logId) {
  OrtEnv* env = nullptr;
  OrtCheck(api, api.CreateEnv(level, logId, &env));
  return {env, api.ReleaseEnv};
}

OrtSessionOptionsHandle OrtCreateSessionOptions(const OrtApi& api) {
  OrtSessionOptions* options = nullptr;
  OrtCheck(api, api.CreateSessionOptions(&options));
  return {options, api.ReleaseSessionOptions};
}

// The environment is only borrowed and has to outlive the session, which is why FaceAnalyzer
// releases it last.
OrtSessionHandle OrtCreateSession(const OrtApi& api, const OrtEnv* env, const OrtPathChar* path,
                                  const OrtSessionOptions* options) {
  OrtSession* session = nullptr;
  OrtCheck(api, api.CreateSession(env, path, options, &session));
  return {session, api.ReleaseSession};
}

OrtMemoryInfoHandle OrtCreateCpuMemoryInfo(const OrtApi& api) {
  OrtMemoryInfo* info = nullptr;
  OrtCheck(api, api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &info));
  return {info, api.ReleaseMemoryInfo};
}

// The tensor uses the caller's memory without copying it. That lets FaceAnalyzer refill one buffer
// for every run, but the memory must not move or be freed while the tensor exists.
OrtValueHandle OrtTensorOver(const OrtApi& api, const OrtMemoryInfo* info, std::span<float> data,
                             std::span<const int64_t> shape) {
  OrtValue* value = nullptr;
  OrtCheck(api, api.CreateTensorWithDataAsOrtValue(info, data.data(), data.size_bytes(), shape.data(), shape.size(),
                                                   ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &value));
  return {value, api.ReleaseValue};
}

size_t OrtOutputCount(const OrtApi& api, const OrtSession* session) {
  size_t count = 0;
  OrtCheck(api, api.SessionGetOutputCount(session, &count));
  return count;
}

namespace {

using NameGetter = OrtStatus* (*)(const OrtSession*, size_t, OrtAllocator*, char**);

// Serves both input and output names through the getter it is given. The runtime allocates the
// name, so it is copied and then freed with the same allocator.
std::string CopyName(const OrtApi& api, NameGetter getter, const OrtSession* session, size_t index) {
  OrtAllocator* allocator = nullptr;
  OrtCheck(api, api.GetAllocatorWithDefaultOptions(&allocator));
  char* name = nullptr;
  OrtCheck(api, getter(session, index, allocator, &name));
  std::string copy = name ? name : "";
  OrtCheck(api, api.AllocatorFree(allocator, name));
  return copy;
}

// Asks for the number of dimensions first to size the vector. A scalar gives an empty shape.
std::vector<int64_t> ShapeOf(const OrtApi& api, const OrtTensorTypeAndShapeInfo* info) {
  size_t count = 0;
  OrtCheck(api, api.GetDimensionsCount(info, &count));
  std::vector<int64_t> dims(count);
  OrtCheck(api, api.GetDimensions(info, dims.data(), dims.size()));
  return dims;
}

}  // namespace

std::string OrtInputName(const OrtApi& api, const OrtSession* session, size_t index) {
  return CopyName(api, api.SessionGetInputName, session, index);
}

std::string OrtOutputName(const OrtApi& api, const OrtSession* session, size_t index) {
  return CopyName(api, api.SessionGetOutputName, session, index);
}

std::vector<int64_t> OrtOutputShape(const OrtApi& api, const OrtSession* session, size_t index) {
  OrtTypeInfo* raw = nullptr;
  OrtCheck(api, api.SessionGetOutputTypeInfo(session, index, &raw));
  OrtHandle<OrtTypeInfo> typeInfo(raw, api.ReleaseTypeInfo);
  // The tensor view belongs to the type information.
  const OrtTensorTypeAndShapeInfo* info = nullptr;
  OrtCheck(api, api.CastTypeInfoToTensorInfo(typeInfo.get(), &info));
  // An output that is not a tensor has no such view. The empty shape makes the searches by last
  // dimension pass over it.
  if (!info) return {};
  return ShapeOf(api, info);
}

// The shape is a copy, but values points into the tensor, so the handle must be kept for as long
// as the view is read.
OrtTensorView OrtReadTensor(const OrtApi& api, const OrtValueHandle& value) {
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  OrtCheck(api, api.GetTensorTypeAndShape(value.get(), &raw));
  OrtHandle<OrtTensorTypeAndShapeInfo> info(raw, api.ReleaseTensorTypeAndShapeInfo);
  size_t count = 0;
  OrtCheck(api, api.GetTensorShapeElementCount(info.get(), &count));
  OrtTensorView view;
  view.shape = ShapeOf(api, info.get());
  void* data = nullptr;
  OrtCheck(api, api.GetTensorMutableData(value.get(), &data));
  // Without data the span is empty whatever the count says, so length checks on it still hold.
  view.values = {static_cast<const float*>(data), data ? count : 0};
  return view;
}

// Feeds exactly one input. The outputs come back in the order of outputNames, which callers rely
// on when they read them by index.
std::vector<OrtValueHandle> OrtRun(const OrtApi& api, OrtSession* session, const char* inputName,
                                   const OrtValue* input, std::span<const char* const> outputNames) {
  // Null entries tell the runtime to allocate the outputs itself; the handles made below then own
  // them.
  std::vector<OrtValue*> raw(outputNames.size(), nullptr);
  OrtCheck(api, api.Run(session, nullptr, &inputName, &input, 1, outputNames.data(), outputNames.size(), raw.data()));
  std::vector<OrtValueHandle> outputs;
  outputs.reserve(raw.size());
  for (OrtValue* v : raw) outputs.emplace_back(v, api.ReleaseValue);
  return outputs;
}

}  // namespace host
