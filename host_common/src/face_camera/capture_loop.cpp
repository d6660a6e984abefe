// The capture thread: it chooses and opens a camera, settles its format,
// then reads frames until the camera stops, converts each one to RGBA and
// hands it to the preview and the detection thread; between two frames it
// serves a requested still. A watchdog tells the application when no frame
// comes within 5 s.
#include <system_error>

#include "host_common/face_camera/face_camera_core.h"
#include "host_common/face_camera/frame_conversion.h"
#include "plugin_common/utf8.h"

namespace host {
namespace {

int64_t NeededLength(const CaptureFormat& format) {
  return std::max<int64_t>(format.stride, int64_t{format.width} * 4) * format.height;
}
size_t FrameBytes(const CaptureFormat& format) {
  return format.width > 0 && format.height > 0 ? size_t(format.width) * size_t(format.height) * 4 : 0;
}

}  // namespace

void FaceCameraCore::CaptureLoop(const std::shared_ptr<CaptureRun>& run) {
  const std::chrono::nanoseconds t0 = clock_->Now();
  std::unique_ptr<CameraSession> session = cameras_ ? cameras_->OpenSession() : nullptr;
  if (session) {
    CaptureFromSession(*session, run, t0);
    session.reset();  // the platform's shut-down for this thread
  } else {
    Log("CaptureLoop: no camera system");
  }
  std::lock_guard lock(run->mutex);
  run->done = true;
  run->done_cv.notify_all();
}

void FaceCameraCore::CaptureFromSession(CameraSession& session, const std::shared_ptr<CaptureRun>& run,
                                        std::chrono::nanoseconds t0) {
  const CameraLog log = [this](std::string_view line) { Log(line); };
  CameraResult hr = session.Startup();
  if (CameraFailed(hr)) {
    Log("CaptureLoop: MFStartup FAILED hr=" + FormatHresult(hr));
    return;
  }
  Log("CaptureLoop: MFStartup OK");
  if (CameraFailed(session.PrepareEnumeration())) {
    Log("CaptureLoop: MFCreateAttributes/SetGUID FAILED");
    return;
  }

  std::vector<CameraDevice> devices;
  hr = session.EnumerateDevices(devices);
  if (CameraFailed(hr) || devices.empty()) {
    Log("CaptureLoop: MFEnumDeviceSources hr=" + FormatHresult(hr) + ", devices=" + std::to_string(devices.size()) +
        " \xE2\x80\x94 no cameras found");
    return;
  }
  Log("CaptureLoop: found " + std::to_string(devices.size()) + " device(s)");
  for (size_t i = 0; i < devices.size(); ++i) {
    Log("  device[" + std::to_string(i) + "]: \"" + devices[i].name + "\" link=" + devices[i].id);
  }

  std::u16string requested;
  {
    std::lock_guard lock(device_mutex_);
    requested = requested_device_link_;
  }
  size_t index = 0;
  std::string note = " (default, none requested)";
  if (!requested.empty()) {
    note = " (requested link NOT found, fell back to [0])";
    for (size_t i = 0; i < devices.size(); ++i) {
      // Exact: same code units, so letter case counts.
      if (plugin_common::Utf8ToWide(devices[i].id) == requested) {
        index = i;
        note = " (matched requested link)";
        break;
      }
    }
  }
  Log("CaptureLoop: chosen device index=" + std::to_string(index) + note);
  {
    std::lock_guard lock(device_mutex_);
    active_device_link_ = plugin_common::Utf8ToWide(devices[index].id);
  }

  std::shared_ptr<CameraMediaSource> source;
  hr = session.Activate(index, source);
  if (CameraFailed(hr) || !source) {
    Log("CaptureLoop: ActivateObject FAILED hr=" + FormatHresult(hr) +
        " (camera busy, disconnected, or blocked by privacy settings?)");
    return;
  }
  Log("CaptureLoop: ActivateObject OK");
  {
    std::lock_guard lock(source_mutex_);
    media_source_ = source;
  }
  // A stop that came while the camera opened found no source to shut down.
  if (run->stopped.load()) source->Shutdown();

  std::unique_ptr<CameraReader> reader;
  hr = session.CreateReader(source, reader);
  if (CameraFailed(hr) || !reader) {
    Log("CaptureLoop: MFCreateSourceReaderFromMediaSource FAILED hr=" + FormatHresult(hr));
    source->Shutdown();
    ReleaseMediaSource(source);
    return;
  }

  // The format (read once: a new mode needs a new start).
  const bool qrMode = qr_mode_.load();
  const NativeModeList native = EnumerateNativeModes(*reader);
  Log("CaptureLoop: native types offered: " + (native.modes.empty() ? std::string("<none>") : native.description));
  const NativeModeChoice choice = SelectNativeMode(native.modes, qrMode);
  CameraFrameSize output = choice.output;
  if (choice.sizeFromCurrentType) output = SizeFromCurrentType(*reader, output);
  if (choice.index) output = ApplyNativeMode(*reader, native.modes[*choice.index], output, qrMode, log);
  if (!SetRgb32Output(*reader, output, log)) {
    source->Shutdown();
    reader.reset();
    ReleaseMediaSource(source);
    return;
  }
  CaptureFormat format;
  ApplyFormat(format, ReadCurrentFormat(*reader));
  Log("CaptureLoop: current media type " + SizeText(format.width, format.height) +
      ", stride=" + std::to_string(format.stride) + ", top_down=" + (format.top_down ? "true" : "false"));
  std::vector<uint8_t> frame(FrameBytes(format), 0);
  StillSetup still;
  if (!qrMode) still = BuildStillCandidates(*reader, native.modes, format, log);

  if (format.width > 0 && format.height > 0) {
    std::lock_guard lock(preview_mutex_);
    preview_width_ = format.width;
    preview_height_ = format.height;
  }

  StreamFrames(*reader, run, t0, format, still, frame);

  source->Shutdown();
  { std::lock_guard lock(detect_mutex_); }
  detect_cv_.notify_all();
  reader.reset();
  ReleaseMediaSource(source);
}

void FaceCameraCore::StreamFrames(CameraReader& reader, const std::shared_ptr<CaptureRun>& run,
                                  std::chrono::nanoseconds t0, CaptureFormat& format, const StillSetup& still,
                                  std::vector<uint8_t>& frame) {
  auto flags = std::make_shared<WatchdogFlags>();
  std::thread watchdog;
  try {
    auto self = shared_from_this();
    watchdog = std::thread([self, run, flags] { self->WatchdogLoop(run, flags); });
  } catch (const std::system_error&) {
    Log("CaptureLoop: the watchdog thread could not be created");
  }

  uint64_t n = 0;
  while (CaptureGoesOn(*run)) {
    if (still_requested_.exchange(false)) {
      StillContext context{run, still.candidates, reader, format, still.savedNative, still.savedOutput, frame};
      capture_still(context);
    }
    CameraRead read;
    const CameraResult hr = reader.ReadSample(read);
    if (CameraFailed(hr)) {
      Log("CaptureLoop: ReadSample FAILED hr=" + FormatHresult(hr) + " after " + std::to_string(n) +
          " frame(s), stopping");
      break;
    }
    if (read.flags & kCameraEndOfStream) {
      Log("CaptureLoop: END OF STREAM after " + std::to_string(n) + " frame(s), stopping");
      break;
    }
    if (read.flags & kCameraMediaTypeChanged) {
      ApplyFormat(format, ReadCurrentFormat(reader));
      frame.assign(FrameBytes(format), 0);
      Log("CaptureLoop: media type changed mid-stream -> " + SizeText(format.width, format.height));
    }
    if (!read.sample || format.width <= 0 || format.height <= 0) continue;
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (CameraFailed(read.sample->Lock(data, length))) continue;
    const int64_t needed = NeededLength(format);
    if (static_cast<int64_t>(length) < needed) {
      read.sample->Unlock();
      Log("CaptureLoop: short sample " + std::to_string(length) + " < " + std::to_string(needed) + " bytes for " +
          SizeText(format.width, format.height) + ", skipped");
      continue;
    }
    frame.resize(FrameBytes(format));  // the storage the last hand-over left here; same size, no allocation
    ConvertBgrxToRgba(data, format.width, format.height, format.stride, format.top_down, frame.data());
    read.sample->Unlock();
    ++n;
    if (n == 1) {
      flags->firstFrameSeen.store(true);
      first_frame_.store(true);
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now() - t0);
      Log("CaptureLoop: FIRST frame after " + std::to_string(elapsed.count()) + " ms");
      QueueStreamStateEvent(false);
    }
    if (n == 1 || n % 30 == 1) {
      const int luma = MeasureAverageLuma(frame, format.width, format.height);
      Log("CaptureLoop: frames=" + std::to_string(n) + ", avg luma=" + std::to_string(luma) + "/255" +
          (luma < 8 ? " (BLACK \xE2\x80\x94 shutter closed / camera busy?)" : ""));
    }
    PublishFrame(frame, format.width, format.height);
  }

