#pragma once
// Measures how smoothly the chat screen renders while the user types, and
// writes a summary line under "app" every 2 seconds while the composer has
// the focus:
//   composer-perf | keys=3 len=12 frames=40 >16ms=2 >32ms=0 worst total=18.4ms
//                   build=9.1ms raster=7.0ms screenBuilds=3 composerBuilds=3
// A window without keystrokes and without a frame above 32 ms writes nothing.

#include <QString>

#include "app_core_kit/clock.h"
#include "utils/frame_timing_feed.h"

namespace app {

class ComposerPerfProbe {
 public:
  static constexpr std::chrono::milliseconds kReportInterval{2000};
  static constexpr qint64 kSlowFrameMicros = 16000;
  static constexpr qint64 kVerySlowFrameMicros = 32000;

  ComposerPerfProbe(Clock& clock, FrameTimingFeed& feed);
  ~ComposerPerfProbe();
  ComposerPerfProbe(const ComposerPerfProbe&) = delete;
  ComposerPerfProbe& operator=(const ComposerPerfProbe&) = delete;

  // The composer's input gained the focus.
  void start();
  // It lost the focus, or the screen goes away.
  void stop();
  bool running() const { return _running; }

  // The input's text changed (not on selection-only changes).
  void noteKeystroke(int length);
  void noteScreenBuild();
  void noteComposerBuild();

  // "18.4ms": microseconds as milliseconds with one decimal.
  static QString formatMs(qint64 micros);

 private:
  void onTimings(const FrameTiming& timing);
  void flush();
  void scheduleFlush();
  void reset();

  Clock& _clock;
  FrameTimingFeed& _feed;
  bool _running = false;
  TimerId _timer = 0;
  FrameTimingFeed::ListenerId _listener = 0;

  int _keys = 0;
  int _length = 0;
  int _frames = 0;
  int _slowFrames = 0;
  int _verySlowFrames = 0;
  qint64 _worstTotal = 0;
  qint64 _worstBuild = 0;
  qint64 _worstRaster = 0;
  int _screenBuilds = 0;
  int _composerBuilds = 0;
};

}  // namespace app
