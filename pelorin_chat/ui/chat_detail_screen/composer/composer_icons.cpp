/*
 * Paints a composer icon into any box, taking it from the shared icon set where kitIcon() has a
 * match and drawing it by hand otherwise. The hand-drawn shapes use a 24 x 24 grid that is scaled
 * to the box, with one round-capped pen and no fill as the starting point for each case.
 */
#include "ui/chat_detail_screen/composer/composer_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/paint.h"

namespace app::composer {

namespace {

std::optional<kit::Icon> kitIcon(ComposerIcon icon) {
  switch (icon) {
    case ComposerIcon::check: return kit::Icon::check;
    case ComposerIcon::close: return kit::Icon::close;
    case ComposerIcon::edit: return kit::Icon::edit;
    case ComposerIcon::reply: return kit::Icon::reply;
    case ComposerIcon::forward: return kit::Icon::forward;
    case ComposerIcon::share: return kit::Icon::share;
    case ComposerIcon::person: return kit::Icon::person;
    case ComposerIcon::image: return kit::Icon::image;
    case ComposerIcon::file: return kit::Icon::file;
    case ComposerIcon::mic: return kit::Icon::mic;
    case ComposerIcon::info: return kit::Icon::infoOutline;
    case ComposerIcon::camera: return kit::Icon::camera;
    case ComposerIcon::error: return kit::Icon::errorOutline;
    case ComposerIcon::lock: return kit::Icon::lock;
    case ComposerIcon::trash: return kit::Icon::deleteIcon;
    case ComposerIcon::download: return kit::Icon::download;
    // No match sends the icon to the hand-drawn shapes, so a new icon needs a case either here or
    // in paintComposerIcon().
    default: return std::nullopt;
  }
}

}  // namespace

void paintComposerIcon(QPainter& p, ComposerIcon icon, const QRectF& box, const QColor& color) {
  if (const auto k = kitIcon(icon)) {
    kit::paintIcon(p, *k, box, color);
    return;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // The pen scales too: in a 48 px box the factor is 2 and the 1.8 stroke becomes 3.6 px wide.
  p.scale(box.width() / 24.0, box.height() / 24.0);
  QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case ComposerIcon::emoji:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // The eyes are filled dots without an outline; pen and brush are then set back, or the mouth
      // would not be drawn.
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(9, 10), 1.2, 1.2);
      p.drawEllipse(QPointF(15, 10), 1.2, 1.2);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. From
      // 200 over 140 degrees ends at 340, the lower part of the oval, which makes a smile.
      p.drawArc(QRectF(7.5, 9, 9, 8), 200 * 16, 140 * 16);
      break;
    case ComposerIcon::attach: {
      QPainterPath clip;
      clip.moveTo(16.5, 6.5);
      clip.lineTo(8.5, 14.5);
      // arcTo() first joins the current point to the arc's start with a line, so the wire stays
      // one unbroken path.
      clip.arcTo(QRectF(6.5, 12.5, 4.5, 4.5), 225, 180);
      clip.lineTo(17.5, 8.5);
      clip.arcTo(QRectF(14, 3.5, 6.5, 6.5), 45, 180);
      clip.lineTo(5.5, 15);
      clip.arcTo(QRectF(3, 13, 8.5, 8.5), 225, 180);
      clip.lineTo(19, 10);
      p.drawPath(clip);
      break;
    }
    case ComposerIcon::arrowUp:
      p.drawLine(QPointF(12, 19), QPointF(12, 5));
      p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
      break;
    case ComposerIcon::play:
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
      break;
    case ComposerIcon::musicNote:
      p.drawLine(QPointF(10, 17), QPointF(10, 5));
      p.drawLine(QPointF(10, 5), QPointF(18, 4));
      p.drawLine(QPointF(18, 4), QPointF(18, 15));
      // The centre 7.5 plus the radius 2.5 puts the head's right edge on the stem at x = 10; the
      // second head meets x = 18 the same way.
      p.drawEllipse(QPointF(7.5, 17), 2.5, 2);
      p.drawEllipse(QPointF(15.5, 15), 2.5, 2);
      break;
    case ComposerIcon::movie:
      p.drawRoundedRect(QRectF(3, 6, 13, 12), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(16, 10), QPointF(21, 7), QPointF(21, 17), QPointF(16, 14)}));
      break;
    case ComposerIcon::mapPin: {
      QPainterPath pin;
      pin.moveTo(12, 21);
      pin.cubicTo(6, 14, 5, 11, 5, 9);
      // The negative sweep goes clockwise over the top, from (5, 9), where the first curve ended,
      // to (19, 9), where the next one starts.
      pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
      pin.cubicTo(19, 11, 18, 14, 12, 21);
      p.drawPath(pin);
      p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
      break;
    }
    case ComposerIcon::touch:
      p.drawEllipse(QPointF(12, 8), 4, 4);
      p.drawLine(QPointF(12, 8), QPointF(12, 20));
      p.drawPolyline(QPolygonF({QPointF(8.5, 16.5), QPointF(12, 20), QPointF(15.5, 16.5)}));
      break;
    // An icon with neither a match nor a case here paints nothing.
    default:
      break;
  }
  // Gives the caller back its own transform, pen, brush and render hints.
  p.restore();
}

}  // namespace app::composer
