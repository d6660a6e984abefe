#pragma once
// A 0..1 animation value driven by the application Clock: frames are Clock
// timers 16 ms apart and the value is read from the clock's time, so a test
// with FakeClock sees exactly where an animation stands. Running forward or
// back from the current value takes the remaining share of the duration.

#include <chrono>
#include <functional>

#include "app_core_kit/clock.h"

namespace app {

class ClockAnimation {
 public:
  ClockAnimation(Clock& clock, std::chrono::milliseconds duration, double value = 0);
  ~ClockAnimation();
  ClockAnimation(const ClockAnimation&) = delete;
  ClockAnimation& operator=(const ClockAnimation&) = delete;

  double value() const;
  bool isAnimating() const { return _frame != 0; }
  // Runs to 1 (forward) or 0 (reverse); done runs once when the value gets there
  // (not when the run is replaced or stopped first).
  void forward(std::function<void()> done = {});
  void reverse(std::function<void()> done = {});
  // Starts over from 0 to 1.
  void restart(std::function<void()> done = {});
  void stop();
  // Called on every frame while running, and at the end.
  void setOnTick(std::function<void()> onTick) { _onTick = std::move(onTick); }
  static constexpr std::chrono::milliseconds kFrame{16};

 private:
  void runTo(double target, std::function<void()> done);
  void scheduleFrame();
  void onFrame();
  Clock& _clock;
  std::chrono::milliseconds _duration;
  double _from = 0, _to = 0;
  qint64 _startMs = 0, _runMs = 0;
  double _settled;
  TimerId _frame = 0;
  std::function<void()> _done;
  std::function<void()> _onTick;
};

}  // namespace app
