// The location map: the tile of a known point, tiles from a local tile server
// with the application's User-Agent, a failing tile logged and left grey, the
// disk store serving a second run, and no interaction moving the map.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_store.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "https_fixture.h"

namespace {

using kit::LocationMapPreview;
using kit::MapTileId;
using kit::MapTileLoader;

using kit_test::WithApp;
using kit_test::waitUntil;

// A 3 × 3-tile map over London at zoom 15, tiles from the local server.
class MapTest : public ::testing::Test, private WithApp {
 protected:
  // Central London, just west of the zero meridian, so the tile column falls a little left of the
  // middle of the world.
  static constexpr double kLat = 51.5074, kLon = -0.1278;
  // The server member is already listening here, so url() carries its real port. Each test gets
  // its own tile folder and newly configured loader settings.
  void SetUp() override {
    kit::MapTileCache::setFolderForTest(tiles.path());
    kit::MapTileSettings settings;
    settings.urlTemplate = server.url(QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    settings.ssl = server.clientSsl();
    MapTileLoader::configureShared(settings);
  }
  // Finishes pending tile writes while the temporary folder still exists; the folder goes with the
  // fixture, after this.
  void TearDown() override { app::AtomicFileWriter::shared().flushAll(); }
  static QString path(MapTileId t) { return QStringLiteral("/tiles/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y); }
  // A tile in `failing` is simply not served, so the server answers it with its fallback status,
  // 404.
  void serveAll(const QList<MapTileId>& ids, const QList<MapTileId>& failing = {}) {
    for (const MapTileId& t : ids) {
      if (!failing.contains(t)) server.serve(path(t), kit_test::solidPng(QColor(0xFF3070A0), QSize(256, 256)));
    }
  }
  QTemporaryDir tiles;
  // Built after the WithApp base, so the application exists before the first network object.
  kit_test::HttpsFixture server;
};

TEST_F(MapTest, TileOfAKnownPoint) {
  // Zoom 15 has 32768 columns: (180 - 0.1278) / 360 × 32768 = 16372.4, so column 16372. Rows count
  // from the north, so London's 10896 lies above the equator's 16384.
  EXPECT_EQ(kit::mercatorTileFor(kLat, kLon, 15), (MapTileId{15, 16372, 10896}));
  // The point sits on the corner of four tiles, 32768 / 2 = 16384 both ways, and belongs to the
  // south-eastern one.
  EXPECT_EQ(kit::mercatorTileFor(0, 0, 15), (MapTileId{15, 16384, 16384}));
  EXPECT_EQ(kit::mapTileUrl(QStringLiteral("https://t/{z}/{x}/{y}.png"), {15, 1, 2}), QStringLiteral("https://t/15/1/2.png"));
  // The public standard tiles by default, the application's id in the User-Agent.
  const kit::MapTileSettings defaults;
  EXPECT_TRUE(defaults.urlTemplate.startsWith(QStringLiteral("https://tile.openstreetmap.org/")));
  EXPECT_TRUE(defaults.userAgent().contains(QStringLiteral("com.pelorin.chat")));
}

TEST_F(MapTest, TilesFromTheServerWithTheUserAgentAndAFailingOneGrey) {
  ASSERT_TRUE(server.ready());
  LocationMapPreview map(kLat, kLon, 15, false, 36, 56);
  map.resize(600, 400);
  const QList<MapTileId> visible = map.visibleTiles();
  // At 256 px a tile, 600 px needs at least three columns and 400 px at least two rows.
  ASSERT_GE(visible.size(), 6);
  const MapTileId broken = visible.first();  // the top-left corner tile
  serveAll(visible, {broken});
  ASSERT_TRUE(waitUntil([&] {
    // The map is never shown, so grab() is what makes it paint; each pass can pick up the tiles
    // that came in since the last.
    map.grab();
    return map.tilesDrawn() == visible.size() - 1 && MapTileLoader::shared().failed(broken);
  }));
  // One request per tile, although the map was painted many times: neither a loaded tile nor the
  // failed one is asked for again.
  EXPECT_EQ(server.totalRequests(), visible.size());
  for (const QString& agent : server.userAgents()) EXPECT_TRUE(agent.contains(QStringLiteral("(com.pelorin.chat)"))) << agent.toStdString();
  // The corner stays the map's grey; the others show their tiles.
  const QImage shot = map.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(0xFFE0E0E0));
  EXPECT_EQ(QColor(shot.pixel(598, 398)), QColor(0xFF3070A0));
  bool logged = false;
  // The entry may reach the store later than the failure itself, so the store is polled, and the
  // outcome is checked below.
  waitUntil([&] {
    for (const app::LogEntry& e : app::appLogger().store().entries()) {
      // The space after the row keeps a shorter number from matching a longer one: "1089 " is not
      // found in "10896 ".
      logged = logged || (e.label == QStringLiteral("app") && e.message.contains(QStringLiteral("LocationMapPreview tile error")) &&
                          e.message.contains(QStringLiteral("15/%1/%2 ").arg(broken.x).arg(broken.y)));
    }
    return logged;
  });
  EXPECT_TRUE(logged);
  for (const app::LogEntry& e : app::appLogger().store().entries()) {
    if (e.message.contains(QStringLiteral("LocationMapPreview"))) {
      // The entry names the tile by its numbers and must not carry the address.
      EXPECT_FALSE(e.message.contains(QStringLiteral("https://")));
    }
  }
}

TEST_F(MapTest, TheDiskStoreServesTheNextRun) {
  ASSERT_TRUE(server.ready());
  LocationMapPreview map(kLat, kLon, 15, false, 36, 56);
  map.resize(512, 512);
  const QList<MapTileId> visible = map.visibleTiles();
  serveAll(visible);
  ASSERT_TRUE(waitUntil([&] {
    map.grab();
    return map.tilesDrawn() == visible.size();
  }));
  // The files must be on disk before the second map looks for them, or it would ask the server and
  // raise the count.
  app::AtomicFileWriter::shared().flushAll();
  const int asked = server.totalRequests();
  // The store finds a file by the tile's URL, so the second run must keep the same template, port
  // included.
  kit::MapTileSettings settings = MapTileLoader::shared().settings();
  MapTileLoader::configureShared(settings);  // a new run: nothing in memory
  LocationMapPreview again(kLat, kLon, 15, false, 36, 56);
  again.resize(512, 512);
  ASSERT_TRUE(waitUntil([&] {
    again.grab();
    return again.tilesDrawn() == visible.size();
  }));
  EXPECT_EQ(server.totalRequests(), asked);
  // The loader's own count agrees with the server's: nothing was even tried over the network.
  EXPECT_EQ(MapTileLoader::shared().networkRequests(), 0);
}

TEST_F(MapTest, WheelAndDragChangeNothing) {
  QWidget parent;
  auto* map = new LocationMapPreview(kLat, kLon, 15, false, 36, 56, &parent);
  map->resize(300, 200);
  parent.resize(300, 200);
  parent.show();
  const QList<MapTileId> before = map->visibleTiles();
  // 480 is four wheel notches of 120, upwards, enough to change the zoom of a map that listens to
  // the wheel.
  QWheelEvent wheel(QPointF(150, 100), map->mapToGlobal(QPointF(150, 100)), QPoint(), QPoint(0, 480), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(map, &wheel);
  QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  // A move between press and release makes this a drag of 110 px left and 80 px up.
  QTest::mouseMove(map, QPoint(40, 20));
  QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
  QTest::mouseDClick(map, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  EXPECT_EQ(map->zoom(), 15);
  EXPECT_EQ(map->latitude(), kLat);
  EXPECT_EQ(map->longitude(), kLon);
  // The same tiles in the same order also rule out a shift that the centre and zoom would not
  // show.
  EXPECT_EQ(map->visibleTiles(), before);
}

}  // namespace
