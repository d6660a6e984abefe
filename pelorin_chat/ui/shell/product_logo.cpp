#include "ui/shell/product_logo.h"

#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/theme.h"

namespace app {

void paintProductLogo(QPainter& painter, const QRectF& bounds) {
  const qreal side = qMin(bounds.width(), bounds.height());
  const QRectF square(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
  auto at = [&square, side](qreal x, qreal y) { return QPointF(square.left() + x * side, square.top() + y * side); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgb(kit::kBrandBlue));
  painter.drawEllipse(at(0.5, 0.5), 0.47 * side, 0.47 * side);
  QPainterPath bubble;
  bubble.addEllipse(at(0.5, 0.46), 0.28 * side, 0.21 * side);
  QPainterPath tail;
  tail.moveTo(at(0.34, 0.58));
  tail.lineTo(at(0.28, 0.78));
  tail.lineTo(at(0.50, 0.64));
  tail.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(bubble.united(tail));
  painter.restore();
}

}  // namespace app
