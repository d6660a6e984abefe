/*
 * Counts keystrokes, rebuilds and frame times between start and stop, and logs them window by
 * window. The feed's listener fills the frame counters and the note methods the others; a timer
 * calls flush, which logs if there is something to tell and then resets them all. Outside a run
 * the note methods do nothing.
 */
#include "utils/composer_perf_probe.h"

#include "app_log_kit/app_log.h"

namespace app {

namespace {
const QString kTitle = QStringLiteral("composer-perf");
}

ComposerPerfProbe::ComposerPerfProbe(Clock& clock, FrameTimingFeed& feed) : _clock(clock), _feed(feed) {}

ComposerPerfProbe::~ComposerPerfProbe() {
  // Without a log line: the screen stops the probe itself when it goes away.
  if (_timer) _clock.cancelTimer(_timer);
  if (_listener) _feed.removeTimingsListener(_listener);
}

void ComposerPerfProbe::start() {
  if (_running) return;
  _running = true;
  reset();
  _listener = _feed.addTimingsListener([this](const FrameTiming& timing) { onTimings(timing); });
  scheduleFlush();
  appLog(LogLabel::app, kTitle, QStringLiteral("start"));
}

// Flushes first, so the last, shorter window is still reported before the timer and the listener
// go.
void ComposerPerfProbe::stop() {
  if (!_running) return;
  flush();
  if (_timer) _clock.cancelTimer(_timer);
  _timer = 0;
  _feed.removeTimingsListener(_listener);
  _listener = 0;
  _running = false;
  appLog(LogLabel::app, kTitle, QStringLiteral("stop"));
}

// The clock's timers fire once; the periodic report starts the next one.
void ComposerPerfProbe::scheduleFlush() {
  _timer = _clock.startTimer(kReportInterval, [this] {
    // This timer has fired, so its id is dropped before anything could cancel it.
    _timer = 0;
    flush();
    if (_running) scheduleFlush();
  });
}

void ComposerPerfProbe::noteKeystroke(int length) {
  if (!_running) return;
  ++_keys;
  _length = length;
}

void ComposerPerfProbe::noteScreenBuild() {
  if (_running) ++_screenBuilds;
}

void ComposerPerfProbe::noteComposerBuild() {
  if (_running) ++_composerBuilds;
}

void ComposerPerfProbe::onTimings(const FrameTiming& timing) {
  const qint64 total = timing.totalSpanMicros();
  ++_frames;
  // A frame of 35 ms counts as both slow and very slow.
  if (total > kSlowFrameMicros) ++_slowFrames;
  if (total > kVerySlowFrameMicros) ++_verySlowFrames;
  // Build and raster are those of the frame with the longest total, not maxima of their own: after
  // 20 ms (build 12, raster 5) and 18 ms (build 4, raster 14) the line shows 20, 12 and 5.
  if (total > _worstTotal) {
    _worstTotal = total;
    _worstBuild = timing.buildDurationMicros();
    _worstRaster = timing.rasterDurationMicros();
  }
}

QString ComposerPerfProbe::formatMs(qint64 micros) {
  return QString::number(double(micros) / 1000.0, 'f', 1) + QStringLiteral("ms");
}

void ComposerPerfProbe::flush() {
  if (_keys > 0 || _verySlowFrames > 0) {
    appLog(LogLabel::app, kTitle,
           QStringLiteral("keys=%1 len=%2 frames=%3 >16ms=%4 >32ms=%5 worst total=%6 build=%7 raster=%8 "
                          "screenBuilds=%9 composerBuilds=%10")
               .arg(_keys)
               .arg(_length)
               .arg(_frames)
               .arg(_slowFrames)
               .arg(_verySlowFrames)
               .arg(formatMs(_worstTotal), formatMs(_worstBuild), formatMs(_worstRaster))
               .arg(_screenBuilds)
               .arg(_composerBuilds));
  }
  // Also runs when nothing was logged, so a quiet window's frames do not leak into the next.
  reset();
}

void ComposerPerfProbe::reset() {
  _keys = 0;
  _length = 0;
  _frames = 0;
  _slowFrames = 0;
  _verySlowFrames = 0;
  _worstTotal = 0;
  _worstBuild = 0;
  _worstRaster = 0;
  _screenBuilds = 0;
  _composerBuilds = 0;
}

}  // namespace app
