#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ui/file_tiles/test/tile_fixtures.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace {

using namespace app;

test::TileFixtures& fixtures() {
  test::ensureGuiApp();
  static test::TileFixtures f;
  return f;
}

qint64 peakRssKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return 0;
}

TEST(ThumbDecoder, DecodesOneSideAtTheDrawnSize) {
  ASSERT_TRUE(fixtures().ok);
  // 4000 x 3000 for a 360 px bubble at ratio 2: 720 wide, the aspect kept.
  ThumbDecodeResult r = decodeThumb({fixtures().photo, {}, QSize(720, 0), 2});
  ASSERT_FALSE(r.image.isNull()) << r.error.toStdString();
  EXPECT_EQ(r.image.size(), QSize(720, 540));
  EXPECT_EQ(r.natural, QSize(4000, 3000));
  EXPECT_EQ(r.image.devicePixelRatio(), 2);
  // A height limit, from bytes; a small picture is never enlarged.
  r = decodeThumb({{}, test::readAll(fixtures().portrait), QSize(0, 200), 1});
  EXPECT_EQ(r.image.size(), QSize(50, 200));
  r = decodeThumb({fixtures().portrait, {}, QSize(0, 2000), 1});
  EXPECT_EQ(r.image.size(), QSize(100, 400));
}

TEST(ThumbDecoder, AppliesTheExifQuarterTurn) {
  ASSERT_TRUE(fixtures().ok);
  EXPECT_EQ(probeImageSize(fixtures().quarterTurn, {}), QSize(20, 40));
  const ThumbDecodeResult r = decodeThumb({fixtures().quarterTurn, {}, QSize(10, 0), 1});
  EXPECT_EQ(r.natural, QSize(20, 40));
  EXPECT_EQ(r.image.size(), QSize(10, 20));
}

TEST(ThumbDecoder, BrokenAndHugePicturesFailWithoutTheMemory) {
  ASSERT_TRUE(fixtures().ok);
  EXPECT_TRUE(decodeThumb({fixtures().brokenPng, {}, QSize(300, 0), 1}).image.isNull());
  EXPECT_TRUE(decodeThumb({{}, QByteArray("not a picture"), {}, 1}).image.isNull());
  const qint64 before = peakRssKb();
  const ThumbDecodeResult huge = decodeThumb({fixtures().hugePng, {}, QSize(720, 0), 2});
  EXPECT_TRUE(huge.image.isNull());
  EXPECT_FALSE(huge.error.isEmpty());
  EXPECT_LT(peakRssKb() - before, 64 * 1024) << "the declared 30,000 x 30,000 pixels were allocated";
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
  ASSERT_TRUE(fixtures().ok);
  ThumbImageCache cache;
  ThumbDecodeQueue queue(cache);
  QObject receiver;
  int done = 0;
  QSize got;
  for (int i = 0; i < 3; ++i)
    queue.request("portrait|0x100", {fixtures().portrait, {}, QSize(0, 100), 1}, &receiver, [&](const ThumbDecodeResult& r) {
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

