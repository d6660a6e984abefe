#pragma once
// Measures how long the UI thread was held up during one stretch of work (the
// sign-in from its callback to the first frame of home): a 2 ms clock tick is
// re-armed over and over, and the time by which a tick comes late is time the
// event loop spent inside one piece of work. The frames the window rendered
// meanwhile come from the frame-timing feed. At the end one line goes under
// "app":
//   ui-stall | sign-in span=84.0ms ticks=30 longestStall=12.1ms at=+40.2ms
//              >16ms=0 frames=3 longestFrame=6.0ms end=frame
// longestStall is how late the latest tick came, at is when the tick before it
// ran (from begin()), >16ms counts the ticks later than 16 ms.
// Nothing runs until begin(); tests and the program use it only on request.

#include <QString>
#include <chrono>

#include "app_core_kit/clock.h"
#include "utils/frame_timing_feed.h"

namespace app {

class UiStallProbe {
 public:
  static constexpr std::chrono::milliseconds kTick{2};
  static constexpr qint64 kStallMicros = 16000;
  // A stretch that never ends (a failed sign-in) is reported after this long.
  static constexpr qint64 kGiveUpMicros = 30'000'000;

  UiStallProbe(QString name, Clock& clock, FrameTimingFeed& feed);
  ~UiStallProbe();
  UiStallProbe(const UiStallProbe&) = delete;
  UiStallProbe& operator=(const UiStallProbe&) = delete;

  // Starts a stretch; a running one goes on.
  void begin();
  // The stretch ends with the end of the next frame.
  void endAtNextFrame();
  bool running() const { return _running; }

 private:
  void arm();
  void onTick();
  void noteLateness(qint64 now);
  void onFrame(const FrameTiming& timing);
  void finish(const QString& how);

  QString _name;
  Clock& _clock;
  FrameTimingFeed& _feed;
  bool _running = false;
  bool _endAtFrame = false;
  TimerId _timer = 0;
  FrameTimingFeed::ListenerId _listener = 0;

  qint64 _beganMicros = 0;
  qint64 _armedMicros = 0;
  int _ticks = 0;
  int _stalls = 0;
  qint64 _longestStall = 0;
  qint64 _longestStallAt = 0;
  int _frames = 0;
  qint64 _longestFrame = 0;
};

}  // namespace app
