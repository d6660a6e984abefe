// The part of ONNX Runtime's C interface that the face analysis uses, declared
// here from the runtime's public C API reference: the opaque types, the enums,
// the base table that the library exports and the function table up to its last
// entry we call. Entries we do not call are untyped placeholders that keep the
// slots in place; the static_asserts pin the slot of every typed entry.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// These types stay incomplete, so the host can only hold pointers to them, and each object is
// created and released through the function table rather than with new and delete.
struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtAllocator;

#ifdef _WIN32
using OrtPathChar = wchar_t;
#else
using OrtPathChar = char;
#endif

// The enums here cross a C boundary as plain integers, so the explicit values are part of the
// binary contract and must not be renumbered.
enum OrtLoggingLevel {
  ORT_LOGGING_LEVEL_VERBOSE = 0,
  ORT_LOGGING_LEVEL_INFO = 1,
  ORT_LOGGING_LEVEL_WARNING = 2,
  ORT_LOGGING_LEVEL_ERROR = 3,
  ORT_LOGGING_LEVEL_FATAL = 4,
};

// Lists only some of the runtime's codes, so a status may carry a value with no name here, and a
// switch over it needs a default branch.
enum OrtErrorCode {
  ORT_OK = 0,
  ORT_FAIL = 1,
  ORT_INVALID_ARGUMENT = 2,
  ORT_NO_SUCHFILE = 3,
  ORT_NO_MODEL = 4,
};

// The jump from 2 to 99 is deliberate: the runtime compares these exact numbers, so ORT_ENABLE_ALL
// can't become 3.
enum GraphOptimizationLevel {
  ORT_DISABLE_ALL = 0,
  ORT_ENABLE_BASIC = 1,
  ORT_ENABLE_EXTENDED = 2,
  ORT_ENABLE_ALL = 99,
};

enum ONNXTensorElementDataType {
  ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
  ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
};

enum OrtAllocatorType {
  OrtInvalidAllocator = -1,
  OrtDeviceAllocator = 0,
  OrtArenaAllocator = 1,
};

enum OrtMemType {
  OrtMemTypeCPUInput = -2,
  OrtMemTypeCPUOutput = -1,
  OrtMemTypeDefault = 0,
};

// The interface version the host asks for.
inline constexpr uint32_t kOrtApiVersion = 20;

