#pragma once
// The check every decode of a picture from outside passes first: its header
// is read without decoding, and a picture whose declared size, JPEG
// coefficient memory or number of scans is past a fixed limit is refused
// before any decoder allocates. (libjpeg keeps the coefficients of the whole
// picture for a progressive or multi-scan file, whatever size it is decoded
// to, and spends a pass over them per scan; Qt's reader does not bound that.)

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>

namespace kit {

constexpr int kMaxPictureSide = 32768;
constexpr qint64 kMaxPicturePixels = 128LL << 20;
constexpr qint64 kMaxJpegCoefficientBytes = 256LL << 20;
constexpr int kMaxJpegScans = 100;

struct PictureHeader {
  QByteArray format;            // as QImageReader names it ("jpeg", "png", ...); empty when unknown
  QSize size;                   // as stored (before any EXIF turn); invalid when unreadable
  bool progressive = false;     // JPEG only, like the rest
  int scans = 0;
  qint64 coefficientBytes = 0;  // the decoder's whole-picture buffer; 0 when it needs none
};

// What the header of `bytes` declares (JPEG markers walked to the end, for the scans).
PictureHeader readPictureHeader(QByteArrayView bytes);
// Empty when the picture may be decoded, else why it is refused.
QString pictureRefusal(const PictureHeader& header);
QString pictureRefusal(QByteArrayView bytes);
// The same for a file (mapped, not read); a file that cannot be opened is refused.
QString pictureFileRefusal(const QString& path);

}  // namespace kit
