#pragma once
// The call engine on GStreamer: webrtcbin peer connections (max-bundle;
// libnice without UPnP and ICE-TCP; TURN as "turn://user:pass@host:port"),
// local tracks from the media layer's cameras and microphone (or its test
// sources), remote audio played on the selected output, and renderers that
// give each frame as a QImage on the UI thread. getStats gives W3C-shaped
// reports where webrtcbin 1.22 differs (see gst/stats_shape.h).

#include <memory>

#include "services/webrtc/webrtc_engine.h"

namespace app::webrtc {

std::unique_ptr<Engine> makeGstEngine();

}  // namespace app::webrtc
