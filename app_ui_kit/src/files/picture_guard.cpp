/*
 * Decides from the header whether a picture may be decoded, before memory is spent on its pixels.
 * JPEG data is walked marker by marker to find the size, the number of scans and the memory for
 * coefficients; other formats are left to QImageReader. The refusal functions compare these
 * numbers with the limits and return a reason, or an empty string when the picture is accepted.
 */
#include "app_ui_kit/files/picture_guard.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace kit {

namespace {

// The caller must have checked that at + 1 lies inside the data.
int be16(QByteArrayView b, qsizetype at) { return (uchar(b[at]) << 8) | uchar(b[at + 1]); }

// c4, c8 and cc lie in the same range but do not start a frame.
bool isFrameMarker(int m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

// The JPEG marker stream: the frame header and the scans. Entropy-coded data
// ends at the first 0xff that is not a stuffed zero or a restart marker.
PictureHeader readJpeg(QByteArrayView b) {
  PictureHeader h;
  h.format = "jpeg";
  const qsizetype n = b.size();
  qsizetype at = 2;
  bool frame = false;
  while (at < n) {
    if (uchar(b[at]) != 0xff) {
      ++at;  // garbage between markers, as libjpeg skips it
      continue;
    }
    while (at < n && uchar(b[at]) == 0xff) ++at;
    if (at >= n) break;
    const int m = uchar(b[at++]);
    if (m == 0xd9) break;                                 // end of image
    if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;  // no length
    if (at + 2 > n) break;
    const int length = be16(b, at);
    if (length < 2) break;
    if (isFrameMarker(m) && !frame && at + 8 <= n) {
      frame = true;
      h.progressive = m == 0xc2 || m == 0xc6 || m == 0xca || m == 0xce;
      const int height = be16(b, at + 3), width = be16(b, at + 5), components = uchar(b[at + 7]);
      h.size = QSize(width, height);
      // Sampling factors sit in one byte, horizontal in the high half and vertical in the low one.
      // The largest of each sets the scale for the other components; a zero is raised to 1 so that
      // it cannot empty a component.
      int hMax = 1, vMax = 1;
      for (int c = 0; c < components && at + 8 + 3 * c + 1 < n; ++c) {
        const int s = uchar(b[at + 8 + 3 * c + 1]);
        hMax = std::max(hMax, std::max(1, s >> 4));
        vMax = std::max(vMax, std::max(1, s & 15));
      }
      for (int c = 0; c < components && at + 8 + 3 * c + 1 < n; ++c) {
        const int s = uchar(b[at + 8 + 3 * c + 1]);
        const qint64 cw = (qint64(width) * std::max(1, s >> 4) + hMax - 1) / hMax;
        const qint64 ch = (qint64(height) * std::max(1, s & 15) + vMax - 1) / vMax;
        // Blocks of 64 coefficients at 2 bytes each. A 16 by 16 picture with factors 0x22, 0x11,
        // 0x11 has 4 + 1 + 1 blocks, so 768 bytes.
        h.coefficientBytes += ((cw + 7) / 8) * ((ch + 7) / 8) * 64 * 2;
      }
    }
    // The length counts its own two bytes, so this lands just after the segment.
    at += length;
    if (m != 0xda) continue;
    ++h.scans;
    while (at + 1 < n) {
      const void* ff = std::memchr(b.data() + at, 0xff, size_t(n - at));
      if (!ff) {
        at = n;
        break;
      }
      at = static_cast<const char*>(ff) - b.data();
      if (at + 1 >= n) break;
      const int next = uchar(b[at + 1]);
      if (next != 0 && !(next >= 0xd0 && next <= 0xd7) && next != 0xff) break;
      // A fill byte advances by one, because the second 0xff may itself begin a marker.
      at += next == 0xff ? 1 : 2;
    }
  }
  // A single-scan sequential file is decoded row by row; the rest keep every coefficient.
  if (!h.progressive && h.scans <= 1) h.coefficientBytes = 0;
  return h;
}

}  // namespace

PictureHeader readPictureHeader(QByteArrayView bytes) {
  if (bytes.size() >= 3 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xd8 && uchar(bytes[2]) == 0xff)
    return readJpeg(bytes);
  PictureHeader h;
  // Wraps the bytes without copying, which is fine because the reader ends with this function.
  QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  h.format = reader.format();
  h.size = reader.size();
  return h;
}

QString pictureRefusal(const PictureHeader& h) {
  const QSize s = h.size;
  if (!s.isValid() || s.isEmpty()) return QStringLiteral("no picture size in the header");
  // The product is taken in 64 bits, since two large sides would overflow an int.
  if (s.width() > kMaxPictureSide || s.height() > kMaxPictureSide || qint64(s.width()) * s.height() > kMaxPicturePixels)
    return QStringLiteral("picture too large: %1x%2").arg(s.width()).arg(s.height());
  if (h.coefficientBytes > kMaxJpegCoefficientBytes)
    return QStringLiteral("picture too large to decode: %1x%2 needs %3 MiB")
        .arg(s.width())
        .arg(s.height())
        .arg(h.coefficientBytes >> 20);
  if (h.scans > kMaxJpegScans) return QStringLiteral("too many scans: %1").arg(h.scans);
  return {};
}

QString pictureRefusal(QByteArrayView bytes) { return pictureRefusal(readPictureHeader(bytes)); }

QString pictureFileRefusal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  // Tested first because an empty file cannot be mapped.
  if (file.size() == 0) return QStringLiteral("empty file");
  // Mapping lets the header walk run over a large file without reading it into a buffer first.
  const uchar* mapped = file.map(0, file.size());
  if (!mapped) return file.errorString();
  const QString refusal = pictureRefusal(QByteArrayView(mapped, file.size()));
  file.unmap(const_cast<uchar*>(mapped));
  return refusal;
}

}  // namespace kit
