#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "app_ui_kit/files/picture_guard.h"
#include "testing/hostile_pictures.h"
#include "ui/file_tiles/jpeg_thumb_reader.h"
#include "ui/file_tiles/test/tile_fixtures.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace {

using namespace app;

qint64 peakRssKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return 0;
}

TEST(ThumbDecoder, DecodesOneSideAtTheDrawnSize) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  // 4000 x 3000 for a 360 px bubble at ratio 2: 720 wide, the aspect kept.
  ThumbDecodeResult r = decodeThumb({test::sharedTileFixtures().photo, {}, QSize(720, 0), 2});
  ASSERT_FALSE(r.image.isNull()) << r.error.toStdString();
  EXPECT_EQ(r.image.size(), QSize(720, 540));
  EXPECT_EQ(r.natural, QSize(4000, 3000));
  EXPECT_EQ(r.image.devicePixelRatio(), 2);
  // A height limit, from bytes; a small picture is never enlarged.
  r = decodeThumb({{}, test::readAll(test::sharedTileFixtures().portrait), QSize(0, 200), 1});
  EXPECT_EQ(r.image.size(), QSize(50, 200));
  r = decodeThumb({test::sharedTileFixtures().portrait, {}, QSize(0, 2000), 1});
  EXPECT_EQ(r.image.size(), QSize(100, 400));
}

// The largest and the mean difference of a channel between two pictures of one size.
struct Difference {
  int most = 0;
  double mean = 0;
};
Difference channelDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  Difference d;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int each[] = {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))};
      for (int v : each) {
        d.most = std::max(d.most, v);
        d.mean += v;
      }
    }
  }
  d.mean /= 4.0 * x.width() * x.height();
  return d;
}
int maxChannelDifference(const QImage& a, const QImage& b) { return channelDifference(a, b).most; }

// Stripes of every width and a diagonal gradient: detail an averaging gets wrong shows.
QImage pattern(QSize size, bool alpha) {
  QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(250, 20, 90, alpha ? 60 : 255));
  g.setColorAt(1, QColor(10, 200, 240, 255));
  p.fillRect(image.rect(), g);
  for (int x = 0, w = 1; x < size.width(); x += 2 * w, w = w % 7 + 1)
    p.fillRect(QRect(x, 0, w, size.height() / 2), QColor(255, 255, 255, alpha ? 128 : 255));
  return image;
}

TEST(ThumbDecoder, BoxDownscaleMatchesTheSmoothScaler) {
  test::ensureGuiApp();
  struct Case {
    QSize from, to;
    bool alpha;
  };
  // Premultiplied pixels round a level or two differently.
  // Under 2:1 (three taps), exactly 2:1, over it, odd sizes, a one-pixel row, alpha.
  for (const Case& c : {Case{{1000, 750}, {720, 540}, false}, Case{{37, 23}, {20, 11}, false},
                        Case{{64, 64}, {32, 32}, false}, Case{{500, 375}, {160, 120}, false},
                        Case{{300, 10}, {7, 1}, false}, Case{{333, 250}, {250, 201}, true}}) {
    const QImage source = pattern(c.from, c.alpha);
    const QImage mine = boxDownscale(source, c.to);
    ASSERT_EQ(mine.size(), c.to);
    EXPECT_EQ(mine.format(), source.format());
    EXPECT_LE(maxChannelDifference(mine, source.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), c.alpha ? 4 : 2)
        << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height();
    // Fed a row at a time through its ring of rows (with and without spare rows), the same pixels.
    for (int spare : {0, 5}) {
      BoxScaler fed(c.from, c.to, source.format(), spare);
      for (int row = 0; row < c.from.height(); ++row) {
        std::memcpy(fed.rowAt(row), source.constScanLine(row), size_t(c.from.width()) * 4);
        fed.rowsWritten(row + 1);
      }
      EXPECT_EQ(maxChannelDifference(fed.takeResult(), mine), 0) << c.from.width() << "x" << c.from.height() << " spare " << spare;
    }
  }
  // The same size is the picture itself.
  const QImage same = pattern({41, 17}, false);
  EXPECT_EQ(maxChannelDifference(boxDownscale(same, same.size()), same), 0);
}

