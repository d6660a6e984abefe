/*
 * Moves a value linearly towards 0 or 1 by clock time, arming a new timer for each frame. A
 * non-zero _frame is both the pending timer and the sign of a run: value() then computes from the
 * clock, and otherwise returns _settled.
 */
#include "ui/message_actions/clock_animation.h"

#include <algorithm>
#include <cmath>

#include "app_ui_kit/motion.h"

namespace app {

ClockAnimation::ClockAnimation(Clock& clock, std::chrono::milliseconds duration, double value)
    : _clock(clock), _duration(duration), _settled(value) {}

ClockAnimation::~ClockAnimation() { stop(); }

double ClockAnimation::value() const {
  if (!_frame) return _settled;
  const double t = _runMs > 0 ? std::clamp(double(_clock.monotonicMs() - _startMs) / double(_runMs), 0.0, 1.0) : 1.0;
  return _from + (_to - _from) * t;
}

void ClockAnimation::forward(std::function<void()> done) { runTo(1, std::move(done)); }
void ClockAnimation::reverse(std::function<void()> done) { runTo(0, std::move(done)); }

void ClockAnimation::restart(std::function<void()> done) {
  stop();
  _settled = 0;
  runTo(1, std::move(done));
}

void ClockAnimation::stop() {
  if (!_frame) return;
  // The value is frozen before _frame is cleared, because value() reads _settled from then on.
  _settled = value();
  _clock.cancelTimer(_frame);
  _frame = 0;
  _done = {};
}

void ClockAnimation::runTo(double target, std::function<void()> done) {
  const double from = value();
  stop();
  _from = from;
  _to = target;
  // Going from 0.4 to 1 with a duration of 350 ms takes 210 ms, and back to 0 takes 140 ms.
  _runMs = qint64(std::llround(double(_duration.count()) * std::abs(target - from)));
  _startMs = _clock.monotonicMs();
  if (_runMs <= 0 || kit::Motion::reduced()) {
    _settled = target;
    if (_onTick) _onTick();
    if (done) done();
    return;
  }
  _done = std::move(done);
  scheduleFrame();
}

void ClockAnimation::scheduleFrame() {
  // The last frame falls on the end of the run.
  const qint64 left = _runMs - (_clock.monotonicMs() - _startMs);
  const auto delay = std::chrono::milliseconds(std::clamp<qint64>(left, 1, kFrame.count()));
  _frame = _clock.startTimer(delay, [this] { onFrame(); });
}

void ClockAnimation::onFrame() {
  _frame = 0;
  if (_clock.monotonicMs() - _startMs >= _runMs) {
    _settled = _to;
    // The callback is moved out first, so a new run started from the tick or from done keeps its
    // own _done.
    std::function<void()> done = std::move(_done);
    _done = {};
    if (_onTick) _onTick();
    if (done) done();
    return;
  }
  scheduleFrame();
  if (_onTick) _onTick();
}

}  // namespace app
