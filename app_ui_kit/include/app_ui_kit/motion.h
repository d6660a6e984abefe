#pragma once
// Animations of the kit run on QVariantAnimation (Qt's own time: visuals only).
// Logic timing (toast removal, auto close) goes through the kit's Clock.

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>
#include <functional>

#include "app_core_kit/clock.h"

namespace kit {

// The reduced-motion setting: when on, every animation jumps to its end value
// and auto-close count-downs never start. Starts from PELORIN_REDUCED_MOTION=1.
struct Motion {
  static bool reduced();
  static void setReduced(bool on);
};

// Runs from..to over ms, calling onValue on every frame and onDone at the end.
// With reduced motion (or ms <= 0) onValue(to) and onDone run at once and
// nothing is returned. The animation belongs to owner and stops with it.
QVariantAnimation* animate(QObject* owner, int ms, qreal from, qreal to, QEasingCurve curve,
                           std::function<void(qreal)> onValue, std::function<void()> onDone = {});

// A looping 0..1 phase for spinners and pulses (visuals only); stops with owner.
// A widget owner's loop pauses while its window is hidden or minimised.
QVariantAnimation* loopPhase(QObject* owner, int periodMs, std::function<void(qreal)> onPhase);

// The out-cubic ease of progress t in 0..1 (fast start, soft landing).
inline double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

// The clock of the kit's logic timers (toasts, count-downs). A RealClock until set.
app::Clock& kitClock();
void setKitClock(app::Clock* clock);  // nullptr restores the real clock

}  // namespace kit
