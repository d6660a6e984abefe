// The face photo on generated pictures: where the square falls, how it is
// scaled, the JPEG that comes out, the statistics and the console lines.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>

#include "testing/qt_test_support.h"
#include "utils/face_photo_normalize.h"

namespace app {
namespace {

// Works in fractions of the frame, from the centre: (0.5, 0.5, 0.2, 0.3) spans 0.4 to 0.6 across
// and 0.35 to 0.65 down. Nothing is clamped, so a box may reach outside 0..1.
QRectF boxAround(double cx, double cy, double w, double h) { return QRectF(cx - w / 2, cy - h / 2, w, h); }

// 0.25 x 0.45 around (0.1, 0.5).
const QRectF kWideFrameBox(QPointF(-0.025, 0.275), QPointF(0.225, 0.725));

QByteArray encoded(const QImage& image, const char* format = "PNG",
                   QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // The transformation must be set before the write. It is stored beside the pixels as an
  // orientation, and the pixels themselves are not turned.
  writer.setTransformation(transform);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

// Red left of the crop, blue right of it and below it, grey inside: the
// photo shows neither red nor blue when the square sits where it should.
QImage markedPicture(int width, int height, const FacePhotoCrop& crop) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QPainter p(&image);
  // Painting order matters: the red strip covers the blue over the full height, and the grey
  // square goes on last.
  p.fillRect(0, 0, crop.left, height, QColor(255, 0, 0));
  p.fillRect(crop.left, crop.top, crop.side(), crop.side(), QColor(128, 128, 128));
  return image;
}

QImage decoded(const QByteArray& bytes, QByteArray* format = nullptr) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asked before read(), while the reader still stands at the start of the data; the format is
  // found from the content, as the buffer has no file name.
  if (format) *format = reader.format();
  return reader.read();
}

// The largest difference of a channel from mid grey over the whole picture.
int farthestFromGrey(const QImage& image) {
  int worst = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      worst = std::max({worst, std::abs(c.red() - 128), std::abs(c.green() - 128), std::abs(c.blue() - 128)});
    }
  }
  return worst;
}

class FacePhoto : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }
  FacePhotoConsole console() {
    // The callback holds this fixture and appends to its lines, so it must not be called after the
    // test has ended.
    return [this](const QString& line) { lines << line; };
  }
  QStringList cropLines() const { return lines.filter(QStringLiteral("[FaceVerification] crop:")); }
  QStringList lines;
};

