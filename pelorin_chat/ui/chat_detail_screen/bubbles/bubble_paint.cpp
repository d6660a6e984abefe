/*
 * Draws rounded boxes and small marks from images kept in function-local caches, so a repeated
 * look costs copies instead of path fills. paintRoundedBox works in whole device pixels: it
 * fetches the sprite of the look, copies its four corners and extends its middle row and column as
 * plain rectangles. Under a scaled, rotated or fractionally shifted painter, or for a box too
 * small for two corners, it fills a path instead. Both caches last as long as the process and have
 * no lock, so callers have to stay on one thread.
 */
#include "ui/chat_detail_screen/bubbles/bubble_paint.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace app {


// Rounds the four edges rather than origin and size, so boxes that share an edge still meet
// afterwards: left 10.4 and right 20.6 become 10 and 21, a width of 11.
QRectF snappedBox(const QRectF& box) {
  const qreal left = std::round(box.left()), top = std::round(box.top());
  return QRectF(left, top, std::round(box.right()) - left, std::round(box.bottom()) - top);
}

namespace {

// A rounded box drawn once, small, per radius, colours, edge and pixel ratio:
// its corners are copied and its straight sides and middle filled with the
// colours of its middle row and column, so a box of any size costs four small
// image copies and a few plain rectangles.
struct BoxSprite {
  QImage image;  // (2·b + 1) device pixels square, the box with a 1 px margin
  int b = 0;     // a corner's square, margin included, in device pixels
};

// The reference points into the static hash, which a later call may grow or clear, so use it up
// before asking for another sprite.
const BoxSprite& boxSprite(qreal radius, const QColor& fill, const QColor& edge, qreal edgeWidth, qreal dpr) {
  static QHash<QString, BoxSprite> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(radius)
                          .arg(fill.rgba(), 0, 16)
                          .arg(edge.isValid() ? edge.rgba() : 0, 0, 16)
                          .arg(edgeWidth)
                          .arg(dpr);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  // Emptied before the insert, so the entry about to be returned survives; the hash holds at most
  // 201 sprites.
  if (cache.size() > 200) cache.clear();
  BoxSprite sprite;
  // Radius 16 at ratio 1.5 gives 24 + 2 = 26, a side of 53: one pixel is the margin, the other
  // puts the middle row and column clear of the curve.
  sprite.b = int(std::ceil(radius * dpr)) + 2;
  const int side = 2 * sprite.b + 1;
  sprite.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  {
    QPainter p(&sprite.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    QPainterPath shape;
    // Sizes are divided by the ratio because the painter is scaled by it; the one-pixel margin
    // takes the outer half of the edge line.
    shape.addRoundedRect(QRectF(1 / dpr, 1 / dpr, (side - 2) / dpr, (side - 2) / dpr), radius, radius);
    p.fillPath(shape, fill);
    if (edge.isValid() && edge.alpha() > 0 && edgeWidth > 0) {
      p.setPen(QPen(edge, edgeWidth));
      p.setBrush(Qt::NoBrush);
      p.drawPath(shape);
    }
  }
  return *cache.insert(key, sprite);
}

// Fills runs of equal colours along one side: `colourAt(i)` for i in [0, n),
// `rectOf(from, to)` the device rectangle of the run.
template <typename ColourAt, typename RectOf>
void fillRuns(QPainter& p, int n, qreal dpr, ColourAt colourAt, RectOf rectOf) {
  int from = 0;
  while (from < n) {
    const QRgb c = colourAt(from);
    int to = from + 1;
    while (to < n && colourAt(to) == c) ++to;
    // Transparent runs, such as the margin of a box without an edge, need no rectangle.
    if (qAlpha(c) > 0) {
      const QRect r = rectOf(from, to);
      // The sprite's pixels are premultiplied while QColor expects straight alpha; unconverted,
      // translucent fills would come out too dark.
      p.fillRect(QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr),
                 QColor::fromRgba(qUnpremultiply(c)));
    }
    from = to;
  }
}

}  // namespace

