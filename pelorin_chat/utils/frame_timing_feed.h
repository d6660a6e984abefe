#pragma once
// The UI toolkit's frame-timing feed: listeners are told the phases of every
// frame the watched UI renders. Times are Clock::nowMicros() values.

#include <QtGlobal>
#include <functional>

namespace app {

struct FrameTiming {
  qint64 vsyncStartMicros = 0;
  qint64 buildStartMicros = 0;
  qint64 buildEndMicros = 0;
  qint64 rasterStartMicros = 0;
  qint64 rasterEndMicros = 0;

  // From the start of the frame to the end of its raster phase.
  qint64 totalSpanMicros() const { return rasterEndMicros - vsyncStartMicros; }
  qint64 buildDurationMicros() const { return buildEndMicros - buildStartMicros; }
  qint64 rasterDurationMicros() const { return rasterEndMicros - rasterStartMicros; }
};

class FrameTimingFeed {
 public:
  using ListenerId = quint64;
  using Listener = std::function<void(const FrameTiming&)>;

  virtual ~FrameTimingFeed() = default;
  // 0 is never a valid id.
  virtual ListenerId addTimingsListener(Listener listener) = 0;
  // Removing an unknown id does nothing.
  virtual void removeTimingsListener(ListenerId id) = 0;
};

}  // namespace app