// The square's side starts at 2.8 times the longer face side in pixels, is raised to 500, then
// limited to the frame's short side; the square is centred on the face and pushed back inside the
// frame. In the 3840x2160 case the face is 480x270, so the side is 1344; centred at (2880, 540) it
// would begin at y = -132, so it moves down to 0 while x runs from 2208 to 3552.
TEST_F(FacePhoto, cropSquares) {
  struct Case {
    const char* name;
    int width, height;
    std::optional<QRectF> box;
    // Given as left, top, right, bottom, so {710, 290, 1210, 790} has side 500.
    FacePhotoCrop crop;
    FacePhotoScaling scaling;
    QString cropLine;  // empty: none
  };
  // The warning compares the longer face side with the final square. For the 0.5 x 0.5 box at
  // 640x480 that is 320 / 480 = 67 %. For the wide frame box at 1920x1080 it is 486 / 1080,
  // exactly 45 %, which stays silent.
  const Case cases[] = {
      {"no box: the centred short side", 1280, 720, std::nullopt, {280, 0, 1000, 720}, FacePhotoScaling::bicubic, {}},
      {"small frame: raised to its short side", 640, 480, boxAround(0.5, 0.5, 0.2, 0.3), {80, 0, 560, 480},
       FacePhotoScaling::none, {}},
      {"large frame: clamped to the short side and the left edge; 45 % is not above", 1920, 1080,
       kWideFrameBox, {0, 0, 1080, 1080}, FacePhotoScaling::area, {}},
      {"a box of width 0 is no box", 1280, 720, QRectF(0.1, 0.1, 0, 0.3), {280, 0, 1000, 720}, FacePhotoScaling::bicubic, {}},
      {"2.8 face sizes, raised to 500, centred on the face", 1920, 1080, boxAround(0.5, 0.5, 0.05, 0.1), {710, 290, 1210, 790},
       FacePhotoScaling::none, {}},
      {"2.8 face sizes above 500, clamped to the top edge", 3840, 2160, boxAround(0.75, 0.25, 0.125, 0.125),
       {2208, 0, 3552, 1344}, FacePhotoScaling::area, {}},
      {"the face fills too much of the square", 640, 480, boxAround(0.5, 0.5, 0.5, 0.5), {80, 0, 560, 480},
       FacePhotoScaling::none,
       QStringLiteral("[FaceVerification] crop: лицо 67% стороны кропа (> 45%), кадр 640x480 не даёт расширить")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture keeps its lines for the whole test, so each case has to drop those of the one
    // before.
    lines.clear();
    const FacePhotoCrop crop = facePhotoCropRect(c.width, c.height, c.box, console());
    EXPECT_EQ(crop, c.crop) << crop.left << "," << crop.top << "," << crop.right << "," << crop.bottom;
    EXPECT_EQ(facePhotoScalingFor(crop.side()), c.scaling);
    EXPECT_EQ(cropLines(), c.cropLine.isEmpty() ? QStringList() : QStringList{c.cropLine});
  }
  // Together with the side of 500 in the cases above, these pin both limits: up to 500 the picture
  // is not scaled, and from 1000, twice the target side, it is averaged by area.
  EXPECT_EQ(facePhotoScalingFor(501), FacePhotoScaling::bicubic);
  EXPECT_EQ(facePhotoScalingFor(999), FacePhotoScaling::bicubic);
  EXPECT_EQ(facePhotoScalingFor(1000), FacePhotoScaling::area);
}

TEST_F(FacePhoto, normalisedJpegIsTheSquareAtMost500) {
  struct Case {
    const char* name;
    int width, height;
    std::optional<QRectF> box;
    FacePhotoCrop crop;
    // The smaller of the crop's side and 500; a crop of 480 is not enlarged.
    int side;
    QString lineStart, faceText;
  };
  // The box is logged as it was given, not clamped to the frame: a left edge of -0.025 prints as
  // -0.03. Values ending in half a hundredth round by their binary value, so 0.225 prints as 0.23
  // but 0.725 as 0.72.
  const Case cases[] = {
      {"1280x720, no box", 1280, 720, std::nullopt, {280, 0, 1000, 720}, 500,
       "[FaceVerification] photo normalized: 1280x720 → crop 720 → 500x500, ", "face=none (центр кадра)"},
      {"640x480, not scaled", 640, 480, boxAround(0.5, 0.5, 0.2, 0.3), {80, 0, 560, 480}, 480,
       "[FaceVerification] photo normalized: 640x480 → crop 480 → 480x480, ", "face=L0.40 T0.35 R0.60 B0.65"},
      {"1920x1080, area-averaged", 1920, 1080, kWideFrameBox, {0, 0, 1080, 1080}, 500,
       "[FaceVerification] photo normalized: 1920x1080 → crop 1080 → 500x500, ", "face=L-0.03 T0.28 R0.23 B0.72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    // The picture is painted around the expected crop, so a square that is off by some pixels
    // brings red or blue into the photo.
    const QByteArray png = encoded(markedPicture(c.width, c.height, c.crop));
    const FacePhotoNormalizeResult r = normalizeFacePhotoBytes({png, c.box}, console());
    EXPECT_EQ(r.sourceWidth, c.width);
    EXPECT_EQ(r.sourceHeight, c.height);
    EXPECT_EQ(r.cropSide, c.crop.side());
    QByteArray format;
    const QImage photo = decoded(r.bytes, &format);
    // The input was PNG; the result is JPEG even when the picture needed no scaling.
    EXPECT_EQ(format, QByteArray("jpeg"));
    EXPECT_EQ(photo.size(), QSize(c.side, c.side));
    // Quality 95 keeps flat grey within a few levels; a red or blue edge would be far off.
    EXPECT_LE(farthestFromGrey(photo), 6);
    EXPECT_EQ(r.meanLuma, 128);
    EXPECT_EQ(r.screenGlarePercent, 0);
    EXPECT_EQ(r.overexposedPercent, 0);
    EXPECT_TRUE(cropLines().isEmpty());
    // One summary line per photo, and no crop warning beside it.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QString line = lines[0];
    EXPECT_TRUE(line.startsWith(c.lineStart)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(", яркость 128/255, блик 0.0%/0.0%, ") + c.faceText)) << line.toStdString();
    // Sizes are whole kibibytes, cut off by integer division, so the test has to divide the same
    // way.
    EXPECT_TRUE(line.contains(QStringLiteral(", %1 КБ → %2 КБ,").arg(png.size() / 1024).arg(r.bytes.size() / 1024)))
        << line.toStdString();
  }
}

TEST_F(FacePhoto, storedOrientationIsApplied) {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor(128, 128, 128));
  // JPEG because the orientation has to travel with the file. The stored pixels are 640x480, and
  // the sizes reported below are those after the quarter turn.
  const QByteArray jpeg = encoded(image, "JPEG", QImageIOHandler::TransformationRotate90);
  const FacePhotoNormalizeResult r = normalizeFacePhotoBytes({jpeg, std::nullopt}, console());
  EXPECT_EQ(r.sourceWidth, 480);
  EXPECT_EQ(r.sourceHeight, 640);
  EXPECT_EQ(r.cropSide, 480);
}

