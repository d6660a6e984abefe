// The face camera's cameras on Linux, on plain GStreamer: real cameras from
// the device monitor (v4l2src on the device path), or the virtual cameras that
// the media test devices setting names in the environment. One reader is a
// pipeline
//   camera ! capsfilter(native mode) [! jpegdec] ! videoconvert ! videoscale
//     ! capsfilter(BGRx at the output size) ! appsink
// that is rebuilt, stopped, when a type is set and played again by the next
// read; so a still switch renegotiates the caps and then comes back.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <mutex>

#include "gst_camera_kit/gst_cameras.h"
#include "host_common/face_camera/camera_source.h"

namespace host {
namespace {

// The longest single wait for a frame. ReadSample waits in slices of this length, so between two
// slices it can notice a shutdown or an error on the bus.
constexpr GstClockTime kPullSlice = 50 * GST_MSECOND;

// A camera the session can open: a device path, or a virtual camera.
struct CameraSpec {
  // The id in it is what Build hands to v4l2src as the device path; for a virtual camera it is a
  // made-up "test:" id.
  CameraDevice device;
  // Set only for a virtual camera; Build picks the source element by it.
  std::optional<gst_camera::VirtualCamera> virtualCamera;
  // The index into this list is the native type index that GstReader hands out.
  std::vector<gst_camera::CameraMode> modes;
};

// Lists the cameras afresh on each call. A setting that parses replaces the real cameras entirely,
// even when it names no camera; only when parsing gives no value is the device monitor asked.
std::vector<CameraSpec> CurrentCameras() {
  std::vector<CameraSpec> cameras;
  const char* setting = std::getenv(gst_camera::kMediaTestDevicesVariable);
  if (auto virtualCameras = gst_camera::ParseMediaTestDevices(setting ? setting : "")) {
    for (size_t i = 0; i < virtualCameras->size(); ++i) {
      const gst_camera::VirtualCamera& camera = (*virtualCameras)[i];
      // The id is the position in the setting, so the first virtual camera is "test:0" and the ids
      // shift when the setting is reordered.
      cameras.push_back({{"test:" + std::to_string(i), camera.name}, camera, camera.modes});
    }
    return cameras;
  }
  for (auto& camera : gst_camera::MonitoredCameras({"api.v4l2.path", "device.path"})) {
    cameras.push_back({{camera.path, camera.name}, std::nullopt, std::move(camera.modes)});
  }
  return cameras;
}

// Packs a four-character format name with its first character in the lowest byte: "MJPG" (4D 4A 50
// 47) becomes 0x47504A4D. A name of another length gives 0. The step through uint8_t keeps a
// character above 127 from being sign-extended over the other bytes.
uint32_t SubtypeOf(const std::string& format) {
  if (format.size() != 4) return 0;
  return uint32_t(uint8_t(format[0])) | uint32_t(uint8_t(format[1])) << 8 | uint32_t(uint8_t(format[2])) << 16 |
         uint32_t(uint8_t(format[3])) << 24;
}

// Caps that pin the camera to one mode. The caller owns the reference and must drop it.
GstCaps* NativeCaps(const gst_camera::CameraMode& mode) {
  // JPEG is a media type of its own in GStreamer and has no raw "format" field, so MJPG can't go
  // through video/x-raw.
  GstCaps* caps = mode.format == "MJPG" ? gst_caps_new_empty_simple("image/jpeg")
                                        : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                              mode.format.c_str(), nullptr);
  gst_caps_set_simple(caps, "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT, mode.height, nullptr);
  // Without a known rate the field is left out, which lets the camera negotiate any rate.
  if (mode.fpsNumerator > 0)
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, mode.fpsNumerator, mode.fpsDenominator, nullptr);
  return caps;
}

GstCaps* OutputCaps(CameraFrameSize size) {
  // The square pixel aspect ratio is fixed because videoscale could otherwise keep the display
  // shape by changing the ratio instead of the picture. The casts matter too: the variable
  // arguments are read back as int.
  return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, int(size.width),
                             "height", G_TYPE_INT, int(size.height), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                             nullptr);
}

