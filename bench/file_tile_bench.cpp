// The file tiles of message bubbles, offscreen:
// - DecodePhotoForBubble: a 4000 x 3000 JPEG decoded as the worker does for a
//   360 px bubble at pixel ratio 2 (720 px wide); must stay under 25 ms.
// - PaintCachedImageTiles/<ratio>: 20 picture tiles of a 360 px bubble whose
//   pictures are decoded and cached, painted once, at pixel ratio 1 and 2;
//   under 1 ms.
// Two reference lines show what those figures cannot go below on this
// machine:
// - DecodePhotoAtJpegScale/<n>: the JPEG decoder alone at 1/n of each side
//   (no resampling after). At 1/8 the inverse transforms are trivial, so
//   what is left is reading the entropy-coded data, which every scale pays.
// - CopyPixelRows/<ratio>: the pixel rows of 20 such pictures copied into the
//   same target with memcpy, the least a raster blit of them costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cstring>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/file_tiles/test/tile_fixtures.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace {

using namespace app;

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "file_tile_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

test::TileFixtures& fixtures() {
  qtApp();
  static test::TileFixtures f;
  return f;
}

void DecodePhotoForBubble(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("ImageMagick could not make the fixtures");
  const QByteArray bytes = test::readAll(fixtures().photo);
  for (auto _ : state) {
    const ThumbDecodeResult r = decodeThumb({{}, bytes, QSize(720, 0), 2});
    if (r.image.width() != 720) state.SkipWithError("wrong decode size");
    benchmark::DoNotOptimize(r.image.constBits());
  }
}
BENCHMARK(DecodePhotoForBubble)->Unit(benchmark::kMillisecond);

void DecodePhotoAtJpegScale(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("ImageMagick could not make the fixtures");
  const QByteArray bytes = test::readAll(fixtures().photo);
  const int n = int(state.range(0));
  const QSize size(4000 / n, 3000 / n);
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.size() != size) state.SkipWithError("wrong decode size");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(DecodePhotoAtJpegScale)->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);

void PaintCachedImageTiles(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("ImageMagick could not make the fixtures");
  testing_support::FakeClock clock;
  test::FakeDownloads downloads;
  FileTilePorts ports;
  ports.downloads = &downloads;
  ports.clock = &clock;
  FileTileHost host(ports);
  const int ratio = int(state.range(0));
  host.setWindowMetrics({1280, 900}, 0, 0, ratio);
  const kit::ThemeData theme = kit::ThemeData::light();
  const QByteArray bytes = test::readAll(fixtures().photo);
  std::vector<std::pair<FileMessageTile, std::shared_ptr<const FileTileLayout>>> tiles;
  for (int i = 0; i < 20; ++i) {
    FileMessageMeta m = test::fileMeta(QStringLiteral("photo-%1.jpg").arg(i), "image/jpeg", 100 + i);
    m.width = 4000;
    m.height = 3000;
    downloads.states.insert(m.uploadId, DownloadedFileReady{bytes, "image/jpeg", std::nullopt, 4000, 3000});
    FileMessageTile tile({QString::number(i), m, Qt::black, false}, &host);
    auto layout = tile.layout(360, theme);
    tiles.emplace_back(tile, layout);
  }
  QImage target(QSize(400 * ratio, 20 * 280 * ratio), QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  const auto paintAll = [&] {
    QPainter p(&target);
    qreal y = 0;
    for (const auto& [tile, layout] : tiles) {
      tile.paint(p, QRectF(QPointF(20, y), layout->size), *layout, theme);
      y += layout->size.height() + 8;
    }
  };
  // Decode every picture first (the worker), then measure the painting only.
  paintAll();
  ThumbDecodeQueue::instance().waitForDone();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  paintAll();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  for (auto _ : state) {
    paintAll();
    benchmark::ClobberMemory();
  }
  state.counters["cached_bytes"] = double(ThumbImageCache::instance().bytes());
}
BENCHMARK(PaintCachedImageTiles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void CopyPixelRows(benchmark::State& state) {
  const int ratio = int(state.range(0));
  const QSize picture(360 * ratio, 270 * ratio);
  std::vector<QImage> pictures;
  for (int i = 0; i < 20; ++i) {
    pictures.emplace_back(picture, QImage::Format_RGB32);
    pictures.back().fill(QColor::fromHsv(i * 17, 200, 200));
  }
  QImage target(QSize(400 * ratio, 20 * 280 * ratio), QImage::Format_ARGB32_Premultiplied);
  const qsizetype rowBytes = qsizetype(picture.width()) * 4;
  for (auto _ : state) {
    int y = 0;
    for (const QImage& image : pictures) {
      for (int row = 0; row < image.height(); ++row)
        std::memcpy(target.scanLine(y + row) + 20 * ratio * 4, image.constScanLine(row), size_t(rowBytes));
      y += image.height() + 8 * ratio;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CopyPixelRows)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
