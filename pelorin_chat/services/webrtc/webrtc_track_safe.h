#pragma once
// Reads of tracks, streams and renderers that the engine may already have
// disposed: a screen that renders a moment after a teardown gets false
// (and a console line) instead of an error.

#include "services/webrtc/webrtc_engine.h"

namespace app::webrtc {

// The track's enabled flag; false when it cannot be read.
bool enabledSafe(const MediaStreamTrack& track);
// Whether any video (audio) track of the stream is enabled.
bool anyVideoEnabledSafe(const MediaStream& stream);
bool anyAudioEnabledSafe(const MediaStream& stream);
// Shows the stream on the renderer when the renderer has a texture; false
// (without doing anything) when it has none or is disposed.
bool setSrcObjectSafe(VideoRenderer& renderer, StreamPtr stream);

}  // namespace app::webrtc
