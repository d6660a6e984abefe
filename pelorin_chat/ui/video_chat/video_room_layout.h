#pragma once
// The geometry of the room page as plain functions: where the tiles go for a
// number of feeds, the camera-off card inside a tile, the audio tile's
// avatar, the minimise button, and the room the waiting view keeps free for
// the self-view.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace app {

inline constexpr qreal kRoomTileMargin = 12;
inline constexpr qreal kRoomTileGap = 8;

// The tiles of a room body: one tile edge to edge; two stacked; three to six
// in rows of two (an odd last tile takes its row); seven or more in a
// 3-column grid whose cells make 3 × 3 fill the body, scrolling. From two
// tiles on, 12 from the edges and 8 apart.
struct RoomTileLayout {
  QList<QRectF> tiles;  // in the content's coordinates
  qreal contentHeight = 0;
  bool scrolls = false;
};
RoomTileLayout roomTileLayout(int count, QSizeF body);

// The camera-off card over a remote tile: 120 × 120·16/9, 12 in from the
// left and top (48 from the top on the first tile), shrunk to fit a smaller tile.
QRectF cameraOffCardRect(QSizeF tile, bool firstTile);
// The avatar of an audio tile: the shorter side − 88, held to 40..120.
qreal audioTileAvatarSize(QSizeF tile);
// The round minimise button: 40 × 40 at origin.x + 8, origin.y.
QRectF minimizeButtonRect(QPointF origin);

// The room the waiting view keeps under its avatar for the self-view, and the
// height its scrolling content takes.
struct PreviewReserveInputs {
  bool audioOnly = false;
  bool selfViewMinimised = false;
  QSizeF selfView;        // the self-view's box
  qreal regionWidth = 0;
  qreal regionHeight = 0;  // the top region's height
  qreal topInset = 0;
  qreal bodyHeight = 0;    // the page body's height
  qreal selfViewBottomOffset = 0;
};
qreal previewReserve(const PreviewReserveInputs& in);
// max(region height, 240 + reserve).
qreal waitingContentHeight(qreal regionHeight, qreal reserve);

}  // namespace app
