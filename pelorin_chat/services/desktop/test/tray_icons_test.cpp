// The tray's pictures on small synthetic frames: grey inversion, the full and
// the split update dot with their failures, the ICO file read back by Qt's
// own reader, the badge labels and the drawn badge.

#include <gtest/gtest.h>

#include "qt_app_environment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

#include "services/desktop/tray_icons.h"

namespace app::desktop {
namespace {

constexpr QRgb kGrey = 0xFFC8C8C8;         // (200, 200, 200)
constexpr QRgb kNearGrey = 0xFFC8B4A0;     // spread 40: still grey
constexpr QRgb kBlue = 0xFF2481E5;         // the unread dot
constexpr QRgb kHalfBlue = 0x802481E5;     // a dot edge, half covered

// A w × 1 row of pixels.
QImage row(std::initializer_list<QRgb> pixels) {
  QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
  int x = 0;
  for (QRgb p : pixels) image.setPixel(x++, 0, p);
  return image;
}

TEST(TrayIcons, LightTaskbarInvertsOnlyVisibleGreyPixels) {
  const QImage inverted = invertedGrey(row({kGrey, kNearGrey, kBlue, 0x00000000, 0x40646464}));
  EXPECT_EQ(inverted.pixel(0, 0), qRgba(55, 55, 55, 255));
  EXPECT_EQ(inverted.pixel(1, 0), qRgba(55, 75, 95, 255));
  EXPECT_EQ(inverted.pixel(2, 0), kBlue);                        // coloured: stays
  EXPECT_EQ(qAlpha(inverted.pixel(3, 0)), 0);                    // transparent: stays
  EXPECT_EQ(inverted.pixel(4, 0), qRgba(155, 155, 155, 0x40));   // half visible grey: inverted, alpha kept
}

TEST(TrayIcons, FullDotTurnsRedAndSplitDotKeepsItsLeftHalf) {
  // Four dot columns (1..4) and an odd dot of three (1..3) between grey pixels.
  const QImage even = row({kGrey, kBlue, kBlue, kBlue, kHalfBlue, kGrey});
  const QImage full = withUpdateDot(even, dotMaskOf(even), DotFill::full);
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(full.pixel(x, 0), kUpdateDotColour) << x;
  EXPECT_EQ(full.pixel(4, 0), qRgba(255, 59, 48, 0x80));  // alpha kept
  EXPECT_EQ(full.pixel(0, 0), kGrey);
  EXPECT_EQ(full.pixel(5, 0), kGrey);

  const QImage split = withUpdateDot(even, dotMaskOf(even), DotFill::split);
  EXPECT_EQ(split.pixel(1, 0), kBlue);
  EXPECT_EQ(split.pixel(2, 0), kBlue);
  EXPECT_EQ(split.pixel(3, 0), kUpdateDotColour);
  EXPECT_EQ(split.pixel(4, 0), qRgba(255, 59, 48, 0x80));

  const QImage odd = row({kGrey, kBlue, kBlue, kBlue, kGrey});
  const QImage oddSplit = withUpdateDot(odd, dotMaskOf(odd), DotFill::split);
  EXPECT_EQ(oddSplit.pixel(1, 0), kBlue);
  // The middle column is blended half and half.
  EXPECT_EQ(oddSplit.pixel(2, 0), qRgba(146, 94, 139, 255));
  EXPECT_EQ(oddSplit.pixel(3, 0), kUpdateDotColour);
}

TEST(TrayIcons, DotFailuresNameTheirCause) {
  const QImage plain = row({kGrey, kGrey});
  auto failure = [](const QImage& frame, const DotMask& mask) {
    try {
      withUpdateDot(frame, mask, DotFill::full);
    } catch (const TrayIconError& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_EQ(failure(plain, dotMaskOf(plain)), QStringLiteral("no dot on the tray frame"));
  EXPECT_EQ(failure(plain, dotMaskOf(row({kBlue, kBlue, kBlue}))), QStringLiteral("tray dot mask does not match the frame"));
}

TEST(TrayIcons, IcoFileHoldsTheFourSizesAndReadsBackThroughQt) {
  QList<QImage> frames;
  for (int size : kTrayIconSizes) {
    QImage frame(size, size, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    for (int i = 0; i < size; ++i) frame.setPixel(i, i, qRgba(10 * (i % 20), 200, 30, 255 - i));
    frame.setPixel(size - 1, 0, kHalfBlue);
    frames << frame;
  }
  QByteArray bytes = encodeIco(frames);
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "ico");
  ASSERT_EQ(reader.imageCount(), 4);
  for (const QImage& expected : frames) {
    const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), expected.size()) << reader.errorString().toStdString();
    for (int y = 0; y < read.height(); ++y) {
      for (int x = 0; x < read.width(); ++x) {
        const QRgb want = expected.pixel(x, y);
        const QRgb got = read.pixel(x, y);
        EXPECT_EQ(qAlpha(got), qAlpha(want)) << x << "," << y;
        if (qAlpha(want) == 0) continue;
        // Qt's reader goes through premultiplied pixels: a step of rounding.
        EXPECT_NEAR(qRed(got), qRed(want), 1) << x << "," << y;
        EXPECT_NEAR(qGreen(got), qGreen(want), 1) << x << "," << y;
        EXPECT_NEAR(qBlue(got), qBlue(want), 1) << x << "," << y;
      }
    }
    reader.jumpToNextImage();
  }
}

TEST(TrayIcons, TrayIconsFromTheArtworkInvertOnALightTaskbar) {
  // A plain frame of grey and an unread one with a blue dot in its right half.
  auto asset = [](const QString& name) {
    const int size = name.section(u'_', -1).section(u'.', 0, 0).toInt();
    QImage frame(size, size, QImage::Format_ARGB32);
    frame.fill(kGrey);
    if (name.contains(QLatin1String("unread"))) {
      for (int x = size / 2; x < size; ++x) frame.setPixel(x, 0, kBlue);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");
    return png;
  };
  const TrayFrames frames = decodeTrayFrames(asset);
  ASSERT_EQ(frames.plain.size(), 4);
  for (bool light : {false, true}) {
    const std::map<TrayIconKey, QByteArray> icons = makeTrayIcons(frames, light);
    ASSERT_EQ(icons.size(), 4u);
    QByteArray bytes = icons.at({true, true});
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    const QImage smallest = reader.read();
    EXPECT_EQ(smallest.size(), QSize(16, 16));
    EXPECT_EQ(smallest.pixel(0, 5), light ? qRgba(55, 55, 55, 255) : kGrey);
    EXPECT_EQ(smallest.pixel(8, 0), kBlue);              // the left half of the dot
    EXPECT_EQ(smallest.pixel(15, 0), kUpdateDotColour);  // the right half
  }

  try {
    decodeTrayFrames([](const QString&) { return QByteArray("not a picture"); });
    ADD_FAILURE() << "undecodable artwork accepted";
  } catch (const TrayIconError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("cannot decode assets/tray_icon_win_16.png"));
  }
}

TEST(TrayIcons, BadgeLabelsAndFileNames) {
  const std::pair<int, const char*> cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {5, "5"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
  for (const auto& [count, label] : cases) EXPECT_EQ(badgeLabelFor(count), QString::fromLatin1(label)) << count;
  EXPECT_EQ(badgeFileName(QStringLiteral("99+")), QStringLiteral("taskbar_badge_99+.ico"));
  EXPECT_EQ(trayIconFileName({false, true}), QStringLiteral("tray_icon_update.ico"));
  EXPECT_EQ(trayIconFileName({true, true}), QStringLiteral("tray_icon_unread_update.ico"));
}

TEST(TrayIcons, BadgeIsARedPillWithAWhiteRingAndA29PixelLabel) {
  for (const QString& label : {QStringLiteral("5"), QStringLiteral("99+")}) {
    const QImage badge = drawBadgeCanvas(label);
    ASSERT_EQ(badge.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(badge.pixel(0, 63)), 0) << "corner outside the pill";
    EXPECT_EQ(badge.pixel(62, 30), qRgba(255, 255, 255, 255)) << "the white ring at the right";
    EXPECT_EQ(badge.pixel(58, 30), kUpdateDotColour) << "the red pill inside the ring";
    // The label's rows: near-white pixels well inside the red pill.
    int top = 64, bottom = -1;
    for (int y = 8; y <= 51; ++y) {
      for (int x = 22; x <= 46; ++x) {
        const QRgb p = badge.pixel(x, y);
        if (qGreen(p) > 200 && qBlue(p) > 200) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    ASSERT_GE(bottom, 0) << label.toStdString();
    // The label stays inside the pill: the ring's left and right columns are white.
    EXPECT_EQ(badge.pixel(61, 30), qRgba(255, 255, 255, 255));
    EXPECT_NEAR(bottom - top + 1, 29, 2) << label.toStdString();
    EXPECT_NEAR((top + bottom) / 2.0, 30, 2) << "centred in the pill";
  }
  QByteArray bytes = badgeIconIco(QStringLiteral("7"));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "ico");
  EXPECT_EQ(reader.imageCount(), 4);
}

TEST(TrayIcons, CubicScalingKeepsFlatColourAndCoverage) {
  QImage flat(64, 64, QImage::Format_ARGB32);
  flat.fill(kUpdateDotColour);
  const QImage small = scaledCubic(flat, QSize(16, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(small.pixel(x, y), kUpdateDotColour) << x << "," << y;
  }
  // Half transparent, half red: no dark fringe where they meet.
  QImage half(64, 64, QImage::Format_ARGB32);
  half.fill(Qt::transparent);
  for (int y = 0; y < 64; ++y) {
    for (int x = 32; x < 64; ++x) half.setPixel(x, y, kUpdateDotColour);
  }
  const QImage scaled = scaledCubic(half, QSize(16, 16));
  for (int x = 0; x < 16; ++x) {
    const QRgb p = scaled.pixel(x, 8);
    if (qAlpha(p) > 0) {
      EXPECT_NEAR(qRed(p), 255, 2) << x;
    }
  }
  EXPECT_EQ(qAlpha(scaled.pixel(0, 8)), 0);
  EXPECT_EQ(qAlpha(scaled.pixel(15, 8)), 255);
}

}  // namespace
}  // namespace app::desktop

namespace app::desktop {
namespace {

QByteArray shippedAsset(const QString& name) {
  QFile file(QStringLiteral(":/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The artwork compiled into the program meets what the icons rely on (grey
// plain frames, a coloured dot on the unread ones); the four icons, light and
// dark, and a badge go to the screenshot folder for people to look at.
TEST(TrayIcons, ShippedArtworkMakesTheFourIconsAndTheirPictures) {
  const TrayFrames frames = decodeTrayFrames(shippedAsset);
  for (const QImage& plain : frames.plain) {
    const DotMask mask = dotMaskOf(plain);
    EXPECT_EQ(std::count(mask.bits.begin(), mask.bits.end(), true), 0) << "plain frames are grey";
  }
  for (const QImage& unread : frames.unread) {
    const DotMask mask = dotMaskOf(unread);
    EXPECT_GT(std::count(mask.bits.begin(), mask.bits.end(), true), 4) << "unread frames have a dot";
  }
  const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) QDir().mkpath(folder);
  for (bool light : {false, true}) {
    for (const auto& [key, bytes] : makeTrayIcons(frames, light)) {
      QByteArray ico = bytes;
      QBuffer buffer(&ico);
      QImageReader reader(&buffer, "ico");
      ASSERT_EQ(reader.imageCount(), 4) << trayIconFileName(key).toStdString();
      reader.jumpToImage(3);
      const QImage largest = reader.read();
      EXPECT_EQ(largest.size(), QSize(32, 32));
      if (folder.isEmpty()) continue;
      // On the taskbar's own colour, four times the size.
      QImage shown(128, 128, QImage::Format_ARGB32);
      shown.fill(light ? QColor(238, 238, 238) : QColor(32, 32, 32));
      QPainter(&shown).drawImage(QRect(0, 0, 128, 128), largest);
      shown.save(folder + u'/' + (light ? QStringLiteral("light_") : QStringLiteral("dark_")) +
                 trayIconFileName(key).replace(QStringLiteral(".ico"), QStringLiteral(".png")));
    }
  }
  if (!folder.isEmpty()) drawBadgeCanvas(QStringLiteral("5")).save(folder + QStringLiteral("/taskbar_badge_5.png"));
}

}  // namespace
}  // namespace app::desktop
