#include "ui/avatar_crop/avatar_normalize.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <stdexcept>

namespace app {

namespace {

quint8 at(const QByteArray& b, qsizetype i) { return quint8(b[i]); }

QByteArray pngOf(const QImage& picture) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setCompression(1);
  if (!writer.write(picture)) throw std::runtime_error(writer.errorString().toStdString());
  return out;
}

// The first frame, with the EXIF orientation applied.
QImage decode(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(true);
  return reader.read();
}

std::optional<QByteArray> avatarBytesForCrop(const QByteArray& bytes) {
  if (isJpegBytes(bytes)) {
    const QImage picture = decode(bytes, "jpeg");
    if (picture.isNull()) throw std::runtime_error("the JPEG does not decode");
    if (jpegHasEndMarker(bytes)) return bytes;
    return pngOf(picture);
  }
  if (isPngBytes(bytes)) {
    if (decode(bytes, "png").isNull()) return std::nullopt;
    return bytes;
  }
  const QImage picture = decode(bytes, nullptr);
  if (picture.isNull()) return std::nullopt;
  return pngOf(picture);
}

}  // namespace

bool isJpegBytes(const QByteArray& b) { return b.size() >= 3 && at(b, 0) == 0xFF && at(b, 1) == 0xD8 && at(b, 2) == 0xFF; }

bool isPngBytes(const QByteArray& b) {
  return b.size() >= 4 && at(b, 0) == 0x89 && at(b, 1) == 0x50 && at(b, 2) == 0x4E && at(b, 3) == 0x47;
}

bool jpegHasEndMarker(const QByteArray& b) {
  qsizetype offset = 2;
  while (offset + 4 <= b.size()) {
    if (at(b, offset) != 0xFF) return false;
    if (at(b, offset + 1) == 0xDA) {
      for (qsizetype i = b.size() - 2; i >= offset + 1; --i) {
        if (at(b, i) == 0xFF && at(b, i + 1) == 0xD9) return true;
      }
      return false;
    }
    offset += ((qsizetype(at(b, offset + 2)) << 8) | at(b, offset + 3)) + 2;
  }
  return false;
}

AvatarNormalization normalizeAvatarBytesForCrop(const QByteArray& bytes) {
  try {
    std::optional<QByteArray> usable = avatarBytesForCrop(bytes);
    if (!usable) return {std::nullopt, QStringLiteral("decoder returned no image")};
    return {std::move(usable), std::nullopt};
  } catch (const std::exception& e) {
    return {std::nullopt, QString::fromUtf8(e.what())};
  }
}

QString avatarExtensionForBytes(const QByteArray& bytes) {
  return isJpegBytes(bytes) ? QStringLiteral(".jpg") : QStringLiteral(".png");
}

}  // namespace app
