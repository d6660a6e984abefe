#pragma once
// The composer geometry log of the debug switch "debug_composer_geometry":
// one line with the pill, row and field rectangles (global coordinates, one
// decimal, "n/a" when not laid out), the text scale, the inset, the window
// size, the text length and whether the text holds a line feed. The composer
// writes it under the topic "[ComposerGeom]" only when it changed.

#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

namespace app::composer {

QString geomRect(const std::optional<QRectF>& rect);

struct ComposerGeometry {
  std::optional<QRectF> pill, row, field;
  double textScale = 1;
  double systemScale = 1;
  double bottomInset = 0;
  QSize window;
  int length = 0;
  bool multiline = false;
};
QString composerGeometryLine(const ComposerGeometry& g);

}  // namespace app::composer
