/*
 * Turns the bytes of a still picture into a square JPEG of the face, or hands the same bytes back
 * when that fails. A request goes through decoding, choosing the crop, scaling if the crop is too
 * large, encoding and measuring, all within one synchronous call. Between these steps pixels
 * travel as views that own nothing: they point into the decoded picture or the scaled buffer,
 * which must outlive them. Scaling and encoding report failure by throwing, and the outermost
 * function turns that into a console line and an unnormalized result. The coroutine at the end
 * moves the same work off the caller's thread.
 */
#include "utils/face_photo_normalize.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "app_core_kit/console_line.h"
#include "utils/png_still_reader.h"

namespace app {

namespace {

// Format_RGB32 is defined as a native 32-bit number, so its byte order in memory follows the
// machine. Layout::bgrx relies on blue coming first.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QImage's 32-bit pixels are read as B, G, R, X bytes");

// Crops from this side on are area-averaged; narrower ones scaled bicubic.
constexpr int kAreaScalingFrom = 1000;
// The crop side aims at 2.8 times the larger face side, which leaves the face about 36% of it. The
// 45% limit is passed when the frame is too small for such a crop.
constexpr double kCropPerFace = 2.8;
constexpr double kMaxFaceShare = 0.45;

// Calling an empty std::function throws, so the default console is recognised here and replaced by
// the ordinary console line.
void say(const FacePhotoConsole& console, const QString& line) {
  if (console) {
    console(line);
  } else {
    printConsoleLine(line);
  }
}

QString kilobytes(qsizetype bytes) { return QString::number(bytes / 1024); }

QString faceBoxText(const std::optional<QRectF>& box) {
  if (!box) return QStringLiteral("none (центр кадра)");
  const auto n = [](double v) { return QString::number(v, 'f', 2); };
  return QStringLiteral("L%1 T%2 R%3 B%4").arg(n(box->left()), n(box->top()), n(box->right()), n(box->bottom()));
}

// cropSide keeps its default 0, which is what makes normalized() answer false for these bytes.
FacePhotoNormalizeResult failed(const QByteArray& bytes) {
  FacePhotoNormalizeResult out;
  out.bytes = bytes;
  return out;
}

// The weights add up to 1, so the result stays in 0..255. Channels are found through the view's
// offsets, which lets one formula serve every layout.
double luma(const uchar* p, const FacePhotoPixels& px) {
  return 0.299 * p[px.red] + 0.587 * p[px.green] + 0.114 * p[px.blue];
}

// How the channels of a pixel lie in memory.
enum class Layout { rgb, rgbx, bgrx };

int bytesOf(Layout l) { return l == Layout::rgb ? 3 : 4; }

// A view of packed pixels with their layout.
FacePhotoPixels viewOf(const uchar* data, int width, int height, qsizetype stride, Layout layout) {
  const bool bgr = layout == Layout::bgrx;
  return FacePhotoPixels{data, width, height, stride, bytesOf(layout), bgr ? 2 : 0, 1, bgr ? 0 : 2};
}

// The manager must stay the first member: libjpeg hands back a pointer to it, and onJpegError
// casts that pointer to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its own version ends the process. The jump
// brings control back to setjmp in writeJpeg instead.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Only plain locals here: a libjpeg failure jumps back over this frame. The
// output buffer is malloc'ed by libjpeg and freed by the caller.
bool writeJpeg(const FacePhotoPixels& px, J_COLOR_SPACE space, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  // Set before the first libjpeg call that can fail, since a jump needs a filled buffer. A failure
  // arrives here as a second, non-zero return.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = JDIMENSION(px.width);
  info.image_height = JDIMENSION(px.height);
  info.input_components = px.pixelBytes;
  info.in_color_space = space;
  // The defaults depend on in_color_space, so that is set first. They also reset the quality
  // tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kFacePhotoJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are found by stride, not by width, so a crop inside a larger picture is encoded without
    // copying it out. The cast only satisfies the libjpeg signature; the row is read, not written.
    JSAMPROW row = const_cast<uchar*>(px.data + qsizetype(info.next_scanline) * px.stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last data and stores the final buffer address and size through out and size, so
  // neither is to be used before this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

QByteArray encodeJpeg(const FacePhotoPixels& px, Layout layout) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The JCS_EXT spaces are a libjpeg-turbo extension that reads four-byte pixels directly and
  // ignores the fourth byte.
  const J_COLOR_SPACE space = layout == Layout::rgb ? JCS_RGB : layout == Layout::rgbx ? JCS_EXT_RGBX : JCS_EXT_BGRX;
  const bool ok = writeJpeg(px, space, &buffer, &size);
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
  if (!ok || !buffer) throw std::runtime_error("JPEG encoding failed");
  return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
}

struct SwsFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// The square scaled to kFacePhotoMaxSide as packed RGB.
std::vector<uchar> scaleSquare(const FacePhotoPixels& crop, Layout layout, int side, int* stride) {
  // The caller has already ruled out sides that need no scaling, so whatever is not area here is
  // bicubic.
  const int flags = facePhotoScalingFor(side) == FacePhotoScaling::area ? SWS_AREA : SWS_BICUBIC;
  const AVPixelFormat from = layout == Layout::rgb ? AV_PIX_FMT_RGB24 : layout == Layout::rgbx ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
  std::unique_ptr<SwsContext, SwsFree> scaler(sws_getContext(side, side, from,
                                                             kFacePhotoMaxSide, kFacePhotoMaxSide, AV_PIX_FMT_RGB24,
                                                             flags, nullptr, nullptr, nullptr));
  if (!scaler) throw std::runtime_error("sws_getContext failed");
  *stride = (kFacePhotoMaxSide * 3 + 63) / 64 * 64;
  // The stride is rounded up to a multiple of 64: 500 pixels take 1500 bytes and get 1536, so each
  // row ends in 36 bytes of padding that readers must step over.
  std::vector<uchar> out(size_t(*stride) * kFacePhotoMaxSide);
  const uint8_t* const source[4] = {crop.data, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {int(crop.stride), 0, 0, 0};
  uint8_t* const target[4] = {out.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {*stride, 0, 0, 0};
  // sws_scale returns the number of rows written, so anything but the full height means an
  // incomplete picture.
  if (sws_scale(scaler.get(), source, sourceStride, 0, side, target, targetStride) != kFacePhotoMaxSide) {
    throw std::runtime_error("sws_scale failed");
  }
  return out;
}

}  // namespace

FacePhotoScaling facePhotoScalingFor(int cropSide) {
  if (cropSide <= kFacePhotoMaxSide) return FacePhotoScaling::none;
  return cropSide < kAreaScalingFrom ? FacePhotoScaling::bicubic : FacePhotoScaling::area;
}

// Without a usable box the result is the largest centred square: 1280x720 gives left 280, top 0,
// side 720. With a box, its larger side in pixels sets the size: a box of 0.15 x 0.3 there is 192
// x 216 pixels, so the side is 2.8 * 216, rounded to 605.
FacePhotoCrop facePhotoCropRect(int width, int height, const std::optional<QRectF>& faceBox, const FacePhotoConsole& console) {
  const int side = std::min(width, height);
  int crop = side;
  double cx = width / 2.0;
  double cy = height / 2.0;
  if (faceBox && faceBox->width() > 0 && faceBox->height() > 0) {
    const double g = std::max(faceBox->width() * width, faceBox->height() * height);
    crop = int(std::lround(kCropPerFace * g));
    // A small face still gets 500 pixels, or the whole short side if that is less: a face of 100
    // pixels asks for 280 and gets 500.
    crop = std::max(crop, std::min(side, kFacePhotoMaxSide));
    // The short side is the upper bound, so the square fits the frame. The inner max keeps the
    // bounds in order for std::clamp when a side is 0.
    crop = std::clamp(crop, 1, std::max(side, 1));
    const QPointF centre = faceBox->center();
    cx = centre.x() * width;
    cy = centre.y() * height;
    // Only a message: the crop is used as it is. A face of 400 pixels in a 1280x720 frame wants
    // 1120, gets 720 and fills 56%.
    if (g / crop > kMaxFaceShare) {
      say(console, QStringLiteral("[FaceVerification] crop: лицо %1% стороны кропа (> %2%), кадр %3x%4 не даёт расширить")
                       .arg(std::lround(g * 100 / crop))
                       .arg(int(kMaxFaceShare * 100))
                       .arg(width)
                       .arg(height));
    }
  }
  // A square that would cross an edge is shifted inwards, not shrunk. With side 605 and the face
  // centre at x = 128, left would be about -174 and becomes 0, so the face is then off centre.
  const int left = int(std::clamp<long>(std::lround(cx - crop / 2.0), 0, std::max(width - crop, 0)));
  const int top = int(std::clamp<long>(std::lround(cy - crop / 2.0), 0, std::max(height - crop, 0)));
  return {left, top, left + crop, top + crop};
}

// Brightness samples every fourth pixel of every fourth row of the whole picture. The glare shares
// use a denser grid over the upper half only, so at 500x500 they rest on 31250 samples against
// 15625.
FacePhotoStatistics facePhotoStatistics(const FacePhotoPixels& px) {
  FacePhotoStatistics out;
  double lumaSum = 0;
  qint64 lumaCount = 0;
  for (int y = 0; y < px.height; y += 4) {
    const uchar* row = px.data + qsizetype(y) * px.stride;
    for (int x = 0; x < px.width; x += 4) {
      lumaSum += luma(row + qsizetype(x) * px.pixelBytes, px);
      ++lumaCount;
    }
  }
  out.meanLuma = lumaCount > 0 ? int(std::lround(lumaSum / double(lumaCount))) : 0;
  qint64 sampled = 0, overexposed = 0, greenish = 0;
  for (int y = 0; y < px.height / 2; y += 2) {
    const uchar* row = px.data + qsizetype(y) * px.stride;
    for (int x = 0; x < px.width; x += 2) {
      const uchar* p = row + qsizetype(x) * px.pixelBytes;
      ++sampled;
      // The two tests are independent, so one pixel can count in both shares.
      if (luma(p, px) > 240) ++overexposed;
      if (int(p[px.green]) - int(p[px.red]) > 15) ++greenish;
    }
  }
  if (sampled > 0) {
    out.overexposedPercent = 100.0 * double(overexposed) / double(sampled);
    out.screenGlarePercent = 100.0 * double(greenish) / double(sampled);
  }
  return out;
}

FacePhotoNormalizeResult normalizeFacePhotoBytes(const FacePhotoNormalizeRequest& request, const FacePhotoConsole& console) {
  try {
    // The decoded picture: a camera still through the fast PNG reader, which
    // unfilters rows only down to the crop, anything else through QImageReader.
    std::optional<FacePhotoCrop> crop;
    // The picture owners are declared outside the branches because source, cropped and possibly
    // final point into them until the encoding and the statistics are done.
    std::optional<PngStill> png;
    QImage image;
    FacePhotoPixels source;
    Layout layout = Layout::rgb;
    // The header alone gives the size, so the crop is known before decoding and its bottom edge
    // can limit the rows to unfilter.
    if (const std::optional<PngStill> header = readPngStillHeader(request.bytes)) {
      crop = facePhotoCropRect(header->width, header->height, request.faceBox, console);
      png = readPngStill(request.bytes, crop->bottom);
    }
    if (png) {
      layout = png->channels == 4 ? Layout::rgbx : Layout::rgb;
      // Each PNG row begins with a filter type byte. Starting one byte in skips it, and the stride
      // carries that offset to the following rows.
      source = viewOf(png->raw.data() + 1, png->width, png->height, png->stride(), layout);
    } else {
      {
        QBuffer buffer;
        buffer.setData(request.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);  // the stored orientation
        image = reader.read();
      }
      if (image.isNull()) {
        say(console, QStringLiteral("[FaceVerification] photo decode failed, sending as is (%1 КБ)").arg(kilobytes(request.bytes.size())));
        return failed(request.bytes);
      }
      // These three formats are read in place. ARGB32 has the same byte order as RGB32, and its
      // alpha is ignored further on.
      switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB888:
          break;
        default:
          image.convertTo(QImage::Format_RGB32);
          if (image.isNull()) throw std::runtime_error("out of memory converting the picture");
      }
      layout = image.format() == QImage::Format_RGB888 ? Layout::rgb : Layout::bgrx;
      source = viewOf(image.constBits(), image.width(), image.height(), image.bytesPerLine(), layout);
      // A crop already taken from the PNG header is kept, so its console message is not repeated.
      if (!crop) crop = facePhotoCropRect(image.width(), image.height(), request.faceBox, console);
    }
    const int side = crop->side();
    // Moves the start of the view to the crop's corner and keeps the stride of the full picture;
    // nothing is copied.
    const FacePhotoPixels cropped =
        viewOf(source.data + qsizetype(crop->top) * source.stride + qsizetype(crop->left) * source.pixelBytes, side, side,
               source.stride, layout);

    FacePhotoPixels final = cropped;
    Layout finalLayout = layout;
    std::vector<uchar> scaled;
    if (facePhotoScalingFor(side) != FacePhotoScaling::none) {
      int stride = 0;
      scaled = scaleSquare(cropped, layout, side, &stride);
      finalLayout = Layout::rgb;
      final = viewOf(scaled.data(), kFacePhotoMaxSide, kFacePhotoMaxSide, stride, finalLayout);
    }
    const QByteArray jpeg = encodeJpeg(final, finalLayout);
    // Measured on the pixels given to the encoder, so the figures describe the cropped and scaled
    // photo, not the whole frame.
    const FacePhotoStatistics stats = facePhotoStatistics(final);

    // Each arg call fills the lowest markers still left, so the calls must follow the numbering.
    say(console, QStringLiteral("[FaceVerification] photo normalized: %1x%2 → crop %3 → %4x%5, %6 КБ → %7 КБ, "
                                "яркость %8/255, блик %9%/%10%, face=%11")
                     .arg(source.width)
                     .arg(source.height)
                     .arg(side)
                     .arg(final.width)
                     .arg(final.height)
                     .arg(kilobytes(request.bytes.size()), kilobytes(jpeg.size()))
                     .arg(stats.meanLuma)
                     .arg(QString::number(stats.screenGlarePercent, 'f', 1),
                          QString::number(stats.overexposedPercent, 'f', 1), faceBoxText(request.faceBox)));
    FacePhotoNormalizeResult out;
    out.bytes = jpeg;
    out.sourceWidth = source.width;
    out.sourceHeight = source.height;
    out.cropSide = side;
    out.meanLuma = stats.meanLuma;
    out.screenGlarePercent = stats.screenGlarePercent;
    out.overexposedPercent = stats.overexposedPercent;
    return out;
  } catch (const std::exception& e) {
    say(console, QStringLiteral("[FaceVerification] photo normalize failed (%1), sending as is").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    say(console, QStringLiteral("[FaceVerification] photo normalize failed (unknown error), sending as is"));
  }
  // Both handlers fall through to here, so the caller gets a photo to send in any case.
  return failed(request.bytes);
}

// The request is taken by value and moved into the task, so the caller's object need not live
// until the end. The lambda leaves the console at its default, so lines are printed from the pool
// thread.
QCoro::Task<FacePhotoNormalizeResult> normalizeFacePhotoOnWorker(FacePhotoNormalizeRequest request) {
  QFuture<FacePhotoNormalizeResult> working =
      QtConcurrent::run([](FacePhotoNormalizeRequest r) { return normalizeFacePhotoBytes(r); }, std::move(request));
  FacePhotoNormalizeResult result = co_await working;
  co_return result;
}

}  // namespace app