// Member order is the interface: a call goes through whatever pointer sits at that offset, so
// removing or resizing a placeholder would silently redirect every later call. An entry returning
// OrtStatus* gives null on success; otherwise the caller owns the status and must pass it to
// ReleaseStatus.
struct OrtApi {
  OrtStatus* (*CreateStatus)(OrtErrorCode code, const char* message);                       // 0
  OrtErrorCode (*GetErrorCode)(const OrtStatus* status);                                    // 1
  // The text belongs to the status, so copy it before ReleaseStatus.
  const char* (*GetErrorMessage)(const OrtStatus* status);                                  // 2
  OrtStatus* (*CreateEnv)(OrtLoggingLevel level, const char* logId, OrtEnv** out);          // 3
  // An array named unusedA_B spans slots A to B inclusive and needs B - A + 1 elements, here 6 - 4
  // + 1 = 3. To type an entry inside a range, split the array around it so that the total stays
  // the same.
  void* unused4_6[3];
  OrtStatus* (*CreateSession)(const OrtEnv* env, const OrtPathChar* modelPath,              // 7
                              const OrtSessionOptions* options, OrtSession** out);
  void* unused8;
  // An outputs element that is null on entry is allocated by the runtime and then belongs to the
  // caller, who frees it with ReleaseValue. The name arrays must match their value arrays in order
  // and count.
  OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* runOptions,                   // 9
                    const char* const* inputNames, const OrtValue* const* inputs, size_t inputCount,
                    const char* const* outputNames, size_t outputCount, OrtValue** outputs);
  OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);                              // 10
  void* unused11_22[12];
  OrtStatus* (*SetSessionGraphOptimizationLevel)(OrtSessionOptions* options,                // 23
                                                 GraphOptimizationLevel level);
  OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);              // 24
  void* unused25_30[6];
  OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, size_t* out);              // 31
  void* unused32_33[2];
  OrtStatus* (*SessionGetOutputTypeInfo)(const OrtSession* session, size_t index,           // 34
                                         OrtTypeInfo** out);
  void* unused35;
  // The returned name is allocated with the given allocator and must go back through AllocatorFree
  // on that same allocator.
  OrtStatus* (*SessionGetInputName)(const OrtSession* session, size_t index,                // 36
                                    OrtAllocator* allocator, char** out);
  OrtStatus* (*SessionGetOutputName)(const OrtSession* session, size_t index,               // 37
                                     OrtAllocator* allocator, char** out);
  void* unused38_48[11];
  // Wraps the caller's memory without copying, so data must outlive the value and keep its
  // address. The size is in bytes, not elements: a 3 x 640 x 640 float input takes 1,228,800 * 4 =
  // 4,915,200.
  OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data,       // 49
                                               size_t dataBytes, const int64_t* shape, size_t shapeLength,
                                               ONNXTensorElementDataType type, OrtValue** out);
  void* unused50;
  // The pointer refers to storage of the value and dangles after ReleaseValue.
  OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);                          // 51
  void* unused52_54[3];
  // The result is a view into typeInfo: don't release it separately, and don't use it after
  // ReleaseTypeInfo.
  OrtStatus* (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* typeInfo,                      // 55
                                         const OrtTensorTypeAndShapeInfo** out);
  void* unused56_60[5];
  OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);     // 61
  // Call GetDimensionsCount first to size dims. In a model's declared shape, a dimension that
  // isn't fixed is reported as -1.
  OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* dims,         // 62
                              size_t dimsLength);
  void* unused63;
  OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info,           // 64
                                           size_t* out);
  // Unlike the cast in slot 55, this hands over a new object, which the caller frees with
  // ReleaseTensorTypeAndShapeInfo.
  OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);  // 65
  void* unused66_68[3];
  OrtStatus* (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memType,              // 69
                                    OrtMemoryInfo** out);
  void* unused70_75[6];
  OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* p);                            // 76
  void* unused77;
  // The default allocator is owned by the runtime and is not released by the caller.
  OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                         // 78
  void* unused79_91[13];
  void (*ReleaseEnv)(OrtEnv* env);                                                          // 92
  void (*ReleaseStatus)(OrtStatus* status);                                                 // 93
  void (*ReleaseMemoryInfo)(OrtMemoryInfo* info);                                           // 94
  void (*ReleaseSession)(OrtSession* session);                                              // 95
  void (*ReleaseValue)(OrtValue* value);                                                    // 96
  void* unused97;
  void (*ReleaseTypeInfo)(OrtTypeInfo* typeInfo);                                           // 98
  void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info);                   // 99
  void (*ReleaseSessionOptions)(OrtSessionOptions* options);                                // 100
  void* unused101_129[29];
  OrtStatus* (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* key,          // 130
                                      const char* value);
};

// The entry point to the table: GetApi returns null when the library is too old for the requested
// version, so check the result before the first call.
struct OrtApiBase {
  const OrtApi* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)();
};

}  // extern "C"

// Compares byte offsets in units of one pointer, so the same slot numbers hold on 32-bit and
// 64-bit builds. With 8-byte pointers, slot 49 must lie at byte 392.
#define PELORIN_ORT_SLOT(entry, slot) \
  static_assert(offsetof(OrtApi, entry) == (slot) * sizeof(void*), #entry " is not in its slot")
PELORIN_ORT_SLOT(CreateEnv, 3);
PELORIN_ORT_SLOT(CreateSession, 7);
PELORIN_ORT_SLOT(Run, 9);
PELORIN_ORT_SLOT(CreateSessionOptions, 10);
PELORIN_ORT_SLOT(SetSessionGraphOptimizationLevel, 23);
PELORIN_ORT_SLOT(SessionGetOutputCount, 31);
PELORIN_ORT_SLOT(SessionGetOutputTypeInfo, 34);
PELORIN_ORT_SLOT(SessionGetInputName, 36);
PELORIN_ORT_SLOT(CreateTensorWithDataAsOrtValue, 49);
PELORIN_ORT_SLOT(GetTensorMutableData, 51);
PELORIN_ORT_SLOT(CastTypeInfoToTensorInfo, 55);
PELORIN_ORT_SLOT(GetDimensionsCount, 61);
PELORIN_ORT_SLOT(GetTensorShapeElementCount, 64);
PELORIN_ORT_SLOT(CreateCpuMemoryInfo, 69);
PELORIN_ORT_SLOT(AllocatorFree, 76);
PELORIN_ORT_SLOT(GetAllocatorWithDefaultOptions, 78);
PELORIN_ORT_SLOT(ReleaseEnv, 92);
PELORIN_ORT_SLOT(ReleaseValue, 96);
PELORIN_ORT_SLOT(ReleaseTypeInfo, 98);
PELORIN_ORT_SLOT(ReleaseSessionOptions, 100);
// Being last, this check also depends on the total size of all the placeholders before it.
PELORIN_ORT_SLOT(AddSessionConfigEntry, 130);
#undef PELORIN_ORT_SLOT
