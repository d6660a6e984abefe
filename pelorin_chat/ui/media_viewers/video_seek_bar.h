#pragma once
// The time bar under a video: the position as a time label, a slider, and
// the duration. While the user drags, the bar shows the drag value, the
// player is paused and every move seeks; at the end of the drag the player
// plays again only if it was playing when the drag began.

#include <QFont>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "services/media/player/media_player.h"

namespace app {

// "0:07", "12:30" below an hour (minutes not padded), "1:02:09" from an hour.
QString videoTimeLabel(qint64 totalMicros);

// The font for the time labels: the base font when its digits all have one
// width, else the first installed family whose digits do (Qt 6.4 has no way
// to ask a font for its tabular figures).
QFont tabularDigitsFont(const QFont& base);

class VideoSeekBar : public QWidget {
  Q_OBJECT
 public:
  explicit VideoSeekBar(std::shared_ptr<MediaPlayer> controller, QWidget* parent = nullptr);
  ~VideoSeekBar() override;

  // Follows another controller; any drag value is dropped.
  void setController(std::shared_ptr<MediaPlayer> controller);
  MediaPlayer* controller() const { return _controller.get(); }

  // The slider's range and value in milliseconds, and the two labels.
  double maximum() const;
  double value() const;
  QString positionLabel() const;
  QString durationLabel() const;
  std::optional<double> dragValue() const { return _dragValue; }
  // The slider's track within the bar.
  QRectF trackRect() const;

  // The drag of the slider, with values in milliseconds.
  void dragStart(double value);
  void dragUpdate(double value);
  QCoro::Task<> dragEnd(double value);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onControllerChanged();
  double valueAt(qreal x) const;
  qreal labelWidth() const;
  QFont labelFont() const;

  std::shared_ptr<MediaPlayer> _controller;
  MediaPlayer::ListenerId _listener = 0;
  std::optional<double> _dragValue;
  bool _wasPlaying = false;
  bool _pressed = false;
  // What the bar shows: the controller's value at the last rebuild.
  MediaPlayerValue _shown;
};

}  // namespace app
