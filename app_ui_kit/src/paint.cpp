/*
 * Draws the kit's shared pieces with QPainter: surfaces with a layered shadow, a spinner, line
 * icons and text, with helpers that mirror boxes and alignments for right-to-left layouts. A
 * shadow comes from a cached pixmap when the surface sits on whole pixels and is otherwise drawn
 * layer by layer; both ways use the same layer routine. Icons are laid out in a 24 by 24 box,
 * which paintIcon scales, colours and mirrors. Painting and measuring text share the routine that
 * breaks lines, which keeps measured heights in step with drawn ones, and measurements on the UI
 * thread are cached.
 */
#include "app_ui_kit/paint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QThread>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace kit {

// In a width of 100, a box from 10 to 30 moves to 70 to 90. A null box, with neither width nor
// height, comes back as it is instead of gaining a position.
QRectF mirroredIn(const QRectF& box, qreal width, Qt::LayoutDirection direction) {
  if (direction != Qt::RightToLeft || box.isNull()) return box;
  return QRectF(width - box.right(), box.top(), box.width(), box.height());
}

// Swaps left and right and keeps the vertical bits: left with vertical centre becomes right with
// vertical centre. Centred and justified text is returned unchanged.
Qt::Alignment mirroredAlign(Qt::Alignment align, Qt::LayoutDirection direction) {
  if (direction != Qt::RightToLeft) return align;
  const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
  Qt::Alignment out = align & ~Qt::AlignHorizontal_Mask;
  if (h & Qt::AlignLeft) return out | Qt::AlignRight;
  if (h & Qt::AlignRight) return out | Qt::AlignLeft;
  return align;
}

// Clamped because setAlphaF accepts 0 to 1 only; a computed value may overshoot.
QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  return c;
}

