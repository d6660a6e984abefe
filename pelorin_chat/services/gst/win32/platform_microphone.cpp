// The microphone on Windows: the default capture endpoint through WASAPI in
// shared mode (no audio processing of the client's own; the endpoint's
// effects are the system's).
#include <gst/gst.h>

#include "services/gst/audio_sources.h"

namespace app::gst {

GstElement* makePlatformMicrophoneElement(QString* error) {
  GstElement* mic = gst_element_factory_make("wasapisrc", nullptr);
  if (!mic && error) *error = QStringLiteral("wasapisrc is missing");
  if (mic) g_object_set(mic, "low-latency", TRUE, nullptr);
  return mic;
}

}  // namespace app::gst
