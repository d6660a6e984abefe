#pragma once
// Pictures for the avatar tests: a JPEG carrying an EXIF orientation tag, a
// two-frame GIF (red, then blue), a WebP, and colour checks.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace app::test {

// Left half red and right half blue, with an EXIF orientation tag 6 (turn a
// quarter clockwise to show) in an APP1 segment after the start of image.
inline QByteArray rotatedJpeg(QSize size = QSize(40, 20)) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = 0; y < size.height(); ++y)
    for (int x = size.width() / 2; x < size.width(); ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(100);
  writer.write(picture);
  const QByteArray exif = QByteArray::fromHex(
      "FFE10022" "457869660000" "4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
  return out.left(2) + exif + out.mid(2);
}

inline QByteArray twoFrameGif() {
  static const unsigned char bytes[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x08, 0x00, 0x08, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45,
      0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x02,
      0x07, 0x84, 0x8f, 0xa9, 0xcb, 0xed, 0x5d, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00,
      0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x07, 0x84, 0x8f, 0xa9,
      0xcb, 0xed, 0x5d, 0x00, 0x00, 0x3b};
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

inline QByteArray encoded(const QImage& picture, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return out;
}

inline QByteArray greenWebp() {
  QImage picture(12, 10, QImage::Format_RGB32);
  picture.fill(Qt::green);
  return encoded(picture, "webp");
}

inline bool reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
inline bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

}  // namespace app::test