// With topOnly the two lower corners stay square, for a surface that stands on an edge. The radius
// is used as given on that path, so it must not exceed half the width, whereas addRoundedRect
// limits it by itself.
QPainterPath roundedPath(const QRectF& r, qreal radius, bool topOnly) {
  QPainterPath path;
  if (!topOnly) {
    path.addRoundedRect(r, radius, radius);
    return path;
  }
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  // Qt counts angles anticlockwise from three o'clock, so starting at 180 with a sweep of -90 goes
  // clockwise from the left edge to the top edge, in the direction of the rest of the outline.
  path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  path.lineTo(r.right() - radius, r.top());
  path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

namespace {

// The shadow layers of paintSurface, drawn straight onto the painter.
void paintShadowLayers(QPainter& p, const QRectF& rect, qreal radius, int elevation, bool topOnly, const QColor& shadow) {
  // A few widening translucent layers approximate a blurred shadow below the surface.
  const int layers = elevation + 2;
  // Drawn from the widest to the narrowest, so the overlaps add up towards the surface. At
  // elevation 2 there are 4 layers: the outermost (i = 4) grows by 6.4 and has 0.07 of the
  // shadow's alpha, the innermost (i = 1) grows by 1.6 and has 0.28 of it.
  for (int i = layers; i >= 1; --i) {
    QColor c = shadow;
    c.setAlphaF(shadow.alphaF() * 0.28 / layers * (layers - i + 1));
    const qreal grow = i * 1.6;
    // The growth is uneven to let the shadow fall downwards: a layer that grows by 6.4 reaches 3.2
    // above and 7.68 below the surface, and at elevation 2 the whole of it moves down by another
    // 0.6.
    p.setBrush(c);
    p.drawPath(roundedPath(rect.adjusted(-grow, -grow * 0.5, grow, grow * 1.2).translated(0, elevation * 0.3),
                           radius + grow, topOnly));
  }
}

// Rasterizing the antialiased layers costs several milliseconds for a card, on
// every paint. Along a straight edge the layers do not change, so the shadow of
// a small surface, rendered once, is cut into nine parts: the corners are drawn
// as they are and the one-pixel middle column and row are stretched to the
// surface's size. Only for whole-pixel placement at full opacity, where that
// gives the same pixels as drawing the layers.
bool paintCachedShadow(QPainter& p, const QRectF& rect, qreal radius, int elevation, bool topOnly,
                       const QColor& shadow, bool opaqueFill) {
  // A scale, a rotation or a fractional offset would resample the pixmap and blur or shift its
  // edges, so such placements are left to the direct drawing.
  const QTransform& dt = p.deviceTransform();
  const bool whole = rect.toRect() == rect && dt.type() <= QTransform::TxTranslate && dt.dx() == std::floor(dt.dx()) &&
                     dt.dy() == std::floor(dt.dy());
  // False means that nothing was drawn and the caller has to draw the layers itself.
  if (!whole || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const int layers = elevation + 2;
  // Margin around the surface that holds every layer; half sizes of the corner parts.
  const int m = int(std::ceil(layers * 1.6 * 1.2 + elevation * 0.3)) + 2;
  // Sideways a layer's left edge moves out by as much as its radius grows, so each corner curve
  // ends at the original radius. The part needs no more than that radius, rounded up, and two
  // spare pixels.
  const int cx = int(std::ceil(radius)) + 2;
  // Upwards a layer moves by only half its growth while its radius takes all of it, so the curve
  // ends lower by up to layers * 0.8, and by the downward shift. Radius 12 at elevation 2 gives cx
  // = 14 and cy = ceil(15.8) + 2 = 18.
  const int cy = int(std::ceil(radius + layers * 0.8 + elevation * 0.3)) + 2;
  const QRect r = rect.toRect();
  // With cx = 14 and cy = 18 the cut needs at least 29 by 37 pixels. A bar of 300 by 20 is too low
  // to cut and too wide for the per-size pixmap, so its layers are drawn directly.
  if (r.width() < 2 * cx + 1 || r.height() < 2 * cy + 1) {
    // Too small to cut (a round button): its whole shadow, rendered once for its size.
    if (r.width() > 160 || r.height() > 160) return false;
    // The key names everything that shapes the pixels. The size belongs to it here because this
    // pixmap is not stretched.
    const QString key = QStringLiteral("kitShadowWhole:%1:%2:%3:%4:%5:%6")
                            .arg(radius).arg(elevation).arg(topOnly).arg(shadow.rgba()).arg(r.width()).arg(r.height());
    QPixmap whole;
    if (!QPixmapCache::find(key, &whole)) {
      QImage image(r.width() + 2 * m, r.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter tp(&image);
      tp.setRenderHint(QPainter::Antialiasing);
      tp.setPen(Qt::NoPen);
      paintShadowLayers(tp, QRectF(m, m, r.width(), r.height()), radius, elevation, topOnly, shadow);
      // The painter has to release the image before it is converted.
      tp.end();
      whole = QPixmap::fromImage(image);
      QPixmapCache::insert(key, whole);
    }
    // The surface starts m pixels inside the image, so the image starts m pixels before the
    // surface.
    p.drawPixmap(r.x() - m, r.y() - m, whole);
    return true;
  }
  // No size in this key: one tile serves surfaces of any size with the same radius, elevation,
  // corners and colour.
  const QString key = QStringLiteral("kitShadow:%1:%2:%3:%4").arg(radius).arg(elevation).arg(topOnly).arg(shadow.rgba());
  QPixmap tile;
  // The cache may drop a pixmap at any time, so a miss is normal and the tile is rendered again.
  if (!QPixmapCache::find(key, &tile)) {
    // The smallest surface that can be cut, with the margin on each side: cx = 14, cy = 18 and m =
    // 11 give 51 by 59 pixels.
    QImage image(2 * cx + 1 + 2 * m, 2 * cy + 1 + 2 * m, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter tp(&image);
    tp.setRenderHint(QPainter::Antialiasing);
    tp.setPen(Qt::NoPen);
    paintShadowLayers(tp, QRectF(m, m, 2 * cx + 1, 2 * cy + 1), radius, elevation, topOnly, shadow);
    tp.end();
    tile = QPixmap::fromImage(image);
    QPixmapCache::insert(key, tile);
  }
  // Columns and rows of the tile: before the middle, the middle, after it; and
  // where each lands around the surface.
  const int srcX[] = {0, m + cx, m + cx + 1}, srcW[] = {m + cx, 1, cx + m};
  const int srcY[] = {0, m + cy, m + cy + 1}, srcH[] = {m + cy, 1, cy + m};
  // For m = 11 and cx = 14, a surface at x = 100 with width 200 gets columns at 89, 114 and 286
  // with widths 25, 172 and 25. They meet without a gap and end at 311, the margin past the right
  // edge at 300. The source columns start at 0, 25 and 26 with widths 25, 1 and 25.
  const int dstX[] = {r.x() - m, r.x() + cx, r.x() + r.width() - cx}, dstW[] = {m + cx, r.width() - 2 * cx, cx + m};
  const int dstY[] = {r.y() - m, r.y() + cy, r.y() + r.height() - cy}, dstH[] = {m + cy, r.height() - 2 * cy, cy + m};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // The middle lies inside the surface: an opaque fill hides it.
      if (row == 1 && col == 1 && opaqueFill) continue;
      p.drawPixmap(QRect(dstX[col], dstY[row], dstW[col], dstH[row]), tile,
                   QRect(srcX[col], srcY[row], srcW[col], srcH[row]));
    }
  }
  return true;
}

void paintSurfaceWith(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, int elevation, bool topOnly,
                      const QColor& shadow, bool cached) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The direct drawing is the fallback whenever the cache is not wanted or declines. A translucent
  // fill lets the shadow show through, so the flag asks for the middle part as well in that case.
  if (elevation > 0 && !(cached && paintCachedShadow(p, rect, radius, elevation, topOnly, shadow, fill.alpha() == 255))) {
    paintShadowLayers(p, rect, radius, elevation, topOnly, shadow);
  }
  p.setBrush(fill);
  p.drawPath(roundedPath(rect, radius, topOnly));
  p.restore();
}

}  // namespace

void paintSurface(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, int elevation, bool topOnly,
                  const QColor& shadow) {
  paintSurfaceWith(p, rect, radius, fill, elevation, topOnly, shadow, true);
}

// Gives the shadow without pixmaps or the pixmap cache, which Qt ties to the GUI thread; the price
// is that the layers are rasterized on every call.
void paintSurfaceLayers(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, int elevation, bool topOnly,
                        const QColor& shadow) {
  paintSurfaceWith(p, rect, radius, fill, elevation, topOnly, shadow, false);
}

// One turn per unit of phase, so a phase that runs from 0 to 1 and starts over turns without a
// jump.
void paintSpinner(QPainter& p, const QRectF& box, const QColor& color, qreal phase, qreal stroke) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // Half of a stroke lies outside its path, so the arc is inset by that much to stay within the
  // box.
  const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // drawArc takes sixteenths of a degree, anticlockwise. The minus sign makes the spinner turn
  // clockwise: phase 0.25 starts the arc of 270 degrees at -90 degrees, which is -1440.
  p.drawArc(r, int(-phase * 360 * 16), 270 * 16);
  p.restore();
}

