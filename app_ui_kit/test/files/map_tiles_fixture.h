#pragma once
// Drawn street tiles for the map tests and screenshots, and a tile store on
// disk filled with them so that a map draws without any network.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "https_fixture.h"

namespace kit_test {

inline QImage streetTile(int x, int y) {
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(QColor(0xFFF2EFE9));
  QPainter p(&tile);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xFFFFFFFF), 8));
  for (int k = 0; k < 4; ++k) p.drawLine(0, 30 + k * 64 + (x * 13) % 20, 256, 50 + k * 60 + (y * 7) % 20);
  for (int k = 0; k < 3; ++k) p.drawLine(40 + k * 90 + (y * 11) % 30, 0, 20 + k * 95, 256);
  p.setPen(QPen(QColor(0xFFAAD3DF), 18));
  p.drawLine(0, 200 + (x % 3) * 10, 256, 170 + (x % 3) * 10);
  return tile;
}

// Stores the 3 × 3 tiles around the point at the zoom in `folder`, makes it
// the tile store and points the loader at an address that never answers.
inline void seedMapTiles(const QString& folder, double latitude, double longitude, int zoom = 15) {
  QDir().mkpath(folder);
  kit::MapTileCache::setFolderForTest(folder);
  kit::MapTileSettings settings;
  settings.urlTemplate = QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png");
  kit::MapTileLoader::configureShared(settings);
  const kit::MapTileStore store(folder);
  const kit::MapTileId centre = kit::mercatorTileFor(latitude, longitude, zoom);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const kit::MapTileId id{zoom, centre.x + dx, centre.y + dy};
      QFile file(store.fileFor(kit::mapTileUrl(settings.urlTemplate, id)));
      if (file.open(QIODevice::WriteOnly)) file.write(pngBytes(streetTile(id.x, id.y)));
    }
}

}  // namespace kit_test
