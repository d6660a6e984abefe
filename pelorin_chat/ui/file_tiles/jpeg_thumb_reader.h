#pragma once
// JPEG pictures decoded straight to a smaller size with libjpeg-turbo: the
// decoder's own 1/2, 1/4 or 1/8 scale in its inverse transform, its rows in
// the raster painter's pixel order, and the box scaler fed row by row, so no
// full-size picture is kept and no 3-byte rows are converted.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>

namespace app {

struct JpegThumbResult {
  QImage image;              // RGB32; null on failure
  QString error;             // the decoder's message on failure
  bool unsupported = false;  // a colour model (CMYK) or a shrink over 64 times it leaves to another reader
};

// A decode that takes longer ends: a file built to be slow (many passes over
// its coefficients, within the scan limit) must not hold a worker for minutes.
inline constexpr std::chrono::milliseconds kMaxJpegDecodeTime{5000};

// `bytes` at `size` (stored orientation, at most the picture's own), the
// decoder's working memory limited to `memoryLimitBytes`, its time to `timeLimit`.
JpegThumbResult decodeJpegToSize(const QByteArray& bytes, QSize size, qint64 memoryLimitBytes,
                                 std::chrono::milliseconds timeLimit = kMaxJpegDecodeTime);

}  // namespace app