namespace {

void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

// The handset of the phone icons.
void phoneHandset(QPainter& p) {
  // Shared by the plain phone and phoneInTalk, which shrinks and shifts it first; a change to the
  // outline shows in both.
  QPainterPath handset(QPointF(8.5, 3.5));
  handset.lineTo(5.5, 3.5);
  handset.cubicTo(4.4, 3.5, 3.6, 4.5, 3.8, 5.8);
  handset.cubicTo(4.9, 13.4, 10.6, 19.1, 18.2, 20.2);
  handset.cubicTo(19.5, 20.4, 20.5, 19.6, 20.5, 18.5);
  handset.lineTo(20.5, 15.5);
  handset.lineTo(16.5, 14.3);
  handset.lineTo(14.6, 16.4);
  handset.cubicTo(11.6, 15, 9, 12.4, 7.6, 9.4);
  handset.lineTo(9.7, 7.5);
  handset.closeSubpath();
  p.drawPath(handset);
}

// Expects the painter as paintIcon sets it up: a 24 by 24 box with y pointing down, a round pen 2
// units wide and no brush. Shapes are therefore outlines and drawPoint gives a round dot. Arc
// angles are sixteenths of a degree, anticlockwise from three o'clock. There is no default case,
// which lets a compiler that checks switches report an icon without a drawing.
void paintIconPath(QPainter& p, Icon icon) {
  switch (icon) {
    case Icon::none: break;
    case Icon::close: line(p, 6, 6, 18, 18); line(p, 18, 6, 6, 18); break;
    case Icon::check: p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}})); break;
    case Icon::search: p.drawEllipse(QPointF(10.5, 10.5), 5.5, 5.5); line(p, 14.5, 14.5, 19.5, 19.5); break;
    case Icon::wifiOff:
      // Both arcs span 45 to 135 degrees, a quarter turn around the top, on circles with the same
      // centre at (12, 15).
      p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
      p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
      p.drawPoint(QPointF(12, 18.5));
      // The same stroke crosses out visibilityOff and micOff; keep them alike.
      line(p, 4, 4, 20, 20);
      break;
    case Icon::errorOutline:
      p.drawEllipse(QPointF(12, 12), 9, 9); line(p, 12, 7.5, 12, 13); p.drawPoint(QPointF(12, 16.5)); break;
    case Icon::infoOutline:
      p.drawEllipse(QPointF(12, 12), 9, 9); line(p, 12, 11, 12, 16.5); p.drawPoint(QPointF(12, 7.5)); break;
    case Icon::helpOutline: {
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // The hook and stem of the question mark form one path; its dot is the point below.
      QPainterPath q;
      q.moveTo(9.5, 9.8);
      q.cubicTo(9.5, 8.2, 10.7, 7.2, 12, 7.2);
      q.cubicTo(13.4, 7.2, 14.5, 8.2, 14.5, 9.5);
      q.cubicTo(14.5, 11.3, 12, 11.5, 12, 13.6);
      p.drawPath(q);
      p.drawPoint(QPointF(12, 16.6));
      break;
    }
    case Icon::chevronRight: p.drawPolyline(QPolygonF({{9.5, 6}, {15.5, 12}, {9.5, 18}})); break;
    case Icon::expandMore:
    case Icon::keyboardArrowDown: p.drawPolyline(QPolygonF({{6.5, 9.5}, {12, 15}, {17.5, 9.5}})); break;
    case Icon::expandLess: p.drawPolyline(QPolygonF({{6.5, 14.5}, {12, 9}, {17.5, 14.5}})); break;
    case Icon::arrowBack: line(p, 19, 12, 5, 12); p.drawPolyline(QPolygonF({{11, 6}, {5, 12}, {11, 18}})); break;
    case Icon::arrowUp: line(p, 12, 19, 12, 5); p.drawPolyline(QPolygonF({{6, 11}, {12, 5}, {18, 11}})); break;
    case Icon::systemUpdate:
      p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2); line(p, 12, 7, 12, 15);
      p.drawPolyline(QPolygonF({{9, 12.5}, {12, 15.5}, {15, 12.5}}));
      break;
    case Icon::key:
      p.drawEllipse(QPointF(8, 12), 4, 4); line(p, 12, 12, 21, 12); line(p, 18, 12, 18, 15.5); line(p, 21, 12, 21, 15);
      break;
    case Icon::add: line(p, 12, 5, 12, 19); line(p, 5, 12, 19, 12); break;
    case Icon::deleteIcon:
      line(p, 4.5, 6.5, 19.5, 6.5); p.drawPolyline(QPolygonF({{6.5, 6.5}, {7.5, 20}, {16.5, 20}, {17.5, 6.5}}));
      p.drawPolyline(QPolygonF({{9.5, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6.5}}));
      line(p, 10.5, 10, 10.5, 16.5); line(p, 13.5, 10, 13.5, 16.5);
      break;
    case Icon::edit:
      p.drawPolygon(QPolygonF({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}})); line(p, 13, 7.5, 16.5, 11);
      break;
    case Icon::share:
      p.drawEllipse(QPointF(18, 5.5), 2.5, 2.5); p.drawEllipse(QPointF(6, 12), 2.5, 2.5);
      p.drawEllipse(QPointF(18, 18.5), 2.5, 2.5); line(p, 8.2, 10.8, 15.8, 6.7); line(p, 8.2, 13.2, 15.8, 17.3);
      break;
    case Icon::copy:
      p.drawRoundedRect(QRectF(8.5, 8.5, 11, 12), 1.5, 1.5);
      p.drawPolyline(QPolygonF({{5, 16}, {4.5, 16}, {4.5, 3.5}, {15, 3.5}, {15, 5}}));
      break;
    case Icon::settings: {
      p.drawEllipse(QPointF(12, 12), 3, 3);
      for (int i = 0; i < 8; ++i) {
        // Eight spokes, 45 degrees apart, run from radius 6 to radius 9 and so cross the ring of
        // radius 6.5 drawn after them.
        const double a = i * M_PI / 4;
        line(p, 12 + 6 * std::cos(a), 12 + 6 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
      }
      p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
      break;
    }
    // Only the upper half of the ellipse is drawn, so the shoulders end at y = 20.5 although the
    // rectangle reaches 27.5, beyond the box.
    case Icon::person: p.drawEllipse(QPointF(12, 8), 3.8, 3.8); p.drawArc(QRectF(4.5, 13.5, 15, 14), 0, 180 * 16); break;
    case Icon::group:  // two people, the second behind the first
      p.drawEllipse(QPointF(9.5, 8.5), 3.2, 3.2);
      p.drawArc(QRectF(3, 14, 13, 12), 0, 180 * 16);
      // The second head starts at -60 degrees and spans 240, which leaves it open from 180 to 300
      // degrees, on the side of the first person.
      p.drawArc(QRectF(13.2, 5.3, 6.4, 6.4), -60 * 16, 240 * 16);
      p.drawArc(QRectF(14.5, 14, 7.5, 12), 0, 90 * 16);
      break;
    case Icon::bell:
      p.drawPolyline(QPolygonF({{5, 17}, {6.5, 15}, {6.5, 10.5}}));
      p.drawArc(QRectF(6.5, 4.5, 11, 12), 0, 180 * 16);
      p.drawPolyline(QPolygonF({{17.5, 10.5}, {17.5, 15}, {19, 17}, {5, 17}})); line(p, 10, 20, 14, 20);
      break;
    case Icon::star: {
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // The first point is the upper tip at (12, 4), since -90 degrees points up where y grows
        // downwards. Steps of 36 degrees then alternate between the outer radius 8.5 and the inner
        // radius 3.8.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? 3.8 : 8.5;
        star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
    case Icon::reply:
      p.drawPolyline(QPolygonF({{10, 6}, {4, 12}, {10, 18}}));
      p.drawPolyline(QPolygonF({{4, 12}, {14, 12}, {19, 15}, {20, 19}}));
      break;
    // The exact mirror image of reply, each x being 24 minus the one there, so the two have to
    // change together.
    case Icon::forward:
      p.drawPolyline(QPolygonF({{14, 6}, {20, 12}, {14, 18}}));
      p.drawPolyline(QPolygonF({{20, 12}, {10, 12}, {5, 15}, {4, 19}}));
      break;
    case Icon::pin:
      p.drawPolygon(QPolygonF({{9, 4}, {15, 4}, {14, 11}, {17, 14}, {7, 14}, {10, 11}})); line(p, 12, 14, 12, 20.5);
      break;
    case Icon::chat:
      p.drawPolygon(QPolygonF({{4, 5}, {20, 5}, {20, 16}, {9, 16}, {5, 20}, {5, 16}, {4, 16}}));
      break;
    case Icon::camera:
      p.drawRoundedRect(QRectF(3, 7, 18, 12.5), 2, 2); p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
      p.drawPolyline(QPolygonF({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}}));
      break;
    case Icon::mic:
      p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3); p.drawArc(QRectF(5.5, 6, 13, 11.5), 180 * 16, 180 * 16);
      line(p, 12, 17.5, 12, 21);
      break;
    case Icon::image:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
      p.drawPolyline(QPolygonF({{4, 17}, {9, 12}, {13, 16}, {15.5, 13.5}, {20, 18}}));
      p.drawEllipse(QPointF(15.5, 8.5), 1.3, 1.3);
      break;
    case Icon::file:
      p.drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}})); p.drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
      break;
    case Icon::logout:
      p.drawPolyline(QPolygonF({{13, 4}, {5, 4}, {5, 20}, {13, 20}})); line(p, 10, 12, 20, 12);
      p.drawPolyline(QPolygonF({{16.5, 8.5}, {20, 12}, {16.5, 15.5}}));
      break;
    case Icon::lock:
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2); p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
      // The shackle's half ellipse ends at y = 10 and the body starts at 10.5; these short legs
      // close the gap.
      line(p, 8, 10, 8, 10.5); line(p, 16, 10, 16, 10.5);
      break;
    case Icon::fingerprint:
      p.drawArc(QRectF(4, 3, 16, 16), 20 * 16, 140 * 16);
      p.drawArc(QRectF(7, 6, 10, 10), 0, 180 * 16);
      line(p, 7, 11, 7, 15.5); line(p, 17, 11, 17, 17);
      p.drawArc(QRectF(9.5, 8.5, 5, 5), 0, 180 * 16);
      line(p, 9.5, 11, 9.5, 19); line(p, 14.5, 11, 14.5, 20.5); line(p, 12, 13, 12, 21);
      break;
    case Icon::backspace:
      p.drawPolygon(QPolygonF({{8, 5}, {21, 5}, {21, 19}, {8, 19}, {2, 12}}));
      line(p, 11, 9, 17, 15); line(p, 17, 9, 11, 15);
      break;
    case Icon::remove: line(p, 5, 12, 19, 12); break;
    case Icon::videocam:
      p.drawRoundedRect(QRectF(3, 6, 13, 12), 2, 2);
      p.drawPolygon(QPolygonF({{16, 10.5}, {21, 7.5}, {21, 16.5}, {16, 13.5}}));
      break;
    case Icon::table:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
      line(p, 3.5, 9.5, 20.5, 9.5); line(p, 3.5, 14.5, 20.5, 14.5); line(p, 12, 4.5, 12, 19.5);
      break;
    case Icon::wallet:
      p.drawRoundedRect(QRectF(3.5, 6, 17, 13.5), 2, 2);
      p.drawPolyline(QPolygonF({{5, 6}, {15, 3.5}, {16, 6}}));
      p.drawRoundedRect(QRectF(14, 10.5, 6.5, 4.5), 1.5, 1.5);
      break;
    case Icon::download:
      line(p, 12, 3.5, 12, 15); p.drawPolyline(QPolygonF({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}));
      p.drawPolyline(QPolygonF({{4.5, 16}, {4.5, 20}, {19.5, 20}, {19.5, 16}}));
      break;
    case Icon::moreHoriz:
      for (qreal x : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(x, 12), 1.2, 1.2);
      break;
    case Icon::apps:
      for (qreal y : {5.0, 12.0, 19.0}) {
        for (qreal x : {5.0, 12.0, 19.0}) p.drawRect(QRectF(x - 1.5, y - 1.5, 3, 3));
      }
      break;
    case Icon::visibility:
    case Icon::visibilityOff: {
      QPainterPath eye(QPointF(2.5, 12));
      // A quadratic curve goes only half the way to its control point: with the control at y = 2.5
      // the upper lid peaks at 7.25. The lower lid mirrors it at 16.75.
      eye.quadTo(QPointF(12, 2.5), QPointF(21.5, 12));
      eye.quadTo(QPointF(12, 21.5), QPointF(2.5, 12));
      p.drawPath(eye);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      // Both icons share the eye; only the stroke tells them apart.
      if (icon == Icon::visibilityOff) line(p, 4, 4, 20, 20);
      break;
    }
    case Icon::history:
      // The negative span runs clockwise: from 200 degrees over 310 to 250, leaving a gap of 50
      // degrees at the lower left. The arrowhead sits at the start of the arc.
      p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
      p.drawPolyline(QPolygonF({{2.5, 9.5}, {4.6, 14}, {8, 11}}));
      p.drawPolyline(QPolygonF({{12, 8}, {12, 12}, {15, 14}}));
      break;
    case Icon::storage:
      for (qreal y : {4.5, 10.0, 15.5}) {
        p.drawRoundedRect(QRectF(4, y, 16, 4.5), 1.2, 1.2);
        p.drawPoint(QPointF(7, y + 2.25));
      }
      break;
    case Icon::sync:
      // Two arcs of 150 degrees leave gaps of 30 degrees between them. The arrowheads sit at 30
      // and 210 degrees, and the second is the first turned by half a circle.
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
      p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({{14.5, 3.5}, {18.1, 8.5}, {20.5, 4.5}}));
      p.drawPolyline(QPolygonF({{9.5, 20.5}, {5.9, 15.5}, {3.5, 19.5}}));
      break;
    case Icon::block:
      p.drawEllipse(QPointF(12, 12), 8, 8);
      line(p, 6.3, 6.3, 17.7, 17.7);
      break;
    case Icon::musicNote:
      p.drawEllipse(QPointF(9, 17), 3, 2.5);
      p.drawPolyline(QPolygonF({{12, 17}, {12, 4.5}, {18, 7}}));
      break;
    case Icon::volumeOff:
      p.drawPolygon(QPolygonF({{4, 9.5}, {8, 9.5}, {12.5, 5.5}, {12.5, 18.5}, {8, 14.5}, {4, 14.5}}));
      line(p, 15.5, 9.5, 20.5, 14.5);
      line(p, 20.5, 9.5, 15.5, 14.5);
      break;
    case Icon::personAdd:
      p.drawEllipse(QPointF(9.5, 8), 3.6, 3.6); p.drawArc(QRectF(2.5, 13.5, 14, 14), 0, 180 * 16);
      line(p, 19, 6.5, 19, 13.5); line(p, 15.5, 10, 22.5, 10);
      break;
    case Icon::list:
      for (qreal y : {6.5, 12.0, 17.5}) {
        p.drawPoint(QPointF(4.5, y));
        line(p, 8.5, y, 20, y);
      }
      break;
    case Icon::phone: phoneHandset(p); break;
    case Icon::wallpaper:
      p.drawPolyline(QPolygonF({{3.5, 9}, {3.5, 3.5}, {9, 3.5}}));
      p.drawPolyline(QPolygonF({{15, 3.5}, {20.5, 3.5}, {20.5, 9}}));
      p.drawPolyline(QPolygonF({{20.5, 15}, {20.5, 20.5}, {15, 20.5}}));
      p.drawPolyline(QPolygonF({{9, 20.5}, {3.5, 20.5}, {3.5, 15}}));
      p.drawPolyline(QPolygonF({{7, 16.5}, {10, 12.5}, {12.5, 15.5}, {14, 14}, {17, 16.5}}));
      p.drawEllipse(QPointF(15, 8.5), 1.2, 1.2);
      break;
    case Icon::attach: {
      QPainterPath clip;
      clip.moveTo(16.5, 6.5);
      clip.lineTo(8.5, 14.5);
      clip.arcTo(QRectF(6.5, 12.5, 4.5, 4.5), 225, 180);
      clip.lineTo(17.5, 8.5);
      clip.arcTo(QRectF(14, 3.5, 6.5, 6.5), 45, 180);
      clip.lineTo(5.5, 15);
      clip.arcTo(QRectF(3, 13, 8.5, 8.5), 225, 180);
      clip.lineTo(19, 10);
      p.drawPath(clip);
      break;
    }
    case Icon::lockOpen:
      // The shackle swung up: its right leg no longer reaches the body.
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2); p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
      line(p, 8, 8, 8, 10.5);
      break;
    case Icon::emoji:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawPoint(QPointF(9, 10));
      p.drawPoint(QPointF(15, 10));
      p.drawArc(QRectF(7.5, 9, 9, 8), 200 * 16, 140 * 16);
      break;
    case Icon::textFields:
      line(p, 3.5, 5.5, 13.5, 5.5); line(p, 8.5, 5.5, 8.5, 19);
      line(p, 14, 11, 20.5, 11); line(p, 17.25, 11, 17.25, 19);
      line(p, 3.5, 21.5, 20.5, 21.5);
      break;
    case Icon::textFormat:
      p.drawPolyline(QPolygonF({{6.5, 16}, {12, 3.5}, {17.5, 16}})); line(p, 8.5, 11.5, 15.5, 11.5);
      line(p, 5, 20.5, 19, 20.5);
      break;
    case Icon::cleaning:
      line(p, 16.5, 3, 13, 11);
      p.drawPolygon(QPolygonF({{8, 11}, {18, 11}, {19.5, 20.5}, {5.5, 20.5}}));
      line(p, 10, 15.5, 9.5, 20.5); line(p, 14, 15.5, 14.5, 20.5);
      break;
    case Icon::play:
      // This icon is filled in the pen's colour. The brush stays set until paintIcon restores the
      // painter.
      p.setBrush(p.pen().color());
      p.drawPolygon(QPolygonF({{8, 5}, {19, 12}, {8, 19}}));
      break;
    case Icon::map: {
      QPainterPath pin;
      pin.moveTo(12, 21);
      pin.cubicTo(6, 14, 5, 11, 5, 9);
      // Goes clockwise over the top from (5, 9) to (19, 9), joining the two sides that meet in the
      // tip at (12, 21).
      pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
      pin.cubicTo(19, 11, 18, 14, 12, 21);
      p.drawPath(pin);
      p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
      break;
    }
    case Icon::touch:
      p.drawEllipse(QPointF(12, 8), 4, 4);
      line(p, 12, 8, 12, 20);
      p.drawPolyline(QPolygonF({{8.5, 16.5}, {12, 20}, {15.5, 16.5}}));
      break;
    case Icon::moreVert:
      for (qreal y : {6.0, 12.0, 18.0}) p.drawEllipse(QPointF(12, y), 1.2, 1.2);
      break;
    case Icon::formatSize:
      // A letter with the up and down arrows of its size.
      line(p, 3, 5, 13, 5); line(p, 8, 5, 8, 19.5);
      line(p, 18, 5.5, 18, 18.5);
      p.drawPolyline(QPolygonF({{15.5, 8}, {18, 5.5}, {20.5, 8}}));
      p.drawPolyline(QPolygonF({{15.5, 16}, {18, 18.5}, {20.5, 16}}));
      break;
    case Icon::palette: {
      QPainterPath board(QPointF(12, 3));
      board.cubicTo(7, 3, 3, 7, 3, 12);
      board.cubicTo(3, 17, 7, 21, 12, 21);
      board.cubicTo(13.4, 21, 14, 20.1, 14, 19);
      board.cubicTo(14, 17.6, 13, 17.1, 13, 16);
      board.cubicTo(13, 15, 13.9, 14.5, 15, 14.5);
      board.lineTo(17, 14.5);
      board.cubicTo(19.4, 14.5, 21, 13, 21, 11);
      board.cubicTo(21, 6.6, 17, 3, 12, 3);
      p.drawPath(board);
      for (const QPointF& dot : {QPointF(7.5, 11.5), QPointF(9.5, 7.5), QPointF(14.5, 7.5), QPointF(17, 10.5)})
        p.drawPoint(dot);
      break;
    }
    case Icon::globe:
      p.drawEllipse(QPointF(12, 12), 9, 9); p.drawEllipse(QPointF(12, 12), 4, 9);
      line(p, 3, 12, 21, 12); line(p, 4.5, 7.5, 19.5, 7.5); line(p, 4.5, 16.5, 19.5, 16.5);
      break;
    case Icon::tab:
      p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
      p.drawPolyline(QPolygonF({{3, 9.5}, {13, 9.5}, {13, 5}}));
      break;
    case Icon::desktopWindow:
      p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2); line(p, 3, 8.5, 21, 8.5);
      break;
    case Icon::shieldCheck: {
      QPainterPath shield(QPointF(12, 3));
      shield.lineTo(19.5, 6);
      shield.lineTo(19.5, 11.5);
      shield.cubicTo(19.5, 16, 16.2, 19.6, 12, 21);
      shield.cubicTo(7.8, 19.6, 4.5, 16, 4.5, 11.5);
      shield.lineTo(4.5, 6);
      shield.closeSubpath();
      p.drawPath(shield);
      p.drawPolyline(QPolygonF({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}));
      break;
    }
    case Icon::magicWand:
      line(p, 4, 20, 14.5, 9.5);
      for (const QPointF& c : {QPointF(17.5, 5), QPointF(19.5, 11.5), QPointF(11.5, 4)}) {
        line(p, c.x() - 1.5, c.y(), c.x() + 1.5, c.y());
        line(p, c.x(), c.y() - 1.5, c.x(), c.y() + 1.5);
      }
      break;
    case Icon::spaceBar: p.drawPolyline(QPolygonF({{4, 10}, {4, 15}, {20, 15}, {20, 10}})); break;
    case Icon::paste:
      p.drawRoundedRect(QRectF(5, 4.5, 14, 16.5), 1.5, 1.5); p.drawRoundedRect(QRectF(9, 2.5, 6, 4), 1, 1);
      break;
    case Icon::dataUsage:
      // Both rings start at 60 degrees and span 300, so their gaps line up at the upper right.
      p.drawArc(QRectF(3.5, 3.5, 17, 17), 60 * 16, 300 * 16);
      p.drawArc(QRectF(7.5, 7.5, 9, 9), 60 * 16, 300 * 16);
      break;
    case Icon::printer:
      p.drawRoundedRect(QRectF(3.5, 9, 17, 8), 1.5, 1.5); p.drawRect(QRectF(7, 3.5, 10, 5.5));
      p.drawRect(QRectF(7, 14, 10, 6.5));
      break;
    case Icon::mailRead:
      p.drawPolygon(QPolygonF({{3, 10}, {12, 4}, {21, 10}, {21, 20}, {3, 20}}));
      p.drawPolyline(QPolygonF({{3, 10}, {12, 15.5}, {21, 10}}));
      break;
    case Icon::viewAgenda:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 6.5), 1.5, 1.5); p.drawRoundedRect(QRectF(3.5, 13, 17, 6.5), 1.5, 1.5);
      break;
    case Icon::volumeUp:
      p.drawPolygon(QPolygonF({{3.5, 9.5}, {7.5, 9.5}, {12, 5.5}, {12, 18.5}, {7.5, 14.5}, {3.5, 14.5}}));
      // The waves span -60 to 60 degrees and so open away from the loudspeaker, to the right.
      p.drawArc(QRectF(11, 8.5, 6, 7), -60 * 16, 120 * 16);
      p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
      break;
    case Icon::micOff:
      p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3); p.drawArc(QRectF(5.5, 6, 13, 11.5), 180 * 16, 180 * 16);
      line(p, 12, 17.5, 12, 21); line(p, 4, 4, 20, 20);
      break;
    case Icon::videocamOff:
      p.drawRoundedRect(QRectF(3, 7, 12.5, 10), 2, 2);
      p.drawPolygon(QPolygonF({{15.5, 10.5}, {21, 7.5}, {21, 16.5}, {15.5, 13.5}}));
      line(p, 3, 3, 21, 21);
      break;
    case Icon::phoneInTalk:
      // The transforms apply to a point in reverse order: (11, 11) goes to the origin, is scaled
      // by 0.9 and lands on (12, 12). Restoring before the arcs keeps them in the usual units and
      // at the full pen width.
      p.save();
      p.translate(12, 12);
      p.scale(0.9, 0.9);
      p.translate(-11, -11);
      phoneHandset(p);
      p.restore();
      // Both waves are lower left quarters of circles around (17, 7), so they face the handset.
      p.drawArc(QRectF(9, -1, 16, 16), 180 * 16, 90 * 16);
      p.drawArc(QRectF(12.5, 2.5, 9, 9), 180 * 16, 90 * 16);
      break;
    case Icon::closeFullscreen:
      p.drawPolyline(QPolygonF({{4, 14}, {10, 14}, {10, 20}})); line(p, 10, 14, 3.5, 20.5);
      p.drawPolyline(QPolygonF({{14, 4}, {14, 10}, {20, 10}})); line(p, 14, 10, 20.5, 3.5);
      break;
    case Icon::openInFull:
      p.drawPolyline(QPolygonF({{3.5, 10}, {3.5, 3.5}, {10, 3.5}})); line(p, 3.5, 3.5, 10, 10);
      p.drawPolyline(QPolygonF({{20.5, 14}, {20.5, 20.5}, {14, 20.5}})); line(p, 20.5, 20.5, 14, 14);
      break;
    case Icon::bluetoothAudio:
      p.drawPolyline(QPolygonF({{4, 8}, {14, 16}, {9, 20}, {9, 4}, {14, 8}, {4, 16}}));
      p.drawArc(QRectF(13, 8, 6, 8), -60 * 16, 120 * 16);
      p.drawArc(QRectF(13, 5, 10, 14), -60 * 16, 120 * 16);
      break;
    case Icon::headphones:
      p.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
      p.drawRoundedRect(QRectF(4, 13, 4, 7), 1.5, 1.5); p.drawRoundedRect(QRectF(16, 13, 4, 7), 1.5, 1.5);
      line(p, 4, 12, 4, 14); line(p, 20, 12, 20, 14);
      break;
    case Icon::cameraSwitch:
      p.drawRoundedRect(QRectF(3, 7, 18, 12.5), 2, 2);
      p.drawPolyline(QPolygonF({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}}));
      // The same pair of arcs as in sync, on a smaller circle inside the camera body.
      p.drawArc(QRectF(8.5, 9.5, 7, 7), 30 * 16, 150 * 16); p.drawArc(QRectF(8.5, 9.5, 7, 7), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({{14.5, 10}, {15.3, 11.7}, {13.4, 12}}));
      p.drawPolyline(QPolygonF({{9.5, 16}, {8.7, 14.3}, {10.6, 14}}));
      break;
    case Icon::callEnd: {
      QPainterPath handset(QPointF(3.5, 14.5));
      handset.cubicTo(QPointF(8, 8.5), QPointF(16, 8.5), QPointF(20.5, 14.5));
      handset.lineTo(QPointF(17, 16.5));
      handset.lineTo(QPointF(15.5, 13.5));
      handset.cubicTo(QPointF(13, 12.5), QPointF(11, 12.5), QPointF(8.5, 13.5));
      handset.lineTo(QPointF(7, 16.5));
      handset.closeSubpath();
      p.drawPath(handset);
      break;
    }
  }
}

}  // namespace