  {
    std::lock_guard lock(flags->mutex);
    flags->loopEnded = true;
  }
  flags->changed.notify_all();
  if (watchdog.joinable()) watchdog.join();
  Log(std::string("CaptureLoop: exiting (running=") + (running_.load() ? "true" : "false") +
      "), total frames=" + std::to_string(n));
}

// Cleared only while it is this run's source: a capture thread detached as
// stuck must not take a later run's camera with it.
void FaceCameraCore::ReleaseMediaSource(const std::shared_ptr<CameraMediaSource>& source) {
  std::lock_guard lock(source_mutex_);
  if (media_source_ == source) media_source_.reset();
}

void FaceCameraCore::WatchdogLoop(const std::shared_ptr<CaptureRun>& run, const std::shared_ptr<WatchdogFlags>& flags) {
  for (int ticks = 0;;) {
    {
      std::unique_lock lock(flags->mutex);
      clock_->WaitFor(flags->changed, lock, kWatchdogTick, [&] { return flags->loopEnded; });
      if (flags->loopEnded) return;
    }
    if (flags->firstFrameSeen.load() || !CaptureGoesOn(*run)) return;
    if (++ticks >= kWatchdogTicks) {
      Log("CaptureLoop: WATCHDOG \xE2\x80\x94 no frame within 5s (ReadSample stuck: the driver accepted the format but "
          "never delivers frames)");
      QueueStreamStateEvent(true);
      return;
    }
  }
}

