/*
 * Lists the platform's cameras through GStreamer's device monitor, builds the elements that stand
 * in for cameras in tests, and parses the setting that names virtual ones. Device caps are
 * flattened into plain modes by AddModes. The setting is cut by Split into cameras, fields and
 * modes, and ParseCamera and ParseMode refuse or fill in each part. Both public functions that
 * touch GStreamer's registry initialize it first; BinOf and the parser do not.
 */
#include "gst_camera_kit/gst_cameras.h"

#include <gst/gst.h>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace gst_camera {
namespace {

// Belongs to the pad probe that uses it and is freed with that probe. `posted` keeps the error to
// a single message.
struct ErrorAfter {
  GstClockTime after;
  std::string text;
  bool posted = false;
};

// Posts the camera's error once a buffer reaches the given stream time (streaming thread).
GstPadProbeReturn PostErrorAfter(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* spec = static_cast<ErrorAfter*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Buffers without a timestamp pass, as do all buffers once the error is out. With a delay of 500
  // ms and 30 frames per second counted from 0, frames 0 to 14 pass and frame 15, at 500 ms,
  // triggers the error.
  if (spec->posted || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < spec->after)
    return GST_PAD_PROBE_OK;
  spec->posted = true;
  // This returns a new reference, released below once the message is posted. The message keeps its
  // own copy of the error, so that is freed here too.
  GstElement* parent = gst_pad_get_parent_element(pad);
  GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, spec->text.c_str());
  gst_element_post_message(parent, gst_message_new_error(GST_OBJECT(parent), error, nullptr));
  g_error_free(error);
  gst_object_unref(parent);
  return GST_PAD_PROBE_DROP;
}

// New elements carry a floating reference. Sinking it first makes it an ordinary one, and the
// unref then frees the element. Null entries are allowed, so callers can pass whatever they
// managed to create.
void Discard(std::initializer_list<GstElement*> elements) {
  for (GstElement* e : elements)
    if (e) gst_object_unref(gst_object_ref_sink(e));
}

void AddModes(const GstStructure* s, std::vector<CameraMode>& modes) {
  int width = 0, height = 0;
  // A size given as a range or list is not a plain int, so such a structure adds no mode.
  if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) || width <= 0 ||
      height <= 0)
    return;
  CameraMode mode{width, height, 0, 1, {}};
  if (gst_structure_has_name(s, "image/jpeg")) {
    mode.format = "MJPG";
  } else if (const gchar* format = gst_structure_get_string(s, "format")) {
    mode.format = format;
  } else {
    return;
  }
  // A list of rates becomes one mode per rate: 640x480 with {30/1, 15/1} adds two modes. A rate
  // that is missing or given as a range matches neither branch and is recorded as 0/1, so the size
  // is not lost.
  std::vector<std::pair<int, int>> rates;
  const GValue* rate = gst_structure_get_value(s, "framerate");
  if (rate && GST_VALUE_HOLDS_FRACTION(rate)) {
    rates.emplace_back(gst_value_get_fraction_numerator(rate), gst_value_get_fraction_denominator(rate));
  } else if (rate && GST_VALUE_HOLDS_LIST(rate)) {
    for (guint i = 0; i < gst_value_list_get_size(rate); ++i) {
      const GValue* r = gst_value_list_get_value(rate, i);
      if (GST_VALUE_HOLDS_FRACTION(r))
        rates.emplace_back(gst_value_get_fraction_numerator(r), gst_value_get_fraction_denominator(r));
    }
  }
  if (rates.empty()) rates.emplace_back(0, 1);
  for (const auto& [n, d] : rates) {
    mode.fpsNumerator = n;
    mode.fpsDenominator = d;
    // Different caps structures can describe the same mode. The first occurrence stays, which
    // keeps the caps order.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
  }
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and empty text gives one empty part. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// Accepts a positive decimal number that fills the whole text, so "30fps", "0" and values too
// large for int are refused. `value` may already have changed when this returns false, so callers
// must then drop it.
bool Number(std::string_view text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value > 0;
}