// Fits the icon to the box in each direction separately, so a box that is not square distorts it.
// Painter state is saved and restored, leaving the caller's pen, brush and transform as they were.
void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color) {
  if (icon == Icon::none) return;
  const bool pointsAlongTheLine =
      icon == Icon::arrowBack || icon == Icon::chevronRight || icon == Icon::forward || icon == Icon::reply;
  // The layout direction is known only when painting goes straight to a widget. On an image or a
  // pixmap the cast gives null and the icon is not mirrored.
  const auto* widget = dynamic_cast<const QWidget*>(p.device());
  const bool mirrored = pointsAlongTheLine && widget && widget->layoutDirection() == Qt::RightToLeft;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  // Turns x into 24 - x within the box: the tip of chevronRight at 15.5 lands at 8.5. It has to
  // follow the scaling, since 24 is in icon units.
  if (mirrored) {
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  // The width is in icon units and scales with the box: 2 pixels in a box of 24, 1 pixel in a box
  // of 12.
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  paintIconPath(p, icon);
  p.restore();
}

namespace {

struct LaidText {
  QList<QTextLine> lines;
  qreal height = 0;
};

// Lays the text out in a QTextLayout owned by the caller; the last allowed line
// is replaced by an elided copy when the text goes on.
qreal layoutLines(QTextLayout& layout, qreal width, int maxLines, QString* elidedLast, int* lineCount) {
  // Returns the summed height of the lines kept. A maxLines of zero or less sets no limit; the
  // loop then ends when createLine finds no text left and gives an invalid line.
  layout.beginLayout();
  qreal y = 0;
  int count = 0;
  *elidedLast = QString();
  while (true) {
    QTextLine l = layout.createLine();
    if (!l.isValid()) break;
    l.setLineWidth(width);
    l.setPosition(QPointF(0, y));
    y += l.height();
    ++count;
    if (maxLines > 0 && count == maxLines) {
      // Text that ends exactly with the last allowed line needs no ellipsis. If that line starts
      // at 40 and holds 35 of 100 characters, 75 is less than 100, so everything from 40 on is
      // shortened to the width.
      if (l.textStart() + l.textLength() < layout.text().size()) {
        // simplified() folds line breaks and runs of blanks into single spaces, because the rest
        // has to fit on one line.
        const QFontMetricsF fm(layout.font());
        *elidedLast = fm.elidedText(layout.text().mid(l.textStart()).simplified(), Qt::ElideRight, width);
      }
      break;
    }
  }
  layout.endLayout();
  *lineCount = count;
  return y;
}

}  // namespace

// Returns the height the text took, which may be more than the box has: nothing is clipped here.
// Empty text draws nothing and takes no height, as in textHeight.
qreal paintText(QPainter& p, const QRectF& box, const QString& text, const TextStyle& style, Qt::Alignment align,
                int maxLines) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, style.font());
  QTextOption option;
  // textHeight chooses the wrap mode by the same test; if the two differed, rows would be measured
  // for other line breaks than those drawn. A word longer than a line is broken inside.
  option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(align & Qt::AlignHorizontal_Mask);
  layout.setTextOption(option);
  QString elided;
  int count = 0;
  // A single line is shortened before it is laid out, since without wrapping the layout would run
  // past the box.
  if (maxLines == 1) {
    const QFontMetricsF fm(style.font());
    const QString single = fm.elidedText(text, Qt::ElideRight, box.width());
    QTextLayout one(single, style.font());
    one.setTextOption(option);
    const qreal h = layoutLines(one, box.width(), 1, &elided, &count);
    qreal y = box.top();
    if (align & Qt::AlignVCenter) y = box.top() + (box.height() - h) / 2;
    if (align & Qt::AlignBottom) y = box.bottom() - h;
    p.save();
    p.setPen(style.color);
    one.draw(&p, QPointF(box.left(), y));
    p.restore();
    return h;
  }
  const qreal h = layoutLines(layout, box.width(), maxLines, &elided, &count);
  qreal y = box.top();
  // Text of 24 in a box of 40 starts 8 below the top. Text of 50 starts 5 above it and overflows
  // evenly at both ends.
  if (align & Qt::AlignVCenter) y = box.top() + (box.height() - h) / 2;
  p.save();
  p.setPen(style.color);
  p.setFont(style.font());
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine l = layout.lineAt(i);
    // A shortened last line is drawn from its elided copy in place of the laid out one, at the
    // same height. It needs the alignment passed again because drawText knows nothing of the
    // layout's option.
    if (i == count - 1 && !elided.isEmpty()) {
      p.drawText(QRectF(box.left(), y + l.y(), box.width(), l.height()), int(align & Qt::AlignHorizontal_Mask), elided);
    } else {
      l.draw(&p, QPointF(box.left(), y));
    }
  }
  p.restore();
  return h;
}