// Shrinking by 2 to 400 times: a plain colour stays exact, no channel
// bleeds into the next, and one-pixel stripes average to their share.
TEST(ThumbDecoder, BoxScalerWeightsHoldAtEveryRatio) {
  test::ensureGuiApp();
  for (int ratio : {2, 3, 7, 23, 24, 25, 30, 31, 48, 64, 100, 240, 333, 400}) {
    for (int extra : {0, ratio / 3, ratio - 1}) {
      const QSize to(7, 3);
      const QSize from(to.width() * ratio + extra, to.height() * ratio + extra);
      // Red stripes one pixel wide every other pixel, on black.
      QImage source(from, QImage::Format_RGB32);
      for (int y = 0; y < from.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < from.width(); ++x) row[x] = x % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
      }
      QImage plain(from, QImage::Format_RGB32);
      plain.fill(qRgb(201, 13, 77));
      for (const QImage* image : {&source, &plain}) {
        BoxScaler scaler(from, to, QImage::Format_RGB32);
        scaler.scaleWhole(*image);
        const QImage out = scaler.takeResult();
        for (int y = 0; y < to.height(); ++y)
          for (int x = 0; x < to.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            const std::string where = std::to_string(from.width()) + " to " + std::to_string(to.width()) + " at " + std::to_string(x);
            if (image == &plain) {
              ASSERT_EQ(p, qRgb(201, 13, 77)) << where;
            } else {
              ASSERT_EQ(qGreen(p), 0) << where;
              ASSERT_EQ(qBlue(p), 0) << where;
              // The red share of the covered span [x * from, (x + 1) * from) / to.
              const double lo = double(x) * from.width() / to.width(), hi = double(x + 1) * from.width() / to.width();
              double red = 0;
              for (int j = int(lo); j < int(std::ceil(hi)); j += 1)
                if (j % 2 == 0) red += std::min(hi, j + 1.0) - std::max(lo, double(j));
              // Weights in 1/256 alias with one-pixel stripes by up to about 18 levels.
              ASSERT_NEAR(qRed(p), 255 * red / (hi - lo), 20) << where;
            }
          }
      }
    }
  }
}

TEST(ThumbDecoder, JpegDecodesLookAsTheReaderScaledThem) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  const auto jpeg = [](QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pattern(size, false).save(&buffer, "JPG", 90);
    return bytes;
  };
  struct Case {
    QByteArray bytes;
    QSize limit, expected;
    int most;  // the reader's scaler and this one average stripes a fraction of a pixel apart
  };
  // At a quarter then resampled; whole then resampled, also with odd sides; a height limit;
  // sides a quarter does not divide (the last decoded pixel covers less).
  for (const Case& c : {Case{test::readAll(test::sharedTileFixtures().photo), {720, 0}, {720, 540}, 3},
                        Case{jpeg({1000, 750}), {720, 0}, {720, 540}, 96}, Case{jpeg({1001, 751}), {720, 0}, {720, 540}, 96},
                        Case{jpeg({1600, 1200}), {0, 290}, {387, 290}, 96}, Case{jpeg({1601, 1201}), {0, 290}, {387, 290}, 96}}) {
    const ThumbDecodeResult r = decodeThumb({{}, c.bytes, c.limit, 2});
    ASSERT_EQ(r.image.size(), c.expected) << r.error.toStdString();
    QBuffer buffer;
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(c.expected);
    const Difference d = channelDifference(r.image, reader.read());
    EXPECT_LE(d.most, c.most) << c.expected.width() << "x" << c.expected.height();
    EXPECT_LT(d.mean, 8) << c.expected.width() << "x" << c.expected.height();
  }
}

TEST(ThumbDecoder, AppliesTheExifOrientation) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  EXPECT_EQ(probeImageSize(test::sharedTileFixtures().quarterTurn, {}), QSize(20, 40));
  const ThumbDecodeResult r = decodeThumb({test::sharedTileFixtures().quarterTurn, {}, QSize(10, 0), 1});
  EXPECT_EQ(r.natural, QSize(20, 40));
  EXPECT_EQ(r.image.size(), QSize(10, 20));
  // Every orientation turns the pixels as the reader's own transform does.
  QByteArray plain;
  QBuffer buffer(&plain);
  buffer.open(QIODevice::WriteOnly);
  pattern({320, 200}, false).save(&buffer, "JPG", 90);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const QByteArray bytes = test::withExifOrientation(plain, orientation);
    const bool quarter = orientation >= 5;
    const ThumbDecodeResult mine = decodeThumb({{}, bytes, QSize(quarter ? 50 : 80, 0), 1});
    ASSERT_EQ(mine.image.size(), quarter ? QSize(50, 80) : QSize(80, 50)) << orientation;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true);
    const QImage theirs = reader.read().scaled(mine.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(channelDifference(mine.image, theirs).mean, 4) << "orientation " << orientation;
  }
}