// "1280x720@30" (the rate may be left out: 30).
std::optional<CameraMode> ParseMode(std::string_view text) {
  // In "1280x720@30" the x is at 4 and the @ at 8, so the height is the 8 - 4 - 1 = 3 characters
  // from position 5.
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const size_t at = text.find('@');
  CameraMode mode{0, 0, 30, 1, "YUY2"};
  // This also refuses text whose @ comes before the x, as the width would then contain it. The
  // subtraction for the height below therefore cannot wrap.
  if (!Number(text.substr(0, x), mode.width)) return std::nullopt;
  if (!Number(text.substr(x + 1, at == std::string_view::npos ? std::string_view::npos : at - x - 1), mode.height))
    return std::nullopt;
  if (at != std::string_view::npos && !Number(text.substr(at + 1), mode.fpsNumerator)) return std::nullopt;
  return mode;
}

// Fields without "=" and unknown keys are skipped, but an unknown kind rejects the whole camera.
// Commas end a field, so a name or path cannot contain one; an "=" in the value is fine because
// the first one splits. A repeated name or file replaces the earlier one, while repeated modes add
// up.
std::optional<VirtualCamera> ParseCamera(std::string_view text) {
  VirtualCamera camera;
  bool known = false;
  for (std::string_view field : Split(text, ',')) {
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(field.substr(0, eq));
    const std::string_view value = Trim(field.substr(eq + 1));
    if (key == "kind") {
      known = true;
      if (value == "pattern") {
        camera.kind = TestCameraKind::moving;
      } else if (value == "picture") {
        camera.kind = TestCameraKind::picture;
      } else if (value == "silent") {
        camera.kind = TestCameraKind::neverDelivers;
      } else {
        return std::nullopt;
      }
    } else if (key == "name") {
      camera.name = std::string(value);
    } else if (key == "file") {
      camera.file = std::string(value);
    } else if (key == "modes") {
      // Repeated spaces produce empty parts, which are skipped. A malformed mode is dropped and
      // the others stay.
      for (std::string_view mode : Split(value, ' ')) {
        if (Trim(mode).empty()) continue;
        if (auto parsed = ParseMode(Trim(mode))) camera.modes.push_back(*parsed);
      }
    }
  }
  // A kind is required, and a picture also needs its file.
  if (!known || (camera.kind == TestCameraKind::picture && camera.file.empty())) return std::nullopt;
  // Keeps the promise that a parsed camera has at least one mode, the first being its default.
  if (camera.modes.empty()) camera.modes.push_back(CameraMode{1280, 720, 30, 1, "YUY2"});
  if (camera.name.empty()) camera.name = "Test camera";
  return camera;
}

}  // namespace

// The chain must not be empty, because its last element supplies the pad. The bin takes over the
// floating references, so callers no longer own the elements afterwards. Elements are added before
// they are linked, since linking needs them in the same bin.
GstElement* BinOf(const char* name, std::initializer_list<GstElement*> chain) {
  GstElement* bin = gst_bin_new(name);
  GstElement* previous = nullptr;
  for (GstElement* e : chain) {
    gst_bin_add(GST_BIN(bin), e);
    if (previous) gst_element_link(previous, e);
    previous = e;
  }
  GstPad* pad = gst_element_get_static_pad(previous, "src");
  // The ghost pad exposes the inner pad on the bin, which can then be linked like a single source
  // element.
  gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
  return bin;
}

void EnsureInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::vector<MonitoredCamera> MonitoredCameras(const std::vector<const char*>& pathProperties) {
  EnsureInitialized();
  std::vector<MonitoredCamera> cameras;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  if (!gst_device_monitor_start(monitor)) {
    gst_object_unref(monitor);
    return cameras;
  }
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* d = devices; d; d = d->next) {
    auto* device = GST_DEVICE(d->data);
    GstStructure* props = gst_device_get_properties(device);
    const gchar* path = nullptr;
    for (const char* key : pathProperties) {
      // The order of pathProperties is the priority: the first key the device has wins.
      if (!path && props) path = gst_structure_get_string(props, key);
    }
    if (path) {
      MonitoredCamera camera;
      // Copied into the camera, since `path` points into the properties freed at the end of this
      // pass.
      camera.path = path;
      gchar* name = gst_device_get_display_name(device);
      camera.name = name ? name : "";
      g_free(name);
      if (GstCaps* caps = gst_device_get_caps(device)) {
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) AddModes(gst_caps_get_structure(caps, i), camera.modes);
        gst_caps_unref(caps);
      }
      cameras.push_back(std::move(camera));
    }
    if (props) gst_structure_free(props);
  }
  // The list and the device references in it belong to the caller, so both are released here.
  g_list_free_full(devices, gst_object_unref);
  gst_device_monitor_stop(monitor);
  gst_object_unref(monitor);
  return cameras;
}