void paintRoundedBox(QPainter& p, const QRectF& box, qreal radius, const QColor& fill, const QColor& edge, qreal edgeWidth) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
  const QTransform& t = p.transform();
  // Device pixels of the box (the painter moves whole pixels at most).
  const bool translation = t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
  // QRect's right and bottom are inclusive, hence the - 1: edges 10 and 20 at ratio 1.5 cover the
  // pixels 15 to 29.
  const QRect d(QPoint(int(std::round(box.left() * dpr)), int(std::round(box.top() * dpr))),
                QPoint(int(std::round(box.right() * dpr)) - 1, int(std::round(box.bottom() * dpr)) - 1));
  // Limited before the sprite is looked up, as the radius is part of its key: a 40 × 20 box with
  // radius 16 uses 10.
  radius = std::max<qreal>(0, std::min({radius, box.width() / 2, box.height() / 2}));
  const BoxSprite* sprite = translation ? &boxSprite(radius, fill, edge, edgeWidth, dpr) : nullptr;
  // Both corners must fit side by side, margins included. A 20 px high box with radius 10 at ratio
  // 1 has b = 12, and 22 < 24 sends it to the path.
  if (!sprite || d.width() + 2 < 2 * sprite->b || d.height() + 2 < 2 * sprite->b) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(snappedBox(box), radius, radius);
    p.fillPath(shape, fill);
    if (edge.isValid() && edge.alpha() > 0 && edgeWidth > 0) {
      p.setPen(QPen(edge, edgeWidth));
      p.setBrush(Qt::NoBrush);
      p.drawPath(shape);
    }
    p.restore();
    return;
  }
  const QImage& im = sprite->image;
  const int b = sprite->b, mid = b, side = im.width();
  // The box with its margin, in device pixels.
  const QRect o = d.adjusted(-1, -1, 1, 1);
  const auto at = [&](int x, int y) { return QPointF(x / dpr, y / dpr); };
  const auto corner = [&](int sx, int sy, int tx, int ty) {
    // The sprite carries ratio 1; marking the copy with the real ratio makes its pixels land one
    // to one on device pixels.
    QImage part = im.copy(sx, sy, b, b);
    part.setDevicePixelRatio(dpr);
    p.drawImage(at(tx, ty), part);
  };
  p.save();
  // At fractional ratios the rectangles below have fractional logical edges, and anti-aliasing
  // could leave faint seams between them.
  p.setRenderHint(QPainter::Antialiasing, false);
  corner(0, 0, o.left(), o.top());
  corner(side - b, 0, o.right() + 1 - b, o.top());
  corner(0, side - b, o.left(), o.bottom() + 1 - b);
  corner(side - b, side - b, o.right() + 1 - b, o.bottom() + 1 - b);
  // What the corners leave open, with exclusive ends: a box from 0 to 100 at ratio 1 with b = 12
  // has o from -1 to 100, so this runs from 11 to 89. It is empty when the corners just touch.
  const int innerLeft = o.left() + b, innerRight = o.right() + 1 - b;  // [innerLeft, innerRight)
  const int innerTop = o.top() + b, innerBottom = o.bottom() + 1 - b;
  const auto px = [&](int x, int y) { return im.pixel(x, y); };
  if (innerRight > innerLeft) {
    fillRuns(p, b, dpr, [&](int i) { return px(mid, i); },
             [&](int a, int z) { return QRect(innerLeft, o.top() + a, innerRight - innerLeft, z - a); });
    fillRuns(p, b, dpr, [&](int i) { return px(mid, side - b + i); },
             [&](int a, int z) { return QRect(innerLeft, innerBottom + a, innerRight - innerLeft, z - a); });
  }
  if (innerBottom > innerTop) {
    fillRuns(p, b, dpr, [&](int i) { return px(i, mid); },
             [&](int a, int z) { return QRect(o.left() + a, innerTop, z - a, innerBottom - innerTop); });
    fillRuns(p, b, dpr, [&](int i) { return px(side - b + i, mid); },
             [&](int a, int z) { return QRect(innerRight + a, innerTop, z - a, innerBottom - innerTop); });
    if (innerRight > innerLeft)
      fillRuns(p, 1, dpr, [&](int) { return px(mid, mid); },
               [&](int, int) { return QRect(innerLeft, innerTop, innerRight - innerLeft, innerBottom - innerTop); });
  }
  p.restore();
}

// `key` has to name everything `paint` depends on besides size and pixel ratio, such as colours or
// a state, because a cached image is copied without calling `paint` again.
void paintSprite(QPainter& p, const QRectF& box, const QString& key, const std::function<void(QPainter&)>& paint) {
  static QHash<QString, QImage> cache;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
  const QString fullKey = key + QLatin1Char('@') + QString::number(dpr) + QLatin1Char('/') + QString::number(box.width()) +
                          QLatin1Char('x') + QString::number(box.height());
  auto it = cache.find(fullKey);
  if (it == cache.end()) {
    if (cache.size() > 500) cache.clear();
    // Rounded up so nothing is cut off: 10.5 px at ratio 1.25 needs 13.125 pixels and gets 14.
    QImage image(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
      QPainter ip(&image);
      ip.setRenderHint(QPainter::Antialiasing);
      paint(ip);
    }
    it = cache.insert(fullKey, image);
  }
  p.drawImage(QPointF(std::round(box.left()), std::round(box.top())), *it);
}

}  // namespace app
