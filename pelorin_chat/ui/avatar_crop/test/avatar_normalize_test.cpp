// What reaches the cropper: complete JPEGs and PNGs unchanged, a JPEG that
// ends early as PNG with its orientation applied, other formats as PNG of
// their first frame, tiny files refused; and the JPEG end-marker walk.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "avatar_fixtures.h"
#include "ui/avatar_crop/avatar_normalize.h"

namespace app {
namespace {

using namespace app::test;

QImage pngImage(const AvatarNormalization& n) {
  EXPECT_TRUE(n.bytes.has_value()) << n.failure.value_or("").toStdString();
  if (!n.bytes) return {};
  EXPECT_TRUE(isPngBytes(*n.bytes));
  return QImage::fromData(*n.bytes, "PNG");
}

TEST(AvatarNormalize, ACompleteJpegPassesByteForByteWithItsOrientationTag) {
  const QByteArray jpeg = rotatedJpeg();
  ASSERT_TRUE(jpegHasEndMarker(jpeg));
  ASSERT_TRUE(jpeg.contains("Exif"));
  QBuffer buffer;
  buffer.setData(jpeg);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  ASSERT_EQ(reader.read().size(), QSize(20, 40));  // the tag turns it
  const AvatarNormalization n = normalizeAvatarBytesForCrop(jpeg);
  ASSERT_TRUE(n.bytes.has_value());
  EXPECT_EQ(*n.bytes, jpeg);
  EXPECT_FALSE(n.failure.has_value());
}

TEST(AvatarNormalize, ATruncatedJpegBecomesPngWithTheOrientationApplied) {
  // 160 x 80: the cut loses only the last blocks, at the bottom right.
  const QByteArray cut = rotatedJpeg(QSize(160, 80)).chopped(12);
  ASSERT_FALSE(jpegHasEndMarker(cut));
  const QImage picture = pngImage(normalizeAvatarBytesForCrop(cut));
  // Turned a quarter clockwise: the red left half is on top, the blue right half below.
  ASSERT_EQ(picture.size(), QSize(80, 160));
  EXPECT_TRUE(reddish(picture.pixel(60, 20))) << std::hex << picture.pixel(60, 20);
  EXPECT_TRUE(bluish(picture.pixel(60, 140))) << std::hex << picture.pixel(60, 140);
}

TEST(AvatarNormalize, OtherFormatsBecomePngOfTheirFirstFrame) {
  const QImage gif = pngImage(normalizeAvatarBytesForCrop(twoFrameGif()));
  ASSERT_EQ(gif.size(), QSize(8, 8));
  EXPECT_TRUE(reddish(gif.pixel(4, 4))) << std::hex << gif.pixel(4, 4);
  const QByteArray webp = greenWebp();
  ASSERT_FALSE(webp.isEmpty()) << "no WebP writer (qt6-image-formats-plugins)";
  const QImage fromWebp = pngImage(normalizeAvatarBytesForCrop(webp));
  EXPECT_EQ(fromWebp.size(), QSize(12, 10));
}

TEST(AvatarNormalize, APngPassesAndUndecodableFilesAreRefused) {
  QImage square(6, 6, QImage::Format_RGB32);
  square.fill(Qt::gray);
  const QByteArray png = encoded(square, "PNG");
  EXPECT_EQ(normalizeAvatarBytesForCrop(png).bytes, png);
  for (const QByteArray& refused : {QByteArray("\xFF", 1), QByteArray("\xFF\xD8", 2), QByteArray("hello world"),
                                    QByteArray("\x89PNG broken")}) {
    const AvatarNormalization n = normalizeAvatarBytesForCrop(refused);
    EXPECT_FALSE(n.bytes.has_value()) << refused.toHex().toStdString();
    EXPECT_FALSE(n.failure.value_or("").isEmpty()) << refused.toHex().toStdString();
  }
  EXPECT_EQ(normalizeAvatarBytesForCrop(QByteArray("\xFF", 1)).failure, "decoder returned no image");
}

TEST(AvatarNormalize, TheEndMarkerWalk) {
  const QByteArray app0 = QByteArray::fromHex("FFE00004FFD9");   // an FF D9 inside a segment before the scan
  const QByteArray scan = QByteArray::fromHex("FFDA0004AABB1234");
  struct Case {
    const char* what;
    QByteArray bytes;
    bool expected;
  };
  const Case cases[] = {
      {"FF D9 after the scan", QByteArray::fromHex("FFD8") + app0 + scan + QByteArray::fromHex("FFD9"), true},
      {"no end marker", QByteArray::fromHex("FFD8") + app0 + scan, false},
      {"end marker only before the scan", QByteArray::fromHex("FFD8") + app0 + scan + QByteArray::fromHex("00"), false},
      {"a cut segment", QByteArray::fromHex("FFD8FFE00010AABB"), false},
      {"no marker where a segment starts", QByteArray::fromHex("FFD800E00004FFDA0002FFD9"), false},
      {"shorter than a segment", QByteArray::fromHex("FFD8FF"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(jpegHasEndMarker(c.bytes), c.expected) << c.what;
}

TEST(AvatarNormalize, TheCropFileIsNamedAfterItsBytes) {
  EXPECT_EQ(avatarExtensionForBytes(rotatedJpeg()), ".jpg");
  EXPECT_EQ(avatarExtensionForBytes(encoded(QImage(4, 4, QImage::Format_RGB32), "PNG")), ".png");
}

}  // namespace
}  // namespace app
