#pragma once
// Painting helpers of the bubbles that keep a frame cheap: boxes drawn as plain
// rectangles with only their corner bands anti-aliased, and small marks drawn
// once per look into an image that is then copied.

#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;

namespace app {

// A rounded box snapped to whole pixels, with an optional edge line
// (`edgeWidth` wide, centred on the box's outline), drawn from a small sprite of
// the same box: no anti-aliased path is filled per box.
void paintRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QColor& edge = {},
                     qreal edgeWidth = 0);
// The same box as a path (for clipping to it), snapped the same way.
QRectF snappedBox(const QRectF& box);

// Draws `paint` (which paints into a `size` box at the origin) once per `key`
// and device pixel ratio into an image, and copies that image to `box`'s top
// left rounded to whole pixels.
void paintSprite(QPainter& painter, const QRectF& box, const QString& key, const std::function<void(QPainter&)>& paint);

}  // namespace app
