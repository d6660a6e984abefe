#pragma once
// The parts the two full-screen viewers share: the round buttons of their top
// bar, the play symbol, the swipe-back gesture area, and the spinner.

#include <QAbstractButton>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QPainter;

namespace app {

// A 40 x 40 round button with a 22-point icon on a translucent disc (the
// theme's on-surface colour at 40 %).
class ViewerCircleButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Glyph { back, more };
  explicit ViewerCircleButton(Glyph glyph, QWidget* parent = nullptr);
  Glyph glyph() const { return _glyph; }
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph _glyph;
};

// The filled play circle (the triangle cut out of the disc), centred in box.
void paintPlayCircle(QPainter& p, const QRectF& box, const QColor& color);
// The open-in-new glyph: a box with an arrow leaving its top-right corner.
void paintOpenInNew(QPainter& p, const QRectF& box, const QColor& color);

// A centred spinner that turns while shown.
class ViewerSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ViewerSpinner(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  qreal _phase = 0;
  QObject* _loop = nullptr;
};

// Watches a widget for a swipe back (a horizontal drag towards the reading
// direction's end: to the right in left-to-right layouts) and calls onSwipe.
// A swipe counts from 96 pixels, or from 32 pixels at 0.8 pixels per
// millisecond, when it went at least twice as far sideways as up or down.
// While `active` returns false the gesture is ignored.
class SwipeBackDetector : public QObject {
  Q_OBJECT
 public:
  SwipeBackDetector(QWidget* area, std::function<void()> onSwipe, std::function<bool()> active = {});
  bool isActive() const { return !_active || _active(); }

  static constexpr qreal kDistance = 96;
  static constexpr qreal kFlingDistance = 32;
  static constexpr qreal kFlingSpeed = 0.8;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _area;
  std::function<void()> _onSwipe;
  std::function<bool()> _active;
  bool _tracking = false;
  QPointF _start;
  quint64 _startTime = 0;
};

}  // namespace app
