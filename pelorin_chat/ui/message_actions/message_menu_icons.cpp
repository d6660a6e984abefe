/*
 * Paints one menu icon into a given square with the caller's painter. Some kinds are handed on to
 * the kit's icon painter, and the others are drawn here from lines, ellipses and paths placed on a
 * 24 by 24 grid that scales with the box. Pen, hint and empty brush are set up before the switch,
 * so a case changes just what differs. The painter is saved first and restored last, which keeps
 * those changes and the mirroring away from the caller.
 */
#include "ui/message_actions/message_menu_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app_ui_kit/paint.h"

namespace app {

namespace {

// A five-pointed star inside the box.
QPainterPath starPath(const QRectF& b) {
  QPainterPath path;
  const QPointF c = b.center();
  // In a 24-wide box the tips lie 10.08 from the centre and the notches about 4.54.
  const qreal outer = b.width() * 0.42, inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const qreal r = i % 2 ? inner : outer;
    // Ten corners 36 degrees apart. The first angle is -90 degrees, which is straight up because y
    // grows downwards, so even steps are tips and odd ones notches.
    const qreal a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) {
      path.moveTo(pt);
    } else {
      path.lineTo(pt);
    }
  }
  path.closeSubpath();
  return path;
}

}  // namespace

void paintMessageMenuIcon(QPainter& p, MessageMenuIcon icon, const QRectF& b, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Two grid units wide, so 2 pixels in a 24-pixel box. Round caps and joins let strokes drawn one
  // by one meet without gaps at the corners.
  QPen pen(color, b.width() / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const qreal u = b.width() / 24.0;
  // Both axes scale by the width, so the box has to be square for a shape to fill it.
  auto at = [&](qreal x, qreal y) { return QPointF(b.left() + x * u, b.top() + y * u); };
  auto rect = [&](qreal x, qreal y, qreal w, qreal h) { return QRectF(at(x, y), QSizeF(w * u, h * u)); };
  switch (icon) {
    case MessageMenuIcon::copy: kit::paintIcon(p, kit::Icon::copy, b, color); break;
    case MessageMenuIcon::reply: kit::paintIcon(p, kit::Icon::reply, b, color); break;
    case MessageMenuIcon::forward: {
      // The reply arrow mirrored left to right.
      p.translate(b.center());
      // The flip works about the origin, so the box centre is moved there before and back after.
      // In a box from 0 to 24 a point at x = 4 lands at 20.
      p.scale(-1, 1);
      p.translate(-b.center());
      kit::paintIcon(p, kit::Icon::reply, b, color);
      break;
    }
    case MessageMenuIcon::share: kit::paintIcon(p, kit::Icon::share, b, color); break;
    case MessageMenuIcon::picture: kit::paintIcon(p, kit::Icon::image, b, color); break;
    case MessageMenuIcon::pencil: kit::paintIcon(p, kit::Icon::edit, b, color); break;
    case MessageMenuIcon::bin: kit::paintIcon(p, kit::Icon::deleteIcon, b, color); break;
    case MessageMenuIcon::pin: kit::paintIcon(p, kit::Icon::pin, b, color); break;
    case MessageMenuIcon::pinFilled:
      p.setBrush(color);
      p.drawEllipse(rect(8, 3, 8, 8));
      p.drawLine(at(12, 11), at(12, 21));
      p.drawLine(at(7, 12), at(17, 12));
      break;
    case MessageMenuIcon::star: p.drawPath(starPath(b)); break;
    case MessageMenuIcon::starFilled:
      p.setBrush(color);
      p.drawPath(starPath(b));
      break;
    case MessageMenuIcon::quote: {
      p.setBrush(color);
      p.setPen(Qt::NoPen);
      // Two equal marks 8 units apart, each a disc with a curved tail. With no pen, disc and tail
      // merge into one silhouette.
      for (qreal x : {5.0, 13.0}) {
        p.drawEllipse(rect(x, 7, 6, 6));
        QPainterPath tail;
        tail.moveTo(at(x, 10));
        tail.quadTo(at(x, 17), at(x + 5, 18));
        tail.lineTo(at(x + 6, 12));
        tail.closeSubpath();
        p.drawPath(tail);
      }
      break;
    }
    case MessageMenuIcon::goTo:
      p.drawEllipse(rect(3, 3, 18, 18));
      p.drawLine(at(8, 12), at(16, 12));
      p.drawLine(at(12.5, 8.5), at(16, 12));
      p.drawLine(at(12.5, 15.5), at(16, 12));
      break;
    case MessageMenuIcon::checkCircle:
      p.drawEllipse(rect(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({at(8, 12.5), at(11, 15.5), at(16.5, 9)}));
      break;
    case MessageMenuIcon::openInNew:
      p.drawPolyline(QPolygonF({at(11, 4), at(4, 4), at(4, 20), at(20, 20), at(20, 13)}));
      p.drawLine(at(11, 13), at(20, 4));
      p.drawPolyline(QPolygonF({at(14, 4), at(20, 4), at(20, 10)}));
      break;
    case MessageMenuIcon::map:
      p.drawPolygon(QPolygonF({at(3, 6), at(9, 4), at(15, 6), at(21, 4), at(21, 18), at(15, 20), at(9, 18), at(3, 20)}));
      p.drawLine(at(9, 4), at(9, 18));
      p.drawLine(at(15, 6), at(15, 20));
      break;
    case MessageMenuIcon::download:
      p.drawLine(at(12, 3), at(12, 14));
      p.drawPolyline(QPolygonF({at(7.5, 9.5), at(12, 14), at(16.5, 9.5)}));
      p.drawPolyline(QPolygonF({at(4, 15), at(4, 20), at(20, 20), at(20, 15)}));
      break;
    case MessageMenuIcon::printer:
      p.drawRect(rect(7, 3, 10, 5));
      p.drawRoundedRect(rect(3, 8, 18, 9), 2 * u, 2 * u);
      p.setBrush(color.isValid() ? QColor(Qt::transparent) : QColor());
      p.drawRect(rect(7, 13, 10, 8));
      break;
    case MessageMenuIcon::eye: {
      QPainterPath eye;
      eye.moveTo(at(2, 12));
      // A quadratic curve reaches half way to its control point, so the lids peak at y = 7 and y =
      // 17, clear of the pupil between 9 and 15.
      eye.quadTo(at(12, 2), at(22, 12));
      eye.quadTo(at(12, 22), at(2, 12));
      p.drawPath(eye);
      p.drawEllipse(rect(9, 9, 6, 6));
      break;
    }
  }
  p.restore();
}

}  // namespace app
