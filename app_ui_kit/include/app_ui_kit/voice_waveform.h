#pragma once
// The live amplitude bars of a voice recording, and the recorder's elapsed
// time text.

#include <QLineF>
#include <QList>
#include <QWidget>
#include <chrono>

namespace kit {

// The bars for a view of that size from the values (0..1, oldest first): the
// newest min(n, W / 5) values, 5 px apart, the newest 3.5 px from the right.
QList<QLineF> voiceWaveformBars(const QList<double>& values, qreal width, qreal height);

// Minutes (at least two digits) and seconds: 65.9 s is "01:05".
QString formatRecordingElapsed(std::chrono::milliseconds elapsed);

class VoiceWaveform : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxValues = 1024;
  explicit VoiceWaveform(QWidget* parent = nullptr);
  // One amplitude value from the recording; the oldest go beyond 1024.
  void append(double amplitude);
  void clear();
  const QList<double>& values() const { return _values; }
  QSize sizeHint() const override { return QSize(320, 32); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<double> _values;
};

}  // namespace kit
