#pragma once
// What the voice recording overlay draws, as pure functions of its inputs and
// clock values: the amplitude buffer, timer text, red dot, slide hint,
// waveform bars, the floating microphone pill, its pulse and the lock pill.

#include <QColor>
#include <QLineF>
#include <QList>
#include <QString>
#include <chrono>

namespace app::voice_overlay {

inline constexpr QRgb kRecordingBlue = 0xFF326AFB;
inline constexpr QRgb kAlarmRed = 0xFFFF3B30;
inline constexpr QRgb kDeleteRed = 0xFFDE3B3B;
inline constexpr int kMaxAmplitudes = 36;
inline constexpr double kStripHeight = 48;
inline constexpr double kWaveformHeight = 28;

// Appends a level and keeps the newest kMaxAmplitudes.
void appendAmplitude(QList<double>& buffer, double value);
// Whole minutes and seconds, each at least two digits ("01:05").
QString timerText(std::chrono::milliseconds elapsed);
double redDotOpacity(double redDotClock);

struct SlideHint {
  double offsetX;   // whole hint, leftwards as the cancel slide goes on
  double opacity;
  double chevronX;  // the chevron's bob
};
SlideHint slideHint(double cancelProgress, double chevronClock);

// The exit clock's two parts: shrink (first 55 %, ease-out), fade (last 45 %, ease-in).
struct ExitParts {
  double shrink;
  double fade;
};
ExitParts exitParts(double exitClock);

// Waveform bars for a view of that size (values oldest first): the newest
// floor(width / 5), right-aligned, 5 apart, length value x (height - 7) + 3.
QList<QLineF> waveformBars(const QList<double>& values, double width, double height);

struct MicPill {
  double t;             // how far towards cancelling
  double width;         // 44 at rest .. 160 at full cancel
  QColor color;         // blue towards red by t
  double labelOpacity;  // the cancel label from 45 % on
  double scale;
  bool progressRing;    // while sending, in place of the microphone
};
MicPill micPill(double cancelProgress, double shrink, bool sending, double intro, double pulseClock);

struct PulseCircle {
  double radius;
  double opacity;
};
// The rings behind the pill (and the intro flash); none at full cancel or while sending.
QList<PulseCircle> micPulse(double t, bool sending, double pulseClock, double introEased, double screenWidth);

struct LockPill {
  bool visible;
  double rise;  // gap between the strip's top and the pill
  bool closed;
  double chevronY;
};
LockPill lockPill(bool pressing, bool sending, double lockProgress, double chevronClock);

double easeOutBack(double t);

}  // namespace app::voice_overlay
