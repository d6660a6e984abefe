#pragma once
// The 24-pixel icons of the message menu's rows, painted.

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

enum class MessageMenuIcon {
  copy, quote, star, starFilled, pin, pinFilled, goTo, reply, forward, openInNew, share, map, picture,
  download, printer, eye, checkCircle, pencil, bin,
};

void paintMessageMenuIcon(QPainter& p, MessageMenuIcon icon, const QRectF& box, const QColor& color);

}  // namespace app
