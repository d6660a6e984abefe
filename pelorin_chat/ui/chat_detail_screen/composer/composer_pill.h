#pragma once
// The bottom input's pill: the rounded shape in the list-card colour with its
// 0.5 px antialiased border (square top corners and no top border when a
// picker is joined on top). ComposerPillImage draws it once per size, shape,
// colours and pixel ratio into an image and copies the part a repaint needs,
// so a keystroke's repaint of the input does not fill and stroke the whole
// outline again.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace app::composer {

struct ComposerPillLook {
  QSize size;
  bool joined = false;
  QColor fill;
  QColor border;
  bool operator==(const ComposerPillLook&) const = default;
};

// Fills and strokes the pill whose outer edge is `outer`.
void paintComposerPill(QPainter& p, const QRectF& outer, const ComposerPillLook& look);

class ComposerPillImage {
 public:
  // Draws the pill with its top-left corner at `at`; only the painter's clip is touched.
  // Off whole device pixels it fills and strokes the outline instead.
  void paint(QPainter& p, QPoint at, const ComposerPillLook& look);

 private:
  ComposerPillLook _look;
  QImage _image;
};

}  // namespace app::composer
