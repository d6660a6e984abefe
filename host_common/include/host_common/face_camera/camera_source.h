#pragma once
// The face camera's seam to the platform's cameras, shaped after a source
// reader: a session per capture thread lists the cameras and activates one;
// the media source can be shut down from any thread (the only way to end a
// read that hangs in the driver); the reader offers the native modes, takes a
// native mode and a 32-bit RGB output (BGRX in memory) with or without a
// size, tells the current format with its signed stride and reads samples,
// blocking, with end-of-stream and format-changed flags. Every call answers a
// result code in the HRESULT convention (negative: failure), so that the log
// writes what the platform said.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

using CameraResult = int32_t;
inline constexpr CameraResult kCameraOk = 0;
inline constexpr CameraResult kCameraFail = static_cast<CameraResult>(0x80004005u);          // E_FAIL
inline constexpr CameraResult kCameraNoMoreTypes = static_cast<CameraResult>(0xC00D36B9u);   // MF_E_NO_MORE_TYPES
inline constexpr CameraResult kCameraInvalidType = static_cast<CameraResult>(0xC00D36B4u);   // MF_E_INVALIDMEDIATYPE
inline constexpr CameraResult kCameraShutdown = static_cast<CameraResult>(0xC00D3E85u);      // MF_E_SHUTDOWN
inline constexpr CameraResult kCameraNotFound = static_cast<CameraResult>(0x80070490u);      // ERROR_NOT_FOUND
inline bool CameraFailed(CameraResult result) { return result < 0; }

// The subtype code of the 32-bit RGB output (the first field of its GUID).
inline constexpr uint32_t kRgb32SubtypeCode = 0x16;
// A four-character code as the first field of a subtype GUID ("NV12" -> 0x3231564E).
constexpr uint32_t FourCc(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

struct CameraFrameSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const CameraFrameSize&) const = default;
};

struct CameraFrameRate {
  uint32_t numerator = 0;
  uint32_t denominator = 1;
};

// A media type as the reader describes it; an attribute the type lacks is
// absent. `handle` is the platform's own type object, for setting it again.
struct CameraMediaType {
  std::optional<CameraFrameSize> frameSize;
  std::optional<CameraFrameRate> frameRate;
  std::optional<uint32_t> subtypeCode;
  std::optional<int32_t> defaultStride;
  std::shared_ptr<const void> handle;
};

struct CameraDevice {
  std::string id;    // the symbolic link, UTF-8
  std::string name;  // the friendly name, UTF-8
};

// One delivered sample: its bytes, made contiguous and locked.
class CameraSample {
 public:
  virtual ~CameraSample() = default;
  // The bytes and their current length, valid until Unlock.
  virtual CameraResult Lock(const uint8_t*& data, size_t& currentLength) = 0;
  virtual void Unlock() = 0;
};

enum CameraReadFlags : uint32_t {
  kCameraEndOfStream = 0x2,          // MF_SOURCE_READERF_ENDOFSTREAM
  kCameraMediaTypeChanged = 0x20,    // MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED
};

struct CameraRead {
  uint32_t flags = 0;
  std::unique_ptr<CameraSample> sample;  // may be null
};

// The source reader of one opened camera, with video processing: it converts
// and scales the native mode to the 32-bit RGB output. Capture thread only.
class CameraReader {
 public:
  static constexpr uint32_t kCurrentTypeIndex = 0xFFFFFFFFu;
  virtual ~CameraReader() = default;
  // The native type at `index` (kCurrentTypeIndex: the one in use); fails past the end.
  virtual CameraResult GetNativeMediaType(uint32_t index, CameraMediaType& type) = 0;
  // The current output type.
  virtual CameraResult GetCurrentMediaType(CameraMediaType& type) = 0;
  // A native type (from GetNativeMediaType) or a saved output type.
  virtual CameraResult SetCurrentMediaType(const CameraMediaType& type) = 0;
  // The 32-bit RGB output at `size`, or at the native size when absent.
  virtual CameraResult SetRgb32Output(std::optional<CameraFrameSize> size) = 0;
  // Blocks until the driver delivers or the source is shut down.
  virtual CameraResult ReadSample(CameraRead& read) = 0;
  virtual CameraResult Flush() = 0;
};

// The opened camera. Shutdown may come from any thread.
class CameraMediaSource {
 public:
  virtual ~CameraMediaSource() = default;
  virtual void Shutdown() = 0;
};

// One capture thread's use of the platform, started on that thread and
// ended there by its destruction.
class CameraSession {
 public:
  virtual ~CameraSession() = default;
  virtual CameraResult Startup() = 0;
  // The store that selects video capture devices for the enumeration.
  virtual CameraResult PrepareEnumeration() = 0;
  // The cameras in the platform's order; the session keeps their activation
  // objects until Activate.
  virtual CameraResult EnumerateDevices(std::vector<CameraDevice>& devices) = 0;
  // Opens the camera at `index` and drops every activation object.
  virtual CameraResult Activate(size_t index, std::shared_ptr<CameraMediaSource>& source) = 0;
  virtual CameraResult CreateReader(const std::shared_ptr<CameraMediaSource>& source,
                                    std::unique_ptr<CameraReader>& reader) = 0;
};

class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  // Any thread; failures give a shorter or empty list.
  virtual std::vector<CameraDevice> ListDevices() = 0;
  // The calling thread's session.
  virtual std::unique_ptr<CameraSession> OpenSession() = 0;
};

// The platform's cameras (linux/: GStreamer; win32/: Media Foundation).
std::shared_ptr<CameraSystem> MakePlatformCameraSystem();

}  // namespace host
