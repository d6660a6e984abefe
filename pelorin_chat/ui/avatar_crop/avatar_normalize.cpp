/*
 * Decides whether picture bytes can go to the cropper unchanged or have to be rewritten as PNG.
 * The kind is told from the leading bytes, not from a file name, and the picture is decoded in
 * each case to prove that it can be. The inner function reports trouble either as an empty result
 * or as an exception, and the public entry turns both into a failure text. Nothing is shared
 * between calls.
 */
#include "ui/avatar_crop/avatar_normalize.h"

#include <png.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <stdexcept>

namespace app {

namespace {

// Goes through an unsigned type because char may be signed: a stored FF would then read as -1 and
// not equal 0xFF.
quint8 at(const QByteArray& b, qsizetype i) { return quint8(b[i]); }

// Called by libpng for each piece of output; the io pointer is the byte array given to
// png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Has to exist although there is nothing to flush: given a null function, libpng falls back to its
// own, which expects a FILE.
void noFlush(png_structp) {}

// PNG at zlib level 1 with the "up" filter only: a 12-megapixel picture in
// about 150 ms, where Qt's writer (adaptive filters) takes twice that.
QByteArray pngOf(const QImage& decoded) {
  const bool alpha = decoded.hasAlphaChannel();
  // PNG stores colour that is not multiplied by alpha, hence plain ARGB32.
  const QImage picture = decoded.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG writer could not start");
  }
  // libpng reports errors by jumping back here, so this comes before the calls that write. The
  // picture and the output array already exist by then, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG writer failed");
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_UP);
  png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Qt's 32-bit pixels are B, G, R, A (or filler) in memory on a little-endian machine.
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // Memory bytes 10 20 30 are written as 30 20 10.
  png_set_bgr(png);
  for (int y = 0; y < picture.height(); ++y) png_write_row(png, const_cast<png_bytep>(picture.constScanLine(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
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

// A JPEG that does not decode throws, while other undecodable input gives an empty result.
std::optional<QByteArray> avatarBytesForCrop(const QByteArray& bytes) {
  if (isJpegBytes(bytes)) {
    const QImage picture = decode(bytes, "jpeg");
    if (picture.isNull()) throw std::runtime_error("the JPEG does not decode");
    if (jpegHasEndMarker(bytes)) return bytes;
    // A JPEG that ends early but still decodes is written out from its decoded pixels, so the
    // cropper gets a complete file.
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
  // Starts behind the two bytes FF D8. Too few bytes for a marker and its length, or a byte other
  // than FF where a marker is due, count as no end marker.
  qsizetype offset = 2;
  while (offset + 4 <= b.size()) {
    if (at(b, offset) != 0xFF) return false;
    if (at(b, offset + 1) == 0xDA) {
      // Scan data carries no length to step over, so the search runs from the back; extra bytes
      // after the end marker do no harm.
      for (qsizetype i = b.size() - 2; i >= offset + 1; --i) {
        if (at(b, i) == 0xFF && at(b, i + 1) == 0xD9) return true;
      }
      return false;
    }
    // The big-endian length counts its own two bytes but not the marker: FF E0 00 10 at offset 2
    // has length 16, so the next marker is at 2 + 16 + 2 = 20.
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