// What the handle of a native type points to. The handle has no type of its own, so
// SetCurrentMediaType tells this from OutputToken by the subtype code alone; the two must stay
// paired with their codes.
struct ModeToken {
  size_t index = 0;
};
struct OutputToken {
  CameraFrameSize size;
};

// The opened camera: the pipeline of its reader, which Shutdown ends from any thread.
class GstMediaSource : public CameraMediaSource {
 public:
  explicit GstMediaSource(CameraSpec spec) : spec(std::move(spec)) {}
  ~GstMediaSource() override { Replace(nullptr); }
  // Stops the pipeline but keeps the pointer; a later Replace frees it. The lock is held during
  // the stop so that Replace can't take the pipeline out and free it meanwhile.
  void Shutdown() override {
    std::lock_guard lock(mutex);
    shutdown = true;
    if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
  }
  // Swaps the pipeline (the old one is stopped and freed); false after Shutdown.
  bool Replace(GstElement* next) {
    GstElement* old;
    {
      std::lock_guard lock(mutex);
      if (shutdown && next) {
        gst_object_unref(next);
        return false;
      }
      old = pipeline;
      pipeline = next;
    }
    // The old pipeline is out of the shared field by now, so it can be stopped without holding the
    // lock. An element must be in the NULL state before its last reference goes.
    if (old) {
      gst_element_set_state(old, GST_STATE_NULL);
      gst_object_unref(old);
    }
    return true;
  }
  bool IsShutDown() {
    std::lock_guard lock(mutex);
    return shutdown;
  }

  const CameraSpec spec;
  std::mutex mutex;
  GstElement* pipeline = nullptr;  // under mutex
  // Under the mutex as well, and never reset: a source that was shut down can't play again.
  bool shutdown = false;
};

// One pulled frame. It owns the sample reference it is given and maps the buffer only between Lock
// and Unlock; the data pointer is valid just that long.
class MappedSample : public CameraSample {
 public:
  explicit MappedSample(GstSample* sample) : _sample(sample) {}
  ~MappedSample() override {
    // The buffer belongs to the sample, so it has to be unmapped before the sample is released.
    Unlock();
    gst_sample_unref(_sample);
  }
  CameraResult Lock(const uint8_t*& data, size_t& length) override {
    GstBuffer* buffer = gst_sample_get_buffer(_sample);
    if (!buffer || !gst_buffer_map(buffer, &_map, GST_MAP_READ)) return kCameraFail;
    _mapped = true;
    data = _map.data;
    length = _map.size;
    return kCameraOk;
  }
  void Unlock() override {
    // Makes a second Unlock, or one after a failed Lock, harmless; the destructor relies on this.
    if (!_mapped) return;
    gst_buffer_unmap(gst_sample_get_buffer(_sample), &_map);
    _mapped = false;
  }

 private:
  GstSample* _sample;
  GstMapInfo _map{};
  bool _mapped = false;
};

// Holds the chosen mode and output size as plain values; the setters only store them and drop the
// pipeline, and ReadSample builds a new one from them. It shares ownership of the source, which
// therefore outlives it.
class GstReader : public CameraReader {
 public:
  explicit GstReader(std::shared_ptr<GstMediaSource> source) : _source(std::move(source)) {
    const auto& modes = _source->spec.modes;
    // Until a size is set, the output is as large as the first mode.
    if (!modes.empty()) _output = {uint32_t(modes[0].width), uint32_t(modes[0].height)};
  }
  ~GstReader() override { Invalidate(); }

