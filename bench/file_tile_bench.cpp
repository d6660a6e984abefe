// The file tiles of message bubbles, offscreen:
// - DecodePhotoForBubble: a 4000 x 3000 JPEG decoded as the worker does for a
//   360 px bubble at pixel ratio 2 (720 px wide); must stay under 25 ms.
// - PaintViewportOfCachedImageTiles/<ratio>: one frame of a 1280 x 900
//   window over a column of 20 picture tiles of a 360 px bubble whose
//   pictures are decoded and cached, at pixel ratio 1 and 2, each frame at
//   another scroll offset; as the timeline does, only the tiles the viewport
//   shows are painted (three or four); under 1 ms.
// - PaintAllTwentyTiles/<ratio>: the 20 tiles painted whole into one tall
//   image. At ratio 2 that is 31 MB of pixels, more than the whole window
//   holds (18 MB), so no frame of the program paints it: a reference line.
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
#include <cmath>
#include <cstring>
#include <optional>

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

// A column of 20 picture tiles whose pictures are decoded and cached.
struct CachedPictureColumn {
  static constexpr qreal kLeft = 20, kGap = 8;
  testing_support::FakeClock clock;
  test::FakeDownloads downloads;
  FileTilePorts ports;
  std::optional<FileTileHost> host;
  const kit::ThemeData theme = kit::ThemeData::light();
  std::vector<std::pair<FileMessageTile, std::shared_ptr<const FileTileLayout>>> tiles;
  qreal height = 0;

  explicit CachedPictureColumn(int ratio) {
    ports.downloads = &downloads;
    ports.clock = &clock;
    host.emplace(ports);
    host->setWindowMetrics({1280, 900}, 0, 0, ratio);
    const QByteArray bytes = test::readAll(fixtures().photo);
    for (int i = 0; i < 20; ++i) {
      FileMessageMeta m = test::fileMeta(QStringLiteral("photo-%1.jpg").arg(i), "image/jpeg", 100 + i);
      m.width = 4000;
      m.height = 3000;
      downloads.states.insert(m.uploadId, DownloadedFileReady{bytes, "image/jpeg", std::nullopt, 4000, 3000});
      FileMessageTile tile({QString::number(i), m, Qt::black, false}, &*host);
      auto layout = tile.layout(360, theme);
      height += layout->size.height() + kGap;
      tiles.emplace_back(tile, layout);
    }
    // The pictures are decoded on the worker first; the benches time painting only.
    QImage scratch(QSize(400 * ratio, 300 * ratio), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    for (int round = 0; round < 2; ++round) {
      paint(scratch, 0, height);
      ThumbDecodeQueue::instance().waitForDone();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
  }
  // The tiles that meet [top, top + shown) of the column, painted into `target` with top at 0.
  void paint(QImage& target, qreal top, qreal shown) const {
    QPainter p(&target);
    qreal y = -top;
    for (const auto& [tile, layout] : tiles) {
      const QRectF box(QPointF(kLeft, y), layout->size);
      y += layout->size.height() + kGap;
      if (box.bottom() < 0 || box.top() > shown) continue;
      tile.paint(p, box, *layout, theme);
    }
  }
};

void PaintViewportOfCachedImageTiles(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("ImageMagick could not make the fixtures");
  const int ratio = int(state.range(0));
  const CachedPictureColumn column(ratio);
  const QSize window(1280, 900);
  QImage target(window * ratio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::white);
  const qreal range = column.height - window.height();
  int frame = 0;
  for (auto _ : state) {
    column.paint(target, std::fmod(frame++ * 97.0, range), window.height());
    benchmark::ClobberMemory();
  }
  state.counters["cached_bytes"] = double(ThumbImageCache::instance().bytes());
}
BENCHMARK(PaintViewportOfCachedImageTiles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void PaintAllTwentyTiles(benchmark::State& state) {
  if (!fixtures().ok) return state.SkipWithError("ImageMagick could not make the fixtures");
  const int ratio = int(state.range(0));
  const CachedPictureColumn column(ratio);
  QImage target(QSize(400, int(column.height)) * ratio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::white);
  for (auto _ : state) {
    column.paint(target, 0, column.height);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PaintAllTwentyTiles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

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
