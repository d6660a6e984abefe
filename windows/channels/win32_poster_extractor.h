#pragma once
// Video posters on Windows: the first video frame from a Media Foundation
// source reader (RGB32 through the reader's video processing), turned
// upright, scaled and written as a JPEG with the Windows Imaging Component.
// Each job initialises COM (multithreaded) and Media Foundation for itself.

#include "host_common/video_poster_channel.h"

namespace host {

class Win32PosterExtractor : public PosterExtractor {
 public:
  PosterOutcome Extract(const PosterRequest& request) override;
};

// The channel with its marshal window "PelorinVideoPosterMarshalWindow"
// (message 0x8061) and the Media Foundation extractor.
std::unique_ptr<VideoPosterChannel> CreateVideoPosterChannel(engine::BinaryMessenger& messenger);

}  // namespace host
