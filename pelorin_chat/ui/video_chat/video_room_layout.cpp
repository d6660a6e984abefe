/*
 * Computes rectangles and sizes for the room page from plain numbers, without touching a widget.
 * Tile sizes that would fall below zero are held at zero, so a tiny body gives empty tiles, not
 * negative ones. Results may be fractional.
 */
#include "ui/video_chat/video_room_layout.h"

#include <algorithm>
#include <cmath>

namespace app {

RoomTileLayout roomTileLayout(int count, QSizeF body) {
  RoomTileLayout out;
  if (count <= 0) return out;
  if (count == 1) {
    out.tiles << QRectF(QPointF(0, 0), body);
    out.contentHeight = body.height();
    return out;
  }
  const qreal m = kRoomTileMargin, g = kRoomTileGap;
  const qreal w = std::max<qreal>(0, body.width() - 2 * m);
  const qreal h = std::max<qreal>(0, body.height() - 2 * m);
  if (count == 2) {
    const qreal each = std::max<qreal>(0, (h - g) / 2);
    out.tiles << QRectF(m, m, w, each) << QRectF(m, m + each + g, w, each);
    out.contentHeight = body.height();
    return out;
  }
  if (count <= 6) {
    const int rows = (count + 1) / 2;
    const qreal rowHeight = std::max<qreal>(0, (h - g * (rows - 1)) / rows);
    const qreal half = std::max<qreal>(0, (w - g) / 2);
    for (int i = 0; i < count; ++i) {
      const int row = i / 2;
      const qreal y = m + row * (rowHeight + g);
      // With 5 feeds there are 3 rows, and i = 4 is alone in row 2 at full width.
      const bool alone = i == count - 1 && count % 2 == 1;
      if (alone) {
        out.tiles << QRectF(m, y, w, rowHeight);
      } else {
        out.tiles << QRectF(m + (i % 2) * (half + g), y, half, rowHeight);
      }
    }
    out.contentHeight = body.height();
    return out;
  }
  // Cells of ((w − 16) / 3) × ((h − 16) / 3): three rows fill the view.
  const qreal cellW = std::max<qreal>(0, (w - 2 * g) / 3);
  const qreal cellH = std::max<qreal>(0, (h - 2 * g) / 3);
  // Rounds up: 7 feeds give 3 rows, 10 give 4.
  const int rows = (count + 2) / 3;
  for (int i = 0; i < count; ++i) {
    out.tiles << QRectF(m + (i % 3) * (cellW + g), m + (i / 3) * (cellH + g), cellW, cellH);
  }
  out.contentHeight = 2 * m + rows * cellH + (rows - 1) * g;
  // Nine tiles add up to the body height except for floating-point error; the half point keeps
  // that error from turning scrolling on.
  out.scrolls = out.contentHeight > body.height() + 0.5;
  return out;
}

QRectF cameraOffCardRect(QSizeF tile, bool firstTile) {
  const qreal left = 12, top = firstTile ? 48 : 12;
  QSizeF card(120, 120.0 * 16 / 9);
  const QSizeF room(std::max<qreal>(0, tile.width() - left - 12), std::max<qreal>(0, tile.height() - top - 12));
  if (card.width() > room.width() || card.height() > room.height()) card = card.scaled(room, Qt::KeepAspectRatio);
  return QRectF(QPointF(left, top), card);
}

// A 180 × 200 tile gives 92; a 100 × 100 one gives 12, raised to 40.
qreal audioTileAvatarSize(QSizeF tile) { return std::clamp(std::min(tile.width(), tile.height()) - 88, qreal(40), qreal(120)); }

QRectF minimizeButtonRect(QPointF origin) { return QRectF(origin.x() + 8, origin.y(), 40, 40); }

qreal previewReserve(const PreviewReserveInputs& in) {
  if (in.audioOnly || in.selfViewMinimised) return 0;
  const qreal w = in.regionWidth;
  // The self-view beside the 120-wide centred avatar, with 8 to spare.
  if (w - 12 - in.selfView.width() >= (w + 120) / 2 + 8) return 0;
  // The overlap of the region's bottom with the self-view's top, plus 8. Region 600, body 800,
  // offset 100 and self-view height 150: 600 − 550 + 8 = 58.
  const qreal r = (in.topInset + in.regionHeight) - (in.bodyHeight - in.selfViewBottomOffset - in.selfView.height()) + 8;
  return r > 0 ? r : 0;
}

qreal waitingContentHeight(qreal regionHeight, qreal reserve) { return std::max(regionHeight, 240 + reserve); }

}  // namespace app
