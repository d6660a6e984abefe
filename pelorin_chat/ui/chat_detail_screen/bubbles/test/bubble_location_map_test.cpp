// A location bubble's map: a 1.6 : 1 box over the bubble's width, drawn from
// the map tiles (here from the disk store, no network) inside the bubble's
// rounded corners, and a tap on it that is the map's except in selection mode.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "map_tiles_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

class BubbleLocationMapTest : public test::BubbleTestBase {};

TEST_F(BubbleLocationMapTest, TheMapIsDrawnFromTheTilesAndTakesTheTap) {
  QTemporaryDir dir;
  kit_test::seedMapTiles(dir.path() + "/MapTiles", 52.5, 13.4);
  const ChatMessage m = bubbleMessage("loc", "", false, [](auto& f) { f.meta = test::locationMeta(); });
  MessageBubbleInputs in;
  MessageBubbleRow row(m, in, texts);
  const auto layout = row.computeLayout(env);
  const MessageBubbleGeometry& g = bubbleGeometry(*layout);
  ASSERT_FALSE(g.locationMap.isEmpty());
  EXPECT_DOUBLE_EQ(g.locationMap.width(), g.bubble.width());  // media: the whole bubble width
  EXPECT_NEAR(g.locationMap.width() / g.locationMap.height(), 1.6, 0.01);
  EXPECT_EQ(row.hitAt(g.locationMap.center(), *layout).part, BubbleHitPart::locationMap);
  EXPECT_EQ(row.hitAt(g.bubble.bottomLeft() + QPointF(20, -10), *layout).part, BubbleHitPart::bubble);  // the name row

  // Grey while the tiles load, then the street tiles (the corner of the map is a tile's colour).
  const QPoint corner = (g.locationMap.topLeft() + QPointF(20, 20)).toPoint();
  const auto paint = [&] {
    QImage image(int(env.width), int(layout->height) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    row.paint(p, QRectF(0, 0, env.width, layout->height), *layout, env);
    p.end();
    return image;
  };
  EXPECT_EQ(paint().pixelColor(corner), QColor(0xE0, 0xE0, 0xE0));
  QElapsedTimer waited;
  waited.start();
  QImage drawn = paint();
  while (drawn.pixelColor(corner) == QColor(0xE0, 0xE0, 0xE0) && waited.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    drawn = paint();
  }
  const QColor tile = drawn.pixelColor(corner);
  EXPECT_TRUE(tile == QColor(0xF2, 0xEF, 0xE9) || tile == QColor(Qt::white) || tile == QColor(0xAA, 0xD3, 0xDF))
      << tile.name().toStdString();
  EXPECT_EQ(kit::MapTileLoader::shared().networkRequests(), 0);
  // The map stays inside the bubble's rounded corners.
  EXPECT_EQ(drawn.pixelColor((g.bubble.topLeft() + QPointF(1, 1)).toPoint()), QColor(Qt::white));

  // In selection mode the map takes no tap of its own.
  in.selectionMode = true;
  MessageBubbleRow selecting(m, in, texts);
  const auto selectingLayout = selecting.computeLayout(env);
  EXPECT_NE(selecting.hitAt(bubbleGeometry(*selectingLayout).locationMap.center(), *selectingLayout).part,
            BubbleHitPart::locationMap);
}

}  // namespace
