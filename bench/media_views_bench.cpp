// Avatars and the location map, offscreen:
// - PaintAvatarRowsFromMemory: one chat-list row's avatar (radius 24, online
//   dot) per iteration, cycling over 1,000 network avatars whose pictures are
//   decoded and in the memory cache; under 20 µs each.
// - PaintMapPreviewFromDiskCache: a 512 × 512 preview (3 × 3 tiles) from its
//   creation to the frame with all nine tiles, every tile read from the map
//   tile store on disk (nothing in memory); under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "https_fixture.h"

namespace {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "media_views_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

using kit_test::waitUntil;
const auto png = kit_test::pngBytes;

QString avatarUrl(int i) { return QStringLiteral("https://avatars.invalid/u%1.png").arg(i); }

// 1,000 avatars stored on disk by an earlier run, then loaded into memory.
struct AvatarRows {
  QTemporaryDir dir;
  bool ok = false;
  AvatarRows() {
    qtApp();
    kit::AvatarImageCache::Options o;
    o.folder = dir.path() + QStringLiteral("/avatar-cache");
    o.memoryBytes = 64 << 20;
    kit::AvatarImageCache::configureShared(o);
    kit::AvatarImageCache& cache = kit::AvatarImageCache::shared();
    QDir().mkpath(o.folder);
    for (int i = 0; i < 1000; ++i) {
      QImage picture(256, 256, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(i * 7 % 360, 160, 220));
      app::AtomicFileWriter::writeNow(cache.fileFor(avatarUrl(i)), png(picture));
    }
    QImage row(320, 72, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&row);
    const kit::ThemeData theme = kit::ThemeData::light();
    for (int i = 0; i < 1000; ++i) kit::paintAvatar(p, QPointF(12, 12), {avatarUrl(i), QStringLiteral("A B"), 24, true, Qt::white, 0}, theme);
    ok = waitUntil([&] {
      for (int i = 0; i < 1000; ++i) {
        if (cache.state(avatarUrl(i), kit::avatarDecodeWidth(24)) != kit::AvatarImageCache::State::ready) return false;
      }
      return true;
    });
  }
};

void PaintAvatarRowsFromMemory(benchmark::State& state) {
  static AvatarRows rows;
  if (!rows.ok) return state.SkipWithError("the avatars did not load");
  QImage row(320, 72, QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::white);
  QPainter p(&row);
  const kit::ThemeData theme = kit::ThemeData::light();
  int i = 0;
  int pictures = 0;
  for (auto _ : state) {
    const kit::AvatarLook look =
        kit::paintAvatar(p, QPointF(12, 12), {avatarUrl(i), QStringLiteral("Ann Bee"), 24, true, Qt::white, 0}, theme);
    pictures += look.kind == kit::AvatarLook::Kind::picture;
    i = (i + 1) % 1000;
  }
  if (pictures != state.iterations()) state.SkipWithError("an avatar was not drawn from memory");
}
BENCHMARK(PaintAvatarRowsFromMemory)->Unit(benchmark::kMicrosecond);

// The nine tiles of the preview stored in the map tile store.
struct MapTiles {
  QTemporaryDir dir;
  bool ok = false;
  static constexpr double kLat = 51.5074, kLon = -0.1278;
  MapTiles() {
    qtApp();
    kit::MapTileCache::setFolderForTest(dir.path());
    kit::MapTileSettings settings;
    settings.urlTemplate = QStringLiteral("https://tiles.invalid/{z}/{x}/{y}.png");
    kit::MapTileLoader::configureShared(settings);
    kit::LocationMapPreview probe(kLat, kLon, 15, false, 36, 56);
    probe.resize(512, 512);
    const QList<kit::MapTileId> tiles = probe.visibleTiles();
    if (tiles.size() != 9) return;
    QFuture<std::shared_ptr<kit::MapTileStore>> opening = kit::MapTileCache::getStore();
    opening.waitForFinished();
    const std::shared_ptr<kit::MapTileStore> store = opening.result();
    for (const kit::MapTileId& t : tiles) {
      // A street-like tile: a light ground with a few roads, as a PNG.
      QImage tile(256, 256, QImage::Format_RGB32);
      tile.fill(QColor(0xFFF2EFE9));
      QPainter p(&tile);
      p.setPen(QPen(Qt::white, 9));
      for (int k = 0; k < 5; ++k) p.drawLine(0, 20 + k * 50 + t.x % 7, 256, 40 + k * 47);
      p.setPen(QPen(QColor(0xFFAAD3DF), 14));
      p.drawLine(30 + t.y % 11, 0, 200, 256);
      p.end();
      app::AtomicFileWriter::writeNow(store->fileFor(kit::mapTileUrl(settings.urlTemplate, t)), png(tile));
    }
    ok = true;
  }
};

void PaintMapPreviewFromDiskCache(benchmark::State& state) {
  static MapTiles tiles;
  if (!tiles.ok) return state.SkipWithError("the preview does not cover 3 x 3 tiles");
  for (auto _ : state) {
    kit::MapTileLoader::configureShared(kit::MapTileLoader::shared().settings());  // nothing in memory
    kit::LocationMapPreview map(MapTiles::kLat, MapTiles::kLon, 15, false, 36, 56);
    map.resize(512, 512);
    QImage frame(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A frame whenever a tile arrived, as the widget's repaint would.
    bool arrived = true;
    QObject::connect(&kit::MapTileLoader::shared(), &kit::MapTileLoader::tileChanged, &map, [&arrived] { arrived = true; });
    QElapsedTimer waited;
    waited.start();
    bool drawn = false;
    while (!drawn && waited.elapsed() < 20000) {
      if (arrived) {
        arrived = false;
        map.render(&frame);
        drawn = map.tilesDrawn() == 9;
      } else {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
    }
    if (!drawn) return state.SkipWithError("the tiles did not arrive");
    if (kit::MapTileLoader::shared().networkRequests() != 0) return state.SkipWithError("a tile came from the network");
  }
}
BENCHMARK(PaintMapPreviewFromDiskCache)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qtApp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