namespace {

// Text measurements on the UI thread, kept: rows built again (a screen's
// rebuild after a state change) measure the same texts at the same widths,
// and shaping is the costly part of their layout. A measurement depends on
// the text, the font (the application's default family included) and the
// box; an added or removed application font clears them all.
struct Measure {
  QString text;
  QFont font;
  qreal width;  // -1: the advance of one line
  int maxLines;
  // Widths are compared exactly, so a box wider by a fraction of a pixel makes an entry of its
  // own.
  friend bool operator==(const Measure&, const Measure&) = default;
};

// QHash finds this by the argument's type, so it has to stay in the namespace of Measure. Keys
// that compare equal must hash alike, so it may use only fields that the comparison covers.
size_t qHash(const Measure& m, size_t seed = 0) {
  return qHashMulti(seed, m.text, m.font, m.width, m.maxLines);
}

// Bounds the memory the measurements take, whatever the variety of texts.
constexpr qsizetype kMaxMeasures = 4096;

// Null on other threads and without an application; callers then measure without keeping the
// result. Since one thread alone gets the table, it needs no lock.
QHash<Measure, qreal>* uiThreadMeasures() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
  // Created on the first call and connected once to the application's signal. The table is not
  // deleted, so it stays valid until the process ends.
  static QHash<Measure, qreal>* measures = [] {
    auto* kept = new QHash<Measure, qreal>;
    if (auto* gui = qobject_cast<QGuiApplication*>(qApp)) {
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [kept] { kept->clear(); });
    }
    return kept;
  }();
  return measures;
}