// ---- The still procedure (capture thread) --------------------------------------

void FaceCameraCore::capture_still(StillContext& context) {
  std::vector<uint8_t> still;
  int32_t stillWidth = 0, stillHeight = 0;
  if (!context.candidates.empty()) {
    CameraReader& reader = context.reader;
    for (const StillCandidate& candidate : context.candidates) {
      const std::string native = SizeText(candidate.mode_width, candidate.mode_height);
      CameraResult hr = reader.SetCurrentMediaType(candidate.type);
      if (!CameraFailed(hr)) hr = reader.SetRgb32Output(CameraFrameSize{candidate.out_width, candidate.out_height});
      if (CameraFailed(hr)) {
        Log("capture_still: native " + native + " REJECTED hr=" + FormatHresult(hr));
        continue;
      }
      reader.Flush();
      CaptureFormat local = ReadCurrentFormat(reader);
      Log("capture_still: requested " + SizeText(candidate.out_width, candidate.out_height) + " (native " + native +
          "), stream reports " + SizeText(local.width, local.height));
      if (local.height <= context.format.height) {
        Log("capture_still: mode did not take effect, trying next candidate");
        continue;
      }
      for (int i = 0; i < kStillReads && CaptureGoesOn(*context.run); ++i) {
        CameraRead read;
        if (CameraFailed(reader.ReadSample(read)) || (read.flags & kCameraEndOfStream)) break;
        if (read.flags & kCameraMediaTypeChanged) local = ReadCurrentFormat(reader);
        if (!read.sample || local.width <= 0 || local.height <= 0) continue;
        const uint8_t* data = nullptr;
        size_t length = 0;
        if (CameraFailed(read.sample->Lock(data, length))) continue;
        if (static_cast<int64_t>(length) >= NeededLength(local)) {
          still.resize(FrameBytes(local));
          ConvertBgrxToRgba(data, local.width, local.height, local.stride, local.top_down, still.data());
          stillWidth = local.width;
          stillHeight = local.height;
        }
        read.sample->Unlock();
      }
      if (still.empty()) {
        Log("capture_still: native " + native + " accepted but delivered no usable frame");
        continue;
      }
      break;
    }
    // Back to the detection stream.
    reader.SetCurrentMediaType(context.savedNative);
    reader.SetCurrentMediaType(context.savedOutput);
    reader.Flush();
    ApplyFormat(context.format, ReadCurrentFormat(reader));
    context.frame.resize(FrameBytes(context.format));
    Log("capture_still: " + (stillWidth > 0 ? SizeText(stillWidth, stillHeight) : std::string("no frame")) +
        ", detection stream back at " + SizeText(context.format.width, context.format.height));
  }
  PublishStill(std::move(still), stillWidth, stillHeight);
}

}  // namespace host