TEST_F(FacePhoto, statistics) {
  struct Case {
    // The pictures of 400x400 are square and under 500, so the whole picture is the crop and no
    // scaling blurs the edges between the halves.
    const char* name;
    QImage image;
    int luma;
    double glare, overexposed;
  };
  const auto filled = [](int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  };
  // Rows 0..99 white of 400: a quarter of the brightness rows, half of the glare rows.
  QImage topQuarterWhite = filled(400, 400, Qt::black);
  // The painter is a temporary that ends with this statement, so drawing is finished before the
  // image is copied into the cases.
  QPainter(&topQuarterWhite).fillRect(0, 0, 400, 100, Qt::white);
  // Green 16 above red counts as screen glare; 15 does not.
  QImage halfGreenish = filled(400, 400, QColor(100, 115, 100));
  // The halves differ by one step of green: 116 - 100 = 16 on the left counts and 115 - 100 = 15
  // on the right does not, giving 50 %.
  QPainter(&halfGreenish).fillRect(0, 0, 200, 400, QColor(100, 116, 100));
  // White over a quarter of the rows gives 255 / 4 = 63.75, rounded to 64. In the greenish picture
  // green carries more than half of the weight, which lifts the brightness from 100 to 109. A
  // picture one pixel high has a brightness but no row for the two percentages, so they are 0.
  const Case cases[] = {
      {"mid grey", filled(400, 400, QColor(128, 128, 128)), 128, 0, 0},
      {"top quarter white", topQuarterWhite, 64, 0, 50},
      {"left half greenish", halfGreenish, 109, 50, 0},
      {"3x1: no glare row", filled(3, 1, QColor(250, 250, 250)), 250, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FacePhotoNormalizeResult r = normalizeFacePhotoBytes({encoded(c.image), std::nullopt}, console());
    EXPECT_EQ(r.meanLuma, c.luma);
    EXPECT_DOUBLE_EQ(r.screenGlarePercent, c.glare);
    EXPECT_DOUBLE_EQ(r.overexposedPercent, c.overexposed);
  }
  // A picture sampled by nobody (0 x 0 pixels) gives zeros, not a division by zero.
  const FacePhotoStatistics none = facePhotoStatistics({});
  EXPECT_EQ(none.meanLuma, 0);
  EXPECT_EQ(none.screenGlarePercent, 0);
}

// A failed decode is no error to the caller: the bytes go on as they came, and the face box plays
// no part.
TEST_F(FacePhoto, bytesThatAreNoImageComeBackUnchanged) {
  const QByteArray junk(3000, 'x');
  const FacePhotoNormalizeResult r = normalizeFacePhotoBytes({junk, boxAround(0.5, 0.5, 0.2, 0.2)}, console());
  EXPECT_EQ(r.bytes, junk);
  EXPECT_EQ(r.sourceWidth, 0);
  EXPECT_EQ(r.sourceHeight, 0);
  EXPECT_EQ(r.cropSide, 0);
  // -1 means not measured, which keeps it apart from 0, a real result for a black picture or one
  // without glare.
  EXPECT_EQ(r.meanLuma, -1);
  EXPECT_EQ(r.screenGlarePercent, -1);
  EXPECT_EQ(r.overexposedPercent, -1);
  // 3000 / 1024 is cut off to 2.
  EXPECT_EQ(lines, QStringList{QStringLiteral("[FaceVerification] photo decode failed, sending as is (2 КБ)")});
}

TEST_F(FacePhoto, workerGivesTheSameResult) {
  QImage image(800, 600, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  const QByteArray png = encoded(image);
  // The worker variant takes no console, so only the result can be compared. The square of 600
  // comes from the short side and is scaled down to 500, while flat grey 90 keeps its brightness.
  const FacePhotoNormalizeResult r = testing_support::runTask(normalizeFacePhotoOnWorker({png, std::nullopt}));
  EXPECT_EQ(r.cropSide, 600);
  EXPECT_EQ(r.meanLuma, 90);
  EXPECT_EQ(decoded(r.bytes).size(), QSize(500, 500));
}

}  // namespace
}  // namespace app
