#pragma once
// The product logo (a white chat bubble on the accent circle), painted at any
// size so that it stays sharp at every scale; the program icon shows the same
// drawing.

#include <QRectF>

class QPainter;

namespace app {

void paintProductLogo(QPainter& painter, const QRectF& bounds);

}  // namespace app
