#pragma once
// Painted text kept as pixels. Glyph blits and antialiased underlines cost
// most of a text's paint; a text painted over one opaque colour gives, on any
// backdrop of that colour, the very same pixels, so its picture is painted
// once into an image filled with the colour and copied on later paints. The
// images are kept per thread, least recently used dropped past a byte budget.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRgba64>
#include <QSet>
#include <functional>
#include <list>

class QPainter;

namespace kit {

// What the picture of a text depends on besides the text itself.
struct PaintedTextKey {
  quint64 text = 0;  // the text's identity and revision: a new one for each new layout
  qreal devicePixelRatio = 1;
  // The parts between pixels of the text's origin and of the painter's shift,
  // and where a fractional ratio's pixel grid stands under the origin.
  qreal atFractionX = 0, atFractionY = 0, shiftFractionX = 0, shiftFractionY = 0;
  QPoint phase;
  QRgba64 backdrop, pen;
  int renderHints = 0;
  int selectionFrom = 0, selectionTo = 0;
  QRgba64 selection;
  bool operator==(const PaintedTextKey&) const = default;
};
size_t qHash(const PaintedTextKey& key, size_t seed = 0);

class PaintedTextCache {
 public:
  explicit PaintedTextCache(qsizetype budgetBytes) : _budget(budgetBytes) {}
  // The UI thread's cache (and each other thread's own).
  static PaintedTextCache& forThisThread();

  // Paints `draw(painter, at)` at `at`, over a backdrop of one opaque
  // colour wherever the picture differs from that colour: from the kept
  // image when there is one for `textKey`, `selection`, the painter's state
  // and the origin's parts between pixels; else directly the first time such
  // a picture is painted, and into a new image to keep the second time.
  // `size` is the text's size; `draw` must paint the same picture for the
  // same key. Paints
  // directly when pixels could not be kept the same: a painter that scales
  // other than by the device's ratio, rotates, is translucent, composes other
  // than source over, draws with a pen that is not a solid colour or on a
  // device that is not rasterised; a that is not opaque; a text whose image would be too large, or
  // whose picture reaches the image's margin.
  void paint(QPainter& painter, const QPointF& at, const QSizeF& size, quint64 textKey, const QColor& backdrop,
             int selectionFrom, int selectionTo, const QColor& selection,
             const std::function<void(QPainter&, const QPointF&)>& draw);

  qsizetype usedBytes() const { return _used; }
  int count() const { return int(_order.size()); }
  // Paints from a kept image, and images painted, since the cache was made.
  int hits() const { return _hits; }
  int misses() const { return _misses; }

 private:
  struct Entry {
    PaintedTextKey key;
    QImage image;  // the pixels that differ from the backdrop (a rectangle of them); null: none
    QRect inked;   // where they lie in the painted image, in device pixels
    bool direct = false;  // painted directly, not from an image
  };
  const Entry* find(const PaintedTextKey& key);
  const Entry& keep(Entry entry);
  bool seenBefore(const PaintedTextKey& key);

  qsizetype _budget, _used = 0;
  int _hits = 0, _misses = 0;
  std::list<Entry> _order;  // most recently used first
  QHash<PaintedTextKey, std::list<Entry>::iterator> _index;
  QSet<PaintedTextKey> _seen;  // painted once, not kept yet
  QImage _scratch;             // where pictures are painted before their inked part is kept
};

}  // namespace kit
