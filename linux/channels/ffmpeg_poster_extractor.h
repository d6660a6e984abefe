#pragma once
// Video posters on Linux: the first video frame decoded with FFmpeg, scaled
// with libswscale and written as a JPEG with libjpeg.

#include "host_common/video_poster_channel.h"

namespace host {

class FfmpegPosterExtractor : public PosterExtractor {
 public:
  PosterOutcome Extract(const PosterRequest& request) override;
};

}  // namespace host
