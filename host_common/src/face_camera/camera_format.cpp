#include "host_common/face_camera/camera_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host_common/face_camera/face_camera_log.h"

namespace host {
namespace {

uint64_t AreaOf(uint32_t width, uint32_t height) { return uint64_t{width} * height; }
uint32_t EvenDown(uint64_t value) { return static_cast<uint32_t>(value & ~uint64_t{1}); }

// QR mode: the mode that meets 1280x720 with the smallest area, else the largest.
bool QrReplaces(const NativeMode& m, const NativeMode& c) {
  const bool mMeets = m.width >= kQrTargetSize.width && m.height >= kQrTargetSize.height;
  const bool cMeets = c.width >= kQrTargetSize.width && c.height >= kQrTargetSize.height;
  if (mMeets != cMeets) return mMeets;
  const uint64_t mArea = AreaOf(m.width, m.height), cArea = AreaOf(c.width, c.height);
  if (mArea == cArea) return m.fps > c.fps;
  return mMeets ? mArea < cArea : mArea > cArea;
}

// Face mode: the lowest mode of at least 480 lines, else the tallest.
bool FaceReplaces(const NativeMode& m, const NativeMode& c) {
  const bool mTall = m.height >= kFaceTargetHeight, cTall = c.height >= kFaceTargetHeight;
  if (mTall != cTall) return mTall;
  return mTall ? m.height < c.height : m.height > c.height;
}

}  // namespace

std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string SubtypeCodeText(uint32_t code) {
  char text[16];
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>((code >> (8 * i)) & 0xFF);
    printable = printable && byte >= 0x20 && byte <= 0x7E;
    text[i] = static_cast<char>(byte);
  }
  if (printable) return std::string(text, 4);
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(code));
  return text;
}

std::string DescribeMode(const NativeMode& mode) {
  return SubtypeCodeText(mode.subtypeCode) + " " + SizeText(mode.width, mode.height) + "@" +
         std::to_string(static_cast<int>(mode.fps + 0.5));
}

double AspectOf(uint32_t width, uint32_t height) {
  return height == 0 ? 0.0 : static_cast<double>(width) / static_cast<double>(height);
}

bool SameAspect(double a, double reference) { return reference > 0 && std::fabs(a - reference) <= 0.02 * reference; }

CameraFrameSize ScaleToHeight(uint32_t width, uint32_t height, uint32_t target) {
  if (width == 0 || height == 0) return {width, height};
  const uint32_t d = EvenDown(std::min(target, height));
  const uint32_t e = EvenDown(uint64_t{d} * width / height);
  if (d != 0 && e != 0) return {e, d};
  return {width, height};
}

NativeModeChoice SelectNativeMode(const std::vector<NativeMode>& modes, bool qrMode) {
  NativeModeChoice choice;
  if (qrMode) {
    choice.output = kQrTargetSize;
    for (size_t i = 0; i < modes.size(); ++i) {
      if (!choice.index || QrReplaces(modes[i], modes[*choice.index])) choice.index = i;
    }
    if (choice.index) {
      const NativeMode& c = modes[*choice.index];
      if (!(c.width >= kQrTargetSize.width && c.height >= kQrTargetSize.height)) choice.output = {c.width, c.height};
    }
    return choice;
  }
  choice.output = {640, kFaceTargetHeight};
  if (modes.empty()) {
    choice.sizeFromCurrentType = true;
    return choice;
  }
  size_t reference = 0;
  for (size_t i = 1; i < modes.size(); ++i) {
    if (AreaOf(modes[i].width, modes[i].height) > AreaOf(modes[reference].width, modes[reference].height)) reference = i;
  }
  const double aspect = AspectOf(modes[reference].width, modes[reference].height);
  for (size_t i = 0; i < modes.size(); ++i) {
    if (!SameAspect(AspectOf(modes[i].width, modes[i].height), aspect)) continue;
    if (!choice.index || FaceReplaces(modes[i], modes[*choice.index])) choice.index = i;
  }
  if (choice.index) {
    const NativeMode& c = modes[*choice.index];
    choice.output = ScaleToHeight(c.width, c.height, kFaceTargetHeight);
  }
  return choice;
}

std::vector<StillCandidate> StillCandidatesFor(const std::vector<NativeMode>& modes, const CaptureFormat& current) {
  std::vector<StillCandidate> candidates;
  if (current.width <= 0 || current.height <= 0) return candidates;
  const double aspect = AspectOf(static_cast<uint32_t>(current.width), static_cast<uint32_t>(current.height));
  for (const NativeMode& m : modes) {
    if (!SameAspect(AspectOf(m.width, m.height), aspect)) continue;
    const uint32_t oh = EvenDown(std::min(m.height, kStillHeightCap));
    const uint32_t ow = EvenDown(uint64_t{oh} * m.width / m.height);
    if (oh == 0 || ow == 0 || oh <= static_cast<uint32_t>(current.height)) continue;
    candidates.push_back(StillCandidate{m.type, m.width, m.height, ow, oh});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const StillCandidate& a, const StillCandidate& b) {
    if (a.out_height != b.out_height) return a.out_height > b.out_height;
    return AreaOf(a.mode_width, a.mode_height) < AreaOf(b.mode_width, b.mode_height);
  });
  if (candidates.size() > kMaxStillCandidates) candidates.resize(kMaxStillCandidates);
  return candidates;
}

