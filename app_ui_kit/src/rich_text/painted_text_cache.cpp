#include "app_ui_kit/rich_text/painted_text_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <vector>

namespace kit {

namespace {
// Room round the text's box for what its glyphs draw outside it (italic and
// accent overhangs, underlines), in logical pixels.
constexpr int kMargin = 12;
// Enough for a few screens of text at twice the pixels.
constexpr qsizetype kThreadBudget = 32 * 1024 * 1024;
// A longer text is painted directly.
constexpr qsizetype kLargestPicture = 4 * 1024 * 1024;

// The formats whose glyph and fill blending over an opaque pixel are the same.
bool sameBlending(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

bool whole(qreal v) { return v == std::floor(v); }
QPointF floorOf(const QPointF& p) { return {std::floor(p.x()), std::floor(p.y())}; }

// The fewest logical pixels that are whole device pixels at `dpr` (0: none
// up to 8).
int wholePeriod(qreal dpr) {
  for (int n = 1; n <= 8; ++n)
    if (whole(n * dpr)) return n;
  return 0;
}

// The rectangle of the pixels that differ from `fill` (empty: none). Each row
// is looked at pixel by pixel only outside the columns found so far, and
// compared as a whole between them.
QRect inkedRect(const QImage& image, quint32 fill) {
  const int width = image.width();
  const std::vector<quint32> blank(size_t(width), fill);
  int left = width, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    bool inked = false;
    int x = 0;
    while (x < std::min(left, width) && row[x] == fill) ++x;
    if (x < left && x < width) left = x, inked = true;
    int z = width - 1;
    while (z > right && z >= 0 && row[z] == fill) --z;
    if (z > right) right = z, inked = true;
    if (!inked && left <= right)
      inked = std::memcmp(row + left, blank.data(), size_t(right - left + 1) * sizeof(quint32)) != 0;
    if (!inked) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
}  // namespace

size_t qHash(const PaintedTextKey& k, size_t seed) {
  return qHashMulti(seed, k.text, k.devicePixelRatio, k.atFractionX, k.atFractionY, k.shiftFractionX, k.shiftFractionY, k.phase.x(), k.phase.y(), k.backdrop.toArgb32(),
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

bool PaintedTextCache::seenBefore(const PaintedTextKey& key) {
  // Forgotten all at once when full: a few more pictures painted directly.
  constexpr qsizetype kSeenKept = 4096;
  if (_seen.remove(key)) return true;
  if (_seen.size() >= kSeenKept) _seen.clear();
  _seen.insert(key);
  return false;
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
  const QTransform world = painter.worldTransform(), onDevice = painter.deviceTransform();
  if (!sameBlending(format) || backdrop.alpha() != 255 || painter.opacity() != 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || world.type() > QTransform::TxTranslate ||
      onDevice.type() > QTransform::TxScale || onDevice.m11() != dpr || onDevice.m22() != dpr ||
      painter.pen().brush().style() != Qt::SolidPattern)
    return draw(painter, at);

  // Text is placed in painter, logical and device units, so the picture is
  // the same where the text's origin and the painter's shift keep their parts
  // between pixels and the text moves by whole pixels of each: at a
  // fractional ratio, by whole `period`s of logical pixels.
  const int period = wholePeriod(dpr);
  if (period == 0) return draw(painter, at);
  const QPointF shift(world.dx(), world.dy());
  const QPointF atFraction = at - floorOf(at), shiftFraction = shift - floorOf(shift);
  const QPointF whole = floorOf(at) + floorOf(shift);
  const QPoint phase(int(whole.x() - period * std::floor(whole.x() / period)),
                     int(whole.y() - period * std::floor(whole.y() / period)));
  // The image is painted shifted by `shiftFraction`, the text at `inImage`.
  const QPointF inImage = QPointF(QPoint(kMargin, kMargin) + phase) + atFraction;
  const QPointF imageOnDevice = onDevice.map(at) - (inImage + shiftFraction) * dpr;
  const QPointF imagePixel(std::round(imageOnDevice.x()), std::round(imageOnDevice.y()));
  if (std::abs(imageOnDevice.x() - imagePixel.x()) > 1e-6 || std::abs(imageOnDevice.y() - imagePixel.y()) > 1e-6)
    return draw(painter, at);
  const PaintedTextKey key{textKey,
                           dpr,
                           atFraction.x(),
                           atFraction.y(),
                           shiftFraction.x(),
                           shiftFraction.y(),
                           phase,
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
    // A picture seen once is painted directly: while a text moves between
    // pixels (a smooth scroll) each paint is a new picture.
    if (!seenBefore(key)) return draw(painter, at);
    ++_misses;
    const QSize pixels(int(std::ceil((size.width() + 2 * kMargin + period) * dpr)),
                       int(std::ceil((size.height() + 2 * kMargin + period) * dpr)));
    if (qsizetype(pixels.width()) * pixels.height() * 4 > kLargestPicture) return draw(painter, at);
    // In the device's format and opaque: copied onto it as it is. Painted in
    // memory kept for it (fresh pages cost as much as the copy made of it).
    if (_scratch.format() != format || _scratch.width() < pixels.width() || _scratch.height() < pixels.height())
      _scratch = QImage(_scratch.format() == format ? pixels.expandedTo(_scratch.size()) : pixels, format);
    QImage image(_scratch.bits(), pixels.width(), pixels.height(), _scratch.bytesPerLine(), format);
    image.fill(backdrop);
    const quint32 fill = *reinterpret_cast<const quint32*>(image.constScanLine(0));
    image.setDevicePixelRatio(dpr);
    {
      QPainter into(&image);
      into.setRenderHints(painter.renderHints());
      into.setPen(painter.pen());
      into.setBrush(painter.brush());
      into.setFont(painter.font());
      into.translate(shiftFraction);
      draw(into, inImage);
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
  // Only the pixels that differ from the backdrop, at their place in the image.
  const QPointF topLeft = at + QPointF(entry->inked.topLeft()) / dpr - inImage - shiftFraction;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(topLeft, entry->image);
  painter.restore();
}

}  // namespace kit
