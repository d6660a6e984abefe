// QR codes: the app's own calling-card code read back from its image by
// zxing-cpp (also through a PNG file's bytes), the read size of large
// pictures, a picture without a code and bytes that are no picture, and a
// 20,000 x 20,000 picture read without taking more than 256 MiB.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <sys/resource.h>

#include "testing/qt_test_support.h"
#include "ui/people/qr_code.h"
#include "utils/links/pelorin_links.h"

namespace app::people {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

TEST(QrCode, TheAppsOwnCodeIsReadBackFromItsImage) {
  const QString link = pelorinCallingCardUniversalUrl(QStringLiteral("alice.archer+42"));
  const QImage code = renderQrCode(link, 600);
  ASSERT_FALSE(code.isNull());
  EXPECT_EQ(code.size(), QSize(600, 600));
  EXPECT_EQ(decodeQrImage(code), link);
  EXPECT_EQ(decodeQrZxing(encoded(code, "PNG")), link);
  // On a larger photo-like picture, away from the edges.
  QImage photo(3000, 2000, QImage::Format_RGB32);
  photo.fill(QColor(190, 180, 170));
  QPainter(&photo).drawImage(1200, 700, renderQrCode(link, 700));
  EXPECT_EQ(decodeQrZxing(encoded(photo, "JPEG")), link);
  const std::optional<QrPayload> payload = QrPayload::tryParse(*decodeQrImage(code));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->userId, "alice.archer+42");
}

TEST(QrCode, ReadSizesNoCodeAndNoPicture) {
  EXPECT_EQ(qrReadSize(QSize(4000, 3000)), QSize(1500, 1125));
  EXPECT_EQ(qrReadSize(QSize(1000, 3000)), QSize(500, 1500));
  EXPECT_EQ(qrReadSize(QSize(800, 600)), QSize(800, 600));
  QImage blank(400, 400, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_EQ(decodeQrZxing(encoded(blank, "PNG")), std::nullopt);
  EXPECT_EQ(decodeQrZxing(QByteArray("this is not a picture")), std::nullopt);
  // Read in the background.
  const QString link = QStringLiteral("https://example.org/x");
  EXPECT_EQ(testing_support::runTask(decodeQrInBackground(encoded(renderQrCode(link, 300), "PNG"))), link);
}

long residentKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(QrCode, AHugePictureIsScaledOrRefusedWithinTheAllocationLimit) {
  for (const char* format : {"PNG", "JPEG"}) {
    QByteArray bytes;
    {
      // 20,000 x 20,000 with a code in the middle: a one-bit picture keeps the test's own memory small.
      QImage huge(20000, 20000, QImage::Format_Mono);
      huge.fill(1);
      QImage code = renderQrCode(QStringLiteral("https://example.org/huge"), 6000).convertToFormat(QImage::Format_Mono);
      QPainter(&huge).drawImage(7000, 7000, code);
      bytes = encoded(huge, format);
    }
    const long before = residentKiB();
    const QImage read = readQrPicture(bytes);
    // The high-water mark over the resident size before the read bounds what the read took.
    const long growthMiB = (std::max(peakKiB(), before) - before) / 1024;
    EXPECT_LT(growthMiB, kQrImageAllocationLimitMiB) << format;
    if (QByteArray(format) == "JPEG") {
      // JPEG is read scaled while it is decoded, and the code is still found.
      ASSERT_FALSE(read.isNull());
      EXPECT_EQ(std::max(read.width(), read.height()), kQrReadMaxSide);
      EXPECT_EQ(decodeQrImage(read), QStringLiteral("https://example.org/huge"));
    } else if (!read.isNull()) {
      EXPECT_EQ(std::max(read.width(), read.height()), kQrReadMaxSide) << format;
    }
  }
}


}  // namespace
}  // namespace app::people

namespace app::people {
namespace {

QCoro::Task<std::optional<QString>> answer(std::optional<QString> path) { co_return path; }

TEST(QrImageScan, CancelledNotFoundAndFound) {
  QTemporaryDir dir;
  const QString withCode = dir.filePath("code.png");
  const QString blank = dir.filePath("blank.png");
  ASSERT_TRUE(renderQrCode(QStringLiteral("pelorin://user-id=ABC"), 300).save(withCode));
  QImage white(300, 300, QImage::Format_RGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(blank));
  using testing_support::runTask;
  EXPECT_EQ(runTask(scanQrFromImage([] { return answer(std::nullopt); })).status, QrImageScanStatus::cancelled);
  EXPECT_EQ(runTask(scanQrFromImage([blank] { return answer(blank); })).status, QrImageScanStatus::notFound);
  const QrImageScanResult found = runTask(scanQrFromImage([withCode] { return answer(withCode); }));
  EXPECT_EQ(found.status, QrImageScanStatus::found);
  EXPECT_EQ(found.text, "pelorin://user-id=ABC");
  // A file that cannot be read is the caller's failure.
  EXPECT_THROW(runTask(scanQrFromImage([] { return answer(QStringLiteral("/nonexistent/x.png")); })), std::exception);
}

TEST(QrClipboard, APictureOfACodeOrALinkInTheClipboard) {
  // The binary's QApplication (people_state_test) gives the clipboard.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a GUI application";
  const QString link = pelorinCallingCardUniversalUrl(QStringLiteral("bob"));
  QGuiApplication::clipboard()->setImage(renderQrCode(link, 400));
  EXPECT_EQ(readQrFromClipboard(), link);
  QGuiApplication::clipboard()->setText(QStringLiteral("  ") + link + QStringLiteral(" "));
  EXPECT_EQ(readQrFromClipboard(), link);
}

}  // namespace
}  // namespace app::people
