/*
 * Turns pixels into ICO files along two paths that both end in encodeIco. For the tray, decoded
 * frames are recoloured for the taskbar theme, the coloured dot of each unread frame is found as a
 * mask, and that mask decides which pixels take the update colour. For the badge, a label is drawn
 * large, scaled into a pill on a 64 × 64 canvas, and the canvas is scaled to each icon size. The
 * functions share no state and work on copies, so the caller's images stay unchanged; unusable
 * input ends in a TrayIconError.
 */
#include "services/desktop/tray_icons.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace app::desktop {

namespace {

// Gives 32-bit pixels with colours not multiplied by alpha. The loops that read colours through
// QRgb pointers depend on this layout; another format would give them wrong values or row lengths.
QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

int channelSpread(QRgb pixel) {
  const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
  return std::max({r, g, b}) - std::min({r, g, b});
}

void putLe16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

void putLe32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

// The image's bitmap as an ICO entry holds it: a BITMAPINFOHEADER of twice
// the height, BGRA rows bottom up, then the 1-bit mask (set where transparent),
// each mask row padded to 32 bits.
QByteArray icoBitmap(const QImage& source) {
  const QImage image = argb(source);
  const int w = image.width(), h = image.height();
  // Mask bytes per row, rounded up to whole groups of four: a width of 20 needs 3 bytes and gets
  // 4, a width of 33 gets 8.
  const int maskStride = ((w + 31) / 32) * 4;
  QByteArray out;
  putLe32(out, 40);
  putLe32(out, quint32(w));
  putLe32(out, quint32(h * 2));
  putLe16(out, 1);   // planes
  putLe16(out, 32);  // bits per pixel
  putLe32(out, 0);   // no compression
  // Colour bytes plus mask bytes, without the 40-byte header: 16 × 16 gives 1024 + 64 = 1088.
  putLe32(out, quint32(w * h * 4 + maskStride * h));
  for (int i = 0; i < 4; ++i) putLe32(out, 0);  // resolution and palette
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const char bgra[4] = {char(qBlue(row[x])), char(qGreen(row[x])), char(qRed(row[x])), char(qAlpha(row[x]))};
      out.append(bgra, 4);
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QByteArray mask(maskStride, '\0');
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Partly transparent
      // pixels stay unmasked, as their alpha byte already describes them.
      if (qAlpha(row[x]) == 0) mask[x / 8] = char(uchar(mask[x / 8]) | (0x80 >> (x % 8)));
    }
    out.append(mask);
  }
  return out;
}

// Keys' cubic kernel with a = −0.5.
double cubicWeight(double x) {
  // The weight is 1 at distance 0, 0.5625 at 0.5, 0 at 1 and -0.0625 at 1.5. The negative part
  // keeps edges sharp but lets sums leave the range 0 to 255, which is why toByte clamps.
  x = std::abs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

struct Tap {
  int index;
  double weight;
};

// For each output position, the input positions and their weights.
std::vector<std::vector<Tap>> cubicTaps(int from, int to) {
  const double scale = double(to) / from;
  const double stretch = scale < 1 ? 1 / scale : 1;  // widen the kernel when shrinking
  const double support = 2 * stretch;
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  for (int o = 0; o < to; ++o) {
    // Positions are measured between pixel centres, hence the two halves. From 64 to 16 pixels,
    // output 0 is centred on input 1.5 and its support reaches 8 inputs to each side.
    const double centre = (o + 0.5) / scale - 0.5;
    double sum = 0;
    for (int i = int(std::floor(centre - support)); i <= int(std::ceil(centre + support)); ++i) {
      const double w = cubicWeight((i - centre) / stretch);
      if (w == 0) continue;
      // Positions beyond the edge repeat the edge pixel, so one index can occur in several taps.
      taps[size_t(o)].push_back({std::clamp(i, 0, from - 1), w});
      sum += w;
    }
    // Makes the weights add up to 1; a widened kernel sums to more, which would brighten the
    // picture.
    for (Tap& tap : taps[size_t(o)]) tap.weight /= sum;
  }
  return taps;
}

// Premultiplied channels as doubles, row by row.
using Plane = std::vector<std::array<double, 4>>;

int toByte(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

}  // namespace

QString trayIconFileName(TrayIconKey key) {
  QString name = QStringLiteral("tray_icon");
  if (key.unread) name += QStringLiteral("_unread");
  if (key.update) name += QStringLiteral("_update");
  return name + QStringLiteral(".ico");
}

QString trayAssetName(bool unread, int size) {
  return QStringLiteral("assets/tray_icon_win%1_%2.png").arg(unread ? QStringLiteral("_unread") : QString()).arg(size);
}

bool isGreyPixel(QRgb pixel) { return qAlpha(pixel) > 0 && channelSpread(pixel) <= kGreyTolerance; }

QImage invertedGrey(const QImage& frame) {
  // Inversion leaves the spread between channels as it was, so a grey pixel stays grey and
  // dotMaskOf finds the same dot before and after. Inverting twice restores the frame.
  QImage out = argb(frame);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (isGreyPixel(row[x])) row[x] = qRgba(255 - qRed(row[x]), 255 - qGreen(row[x]), 255 - qBlue(row[x]), qAlpha(row[x]));
    }
  }
  return out;
}

