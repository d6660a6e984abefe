#pragma once
// How the capture thread settles a camera's format: the native mode that
// runs, the size of the 32-bit RGB output and, in face mode, the larger
// native modes of the same aspect that may serve a high-resolution still.
// The choices are pure rules over mode lists; the operations around them
// talk to the reader and write the log lines.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/face_camera/camera_source.h"

namespace host {

using CameraLog = std::function<void(std::string_view)>;

struct NativeMode {
  CameraMediaType type;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  uint32_t subtypeCode = 0;
};

struct CaptureFormat {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  bool top_down = true;
};

struct StillCandidate {
  CameraMediaType type;
  uint32_t mode_width = 0;
  uint32_t mode_height = 0;
  uint32_t out_width = 0;
  uint32_t out_height = 0;
};

inline constexpr CameraFrameSize kQrTargetSize{1280, 720};
inline constexpr uint32_t kFaceTargetHeight = 480;
inline constexpr uint32_t kStillHeightCap = 1440;
inline constexpr size_t kMaxStillCandidates = 3;

// ---- Pure rules ---------------------------------------------------------------

// "NV12 1280x720@30": the four-character code when printable, else "0x%lX".
std::string DescribeMode(const NativeMode& mode);
std::string SubtypeCodeText(uint32_t code);
// "640x480", as the log lines write sizes.
std::string SizeText(int64_t width, int64_t height);
double AspectOf(uint32_t width, uint32_t height);
bool SameAspect(double a, double reference);
CameraFrameSize ScaleToHeight(uint32_t width, uint32_t height, uint32_t target);

struct NativeModeChoice {
  std::optional<size_t> index;  // into the list; none with an empty list
  CameraFrameSize output;       // planned output size
  bool sizeFromCurrentType = false;  // face mode, empty list: the output comes from the current type
};
NativeModeChoice SelectNativeMode(const std::vector<NativeMode>& modes, bool qrMode);

// The candidates over `modes` for a stream of `current` (at most three, sorted).
std::vector<StillCandidate> StillCandidatesFor(const std::vector<NativeMode>& modes, const CaptureFormat& current);

// ---- Operations on the reader (capture thread) ---------------------------------

struct NativeModeList {
  std::vector<NativeMode> modes;
  std::string description;
};
NativeModeList EnumerateNativeModes(CameraReader& reader);
// ScaleToHeight of the current type's frame size to 480, or `output` unchanged.
CameraFrameSize SizeFromCurrentType(CameraReader& reader, CameraFrameSize output);
CameraFrameSize ApplyNativeMode(CameraReader& reader, const NativeMode& mode, CameraFrameSize output, bool qrMode,
                                const CameraLog& log);
bool SetRgb32Output(CameraReader& reader, CameraFrameSize output, const CameraLog& log);
CaptureFormat ReadCurrentFormat(CameraReader& reader);
// Replaces `format` when `read` has a positive size.
void ApplyFormat(CaptureFormat& format, const CaptureFormat& read);

struct StillSetup {
  std::vector<StillCandidate> candidates;
  CameraMediaType savedNative;
  CameraMediaType savedOutput;
};
StillSetup BuildStillCandidates(CameraReader& reader, const std::vector<NativeMode>& modes,
                                const CaptureFormat& current, const CameraLog& log);

}  // namespace host
