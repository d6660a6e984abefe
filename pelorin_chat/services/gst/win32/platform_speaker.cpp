// Audio output on Windows: a render endpoint through WASAPI in shared mode
// by its endpoint id (empty: the default one).
#include <gst/gst.h>

#include "services/gst/audio_sources.h"

namespace app::gst {

GstElement* makePlatformSpeakerElement(const QString& deviceId, QString* error) {
  GstElement* sink = gst_element_factory_make("wasapisink", nullptr);
  if (!sink) {
    if (error) *error = QStringLiteral("wasapisink is missing");
    return nullptr;
  }
  g_object_set(sink, "low-latency", TRUE, nullptr);
  setPlatformSpeakerDevice(sink, deviceId);
  return sink;
}

void setPlatformSpeakerDevice(GstElement* speaker, const QString& deviceId) {
  g_object_set(speaker, "device", deviceId.isEmpty() ? nullptr : deviceId.toUtf8().constData(), nullptr);
}

}  // namespace app::gst
