#include "services/webrtc/webrtc_track_safe.h"

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"

namespace app::webrtc {

namespace {

void failed(const char* what) {
  printConsoleLine(QStringLiteral("[webrtc] ") + QLatin1String(what) + QStringLiteral(": ") +
                   describeException(std::current_exception()));
}

bool anyEnabled(const MediaStream& stream, bool video, const char* what) {
  try {
    for (const TrackPtr& track : video ? stream.getVideoTracks() : stream.getAudioTracks()) {
      if (enabledSafe(*track)) return true;
    }
    return false;
  } catch (...) {
    failed(what);
    return false;
  }
}

}  // namespace

bool enabledSafe(const MediaStreamTrack& track) {
  try {
    return track.enabled();
  } catch (...) {
    failed("enabledSafe on disposed track");
    return false;
  }
}

bool anyVideoEnabledSafe(const MediaStream& stream) {
  return anyEnabled(stream, true, "anyVideoEnabledSafe on disposed stream");
}

bool anyAudioEnabledSafe(const MediaStream& stream) {
  return anyEnabled(stream, false, "anyAudioEnabledSafe on disposed stream");
}

bool setSrcObjectSafe(VideoRenderer& renderer, StreamPtr stream) {
  try {
    if (!renderer.textureId()) return false;
    renderer.setSrcObject(std::move(stream));
    return true;
  } catch (...) {
    failed("setSrcObjectSafe on disposed renderer");
    return false;
  }
}

}  // namespace app::webrtc
