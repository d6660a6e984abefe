/*
 * Draws recorded amplitudes as rounded bars, newest at the right edge. Appending drops the oldest
 * values beyond kMaxValues and repaints; the geometry is worked out apart from the painting.
 */
#include "app_ui_kit/voice_waveform.h"

#include <QPainter>

#include "app_ui_kit/theme.h"

namespace kit {

QList<QLineF> voiceWaveformBars(const QList<double>& values, qreal width, qreal height) {
  QList<QLineF> bars;
  const qsizetype n = values.size();
  if (n == 0 || height < 7) return bars;  // below 7 px no bar length is valid
  // A bar takes 5 px: 3 of stroke and 2 of gap. Width 52 with 20 values shows the last 10, at x =
  // 3.5 to 48.5.
  const qsizetype m = std::min<qsizetype>(n, qsizetype(std::floor(width / 5)));
  bars.reserve(m);
  for (qsizetype i = 0; i < m; ++i) {
    const double value = values[n - m + i];
    const qreal x = width - m * 5 + i * 5 + 1.5;
    // At height 32, a value of 0.5 gives 15.5 and 1 gives the maximum, 28.
    const qreal length = std::clamp(3 + value * (height - 7), 3.0, height - 4);
    bars << QLineF(x, height / 2 - length / 2, x, height / 2 + length / 2);
  }
  return bars;
}

QString formatRecordingElapsed(std::chrono::milliseconds elapsed) {
  // Minutes run on past an hour: 3,725,000 ms gives "62:05".
  const qint64 seconds = elapsed.count() / 1000;
  const qint64 minutes = seconds / 60;
  return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds - minutes * 60, 2, 10, QLatin1Char('0'));
}

VoiceWaveform::VoiceWaveform(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

void VoiceWaveform::append(double amplitude) {
  _values << amplitude;
  if (_values.size() > kMaxValues) _values.remove(0, _values.size() - kMaxValues);
  update();
}

void VoiceWaveform::clear() {
  _values.clear();
  update();
}

void VoiceWaveform::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(AppColors::primaryOf(this), 3);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Rounded caps add half the width at each end: draw the line shorter by it.
  for (const QLineF& bar : voiceWaveformBars(_values, width(), height())) {
    // A 3 px bar shrinks to a point, which the caps draw as a dot.
    const qreal inset = std::min(1.5, bar.length() / 2);
    p.drawLine(QLineF(bar.x1(), bar.y1() + inset, bar.x2(), bar.y2() - inset));
  }
}

}  // namespace kit
