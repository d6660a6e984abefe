#include "app_ui_kit/rich_text/painted_text_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace kit {

namespace {
// Room round the text's box for what its glyphs draw outside it (italic and
// accent overhangs, underlines), in device pixels.
constexpr int kMargin = 12;
// Enough for a few screens of text at twice the pixels.
constexpr qsizetype kThreadBudget = 32 * 1024 * 1024;
// A longer text is painted directly.
constexpr qsizetype kLargestPicture = 4 * 1024 * 1024;

// The formats whose glyph and fill blending over an opaque pixel are the same.
bool sameBlending(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// The rectangle of the pixels that differ from `fill` (empty: none).
QRect inkedRect(const QImage& image, quint32 fill) {
  int left = image.width(), right = -1, top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    int first = 0;
    while (first < image.width() && row[first] == fill) ++first;
    if (first == image.width()) continue;
    int last = image.width() - 1;
    while (row[last] == fill) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
}  // namespace

size_t qHash(const PaintedTextKey& k, size_t seed) {
  return qHashMulti(seed, k.text, k.devicePixelRatio, k.fractionX, k.fractionY, k.backdrop.toArgb32(),
                    k.pen.toArgb32(), k.renderHints, k.selectionFrom, k.selectionTo);
}

PaintedTextCache& PaintedTextCache::forThisThread() {
  thread_local PaintedTextCache cache(kThreadBudget);
  return cache;
}

const PaintedTextCache::Entry* PaintedTextCache::find(const PaintedTextKey& key) {
  const auto it = _index.constFind(key);
  if (it == _index.constEnd()) return nullptr;
  _order.splice(_order.begin(), _order, *it);
  return &_order.front();
}

const PaintedTextCache::Entry& PaintedTextCache::keep(Entry entry) {
  _used += entry.image.sizeInBytes();
  _order.push_front(std::move(entry));
  _index.insert(_order.front().key, _order.begin());
  while (_used > _budget && _order.size() > 1) {
    _used -= _order.back().image.sizeInBytes();
    _index.remove(_order.back().key);
    _order.pop_back();
  }
  return _order.front();
}

void PaintedTextCache::paint(QPainter& painter, const QPointF& at, const QSizeF& size, quint64 textKey,
                             const QColor& backdrop, int selectionFrom, int selectionTo, const QColor& selection,
                             const std::function<void(QPainter&, const QPointF&)>& draw) {
  QPaintDevice* device = painter.device();
  const QPaintEngine* engine = painter.paintEngine();
  if (!device || !engine || engine->type() != QPaintEngine::Raster) return draw(painter, at);
  // A widget or pixmap is rasterised into the screen's 32-bit format.
  const QImage::Format format =
      device->devType() == QInternal::Image ? static_cast<QImage*>(device)->format() : QImage::Format_RGB32;
  const qreal dpr = device->devicePixelRatioF();
  const QTransform t = painter.deviceTransform();
  if (!sameBlending(format) || backdrop.alpha() != 255 || painter.opacity() != 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || t.type() > QTransform::TxScale ||
      t.m11() != dpr || t.m22() != dpr || painter.pen().brush().style() != Qt::SolidPattern)
    return draw(painter, at);

  const QPointF origin = t.map(at);
  const QPoint pixel(int(std::floor(origin.x())), int(std::floor(origin.y())));
  const QPointF fraction = origin - QPointF(pixel);
  const PaintedTextKey key{textKey,
                           dpr,
                           fraction.x(),
                           fraction.y(),
                           backdrop.rgba64(),
                           painter.pen().color().rgba64(),
                           int(painter.renderHints()),
                           selectionFrom,
                           selectionTo,
                           selectionFrom != selectionTo ? selection.rgba64() : QRgba64()};
  const Entry* entry = find(key);
  if (entry) {
    ++_hits;
  } else {
    ++_misses;
    const QSize pixels(int(std::ceil(size.width() * dpr + fraction.x())) + 2 * kMargin,
                       int(std::ceil(size.height() * dpr + fraction.y())) + 2 * kMargin);
    if (qsizetype(pixels.width()) * pixels.height() * 4 > kLargestPicture) return draw(painter, at);
    // Opaque throughout: copied onto the device, not blended.
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(backdrop);
    const quint32 fill = *reinterpret_cast<const quint32*>(image.constScanLine(0));
    image.setDevicePixelRatio(dpr);
    {
      QPainter into(&image);
      into.setRenderHints(painter.renderHints());
      into.setPen(painter.pen());
      into.setBrush(painter.brush());
      into.setFont(painter.font());
      draw(into, QPointF((kMargin + fraction.x()) / dpr, (kMargin + fraction.y()) / dpr));
    }
    Entry made{key, {}, {}, false};
    made.inked = inkedRect(image, fill);
    if (!made.inked.isEmpty() && (made.inked.left() == 0 || made.inked.top() == 0 ||
                                  made.inked.right() == pixels.width() - 1 || made.inked.bottom() == pixels.height() - 1))
      made.direct = true;  // the picture may go on past the image
    else if (!made.inked.isEmpty()) {
      made.image = image.copy(made.inked);
      made.image.setDevicePixelRatio(dpr);
    }
    entry = &keep(std::move(made));
  }
  if (entry->direct) return draw(painter, at);
  if (entry->image.isNull()) return;
  // Only the pixels that differ from the backdrop, at the text's origin pixel
  // plus their offset in the image.
  const QPointF topLeft = at + (QPointF(entry->inked.topLeft() - QPoint(kMargin, kMargin)) - fraction) / dpr;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(topLeft, entry->image);
  painter.restore();
}

}  // namespace kit
