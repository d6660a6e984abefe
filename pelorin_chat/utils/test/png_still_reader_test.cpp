// The fast PNG reader of camera stills: every filter type, the rows it leaves
// filtered, what it leaves to the general reader, damage, and the same photo
// whichever reader decoded the still.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstdlib>
#include <libdeflate.h>

#include "testing/qt_test_support.h"
#include "utils/face_photo_normalize.h"
#include "utils/png_still_reader.h"

namespace app {
namespace {

// The length field counts only the data, while the CRC covers type and data but not the length. An
// empty IEND therefore takes 12 bytes: length 0, four type bytes and the CRC. `type` must hold at
// least four characters.
QByteArray chunk(const char* type, const QByteArray& data) {
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), out.data());
  const QByteArray body = QByteArray(type, 4) + data;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(libdeflate_crc32(0, body.constData(), size_t(body.size())), crc.data());
  return out + body + crc;
}

// An image with its own small encoder, so that a test can set header fields and filters freely.
// `depth`, `colourType` and `interlace` change only the header; the rows are written as 8-bit
// samples whatever they say.
struct Png {
  int width = 37, height = 11, channels = 3;
  int depth = 8, colourType = -1, interlace = 0;
  std::vector<unsigned char> pixels;  // rows of width x channels
  QList<QByteArray> chunksBeforeData;
  int badFilterRow = -1;  // written unfiltered with the filter type 7
  // With 11 rows the types run 0 to 4 twice and then 0 again, so each filter also meets a row
  // above it.
  int filterOf(int y) const { return y % 5; }

  // `x` counts bytes, not pixels: with 37 x 3 bytes a row, at(5, 2) is pixels[227]. Left of or
  // above the image the value is 0, which the predictors rely on.
  unsigned char at(int x, int y) const {
    return x < 0 || y < 0 ? 0 : pixels[size_t(y) * size_t(width * channels) + size_t(x)];
  }
  QByteArray encode() const {
    QByteArray raw;
    const int n = width * channels;
    for (int y = 0; y < height; ++y) {
      // The bad row carries type 7 over plain bytes. It is written before compression, so all
      // checksums still fit and only the filter type is wrong.
      const int f = y == badFilterRow ? 0 : filterOf(y);
      raw.append(char(y == badFilterRow ? 7 : f));
      for (int i = 0; i < n; ++i) {
        // The same channel in the pixel to the left, the one above, and the one above left.
        const int a = at(i - channels, y), b = at(i, y - 1), c = i >= channels ? at(i - channels, y - 1) : 0;
        int predicted = 0;
        if (f == 1) predicted = a;
        if (f == 2) predicted = b;
        if (f == 3) predicted = (a + b) / 2;
        if (f == 4) {
          // The neighbour nearest to a + b - c wins, with ties going to a, then b. For a=100,
          // b=50, c=60, p is 90 and the distances are 10, 40 and 30, so a is taken. Another tie
          // order would not match a PNG decoder.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        // Differences wrap modulo 256: 5 with a prediction of 10 is stored as 251, and the decoder
        // gets back (251 + 10) & 0xff = 5.
        raw.append(char((at(i, y) - predicted) & 0xff));
      }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    // The buffer starts at the worst-case size, then shrinks to the length the compressor returns.
    QByteArray z(int(libdeflate_zlib_compress_bound(compressor, size_t(raw.size()))), '\0');
    z.resize(int(libdeflate_zlib_compress(compressor, raw.constData(), size_t(raw.size()), z.data(), size_t(z.size()))));
    libdeflate_free_compressor(compressor);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType >= 0 ? colourType : channels == 4 ? 6 : 2);
    // Without an explicit colour type, four channels give 6 (RGBA) and three give 2 (RGB). Bytes
    // 10 and 11, the compression and filter methods, stay 0.
    header[12] = char(interlace);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += chunk("IHDR", header);
    for (const QByteArray& c : chunksBeforeData) out += c;
    // The data in two chunks, as writers split it.
    out += chunk("IDAT", z.left(z.size() / 2)) + chunk("IDAT", z.mid(z.size() / 2)) + chunk("IEND", {});
    return out;
  }
};

// The channel count is the seed, so a run repeats the same pixels and a failure can be reproduced.
Png noisy(int channels) {
  Png png;
  png.channels = channels;
  QRandomGenerator random(channels);
  png.pixels.resize(size_t(png.width * png.height * channels));
  for (auto& v : png.pixels) v = static_cast<unsigned char>(random.bounded(256));
  return png;
}

// Compares only the first `rows` rows, because those from `rowsReady` on may still be filtered.
bool rowsMatch(const PngStill& still, const Png& png, int rows) {
  for (int y = 0; y < rows; ++y) {
    if (std::memcmp(still.row(y), png.pixels.data() + size_t(y) * size_t(png.width * png.channels), size_t(png.width * png.channels)) != 0) {
      return false;
    }
  }
  return true;
}

TEST(PngStillReader, everyFilterTypeOfRgbAndRgba) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const Png png = noisy(channels);
    // The limit of 1000 rows is above the height, so `rowsReady` ends at 11.
    const auto still = readPngStill(png.encode(), 1000);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width, png.width);
    EXPECT_EQ(still->height, png.height);
    EXPECT_EQ(still->channels, channels);
    EXPECT_EQ(still->rowsReady, png.height);
    EXPECT_TRUE(rowsMatch(*still, png, png.height));

    // Rows 0 to 5 use every filter type once and type 0 twice, so a partial read still covers them
    // all.
    const auto top = readPngStill(png.encode(), 6);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->rowsReady, 6);
    EXPECT_TRUE(rowsMatch(*top, png, 6));
  }
}

