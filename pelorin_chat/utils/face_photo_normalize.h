#pragma once
// The face photo that goes to the face-control service: the still picture
// decoded (stored orientation applied), cut to a square around the face,
// scaled down to at most 500 x 500 and written as JPEG, with its brightness
// and two glare measures for the tester report. Self-contained: it runs on a
// worker thread and touches no shared state.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

// Where the console lines go (standard error by default; tests collect them).
using FacePhotoConsole = std::function<void(const QString&)>;

struct FacePhotoNormalizeRequest {
  QByteArray bytes;
  // The last face box of the detection stream as fractions of the frame:
  // left, top, right, bottom in 0..1.
  std::optional<QRectF> faceBox;
};

struct FacePhotoNormalizeResult {
  QByteArray bytes;  // the JPEG, or the input unchanged on failure
  int sourceWidth = 0;
  int sourceHeight = 0;
  int cropSide = 0;
  int meanLuma = -1;
  double screenGlarePercent = -1;
  double overexposedPercent = -1;
  bool normalized() const { return cropSide > 0; }
};

// The crop square in pixels: right = left + side, bottom = top + side.
struct FacePhotoCrop {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int side() const { return right - left; }
  bool operator==(const FacePhotoCrop&) const = default;
};

inline constexpr int kFacePhotoMaxSide = 500;
inline constexpr int kFacePhotoJpegQuality = 95;

// How a crop of that side reaches the photo: kept below 501 pixels (never
// enlarged), bicubic below 1000, area averaging from 1000 on.
enum class FacePhotoScaling { none, bicubic, area };
FacePhotoScaling facePhotoScalingFor(int cropSide);

FacePhotoCrop facePhotoCropRect(int width, int height, const std::optional<QRectF>& faceBox,
                                const FacePhotoConsole& console = {});

// Never throws: a failure gives the input bytes with sizes 0 and statistics -1.
FacePhotoNormalizeResult normalizeFacePhotoBytes(const FacePhotoNormalizeRequest& request,
                                                 const FacePhotoConsole& console = {});

// normalizeFacePhotoBytes on a worker thread of its own; the request is copied
// there and the result copied back.
QCoro::Task<FacePhotoNormalizeResult> normalizeFacePhotoOnWorker(FacePhotoNormalizeRequest request);

// The statistics of packed 8-bit pixels (channel offsets within a pixel).
struct FacePhotoPixels {
  const uchar* data = nullptr;
  int width = 0;
  int height = 0;
  qsizetype stride = 0;
  int pixelBytes = 3;
  int red = 0, green = 1, blue = 2;
};
struct FacePhotoStatistics {
  int meanLuma = 0;
  double screenGlarePercent = 0;
  double overexposedPercent = 0;
};
FacePhotoStatistics facePhotoStatistics(const FacePhotoPixels& pixels);

}  // namespace app
