/*
 * Maps progress values and clock readings to positions, sizes, colours and opacities, keeping no
 * state beyond the amplitude buffer that the caller owns. The shrink from exitParts() goes into
 * micPill(), whose t in turn dims the circles of micPulse().
 */
#include "ui/voice_recording_overlay/voice_overlay_geometry.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app_ui_kit/theme.h"
#include "app_ui_kit/voice_waveform.h"

namespace app::voice_overlay {

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

void appendAmplitude(QList<double>& buffer, double value) {
  buffer.append(value);
  if (buffer.size() > kMaxAmplitudes) buffer.remove(0, buffer.size() - kMaxAmplitudes);
}

QString timerText(std::chrono::milliseconds elapsed) { return kit::formatRecordingElapsed(elapsed); }

double redDotOpacity(double redDotClock) { return 0.55 + 0.45 * redDotClock; }

SlideHint slideHint(double cancelProgress, double chevronClock) {
  return {-60 * cancelProgress, 1 - cancelProgress, chevronClock * 8 - 4};
}

ExitParts exitParts(double exitClock) {
  static const QEasingCurve out(QEasingCurve::OutCubic);
  static const QEasingCurve in(QEasingCurve::InCubic);
  // At clock 0.775 the shrink is complete and the fade's input is 0.5, which the cubic ease-in
  // turns into 0.125.
  return {out.valueForProgress(clamp01(exitClock / 0.55)), in.valueForProgress(clamp01((exitClock - 0.55) / 0.45))};
}

QList<QLineF> waveformBars(const QList<double>& values, double width, double height) {
  return kit::voiceWaveformBars(values, width, height);
}

double easeOutBack(double t) {
  static const QEasingCurve curve(QEasingCurve::OutBack);
  return curve.valueForProgress(clamp01(t));
}

MicPill micPill(double cancelProgress, double shrink, bool sending, double intro, double pulseClock) {
  MicPill pill;
  // The slide and the exit's shrink multiply: progress 0.8 with shrink 0.5 gives t 0.4, a width of
  // 90.4 and a label still hidden, as 0.4 is below 0.45.
  pill.t = sending ? 0 : clamp01(cancelProgress * (1 - shrink));
  pill.width = 44 + 116 * pill.t;
  pill.color = kit::lerpColor(QColor::fromRgba(kRecordingBlue), QColor::fromRgba(kAlarmRed), pill.t);
  pill.labelOpacity = clamp01((pill.t - 0.45) / 0.55);
  const double pulse = sending ? 1 : 1 + 0.1 * std::sin(2 * std::numbers::pi * pulseClock);
  // The ease-out-back curve overshoots 1, so the pill briefly exceeds its resting size before it
  // settles.
  pill.scale = (0.6 + 0.4 * easeOutBack(intro)) * pulse;
  pill.progressRing = sending;
  return pill;
}

QList<PulseCircle> micPulse(double t, bool sending, double pulseClock, double introEased, double screenWidth) {
  const double s = sending ? 0 : 1 - t;
  if (s <= 0) return {};
  const double r = 0.85 * screenWidth;
  QList<PulseCircle> circles;
  for (int k = 0; k < 2; ++k) {
    // The two rings run half a period apart: at clock 0.75 they stand at 0.75 and 0.25.
    const double p = std::fmod(k * 0.5 + pulseClock, 1.0);
    circles.append({22 + (0.6 * r - 22) * p, (1 - p) * 0.3 * s});
  }
  if (introEased > 0 && introEased < 1) circles.append({22 + (r - 22) * introEased, (1 - introEased) * 0.45 * s});
  return circles;
}

LockPill lockPill(bool pressing, bool sending, double lockProgress, double chevronClock) {
  return {pressing && !sending, 64 + 48 * lockProgress, lockProgress >= 1, chevronClock * 4 - 2};
}

}  // namespace app::voice_overlay
