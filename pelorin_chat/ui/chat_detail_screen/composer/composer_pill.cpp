/*
 * Traces the pill as a path, fills it and strokes its border. The image class keeps the last pill
 * drawn by that same routine and copies it while look and pixel ratio stay the same, or draws
 * straight to the painter when a copy would not land on whole pixels.
 */
#include "ui/chat_detail_screen/composer/composer_pill.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace app::composer {

void paintComposerPill(QPainter& p, const QRectF& outer, const ComposerPillLook& look) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The 0.5 px border lies inside the outer edge.
  const QRectF pill = outer.adjusted(0.25, 0.25, -0.25, -0.25);
  QPainterPath shape;
  if (look.joined) {
    shape.moveTo(pill.topLeft());
    shape.lineTo(pill.topRight());
    shape.lineTo(pill.right(), pill.bottom() - 24);
    // Angles run counterclockwise from three o'clock, so -90 turns clockwise from the right side
    // to the bottom; the 48 px box gives a radius of 24.
    shape.arcTo(QRectF(pill.right() - 48, pill.bottom() - 48, 48, 48), 0, -90);
    shape.lineTo(pill.left() + 24, pill.bottom());
    shape.arcTo(QRectF(pill.left(), pill.bottom() - 48, 48, 48), 270, -90);
    shape.closeSubpath();
  } else {
    shape.addRoundedRect(pill, 24, 24);
  }
  p.fillPath(shape, look.fill);
  // The pen is centred on the path, which was inset by half its width, so the stroke ends at the
  // outer edge.
  p.setPen(QPen(look.border, 0.5));
  p.setBrush(Qt::NoBrush);
  if (look.joined) {
    // Left, bottom and right only: the picker above closes the shape.
    QPainterPath open;
    open.moveTo(pill.topLeft());
    open.lineTo(pill.left(), pill.bottom() - 24);
    open.arcTo(QRectF(pill.left(), pill.bottom() - 48, 48, 48), 180, 90);
    open.lineTo(pill.right() - 24, pill.bottom());
    open.arcTo(QRectF(pill.right() - 48, pill.bottom() - 48, 48, 48), 270, 90);
    open.lineTo(pill.topRight());
    p.drawPath(open);
  } else {
    p.drawPath(shape);
  }
  p.restore();
}

namespace {
// The antialiased edge reaches a little past the outer edge.
constexpr int kBleed = 2;
}  // namespace

void ComposerPillImage::paint(QPainter& p, QPoint at, const ComposerPillLook& look) {
  if (look.size.isEmpty()) return;
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // A copy is exact only on whole device pixels (a fractional scale can place the pill between them).
  const QTransform& t = p.deviceTransform();
  const QPointF origin = t.map(QPointF(at - QPoint(kBleed, kBleed)));
  const QSizeF pixels = QSizeF(look.size + QSize(2 * kBleed, 2 * kBleed)) * ratio;
  // At ratio 1.25, a pill of 100 by 48 at (10, 2) starts at (10, 0) and covers 130 by 65 device
  // pixels, so it is copied; at (3, 4) it would start at 1.25 and is drawn directly. Rotation or
  // shear also rules out the copy.
  if (t.type() > QTransform::TxScale || !qFuzzyCompare(t.m11(), ratio) || !qFuzzyCompare(t.m22(), ratio) ||
      origin != QPointF(qRound(origin.x()), qRound(origin.y())) ||
      pixels != QSizeF(qRound(pixels.width()), qRound(pixels.height()))) {
    paintComposerPill(p, QRectF(at, QSizeF(look.size)), look);
    return;
  }
  if (look != _look || _image.isNull() || _image.devicePixelRatio() != ratio) {
    _look = look;
    _image = QImage((look.size + QSize(2 * kBleed, 2 * kBleed)) * ratio, QImage::Format_ARGB32_Premultiplied);
    _image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it must be cleared before the antialiased edge
    // blends into it.
    _image.fill(Qt::transparent);
    QPainter into(&_image);
    paintComposerPill(into, QRectF(QPointF(kBleed, kBleed), QSizeF(look.size)), look);
  }
  p.drawImage(at - QPoint(kBleed, kBleed), _image);
}

}  // namespace app::composer