TEST(PngStillReader, leavesOtherPngsAndDamageToTheGeneralReader) {
  struct Case {
    const char* name;
    std::function<QByteArray()> bytes;
  };
  // `change` is captured by copy, since the returned function runs after this call has ended.
  // encode() computes the checksums after the change, so these cases cannot be refused for a wrong
  // checksum.
  const auto with = [](std::function<void(Png&)> change) {
    return [change] {
      Png png = noisy(3);
      change(png);
      return png.encode();
    };
  };
  const Case cases[] = {
      {"interlaced", with([](Png& p) { p.interlace = 1; })},
      {"16 bits", with([](Png& p) { p.depth = 16; })},
      {"palette", with([](Png& p) { p.colourType = 3; })},
      {"grey", with([](Png& p) { p.colourType = 0; })},
      {"stored orientation", with([](Png& p) { p.chunksBeforeData << chunk("eXIf", QByteArray(10, 'x')); })},
      {"unknown critical chunk", with([](Png& p) { p.chunksBeforeData << chunk("ABCD", "x"); })},
      {"filter type 7, checksums right", with([](Png& p) { p.badFilterRow = 3; })},
      {"not a PNG", [] { return QByteArray("GIF89a..."); }},
      {"cut short", [] { return noisy(3).encode().chopped(20); }},
      {"damaged data", [] {
         QByteArray b = noisy(3).encode();
         // Four bytes of type precede the data, so this flips a bit in byte 6 of the first IDAT's
         // data, and the chunk's CRC no longer fits.
         b[b.indexOf("IDAT") + 10] = char(b[b.indexOf("IDAT") + 10] ^ 1);
         return b;
       }},
      {"damaged header", [] {
         QByteArray b = noisy(3).encode();
         // Offset 16 follows the signature (8), length (4) and type (4): it is the high byte of
         // the width. 37 becomes 16777253, and the CRC no longer fits.
         b[16] = char(b[16] ^ 1);
         return b;
       }},
      {"chunk longer than the file", [] {
         QByteArray b = noisy(3).encode();
         // The length stands just before the type, so this sets its high byte and claims more than
         // two billion bytes.
         b[b.indexOf("IDAT") - 4] = char(0x7f);
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readPngStill(c.bytes(), 1000));
  }
}

// PNG and BMP both keep the pixels exactly, so any difference in the results comes from the path
// taken, not from the still.
TEST(PngStillReader, photoIsTheSameWhicheverReaderDecodedTheStill) {
  testing_support::ensureCoreApp();
  for (const QSize size : {QSize(640, 480), QSize(1280, 720)}) {
    SCOPED_TRACE(size.width());
    QImage still(size, QImage::Format_RGB32);
    for (int y = 0; y < still.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(still.scanLine(y));
      // The masks make the channels wrap into varied values: x=100, y=20 gives 64, 100, 112.
      for (int x = 0; x < still.width(); ++x) line[x] = qRgb((x * 3 + y) & 255, (y * 5) & 255, (x ^ y) & 255);
    }
    QByteArray png, bmp;
    QBuffer a(&png), b(&bmp);
    a.open(QIODevice::WriteOnly);
    b.open(QIODevice::WriteOnly);
    still.save(&a, "PNG");
    still.save(&b, "BMP");
    // Were this PNG refused by the fast reader, both photos would come from the general one and
    // the comparison would prove nothing.
    ASSERT_TRUE(readPngStillHeader(png));
    const QRectF box(0.3, 0.2, 0.25, 0.4);
    const FacePhotoConsole quiet = [](const QString&) {};
    const FacePhotoNormalizeResult fast = normalizeFacePhotoBytes({png, box}, quiet);
    const FacePhotoNormalizeResult general = normalizeFacePhotoBytes({bmp, box}, quiet);
    EXPECT_TRUE(fast.normalized());
    EXPECT_EQ(fast.cropSide, general.cropSide);
    EXPECT_EQ(fast.meanLuma, general.meanLuma);
    EXPECT_EQ(fast.screenGlarePercent, general.screenGlarePercent);
    EXPECT_EQ(fast.overexposedPercent, general.overexposedPercent);
    EXPECT_EQ(fast.bytes, general.bytes);
  }
}

}  // namespace
}  // namespace app