// Looks the key up and measures only on a miss. The font handed to compute is the key's own, so
// that a kept value belongs to exactly the font it is filed under.
template <class Compute>
qreal measured(Measure key, Compute compute) {
  QHash<Measure, qreal>* kept = uiThreadMeasures();
  if (!kept) return compute(key.font);
  if (auto it = kept->constFind(key); it != kept->constEnd()) return *it;
  // A full table is emptied as a whole, with no record of which entries were used last; the texts
  // still on screen are measured once more.
  if (kept->size() >= kMaxMeasures) kept->clear();
  // Computed before the insert, because the key, and the font within it, is moved away there.
  const qreal value = compute(key.font);
  kept->insert(std::move(key), value);
  return value;
}

}  // namespace

// Pass the width and maxLines that paintText will get, or the height will not match the drawing.
qreal textHeight(const QString& text, const TextStyle& style, qreal width, int maxLines) {
  if (text.isEmpty()) return 0;
  // A width of zero or less counts as 1. This also keeps box widths apart from the -1 that
  // textWidth puts in its keys.
  const qreal box = std::max<qreal>(width, 1);
  return measured(Measure{text, style.font(), box, maxLines}, [&](const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QString elided;
    int count = 0;
    // The elided copy and the line count are required by the routine but dropped here; only the
    // height is kept.
    return layoutLines(layout, box, maxLines, &elided, &count);
  });
}

// Gives the advance of the text on one line, without wrapping or shortening. The fixed -1 and 0 in
// the key make one entry per text and font.
qreal textWidth(const QString& text, const TextStyle& style) {
  return measured(Measure{text, style.font(), -1, 0},
                  [&](const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); });
}

}  // namespace kit
