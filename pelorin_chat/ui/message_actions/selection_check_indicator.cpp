/*
 * Draws the check box from one number between 0 and 1, which blends ring, fill and check mark
 * together. The widget keeps that number in _value, and setTicked() animates it and repaints at
 * each step.
 */
#include "ui/message_actions/selection_check_indicator.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"

namespace app {

void paintSelectionCheck(QPainter& p, const QRectF& box, double tick, const kit::ColorScheme& scheme) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QColor green(kSelectionTickGreen);
  const QColor outline = scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface;
  // Half the 1.5 pen width is taken off each side, so the stroke stays inside the box: 22 wide
  // gives a ring of 20.5.
  const QRectF ring = box.adjusted(0.75, 0.75, -0.75, -0.75);
  QColor fill = green;
  fill.setAlphaF(tick);
  p.setPen(QPen(kit::lerpColor(outline, green, tick), 1.5));
  p.setBrush(fill);
  p.drawEllipse(ring);
  if (tick > 0) {
    QColor white(Qt::white);
    white.setAlphaF(tick);
    kit::paintIcon(p, kit::Icon::check, QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)), white);
  }
  p.restore();
}

SelectionCheckIndicator::SelectionCheckIndicator(bool ticked, QWidget* parent)
    : QWidget(parent), _ticked(ticked), _value(ticked ? 1 : 0) {
  setFixedSize(22, 22);
}

void SelectionCheckIndicator::setTicked(bool ticked) {
  if (ticked == _ticked) return;
  _ticked = ticked;
  // The old run must stop first, or two animations would write _value. The new one starts from the
  // current value, so turning back halfway doesn't jump.
  if (_anim) _anim->stop();
  _anim = kit::animate(this, 120, _value, ticked ? 1 : 0, QEasingCurve(QEasingCurve::OutCubic), [this](qreal v) {
    _value = v;
    update();
  });
}

void SelectionCheckIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSelectionCheck(p, QRectF(rect()), _value, kit::ThemeData::of(this).colors);
}

}  // namespace app
