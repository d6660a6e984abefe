// Audio output on Windows: a render endpoint through WASAPI in shared mode
// by its endpoint id (empty: the default one). wasapisink takes its device
// when it opens, so a playing stream is reopened on the new one.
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
  if (!deviceId.isEmpty()) g_object_set(sink, "device", deviceId.toUtf8().constData(), nullptr);
  return sink;
}

void setPlatformSpeakerDevice(GstElement* speaker, const QString& deviceId) {
  GstState state = GST_STATE_NULL;
  gst_element_get_state(speaker, &state, nullptr, 0);
  gst_element_set_state(speaker, GST_STATE_NULL);
  g_object_set(speaker, "device", deviceId.isEmpty() ? nullptr : deviceId.toUtf8().constData(), nullptr);
  gst_element_set_state(speaker, state);
}

}  // namespace app::gst