DotMask dotMaskOf(const QImage& frame) {
  const QImage image = argb(frame);
  DotMask mask{image.size(), {}};
  mask.bits.reserve(image.width() * image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) mask.bits.append(qAlpha(row[x]) > 0 && channelSpread(row[x]) > kGreyTolerance);
  }
  return mask;
}

QImage withUpdateDot(const QImage& frame, const DotMask& mask, DotFill fill) {
  QImage out = argb(frame);
  // DotMask::at does not compare its position with the mask's size, so both the size and the
  // number of flags must match before the loops use it.
  if (mask.size != out.size() || mask.bits.size() != qsizetype(out.width()) * out.height()) {
    throw TrayIconError(QStringLiteral("tray dot mask does not match the frame"));
  }
  // These start values mean "nothing found": right stays -1 when the mask has no flag set.
  int left = out.width(), right = -1;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      if (!mask.at(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (right < 0) throw TrayIconError(QStringLiteral("no dot on the tray frame"));
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (!mask.at(x, y)) continue;
      // w is the share of the old colour. In a split dot over columns 10 to 15 the middle is 13,
      // so column 12 keeps its colour and 13 turns red. Over columns 10 to 14 the middle is 12.5,
      // and column 12 gets half of each. Alpha is kept, so soft edges stay soft.
      const double w = fill == DotFill::full ? 0.0 : std::clamp((left + right + 1) / 2.0 - x, 0.0, 1.0);
      auto mix = [w](int channel, int update) { return toByte(channel * w + (1 - w) * update); };
      row[x] = qRgba(mix(qRed(row[x]), qRed(kUpdateDotColour)), mix(qGreen(row[x]), qGreen(kUpdateDotColour)),
                     mix(qBlue(row[x]), qBlue(kUpdateDotColour)), qAlpha(row[x]));
    }
  }
  return out;
}

TrayFrames decodeTrayFrames(const std::function<QByteArray(const QString& assetName)>& readAsset) {
  TrayFrames frames;
  for (bool unread : {false, true}) {
    for (int size : kTrayIconSizes) {
      const QString name = trayAssetName(unread, size);
      QImage image;
      // Empty or damaged data fails here too, so the result holds a frame for each size or there
      // is no result.
      if (!image.loadFromData(readAsset(name), "PNG")) throw TrayIconError(QStringLiteral("cannot decode ") + name);
      (unread ? frames.unread : frames.plain).append(argb(image));
    }
  }
  return frames;
}

