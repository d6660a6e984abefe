// Audio output on Linux: a PulseAudio sink by its name.
#include <gst/gst.h>

#include "services/gst/audio_sources.h"

namespace app::gst {

// Makes the sink and names the client before the device is set; a missing plug-in is the one
// failure reported.
GstElement* makePlatformSpeakerElement(const QString& deviceId, QString* error) {
  GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
  if (!sink) {
    if (error) *error = QStringLiteral("pulsesink is missing");
    return nullptr;
  }
  g_object_set(sink, "client-name", "Pelorin Chat call", nullptr);
  setPlatformSpeakerDevice(sink, deviceId);
  return sink;
}

void setPlatformSpeakerDevice(GstElement* speaker, const QString& deviceId) {
  // An empty id becomes a null device, which leaves the choice to the server's default.
  g_object_set(speaker, "device", deviceId.isEmpty() ? nullptr : deviceId.toUtf8().constData(), nullptr);
}

}  // namespace app::gst
