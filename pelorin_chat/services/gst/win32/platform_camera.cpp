// The cameras on Windows: the device monitor's Media Foundation video
// sources, each opened by mfvideosrc on its device path.
#include <gst/gst.h>

#include "services/gst/video_sources.h"

namespace app::gst {

QList<CameraDevice> listPlatformCameras() { return monitoredCameras({"device.path"}); }

GstElement* makePlatformCameraElement(const QString& id, QString* error) {
  GstElement* camera = gst_element_factory_make("mfvideosrc", nullptr);
  if (!camera) {
    if (error) *error = QStringLiteral("mfvideosrc is missing");
    return nullptr;
  }
  g_object_set(camera, "device-path", id.toUtf8().constData(), nullptr);
  return camera;
}

}  // namespace app::gst
