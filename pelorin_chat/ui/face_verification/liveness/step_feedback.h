#pragma once
// The screen's answer to a passed or failed step: a throttled haptic impulse
// (medium at most every 300 ms, heavy at most every 600 ms) and a short
// sound; a passed step also restarts the step flash. A desktop has no
// haptics, so the program's impulse does nothing; the throttle still applies.

#include <QDateTime>
#include <functional>

namespace app {

class Clock;
class ShutterSound;

enum class HapticImpulse { medium, heavy };

class StepFeedback {
 public:
  struct Hooks {
    // Null: no haptics (the desktop).
    std::function<void(HapticImpulse)> impulse;
    // Restarts the step flash animation from 0.
    std::function<void()> restartFlash;
  };

  StepFeedback(Clock& clock, ShutterSound* sound, Hooks hooks = {});

  void hapticPositive();
  void hapticNegative();
  void stepPassedFeedback();
  void stepFailedFeedback();

 private:
  Clock& _clock;
  ShutterSound* _sound;
  Hooks _hooks;
  // Local 1 January 2000, so the first impulse of each kind is always given.
  QDateTime _lastMedium;
  QDateTime _lastHeavy;
};

}  // namespace app
