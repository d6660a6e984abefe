/*
 * Turns timestamps into animation positions: nothing here advances step by step, since every
 * reading is computed from the monotonic time since construction or since the exit began, so
 * skipped frames do not slow an animation.
 */
#include "ui/voice_recording_overlay/voice_overlay_clocks.h"

#include <algorithm>

namespace app::voice_overlay {

namespace {
double repeat(qint64 ms, int period) { return double(ms % period) / period; }
double backAndForth(qint64 ms, int period) {
  // With period 1100, 1650 ms gives phase 1.5 and returns 0.5 on the way back; a full swing takes
  // two periods.
  const double phase = double(ms % (2 * period)) / period;
  return phase <= 1 ? phase : 2 - phase;
}
}  // namespace

OverlayClocks::OverlayClocks(Clock& clock, bool cancelling)
    : _clock(clock), _start(clock.monotonicMs()), _exitAtEnd(cancelling) {}

qint64 OverlayClocks::sinceStart() const { return std::max<qint64>(0, _clock.monotonicMs() - _start); }

double OverlayClocks::pulse() const { return repeat(sinceStart(), 1600); }
double OverlayClocks::chevron() const { return backAndForth(sinceStart(), 1100); }
double OverlayClocks::redDot() const { return backAndForth(sinceStart(), 900); }
double OverlayClocks::intro() const { return std::min(1.0, sinceStart() / 380.0); }

double OverlayClocks::exit() const {
  if (_exitAtEnd) return 1;
  if (!_exitStart) return 0;
  return std::clamp((_clock.monotonicMs() - *_exitStart) / 320.0, 0.0, 1.0);
}

bool OverlayClocks::settled() const { return intro() >= 1 && (!_exitStart || exit() >= 1); }

// The flag must be cleared, because exit() tests it before it looks at the start time.
void OverlayClocks::startExit() {
  _exitAtEnd = false;
  _exitStart = _clock.monotonicMs();
}

void OverlayClocks::resetExit() {
  _exitAtEnd = false;
  _exitStart.reset();
}

}  // namespace app::voice_overlay
