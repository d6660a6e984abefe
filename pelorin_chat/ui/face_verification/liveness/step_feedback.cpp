/*
 * Pairs each step result with a haptic impulse and a sound, where the impulse is throttled per
 * kind and the sound and flash are not. Missing hooks and a null sound are skipped.
 */
#include "ui/face_verification/liveness/step_feedback.h"

#include "app_core_kit/clock.h"
#include "ui/face_verification/liveness/shutter_sound.h"

namespace app {

StepFeedback::StepFeedback(Clock& clock, ShutterSound* sound, Hooks hooks)
    : _clock(clock),
      _sound(sound),
      _hooks(std::move(hooks)),
      _lastMedium(QDate(2000, 1, 1), QTime(0, 0)),
      _lastHeavy(QDate(2000, 1, 1), QTime(0, 0)) {}

void StepFeedback::hapticPositive() {
  const QDateTime now = _clock.now();
  // A refused call leaves the stored time alone, so frequent calls cannot postpone the next
  // impulse: 299 ms is refused, 300 ms passes.
  if (_lastMedium.msecsTo(now) <= 299) return;
  _lastMedium = now;
  if (_hooks.impulse) _hooks.impulse(HapticImpulse::medium);
}

void StepFeedback::hapticNegative() {
  const QDateTime now = _clock.now();
  if (_lastHeavy.msecsTo(now) <= 599) return;
  _lastHeavy = now;
  if (_hooks.impulse) _hooks.impulse(HapticImpulse::heavy);
}

void StepFeedback::stepPassedFeedback() {
  hapticPositive();
  if (_hooks.restartFlash) _hooks.restartFlash();
  if (_sound) _sound->playStepFeedback();
}

void StepFeedback::stepFailedFeedback() {
  hapticNegative();
  if (_sound) _sound->playStepFailFeedback();
}

}  // namespace app
