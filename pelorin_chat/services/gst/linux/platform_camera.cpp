// The cameras on Linux: the device monitor's video sources (V4L2 devices),
// each opened by v4l2src on its device path, with the frame sizes its caps offer.
#include <gst/gst.h>

#include "services/gst/video_sources.h"

namespace app::gst {

QList<CameraDevice> listPlatformCameras() { return monitoredCameras({"api.v4l2.path", "device.path"}); }

GstElement* makePlatformCameraElement(const QString& id, QString* error) {
  GstElement* camera = gst_element_factory_make("v4l2src", nullptr);
  if (!camera) {
    if (error) *error = QStringLiteral("v4l2src is missing");
    return nullptr;
  }
  g_object_set(camera, "device", id.toUtf8().constData(), nullptr);
  return camera;
}

}  // namespace app::gst
