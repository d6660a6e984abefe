/*
 * Draws the small controls of the viewers and recognises the swipe back. The buttons and the
 * spinner take their colours from the theme when they paint, so a theme change needs only a
 * repaint. The paint functions scale a 24-unit grid to the box they are given and restore the
 * painter afterwards. The swipe detector only observes: it compares a press with its release
 * across the whole area and passes the events on.
 */
#include "ui/media_viewers/viewer_chrome.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

ViewerCircleButton::ViewerCircleButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), _glyph(glyph) {
  setFixedSize(40, 40);
  setCursor(Qt::PointingHandCursor);
  // Clicking the button leaves the keyboard focus where it was, so the screen's keys keep working.
  setFocusPolicy(Qt::NoFocus);
}

void ViewerCircleButton::paintEvent(QPaintEvent*) {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(theme.colors.onSurface, isDown() ? 0.55 : 0.40));
  p.drawEllipse(QRectF(rect()));
  const QRectF icon(9, 9, 22, 22);
  const QColor color = theme.colors.surface;
  if (_glyph == Glyph::back) {
    kit::paintIcon(p, kit::Icon::arrowBack, icon, color);
    return;
  }
  p.setBrush(color);
  const qreal r = 2.0;
  // The icon's centre is at 20, so the dots sit at y = 14, 20 and 26.
  for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(icon.center().x(), icon.center().y() + i * 6.0), r, r);
}

// In a 48-pixel box a unit is 2 pixels: the disc is inset by 4, leaving a diameter of 40, and the
// triangle runs through (20, 15), (33, 24) and (20, 33).
void paintPlayCircle(QPainter& p, const QRectF& box, const QColor& color) {
  const qreal size = std::min(box.width(), box.height());
  const QRectF disc(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  // The icon's disc fills 20 of its 24 units; the triangle points right.
  const qreal unit = size / 24.0;
  QPainterPath circle;
  circle.addEllipse(disc.adjusted(2 * unit, 2 * unit, -2 * unit, -2 * unit));
  QPainterPath triangle;
  const QPointF o = disc.topLeft();
  triangle.moveTo(o + QPointF(10 * unit, 7.5 * unit));
  triangle.lineTo(o + QPointF(16.5 * unit, 12 * unit));
  triangle.lineTo(o + QPointF(10 * unit, 16.5 * unit));
  triangle.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // Subtracting the triangle leaves a real hole, so the picture behind shows through it.
  p.drawPath(circle.subtracted(triangle));
  p.restore();
}

// Drawn from the box's top-left corner, so in a box that is not square the glyph is not centred.
void paintOpenInNew(QPainter& p, const QRectF& box, const QColor& color) {
  const qreal u = std::min(box.width(), box.height()) / 24.0;
  const QPointF o = box.topLeft();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  // The outline stays open between (11, 4) and (20, 13) to leave room for the arrow at the top
  // right.
  QPainterPath frame;
  frame.moveTo(o + QPointF(11 * u, 4 * u));
  frame.lineTo(o + QPointF(4 * u, 4 * u));
  frame.lineTo(o + QPointF(4 * u, 20 * u));
  frame.lineTo(o + QPointF(20 * u, 20 * u));
  frame.lineTo(o + QPointF(20 * u, 13 * u));
  p.drawPath(frame);
  p.drawLine(o + QPointF(10 * u, 14 * u), o + QPointF(20 * u, 4 * u));
  p.drawLine(o + QPointF(14 * u, 4 * u), o + QPointF(20 * u, 4 * u));
  p.drawLine(o + QPointF(20 * u, 4 * u), o + QPointF(20 * u, 10 * u));
  p.restore();
}

ViewerSpinner::ViewerSpinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(40, 40);
  // Clicks pass through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ViewerSpinner::showEvent(QShowEvent*) {
  // A widget can get further show events without a hide in between; the check keeps a second loop
  // from starting.
  if (_loop) return;
  QPointer<ViewerSpinner> self(this);
  _loop = kit::loopPhase(this, 1000, [self](qreal phase) {
    if (!self) return;
    self->_phase = phase;
    self->update();
  });
}

void ViewerSpinner::hideEvent(QHideEvent*) {
  delete _loop;
  // The null lets the next showEvent start a new loop.
  _loop = nullptr;
}

void ViewerSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kit::paintSpinner(p, QRectF(rect()).adjusted(4, 4, -4, -4), kit::ThemeData::of(this).colors.primary, _phase, 3.5);
}

SwipeBackDetector::SwipeBackDetector(QWidget* area, std::function<void()> onSwipe, std::function<bool()> active)
    : QObject(area), _area(area), _onSwipe(std::move(onSwipe)), _active(std::move(active)) {
  // On the application: presses that a child of the area takes count too
  // (a propagated event passes again; a press only sets the start again and
  // a release ends the tracking at its first pass).
  qApp->installEventFilter(this);
}

// Returns false on every path, so the widgets still receive their presses and releases.
bool SwipeBackDetector::eventFilter(QObject* watched, QEvent* event) {
  if (!_area || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != _area && !_area->isAncestorOf(widget)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Any new press starts over, so pressing another button during a left drag cancels the
      // swipe.
      _tracking = mouse->button() == Qt::LeftButton && isActive();
      _start = mouse->globalPosition();
      _startTime = mouse->timestamp();
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!_tracking || mouse->button() != Qt::LeftButton) break;
      _tracking = false;
      // Asked again at the release, because the state may have changed since the press, for
      // instance when the picture was zoomed in.
      if (!isActive()) break;
      const QPointF moved = mouse->globalPosition() - _start;
      const bool rightToLeft = _area && _area->layoutDirection() == Qt::RightToLeft;
      const qreal along = rightToLeft ? -moved.x() : moved.x();
      const qreal across = std::abs(moved.y());
      // A move of 100 along and 40 across passes, as 100 is at least 80; with 60 across it fails
      // against 120.
      if (along <= 0 || along < 2 * across) break;
      // At least 1 millisecond, so a press and release with the same timestamp do not divide by
      // zero.
      const qreal elapsed = std::max<qreal>(1, qreal(mouse->timestamp() - _startTime));
      const bool far = along >= kDistance;
      // 40 pixels in 40 milliseconds is a speed of 1.0 and counts as a fling; in 100 milliseconds
      // it is 0.4 and does not.
      const bool fling = along >= kFlingDistance && along / elapsed >= kFlingSpeed;
      // Nothing after the call may touch a member.
      if ((far || fling) && _onSwipe) {
        auto onSwipe = _onSwipe;  // the call may end this detector
        onSwipe();
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace app
