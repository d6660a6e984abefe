// Avatars for the companion: at most 256 pixels a side, baseline JPEG with
// full-resolution chroma, the best quality that fits in 64 KiB.

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <jpeglib.h>
#include <qcorofuture.h>

#include "domain/hv/hv_link_service.h"

namespace app {

namespace {

constexpr int kSide = 256;
constexpr qsizetype kMaxBytes = 65536;
// Highest quality first: the caller stops at the first result that fits, so reordering this list
// would give up quality for nothing.
constexpr int kQualities[] = {85, 75, 65, 55, 45};

// Baseline JPEG of an RGB888 image at the quality, 4:4:4.
QByteArray encodeJpeg(const QImage& rgb, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // A null buffer of size 0 makes jpeg_mem_dest allocate and grow the output itself with malloc.
  // That memory belongs to this function, which is why it ends with std::free.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(rgb.width());
  info.image_height = static_cast<JDIMENSION>(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Must follow jpeg_set_defaults, which picks 2x2 sampling for luma and so halves the colour
  // resolution. Equal factors of 1 for each component give 4:4:4.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows go in one by one because QImage pads each scan line to a multiple of 4 bytes: 255
    // pixels take 765 bytes but lie 768 apart. libjpeg only reads the row, so the const_cast
    // changes nothing.
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // out and outSize hold their final values only after jpeg_finish_compress. QByteArray copies the
  // bytes here, before the buffer is freed.
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace

std::optional<QByteArray> hvPeerAvatarJpeg(const QByteArray& imageBytes) {
  QBuffer buffer;
  buffer.setData(imageBytes);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the image's metadata to the pixels, because the new JPEG
  // carries no such metadata.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // 1000x500 becomes 256x128. For 5000x5 the short side rounds to 0, and qMax keeps it at 1 so the
  // image stays valid.
  if (image.width() > kSide || image.height() > kSide) {
    // Smooth scaling averages the source pixels when it shrinks.
    const QSize target = image.width() >= image.height()
                             ? QSize(kSide, qMax(1, qRound(image.height() * double(kSide) / image.width())))
                             : QSize(qMax(1, qRound(image.width() * double(kSide) / image.height())), kSide);
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  if (image.hasAlphaChannel()) {
    // Transparent parts become white, as on a light avatar background.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With premultiplied colour, blending over white is just adding 255 - a. No channel exceeds a,
    // so the sum stays within 255: red at a = 128 is stored as (128, 0, 0) and becomes (255, 127,
    // 127).
    for (int y = 0; y < source.height(); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
      uchar* px = flat.scanLine(y);
      for (int x = 0; x < source.width(); ++x) {
        const int a = qAlpha(in[x]);
        px[3 * x] = static_cast<uchar>(qRed(in[x]) + (255 - a));
        px[3 * x + 1] = static_cast<uchar>(qGreen(in[x]) + (255 - a));
        px[3 * x + 2] = static_cast<uchar>(qBlue(in[x]) + (255 - a));
      }
    }
    image = flat;
  } else {
    image = image.convertToFormat(QImage::Format_RGB888);
  }
  // Each try encodes the same pixels again, so losses don't add up from one quality to the next.
  for (int quality : kQualities) {
    QByteArray jpeg = encodeJpeg(image, quality);
    if (jpeg.size() <= kMaxBytes) return jpeg;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> hvPreparePeerAvatarBase64(QByteArray imageBytes) {
  QFuture<std::optional<QString>> work = QtConcurrent::run([bytes = std::move(imageBytes)]() -> std::optional<QString> {
    const std::optional<QByteArray> jpeg = hvPeerAvatarJpeg(bytes);
    if (!jpeg) return std::nullopt;
    return QString::fromLatin1(jpeg->toBase64());
  });
  std::optional<QString> result = co_await work;
  co_return result;
}

}  // namespace app