TEST(ThumbDecoder, JpegsTheDecoderCannotScaleOrReadFallBackOrFail) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  // CMYK goes to the reader.
  const ThumbDecodeResult cmyk = decodeThumb({test::sharedTileFixtures().cmykJpeg, {}, QSize(40, 0), 1});
  ASSERT_EQ(cmyk.image.size(), QSize(40, 30)) << cmyk.error.toStdString();
  EXPECT_LT(channelDifference(cmyk.image, decodeThumb({test::sharedTileFixtures().cmykJpeg, {}, {}, 1}).image.scaled(40, 30)).mean, 8);
  // Shrunk over 64 times: the reader too.
  EXPECT_EQ(decodeThumb({test::sharedTileFixtures().photo, {}, QSize(8, 0), 1}).image.size(), QSize(8, 6));
  // A stream cut short keeps the rows it has (the rest grey), as the reader does.
  const QByteArray photo = test::readAll(test::sharedTileFixtures().photo);
  EXPECT_EQ(decodeThumb({{}, photo.left(photo.size() / 2), QSize(720, 0), 2}).image.size(), QSize(720, 540));
  // A scan that names a Huffman table never defined: the decoder's error, not a crash.
  QByteArray broken = photo;
  const qsizetype scan = broken.indexOf("\xff\xda");
  ASSERT_GT(scan, 0);
  broken[scan + 6] = char(0x33);  // the first component's tables
  const ThumbDecodeResult bad = decodeThumb({{}, broken, QSize(720, 0), 2});
  EXPECT_TRUE(bad.image.isNull());
  EXPECT_FALSE(bad.error.isEmpty());
}

TEST(ThumbDecoder, BrokenAndHugePicturesFailWithoutTheMemory) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  EXPECT_TRUE(decodeThumb({test::sharedTileFixtures().brokenPng, {}, QSize(300, 0), 1}).image.isNull());
  EXPECT_TRUE(decodeThumb({{}, QByteArray("not a picture"), {}, 1}).image.isNull());
  const qint64 before = peakRssKb();
  const ThumbDecodeResult huge = decodeThumb({test::sharedTileFixtures().hugePng, {}, QSize(720, 0), 2});
  EXPECT_TRUE(huge.image.isNull());
  EXPECT_FALSE(huge.error.isEmpty());
  EXPECT_LT(peakRssKb() - before, 64 * 1024) << "the declared 30,000 x 30,000 pixels were allocated";
}

constexpr qint64 kMiB = 1 << 20;

// A decode in a child with 1 GiB of address space to spare: "decoded WxH" or
// the error, and how far the resident memory grew when it is past 64 MiB.
std::string decodeInChild(const ThumbDecodeRequest& request) {
  const std::optional<std::string> report = testing_support::runUnderAddressSpaceLimit(1024 * kMiB, [&] {
    testing_support::RssGrowth growth;
    const ThumbDecodeResult r = decodeThumb(request);
    std::string out = r.image.isNull() ? r.error.toStdString()
                                       : QStringLiteral("decoded %1x%2").arg(r.image.width()).arg(r.image.height()).toStdString();
    if (growth.bytes() > 64 * kMiB) out += " after " + std::to_string(growth.bytes() / kMiB) + " MiB";
    return out;
  });
  return report.value_or("the child died");
}

