// The microphone on Linux: PulseAudio's default source (PULSE_SOURCE or the
// server's default picks the device), as it comes: the server applies no
// gain control, echo cancellation or noise suppression of its own.
#include <gst/gst.h>

#include "services/gst/audio_sources.h"

namespace app::gst {

GstElement* makePlatformMicrophoneElement(QString* error) {
  GstElement* mic = gst_element_factory_make("pulsesrc", nullptr);
  if (!mic && error) *error = QStringLiteral("pulsesrc is missing");
  if (mic) g_object_set(mic, "client-name", "Pelorin Chat", nullptr);
  return mic;
}

}  // namespace app::gst