  CameraResult GetNativeMediaType(uint32_t index, CameraMediaType& type) override {
    const auto& modes = _source->spec.modes;
    const size_t i = index == kCurrentTypeIndex ? _native : index;
    // A caller can count the index up from 0 until this result ends the list.
    if (i >= modes.size()) return kCameraNoMoreTypes;
    const gst_camera::CameraMode& mode = modes[i];
    type = {};
    type.frameSize = CameraFrameSize{uint32_t(mode.width), uint32_t(mode.height)};
    type.frameRate = CameraFrameRate{uint32_t(mode.fpsNumerator), uint32_t(mode.fpsDenominator)};
    type.subtypeCode = SubtypeOf(mode.format);
    type.handle = std::make_shared<ModeToken>(ModeToken{i});
    return kCameraOk;
  }
  CameraResult GetCurrentMediaType(CameraMediaType& type) override {
    type = {};
    type.frameSize = _output;
    type.subtypeCode = kRgb32SubtypeCode;
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGRx, _output.width, _output.height);
    // The row length GStreamer uses for this format, four bytes a pixel: 640 pixels give 2560.
    type.defaultStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    type.handle = std::make_shared<OutputToken>(OutputToken{_output});
    // Remembers the size the caller has now been told; ReadSample compares each frame with it.
    _reported = _output;
    return kCameraOk;
  }
  CameraResult SetCurrentMediaType(const CameraMediaType& type) override {
    if (!type.handle) return kCameraInvalidType;
    // Output types carry the RGB32 subtype; native ones a four-character code.
    if (type.subtypeCode && *type.subtypeCode == kRgb32SubtypeCode) {
      // Goes through the same path as a direct call, so a zero size is refused here too.
      return SetRgb32Output(static_cast<const OutputToken*>(type.handle.get())->size);
    }
    const size_t index = static_cast<const ModeToken*>(type.handle.get())->index;
    if (index >= _source->spec.modes.size()) return kCameraInvalidType;
    // Only the mode changes; the output size stays as it was until SetRgb32Output is called.
    _native = index;
    return Invalidate();
  }
  // Without a size the output takes that of the chosen native mode, so the mode should be set
  // first. With an empty mode list the present size is kept.
  CameraResult SetRgb32Output(std::optional<CameraFrameSize> size) override {
    CameraFrameSize wanted = _output;
    if (size) {
      wanted = *size;
    } else if (_native < _source->spec.modes.size()) {
      const auto& mode = _source->spec.modes[_native];
      wanted = {uint32_t(mode.width), uint32_t(mode.height)};
    }
    if (wanted.width == 0 || wanted.height == 0) return kCameraInvalidType;
    _output = wanted;
    return Invalidate();
  }
  // Drops the frames waiting in the sink; the zero timeout ends the loop as soon as none is left.
  // The pipeline plays on, and before the first read there is nothing to drop.
  CameraResult Flush() override {
    if (_sink) {
      while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(_sink), 0)) gst_sample_unref(sample);
    }
    return kCameraOk;
  }
  // Blocks until there is a frame, the end of the stream, an error or a shutdown. A camera that
  // plays but delivers nothing keeps it looping, with the checks at the top repeated about every
  // 50 ms.
  CameraResult ReadSample(CameraRead& read) override {
    if (_source->IsShutDown()) return kCameraShutdown;
    if (!_sink) {
      const CameraResult built = Build();
      if (CameraFailed(built)) return built;
    }
    for (;;) {
      if (_source->IsShutDown()) return kCameraShutdown;
      if (const CameraResult error = BusError(); CameraFailed(error)) return error;
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(_sink), kPullSlice);
      if (!sample) {
        // No sample means either that the slice ran out or that the stream ended; only the second
        // ends the read, and it does so as a success without a sample.
        if (gst_app_sink_is_eos(GST_APP_SINK(_sink))) {
          read.flags |= kCameraEndOfStream;
          return kCameraOk;
        }
        continue;
      }
      if (GstCaps* caps = gst_sample_get_caps(sample)) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps)) {
          const CameraFrameSize delivered{uint32_t(GST_VIDEO_INFO_WIDTH(&info)), uint32_t(GST_VIDEO_INFO_HEIGHT(&info))};
          // The flag comes with every frame until the caller asks GetCurrentMediaType again. If
          // 640x480 was reported and the output is then set to 1920x1080, the first large frame
          // carries it.
          if (!(delivered == _reported)) {
            _output = delivered;
            read.flags |= kCameraMediaTypeChanged;
          }
        }
      }
      // The reference from the pull passes to the sample object, so it is not released here.
      read.sample = std::make_unique<MappedSample>(sample);
      return kCameraOk;
    }
  }

 private:
  // A new type: the pipeline is rebuilt at the next read.
  CameraResult Invalidate() {
    // The reader's own reference to the sink goes first, then the source stops and frees the
    // pipeline. A null sink is also the mark by which ReadSample knows it must build.
    if (_sink) {
      gst_object_unref(_sink);
      _sink = nullptr;
    }
    _source->Replace(nullptr);
    return kCameraOk;
  }

  // Makes the elements, puts them into a pipeline, sets the caps, links them in order and starts
  // playing. Until Replace takes the pipeline over, each failure has to free it here.
  CameraResult Build() {
    const CameraSpec& spec = _source->spec;
    GstElement* camera = nullptr;
    std::string why;
    if (spec.virtualCamera) {
      gst_camera::TestCameraElementSpec element;
      element.kind = spec.virtualCamera->kind;
      element.picture = spec.virtualCamera->file;
      camera = gst_camera::MakeTestCameraElement(element, &why);
    } else {
      camera = gst_element_factory_make("v4l2src", nullptr);
      if (camera) g_object_set(camera, "device", spec.device.id.c_str(), nullptr);
    }
    if (!camera) return kCameraFail;
    // Null when the camera lists no modes; the first capsfilter then stays without caps and lets
    // everything through.
    const gst_camera::CameraMode* mode = _native < spec.modes.size() ? &spec.modes[_native] : nullptr;
    // A picture is decoded to its own size and format: it is converted to the mode first.
    const bool adapt = spec.virtualCamera && spec.virtualCamera->kind == gst_camera::TestCameraKind::picture;
    GstElement* pipeline = gst_pipeline_new("face-camera");
    GstElement* adaptConvert = adapt ? gst_element_factory_make("videoconvert", nullptr) : nullptr;
    GstElement* adaptScale = adapt ? gst_element_factory_make("videoscale", nullptr) : nullptr;
    // A still picture has no camera rate of its own, so the frames are also brought to the rate in
    // the mode's caps.
    GstElement* adaptRate = adapt ? gst_element_factory_make("videorate", nullptr) : nullptr;
    GstElement* native = gst_element_factory_make("capsfilter", nullptr);
    GstElement* decode = mode && mode->format == "MJPG" ? gst_element_factory_make("jpegdec", nullptr) : nullptr;
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* output = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    std::vector<GstElement*> chain{camera};
    if (adapt) chain.insert(chain.end(), {adaptConvert, adaptScale, adaptRate});
    chain.push_back(native);
    if (decode) chain.push_back(decode);
    chain.insert(chain.end(), {convert, scale, output, sink});
    for (GstElement* e : chain) {
      if (!e) {
        for (GstElement* other : chain)
          if (other) gst_object_unref(gst_object_ref_sink(other));
        gst_object_unref(pipeline);
        return kCameraFail;
      }
      gst_bin_add(GST_BIN(pipeline), e);
    }
    if (mode) {
      GstCaps* caps = NativeCaps(*mode);
      g_object_set(native, "caps", caps, nullptr);
      // The property holds its own reference to the caps, so ours is released.
      gst_caps_unref(caps);
    }
    GstCaps* caps = OutputCaps(_output);
    g_object_set(output, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // At most two frames wait, and the oldest is dropped for a new one, so a slow reader gets
    // recent pictures. Without sync, frames are handed over as they arrive instead of waiting for
    // their clock time.
    g_object_set(sink, "max-buffers", 2u, "drop", TRUE, "sync", FALSE, nullptr);
    // Links each element to its successor. An MJPG camera gives camera, native, decode, convert,
    // scale, output and sink: seven elements, six links.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      if (!gst_element_link(chain[i], chain[i + 1])) {
        gst_object_unref(pipeline);
        return kCameraInvalidType;
      }
    }
    // Taken before Replace, because a refused pipeline is freed there and the sink with it.
    _sink = GST_ELEMENT(gst_object_ref(sink));
    if (!_source->Replace(pipeline)) return kCameraShutdown;
    // Starting may finish later in the background, so success here doesn't prove that the camera
    // works; a later failure shows up in BusError.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return kCameraFail;
    return kCameraOk;
  }

  // An error the pipeline posted (a camera that fails to open or breaks off).
  CameraResult BusError() {
    GstElement* pipeline;
    {
      std::lock_guard lock(_source->mutex);
      // The extra reference keeps the pipeline alive while its bus is read outside the lock.
      pipeline = _source->pipeline ? GST_ELEMENT(gst_object_ref(_source->pipeline)) : nullptr;
    }
    if (!pipeline) return kCameraShutdown;
    GstBus* bus = gst_element_get_bus(pipeline);
    // Returns at once when no error is waiting; other messages are discarded on the way.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (!message) return kCameraOk;
    gst_message_unref(message);
    return kCameraFail;
  }

  std::shared_ptr<GstMediaSource> _source;
  // Index into the modes of the source.
  size_t _native = 0;
  CameraFrameSize _output;
  // The size last given out by GetCurrentMediaType, which can lag behind the output size.
  CameraFrameSize _reported;
  GstElement* _sink = nullptr;  // own reference while the pipeline is built
};