TEST(ThumbDecoder, HostilePicturesAreRefusedFromTheirHeader) {
  if (!testing_support::kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit under the sanitizer";
  test::ensureGuiApp();
  QTemporaryDir dir;
  for (const auto& [name, bytes] : testing_support::hostileJpegs()) {
    const QString path = dir.filePath(QStringLiteral("hostile.jpg"));
    test::writeAll(path, bytes);
    // From bytes and from a file; at a tile's size (the own reader or Qt's
    // for CMYK) and whole (Qt's).
    for (const ThumbDecodeRequest& request : {ThumbDecodeRequest{{}, bytes, QSize(720, 0), 2}, ThumbDecodeRequest{path, {}, QSize(0, 400), 1},
                                              ThumbDecodeRequest{{}, bytes, {}, 1}}) {
      const std::string report = decodeInChild(request);
      EXPECT_EQ(report.rfind("picture too large", 0), 0u) << name << ": " << report;
    }
  }
  // A real photo still decodes under the same limit.
  QByteArray photo;
  QBuffer buffer(&photo);
  buffer.open(QIODevice::WriteOnly);
  pattern(QSize(4000, 3000), false).save(&buffer, "JPEG");
  EXPECT_EQ(decodeInChild({{}, photo, QSize(720, 0), 2}), "decoded 720x540");
}

// Many scans of a small progressive picture: each is a pass over every
// coefficient, so the header walk refuses them, and the own reader stops at
// the limit when it is given them itself.
TEST(ThumbDecoder, AProgressiveScanBombIsRefused) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  const QByteArray bomb = testing_support::craftedJpeg(1024, 1024, 3, true, kit::kMaxJpegScans + 400);
  for (const ThumbDecodeRequest& request : {ThumbDecodeRequest{{}, bomb, QSize(300, 0), 1}, ThumbDecodeRequest{{}, bomb, {}, 1}}) {
    const ThumbDecodeResult r = decodeThumb(request);
    EXPECT_TRUE(r.image.isNull());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("too many scans"))) << r.error.toStdString();
  }
  const JpegThumbResult own = decodeJpegToSize(bomb, QSize(300, 300), 256 * kMiB);
  EXPECT_TRUE(own.image.isNull());
  EXPECT_FALSE(own.unsupported);
  EXPECT_EQ(own.error.toStdString(), "too many scans: over " + std::to_string(kit::kMaxJpegScans));
  // At the limit it decodes (a grey picture: every coefficient is zero).
  const QByteArray most = testing_support::craftedJpeg(1024, 1024, 3, true, kit::kMaxJpegScans);
  EXPECT_EQ(decodeThumb({{}, most, QSize(300, 0), 1}).image.size(), QSize(300, 300));
  EXPECT_EQ(decodeJpegToSize(most, QSize(300, 300), 256 * kMiB).image.size(), QSize(300, 300));
  // Past its time limit the own reader stops as well.
  const JpegThumbResult late = decodeJpegToSize(most, QSize(300, 300), 256 * kMiB, std::chrono::milliseconds(0));
  EXPECT_TRUE(late.image.isNull());
  EXPECT_FALSE(late.unsupported);
  EXPECT_EQ(late.error.toStdString(), "the decode took longer than 0 ms");
}

TEST(ThumbDecoder, CacheKeepsWithinItsBudget) {
  ThumbImageCache cache(3 * 100 * 100 * 4);
  QImage a(100, 100, QImage::Format_RGB32);
  cache.put("a", a);
  cache.put("b", a);
  cache.put("c", a);
  EXPECT_NE(cache.find("a"), nullptr);  // a is now the most recent
  cache.put("d", a);
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_NE(cache.find("a"), nullptr);
  EXPECT_LE(cache.bytes(), 3 * 100 * 100 * 4);
  cache.putFailure("x");
  EXPECT_TRUE(cache.failed("x"));
}

TEST(ThumbDecoder, QueueDecodesOffTheUiThreadOncePerKey) {
  ASSERT_TRUE(test::sharedTileFixtures().ok);
  ThumbImageCache cache;
  ThumbDecodeQueue queue(cache);
  QObject receiver;
  int done = 0;
  QSize got;
  for (int i = 0; i < 3; ++i)
    queue.request("portrait|0x100", {test::sharedTileFixtures().portrait, {}, QSize(0, 100), 1}, &receiver, [&](const ThumbDecodeResult& r) {
      ++done;
      got = r.image.size();
    });
  EXPECT_EQ(done, 0);  // nothing on the calling thread
  EXPECT_TRUE(queue.running("portrait|0x100"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 10000));
  EXPECT_EQ(got, QSize(25, 100));
  ASSERT_NE(cache.find("portrait|0x100"), nullptr);
  // A cached key answers at once.
  queue.request("portrait|0x100", {}, &receiver, [&](const ThumbDecodeResult&) { ++done; });
  EXPECT_EQ(done, 4);
}

}  // namespace