std::map<TrayIconKey, QByteArray> makeTrayIcons(const TrayFrames& frames, bool taskbarLight) {
  auto themed = [taskbarLight](const QList<QImage>& list) {
    QList<QImage> out;
    for (const QImage& frame : list) out.append(taskbarLight ? invertedGrey(frame) : argb(frame));
    return out;
  };
  const QList<QImage> plain = themed(frames.plain);
  const QList<QImage> unread = themed(frames.unread);
  QList<QImage> full, split;
  // Both update icons come from the unread frames, since only those must have a dot; an unread
  // frame without one makes withUpdateDot throw. The update-only icon hides the unread colour by
  // filling the whole dot.
  for (const QImage& frame : unread) {
    const DotMask mask = dotMaskOf(frame);
    full.append(withUpdateDot(frame, mask, DotFill::full));
    split.append(withUpdateDot(frame, mask, DotFill::split));
  }
  return {{{false, false}, encodeIco(plain)},
          {{true, false}, encodeIco(unread)},
          {{false, true}, encodeIco(full)},
          {{true, true}, encodeIco(split)}};
}

QByteArray encodeIco(const QList<QImage>& images) {
  QList<QByteArray> bitmaps;
  for (const QImage& image : images) {
    if (image.width() < 1 || image.height() < 1 || image.width() > 256 || image.height() > 256) {
      throw TrayIconError(QStringLiteral("icon image of %1 × %2 pixels").arg(image.width()).arg(image.height()));
    }
    bitmaps.append(icoBitmap(image));
  }
  QByteArray out;
  putLe16(out, 0);
  putLe16(out, 1);  // icon
  putLe16(out, quint16(images.size()));
  // The first bitmap follows the 6-byte header and one 16-byte entry per image: with four images
  // it starts at 70. The bitmaps must be appended below in the order of their entries.
  quint32 offset = 6 + 16 * quint32(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    // One byte cannot hold 256, so the format writes it as 0.
    out.append(char(images[i].width() == 256 ? 0 : images[i].width()));
    out.append(char(images[i].height() == 256 ? 0 : images[i].height()));
    out.append('\0');  // no palette
    out.append('\0');
    putLe16(out, 1);
    putLe16(out, 32);
    putLe32(out, quint32(bitmaps[i].size()));
    putLe32(out, offset);
    offset += quint32(bitmaps[i].size());
  }
  for (const QByteArray& bitmap : bitmaps) out.append(bitmap);
  return out;
}

QString badgeLabelFor(int count) {
  if (count < 1) return QString();
  if (count > 99) return QStringLiteral("99+");
  return QString::number(count);
}

QString badgeFileName(const QString& label) { return QStringLiteral("taskbar_badge_") + label + QStringLiteral(".ico"); }

namespace {

// The label in white at 48 pixels (narrowed to `stretch` per cent), cut to
// the rows its glyphs cover.
QImage drawLabel(const QString& label, int stretch) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(48);
  if (stretch != 100) font.setStretch(stretch);
  const QFontMetrics metrics(font);
  // At least one pixel wide, so that an empty label still gives an image that can be painted on.
  const int width = std::max(1, metrics.horizontalAdvance(label));
  const int height = metrics.height();
  QImage text(width, height, QImage::Format_ARGB32_Premultiplied);
  text.fill(Qt::transparent);
  {
    // The block ends the painter before the pixels are read.
    QPainter painter(&text);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(0, metrics.ascent(), label);
  }
  int top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(text.constScanLine(y));
    if (std::any_of(row, row + width, [](QRgb p) { return qAlpha(p) > 0; })) {
      top = std::min(top, y);
      bottom = y;
    }
  }
  // Nothing visible was drawn, as for an empty label. The uncut image keeps a height above zero,
  // by which drawBadgeCanvas divides.
  if (bottom < 0) return text;
  return text.copy(0, top, width, bottom - top + 1);
}

}  // namespace

