/*
 * Times how late a repeating short timer fires and logs a summary when the stretch ends. begin()
 * registers the frame listener and arms the first tick, and each tick notes its lateness and arms
 * the next. The stretch ends in finish(), reached from the first frame after endAtNextFrame() or
 * from a tick that finds the time limit passed.
 */
#include "utils/ui_stall_probe.h"

#include <algorithm>

#include "app_log_kit/app_log.h"
#include "utils/composer_perf_probe.h"

namespace app {

UiStallProbe::UiStallProbe(QString name, Clock& clock, FrameTimingFeed& feed)
    : _name(std::move(name)), _clock(clock), _feed(feed) {}

// Destroying a running probe logs nothing, but its timer and listener capture `this` and must go.
// The clock and the feed must therefore outlive the probe.
UiStallProbe::~UiStallProbe() {
  if (_timer) _clock.cancelTimer(_timer);
  if (_listener) _feed.removeTimingsListener(_listener);
}

void UiStallProbe::begin() {
  if (_running) return;
  _running = true;
  _endAtFrame = false;
  _beganMicros = _clock.nowMicros();
  _ticks = _stalls = _frames = 0;
  _longestStall = _longestStallAt = _longestFrame = 0;
  _listener = _feed.addTimingsListener([this](const FrameTiming& timing) { onFrame(timing); });
  arm();
}

void UiStallProbe::endAtNextFrame() {
  if (_running) _endAtFrame = true;
}

void UiStallProbe::arm() {
  _armedMicros = _clock.nowMicros();
  _timer = _clock.startTimer(kTick, [this] {
    // The timer has fired, so its id is cleared first; otherwise finish() would count this tick's
    // lateness twice.
    _timer = 0;
    onTick();
  });
}

void UiStallProbe::noteLateness(qint64 now) {
  // finish() may ask before the tick is due: 0.5 ms after arming gives -1.5 ms, which counts as 0.
  const qint64 late = std::max<qint64>(0, now - _armedMicros - kTick.count() * 1000);
  if (late > kStallMicros) ++_stalls;
  // Of equally long stalls the first keeps its place.
  if (late > _longestStall) {
    _longestStall = late;
    _longestStallAt = _armedMicros - _beganMicros;
  }
}

void UiStallProbe::onTick() {
  const qint64 now = _clock.nowMicros();
  ++_ticks;
  noteLateness(now);
  if (now - _beganMicros > kGiveUpMicros) {
    finish(QStringLiteral("gave up"));
    return;
  }
  arm();
}

void UiStallProbe::onFrame(const FrameTiming& timing) {
  // Counted before finishing, so the frame that ends the stretch is in the report.
  ++_frames;
  _longestFrame = std::max(_longestFrame, timing.totalSpanMicros());
  if (_endAtFrame) finish(QStringLiteral("frame"));
}

void UiStallProbe::finish(const QString& how) {
  // The work that ends the stretch may hold the loop too: a tick that is late
  // by now counts as well.
  const qint64 now = _clock.nowMicros();
  if (_timer) {
    noteLateness(now);
    _clock.cancelTimer(_timer);
    _timer = 0;
  }
  _feed.removeTimingsListener(_listener);
  _listener = 0;
  _running = false;
  _endAtFrame = false;
  appLog(LogLabel::app, QStringLiteral("ui-stall"),
         QStringLiteral("%1 span=%2 ticks=%3 longestStall=%4 at=+%5 >16ms=%6 frames=%7 longestFrame=%8 end=%9")
             .arg(_name, ComposerPerfProbe::formatMs(now - _beganMicros), QString::number(_ticks),
                  ComposerPerfProbe::formatMs(_longestStall), ComposerPerfProbe::formatMs(_longestStallAt),
                  QString::number(_stalls), QString::number(_frames), ComposerPerfProbe::formatMs(_longestFrame), how));
}

}  // namespace app
