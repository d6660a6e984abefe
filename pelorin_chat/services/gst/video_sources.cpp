#include "services/gst/video_sources.h"

#include <gst/gst.h>

#include <mutex>

#include "services/gst/gst_media.h"

namespace app::gst {

namespace {

std::mutex& cameraSourceLock() {
  static std::mutex lock;
  return lock;
}

std::optional<QList<CameraTestSource>>& testSources() {
  static std::optional<QList<CameraTestSource>> sources;
  return sources;
}

struct ErrorAfter {
  GstClockTime after;
  QByteArray text;
  bool posted = false;
};

// Posts the camera's error once a buffer reaches the given stream time (streaming thread).
GstPadProbeReturn errorAfter(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* spec = static_cast<ErrorAfter*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (spec->posted || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < spec->after)
    return GST_PAD_PROBE_OK;
  spec->posted = true;
  GstElement* parent = gst_pad_get_parent_element(pad);
  GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, spec->text.constData());
  gst_element_post_message(parent, gst_message_new_error(GST_OBJECT(parent), error, nullptr));
  g_error_free(error);
  gst_object_unref(parent);
  return GST_PAD_PROBE_DROP;
}

GstElement* testCameraElement(const CameraTestSource& spec, QString* error) {
  if (spec.kind == CameraTestSource::Kind::failsToOpen) {
    // A file source on a path that does not exist fails as the pipeline starts.
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    if (!file) {
      if (error) *error = QStringLiteral("filesrc is missing");
      return nullptr;
    }
    g_object_set(file, "location", "/nonexistent/pelorin-test-camera", nullptr);
    GstElement* parse = gst_element_factory_make("rawvideoparse", nullptr);
    GstElement* bin = gst_bin_new("test-camera");
    gst_bin_add_many(GST_BIN(bin), file, parse, nullptr);
    gst_element_link(file, parse);
    GstPad* pad = gst_element_get_static_pad(parse, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
  }
  if (spec.kind == CameraTestSource::Kind::picture) {
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("pngdec", nullptr);
    GstElement* still = gst_element_factory_make("imagefreeze", nullptr);
    if (!file || !decode || !still) {
      for (GstElement* e : {file, decode, still})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      if (error) *error = QStringLiteral("filesrc, pngdec or imagefreeze is missing");
      return nullptr;
    }
    g_object_set(file, "location", spec.picture.toUtf8().constData(), nullptr);
    g_object_set(still, "is-live", TRUE, nullptr);
    GstElement* bin = gst_bin_new("test-camera");
    gst_bin_add_many(GST_BIN(bin), file, decode, still, nullptr);
    gst_element_link_many(file, decode, still, nullptr);
    GstPad* pad = gst_element_get_static_pad(still, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
  }
  GstElement* pattern = gst_element_factory_make("videotestsrc", nullptr);
  if (!pattern) {
    if (error) *error = QStringLiteral("videotestsrc is missing");
    return nullptr;
  }
  g_object_set(pattern, "is-live", TRUE, "pattern", 18 /* ball: a moving pattern */, nullptr);
  if (spec.kind == CameraTestSource::Kind::neverDelivers) {
    // Negotiates and plays, but every frame is dropped at the source.
    GstPad* pad = gst_element_get_static_pad(pattern, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; },
                      nullptr, nullptr);
    gst_object_unref(pad);
  }
  if (spec.kind == CameraTestSource::Kind::errorsAfterStart) {
    auto* after = new ErrorAfter{GstClockTime(std::chrono::nanoseconds(spec.errorAfter).count()), spec.errorText.toUtf8()};
    GstPad* pad = gst_element_get_static_pad(pattern, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, errorAfter, after,
                      [](gpointer p) { delete static_cast<ErrorAfter*>(p); });
    gst_object_unref(pad);
  }
  return pattern;
}


QList<QSize> sizesOf(GstCaps* caps) {
  QList<QSize> sizes;
  for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    int w = 0, h = 0;
    if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 && h > 0) {
      const QSize size(w, h);
      if (!sizes.contains(size)) sizes << size;
    }
  }
  return sizes;
}

}  // namespace

QList<CameraDevice> monitoredCameras(const QList<const char*>& pathProperties) {
  QList<CameraDevice> cameras;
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
      if (!path && props) path = gst_structure_get_string(props, key);
    }
    if (path) {
      gchar* name = gst_device_get_display_name(device);
      GstCaps* caps = gst_device_get_caps(device);
      cameras << CameraDevice{QString::fromUtf8(path), QString::fromUtf8(name), sizesOf(caps)};
      if (caps) gst_caps_unref(caps);
      g_free(name);
    }
    if (props) gst_structure_free(props);
  }
  g_list_free_full(devices, gst_object_unref);
  gst_device_monitor_stop(monitor);
  gst_object_unref(monitor);
  return cameras;
}

void setCameraTestSources(std::optional<QList<CameraTestSource>> sources) {
  std::lock_guard guard(cameraSourceLock());
  testSources() = std::move(sources);
}

QList<CameraDevice> listCameras() {
  ensureInitialized();
  std::optional<QList<CameraTestSource>> tests;
  {
    std::lock_guard guard(cameraSourceLock());
    tests = testSources();
  }
  if (!tests) return listPlatformCameras();
  QList<CameraDevice> devices;
  for (int i = 0; i < tests->size(); ++i) devices << CameraDevice{QStringLiteral("test:%1").arg(i), (*tests)[i].name, {(*tests)[i].size}};
  return devices;
}

QSize chooseCaptureSize(const QList<QSize>& offered, QSize preferred) {
  if (offered.isEmpty() || offered.contains(preferred)) return preferred;
  QSize best = offered.first();
  for (const QSize& s : offered) {
    if (qint64(s.width()) * s.height() > qint64(best.width()) * best.height()) best = s;
  }
  return best;
}

GstElement* makeCameraSource(const CameraDevice& device, QSize preferred, QSize* chosen, QString* error) {
  ensureInitialized();
  GstElement* camera = nullptr;
  if (device.id.startsWith(QLatin1String("test:"))) {
    std::optional<CameraTestSource> spec;
    {
      std::lock_guard guard(cameraSourceLock());
      const int index = device.id.mid(5).toInt();
      if (testSources() && index >= 0 && index < testSources()->size()) spec = (*testSources())[index];
    }
    if (!spec) {
      if (error) *error = QStringLiteral("no such test camera");
      return nullptr;
    }
    camera = testCameraElement(*spec, error);
  } else {
    camera = makePlatformCameraElement(device.id, error);
  }
  if (!camera) return nullptr;
  const QSize size = chooseCaptureSize(device.sizes, preferred);
  if (chosen) *chosen = size;
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* scale = gst_element_factory_make("videoscale", nullptr);
  GstElement* format = gst_element_factory_make("capsfilter", nullptr);
  if (!convert || !scale || !format) {
    for (GstElement* e : {camera, convert, scale, format})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    if (error) *error = QStringLiteral("videoconvert, videoscale or capsfilter is missing");
    return nullptr;
  }
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, size.width(),
                                      "height", G_TYPE_INT, size.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                      nullptr);
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* bin = gst_bin_new("camera");
  gst_bin_add_many(GST_BIN(bin), camera, convert, scale, format, nullptr);
  if (!gst_element_link_many(camera, convert, scale, format, nullptr)) {
    gst_object_unref(gst_object_ref_sink(bin));
    if (error) *error = QStringLiteral("the camera source does not link");
    return nullptr;
  }
  GstPad* pad = gst_element_get_static_pad(format, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
  return bin;
}

}  // namespace app::gst
