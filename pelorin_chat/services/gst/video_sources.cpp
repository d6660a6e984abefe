/*
 * Lists the cameras and builds the source bin that a capture pipeline starts with. A process-wide
 * optional list of test cameras, guarded by one mutex, decides whether listing yields test ids or
 * the platform's devices. makeCameraSource reads the kind back from the id, makes the matching
 * element and puts conversion, scaling and fixed caps behind it, so consumers see one format
 * whatever the device. The list can change between listing and opening, so a test id is looked up
 * again when its source is made.
 */
#include "services/gst/video_sources.h"

#include <gst/gst.h>

#include <mutex>

#include "gst_camera_kit/gst_cameras.h"
#include "services/gst/gst_media.h"

namespace app::gst {

namespace {

std::mutex& cameraSourceLock() {
  static std::mutex lock;
  return lock;
}

// Callers hold cameraSourceLock() while they use this reference. No value means the platform's
// cameras; an empty list is a value of its own and means that there are no cameras at all.
std::optional<QList<CameraTestSource>>& testSources() {
  static std::optional<QList<CameraTestSource>> sources;
  return sources;
}

gst_camera::TestCameraKind kitKind(CameraTestSource::Kind kind) {
  switch (kind) {
    case CameraTestSource::Kind::failsToOpen: return gst_camera::TestCameraKind::failsToOpen;
    case CameraTestSource::Kind::errorsAfterStart: return gst_camera::TestCameraKind::errorsAfterStart;
    case CameraTestSource::Kind::picture: return gst_camera::TestCameraKind::picture;
    case CameraTestSource::Kind::neverDelivers: return gst_camera::TestCameraKind::neverDelivers;
    case CameraTestSource::Kind::moving: break;
  }
  return gst_camera::TestCameraKind::moving;
}

// The spec's size is not passed to the kit: the scaler and caps in makeCameraSource bring the
// picture to its size.
GstElement* testCameraElement(const CameraTestSource& spec, QString* error) {
  gst_camera::TestCameraElementSpec kitSpec;
  kitSpec.kind = kitKind(spec.kind);
  kitSpec.errorAfter = spec.errorAfter;
  kitSpec.errorText = spec.errorText.toStdString();
  kitSpec.picture = spec.picture.toStdString();
  std::string why;
  GstElement* element = gst_camera::MakeTestCameraElement(kitSpec, &why);
  if (!element && error) *error = QString::fromStdString(why);
  return element;
}

}  // namespace

QList<CameraDevice> monitoredCameras(const QList<const char*>& pathProperties) {
  QList<CameraDevice> cameras;
  for (const gst_camera::MonitoredCamera& camera :
       gst_camera::MonitoredCameras(std::vector<const char*>(pathProperties.begin(), pathProperties.end()))) {
    QList<QSize> sizes;
    for (const gst_camera::CameraMode& mode : camera.modes) {
      const QSize size(mode.width, mode.height);
      // Modes that repeat a size collapse into one entry at its first place: 1280x720, 640x480,
      // 1280x720 gives two sizes.
      if (!sizes.contains(size)) sizes << size;
    }
    cameras << CameraDevice{QString::fromStdString(camera.path), QString::fromStdString(camera.name), sizes};
  }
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
    // Copied under the lock, so the platform's listing, which may take a moment, runs without
    // holding it.
    tests = testSources();
  }
  if (!tests) return listPlatformCameras();
  QList<CameraDevice> devices;
  // The id is the position in the list, so it means the same camera only while that list stays
  // installed.
  for (int i = 0; i < tests->size(); ++i) devices << CameraDevice{QStringLiteral("test:%1").arg(i), (*tests)[i].name, {(*tests)[i].size}};
  return devices;
}

// With 640x480 and 1920x1080 offered, a preferred 1280x720 gives 1920x1080. Areas are compared in
// 64 bits, and of two equal areas the earlier size stays.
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
      // Cuts the five characters of the prefix, so "test:2" gives 2; the range check refuses an
      // index that a shorter new list no longer has.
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
    // No bin owns the elements yet and their references are floating: ref_sink makes each a real
    // one, which the unref then drops.
    for (GstElement* e : {camera, convert, scale, format})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    if (error) *error = QStringLiteral("videoconvert, videoscale or capsfilter is missing");
    return nullptr;
  }
  // The frame rate is left open, so the camera's own rate passes through.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, size.width(),
                                      "height", G_TYPE_INT, size.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                      nullptr);
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* bin = gst_bin_new("camera");
  // The bin owns the four elements from here on, so a failed link has to drop the bin alone.
  gst_bin_add_many(GST_BIN(bin), camera, convert, scale, format, nullptr);
  if (!gst_element_link_many(camera, convert, scale, format, nullptr)) {
    gst_object_unref(gst_object_ref_sink(bin));
    if (error) *error = QStringLiteral("the camera source does not link");
    return nullptr;
  }
  GstPad* pad = gst_element_get_static_pad(format, "src");
  // The ghost pad shows the filter's output as the bin's own; it keeps its own hold on the target,
  // so the reference fetched above is given back.
  gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
  gst_object_unref(pad);
  return bin;
}

}  // namespace app::gst