class GstCameraSession : public CameraSession {
 public:
  CameraResult Startup() override {
    gst_camera::EnsureInitialized();
    return kCameraOk;
  }
  CameraResult PrepareEnumeration() override { return kCameraOk; }
  CameraResult EnumerateDevices(std::vector<CameraDevice>& devices) override {
    // The list is kept so that an index given to Activate means the same camera the caller saw,
    // even if one was plugged in since.
    _cameras = CurrentCameras();
    devices.clear();
    for (const CameraSpec& camera : _cameras) devices.push_back(camera.device);
    return kCameraOk;
  }
  CameraResult Activate(size_t index, std::shared_ptr<CameraMediaSource>& source) override {
    // Uses the list up, whether or not the index is good: another Activate needs a new
    // EnumerateDevices and otherwise gets kCameraNotFound.
    std::vector<CameraSpec> cameras = std::move(_cameras);
    if (index >= cameras.size()) return kCameraNotFound;
    source = std::make_shared<GstMediaSource>(std::move(cameras[index]));
    return kCameraOk;
  }
  CameraResult CreateReader(const std::shared_ptr<CameraMediaSource>& source,
                            std::unique_ptr<CameraReader>& reader) override {
    // A null source or one from another camera system ends up as null here and is refused.
    auto gstSource = std::dynamic_pointer_cast<GstMediaSource>(source);
    if (!gstSource) return kCameraInvalidType;
    reader = std::make_unique<GstReader>(std::move(gstSource));
    return kCameraOk;
  }

 private:
  std::vector<CameraSpec> _cameras;
};

class GstCameraSystem : public CameraSystem {
 public:
  std::vector<CameraDevice> ListDevices() override {
    std::vector<CameraDevice> devices;
    for (const CameraSpec& camera : CurrentCameras()) devices.push_back(camera.device);
    return devices;
  }
  std::unique_ptr<CameraSession> OpenSession() override { return std::make_unique<GstCameraSession>(); }
};

}  // namespace

std::shared_ptr<CameraSystem> MakePlatformCameraSystem() { return std::make_shared<GstCameraSystem>(); }

}  // namespace host