// A null result means a needed plug-in is missing, and `error`, which may be null, receives the
// reason. The failsToOpen camera still returns an element; its failure comes when the pipeline
// starts.
GstElement* MakeTestCameraElement(const TestCameraElementSpec& spec, std::string* error) {
  EnsureInitialized();
  if (spec.kind == TestCameraKind::failsToOpen) {
    // A file source on a path that does not exist fails as the pipeline starts.
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("rawvideoparse", nullptr);
    if (!file || !parse) {
      Discard({file, parse});
      if (error) *error = "filesrc or rawvideoparse is missing";
      return nullptr;
    }
    g_object_set(file, "location", "/nonexistent/pelorin-test-camera", nullptr);
    return BinOf("test-camera", {file, parse});
  }
  if (spec.kind == TestCameraKind::picture) {
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("pngdec", nullptr);
    GstElement* still = gst_element_factory_make("imagefreeze", nullptr);
    if (!file || !decode || !still) {
      Discard({file, decode, still});
      if (error) *error = "filesrc, pngdec or imagefreeze is missing";
      return nullptr;
    }
    g_object_set(file, "location", spec.picture.c_str(), nullptr);
    // Live mode paces the repeated picture by the clock, as a camera would, instead of producing
    // frames as fast as they are taken.
    g_object_set(still, "is-live", TRUE, nullptr);
    return BinOf("test-camera", {file, decode, still});
  }
  GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
  if (!pattern) {
    if (error) *error = "videotestsrc is missing";
    return nullptr;
  }
  g_object_set(pattern, "is-live", TRUE, "pattern", 18 /* ball: a moving pattern */, nullptr);
  if (spec.kind == TestCameraKind::neverDelivers) {
    // Negotiates and plays, but every frame is dropped at the source.
    GstPad* pad = gst_element_get_static_pad(pattern, "src");
    // The probe is limited to buffers, so caps and other events still pass and negotiation
    // completes.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; },
                      nullptr, nullptr);
    gst_object_unref(pad);
  }
  if (spec.kind == TestCameraKind::errorsAfterStart) {
    auto* after = new ErrorAfter{GstClockTime(spec.errorAfter.count()), spec.errorText};
    GstPad* pad = gst_element_get_static_pad(pattern, "src");
    // The probe now owns `after`; the last argument deletes it when the probe is removed or the
    // pad goes away.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, PostErrorAfter, after,
                      [](gpointer p) { delete static_cast<ErrorAfter*>(p); });
    gst_object_unref(pad);
  }
  return pattern;
}

std::vector<VirtualCamera> DefaultTestCameras() {
  std::vector<VirtualCamera> cameras;
  const CameraMode hd{1280, 720, 30, 1, "YUY2"};
  for (int i = 1; i <= 3; ++i) cameras.push_back({TestCameraKind::moving, "Test camera " + std::to_string(i), {hd}, {}});
  cameras.push_back({TestCameraKind::neverDelivers, "Silent test camera", {hd}, {}});
  return cameras;
}

std::optional<std::vector<VirtualCamera>> ParseMediaTestDevices(std::string_view value) {
  value = Trim(value);
  // The lowercase copy serves the switch words alone. Cameras are parsed from the original text,
  // so names and file paths keep their case.
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower == "1" || lower == "true") return DefaultTestCameras();
  std::vector<VirtualCamera> cameras;
  for (std::string_view entry : Split(value, ';')) {
    // An invalid entry is skipped without affecting its neighbours. "0" and "false" contain no
    // kind field, so they yield no camera and end as nullopt.
    if (auto camera = ParseCamera(entry)) cameras.push_back(std::move(*camera));
  }
  if (cameras.empty()) return std::nullopt;
  return cameras;
}

}  // namespace gst_camera