// ---- Operations on the reader -----------------------------------------------------

NativeModeList EnumerateNativeModes(CameraReader& reader) {
  NativeModeList list;
  for (uint32_t index = 0;; ++index) {
    CameraMediaType type;
    if (CameraFailed(reader.GetNativeMediaType(index, type))) break;
    if (!type.frameSize || type.frameSize->width == 0 || type.frameSize->height == 0) continue;
    const CameraFrameRate rate = type.frameRate.value_or(CameraFrameRate{0, 1});
    NativeMode mode;
    mode.width = type.frameSize->width;
    mode.height = type.frameSize->height;
    mode.fps = rate.denominator == 0 ? 0.0 : static_cast<double>(rate.numerator) / rate.denominator;
    mode.subtypeCode = type.subtypeCode.value_or(0);
    mode.type = std::move(type);
    if (!list.description.empty()) list.description += ", ";
    list.description += DescribeMode(mode);
    list.modes.push_back(std::move(mode));
  }
  return list;
}

CameraFrameSize SizeFromCurrentType(CameraReader& reader, CameraFrameSize output) {
  CameraMediaType current;
  if (CameraFailed(reader.GetCurrentMediaType(current)) || !current.frameSize) return output;
  if (current.frameSize->width == 0 || current.frameSize->height == 0) return output;
  return ScaleToHeight(current.frameSize->width, current.frameSize->height, kFaceTargetHeight);
}

CameraFrameSize ApplyNativeMode(CameraReader& reader, const NativeMode& mode, CameraFrameSize output, bool qrMode,
                                const CameraLog& log) {
  const CameraResult result = reader.SetCurrentMediaType(mode.type);
  std::string line = "CaptureLoop: chosen native " + SizeText(mode.width, mode.height) + "@" +
                     std::to_string(static_cast<int>(mode.fps + 0.5)) + " -> out " +
                     SizeText(output.width, output.height);
  if (!CameraFailed(result)) {
    log(line + " OK");
    return output;
  }
  log(line + " FAILED hr=" + FormatHresult(result) + " (keeping driver default)");
  return qrMode ? kQrTargetSize : SizeFromCurrentType(reader, output);
}

bool SetRgb32Output(CameraReader& reader, CameraFrameSize output, const CameraLog& log) {
  const std::string size = SizeText(output.width, output.height);
  const CameraResult sized = reader.SetRgb32Output(output);
  if (!CameraFailed(sized)) {
    log("CaptureLoop: SetCurrentMediaType RGB32 " + size + " OK");
    return true;
  }
  log("CaptureLoop: SetCurrentMediaType RGB32 " + size + " FAILED hr=" + FormatHresult(sized) + ", trying native size");
  const CameraResult native = reader.SetRgb32Output(std::nullopt);
  if (!CameraFailed(native)) return true;
  log("CaptureLoop: SetCurrentMediaType RGB32 native FAILED hr=" + FormatHresult(native) +
      " \xE2\x80\x94 device can't deliver RGB32");
  return false;
}

CaptureFormat ReadCurrentFormat(CameraReader& reader) {
  CaptureFormat format;
  CameraMediaType current;
  if (CameraFailed(reader.GetCurrentMediaType(current))) return format;
  if (current.frameSize) {
    format.width = static_cast<int32_t>(current.frameSize->width);
    format.height = static_cast<int32_t>(current.frameSize->height);
  }
  if (!current.defaultStride) {
    format.stride = format.width * 4;
    format.top_down = true;
  } else {
    const int64_t stride = *current.defaultStride;
    format.top_down = stride >= 0;
    format.stride = static_cast<int32_t>(stride < 0 ? -stride : stride);
  }
  return format;
}

void ApplyFormat(CaptureFormat& format, const CaptureFormat& read) {
  if (read.width > 0 && read.height > 0) format = read;
}

StillSetup BuildStillCandidates(CameraReader& reader, const std::vector<NativeMode>& modes,
                                const CaptureFormat& current, const CameraLog& log) {
  StillSetup setup;
  if (current.width <= 0 || current.height <= 0) return setup;
  if (CameraFailed(reader.GetNativeMediaType(CameraReader::kCurrentTypeIndex, setup.savedNative))) return setup;
  if (CameraFailed(reader.GetCurrentMediaType(setup.savedOutput))) return setup;
  setup.candidates = StillCandidatesFor(modes, current);
  if (setup.candidates.empty()) {
    log("CaptureLoop: no still mode above " + SizeText(current.width, current.height) +
        " with the same aspect \xE2\x80\x94 server photo uses the preview frame");
  } else {
    const StillCandidate& first = setup.candidates.front();
    log("CaptureLoop: still mode for the server photo: native " + SizeText(first.mode_width, first.mode_height) +
        " -> out " + SizeText(first.out_width, first.out_height) + " (" + std::to_string(setup.candidates.size()) +
        " candidate(s))");
  }
  return setup;
}

}  // namespace host