QImage drawBadgeCanvas(const QString& label) {
  QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  constexpr int kLabelHeight = 29;
  // At 29 pixels high "99+" is wider than the whole canvas: a label wider than
  // the pill leaves room for is drawn in a narrower face, at the same height.
  constexpr int kLabelRoom = 48;
  QImage glyphs = drawLabel(label, 100);
  int labelWidth = std::max(1, int(std::lround(double(glyphs.width()) * kLabelHeight / glyphs.height())));
  // Glyphs of 80 × 36 pixels would be 64 wide at height 29, so they are drawn again at 100 × 48 /
  // 64 = 75 per cent. A font may not narrow by exactly that much, so the new width is capped as
  // well.
  if (labelWidth > kLabelRoom) {
    glyphs = drawLabel(label, std::max(1, 100 * kLabelRoom / labelWidth));
    labelWidth = std::min(kLabelRoom, std::max(1, int(std::lround(double(glyphs.width()) * kLabelHeight / glyphs.height()))));
  }
  const QImage text = scaledCubic(glyphs, QSize(labelWidth, kLabelHeight));
  // A label 22 wide gives a pill of 54; short labels stop at 52 and long ones at 56.
  const int inner = std::clamp(labelWidth + 32, 52, 56);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // With inner = 54 the white shape spans x from 2 to 64 and the red one, painted over it, from 6
  // to 60. That leaves a ring 4 pixels thick on each side, and the right edge stays put while the
  // pill grows leftwards.
  painter.drawRoundedRect(QRectF(56 - inner, 0, 63 - (56 - inner) + 1, 60), 30, 30);
  painter.setBrush(QColor::fromRgb(kUpdateDotColour));
  painter.drawRoundedRect(QRectF(60 - inner, 4, 59 - (60 - inner) + 1, 52), 26, 26);
  painter.drawImage(QPoint(60 - inner + (inner - labelWidth) / 2, 4 + (52 - kLabelHeight) / 2), text);
  painter.end();
  return canvas.convertToFormat(QImage::Format_ARGB32);
}

QByteArray badgeIconIco(const QString& label) {
  const QImage canvas = drawBadgeCanvas(label);
  QList<QImage> sizes;
  for (int size : kTrayIconSizes) sizes.append(scaledCubic(canvas, QSize(size, size)));
  return encodeIco(sizes);
}

QImage scaledCubic(const QImage& image, QSize size) {
  const QImage source = argb(image);
  const int sw = source.width(), sh = source.height();
  const int dw = std::max(1, size.width()), dh = std::max(1, size.height());
  // Multiplying by alpha first keeps the hidden colour of transparent pixels from bleeding into
  // the edges. Rows are resampled first, then columns, with doubles in between so that rounding
  // happens once.
  Plane plane(size_t(sw) * sh);
  for (int y = 0; y < sh; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    for (int x = 0; x < sw; ++x) {
      const double a = qAlpha(row[x]) / 255.0;
      plane[size_t(y) * sw + x] = {qRed(row[x]) * a, qGreen(row[x]) * a, qBlue(row[x]) * a, double(qAlpha(row[x]))};
    }
  }
  const auto across = cubicTaps(sw, dw);
  Plane wide(size_t(dw) * sh);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < dw; ++x) {
      std::array<double, 4> sum{};
      for (const Tap& tap : across[size_t(x)]) {
        for (int c = 0; c < 4; ++c) sum[c] += plane[size_t(y) * sw + tap.index][c] * tap.weight;
      }
      wide[size_t(y) * dw + x] = sum;
    }
  }
  const auto down = cubicTaps(sh, dh);
  QImage out(dw, dh, QImage::Format_ARGB32);
  for (int y = 0; y < dh; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < dw; ++x) {
      std::array<double, 4> sum{};
      for (const Tap& tap : down[size_t(y)]) {
        for (int c = 0; c < 4; ++c) sum[c] += wide[size_t(tap.index) * dw + x][c] * tap.weight;
      }
      const int alpha = toByte(sum[3]);
      if (alpha == 0) {
        row[x] = 0;
        continue;
      }
      // Undoes the multiplication: colour 200 at alpha 128 is held as about 100.4, and 255 / 128
      // brings it back to 200. The limits keep the factor between 1 and 255 when the kernel pushes
      // alpha past its range.
      const double unpremultiply = 255.0 / std::clamp(sum[3], 1.0, 255.0);
      row[x] = qRgba(toByte(sum[0] * unpremultiply), toByte(sum[1] * unpremultiply), toByte(sum[2] * unpremultiply), alpha);
    }
  }
  return out;
}

}  // namespace app::desktop
