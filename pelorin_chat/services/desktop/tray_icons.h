#pragma once
// The pictures of the tray: the four tray icons made from the grey artwork
// (inverted for a light taskbar, the unread dot turned red for a waiting
// update, whole or right half), the taskbar badge with the unread count, and
// the ICO files that hold each of them in the four sizes.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <compare>
#include <functional>
#include <map>

#include "app_core_kit/text_exception.h"

namespace app::desktop {

class TrayIconError : public TextError {
 public:
  using TextError::TextError;
};

inline constexpr QRgb kUpdateDotColour = 0xFFFF3B30;  // (255, 59, 48)
inline constexpr int kTrayIconSizes[] = {16, 20, 24, 32};
// Colour channels of a grey pixel differ by at most this much.
inline constexpr int kGreyTolerance = 40;

// Which of the four tray icons: the unread dot, the update dot.
struct TrayIconKey {
  bool unread = false;
  bool update = false;
  auto operator<=>(const TrayIconKey&) const = default;
};

// "tray_icon.ico", "tray_icon_unread.ico", "tray_icon_update.ico", "tray_icon_unread_update.ico".
QString trayIconFileName(TrayIconKey key);
// "assets/tray_icon_win_16.png" or, with the dot, "assets/tray_icon_win_unread_16.png".
QString trayAssetName(bool unread, int size);

// A visible pixel whose largest and smallest colour channels differ by at most 40.
bool isGreyPixel(QRgb pixel);
// Every visible grey pixel inverted (each channel 255 minus itself); transparent
// and coloured pixels stay.
QImage invertedGrey(const QImage& frame);

// The dot of a frame: its visible coloured pixels, row by row.
struct DotMask {
  QSize size;
  QList<bool> bits;  // width × height flags, rows top down
  bool at(int x, int y) const { return bits[y * size.width() + x]; }
};
DotMask dotMaskOf(const QImage& frame);

enum class DotFill {
  full,   // the whole dot in the update colour
  split,  // the left half keeps its colour, the right half turns red
};
// The frame with its dot painted over in the update colour. Throws
// TrayIconError "tray dot mask does not match the frame" or "no dot on the tray frame".
QImage withUpdateDot(const QImage& frame, const DotMask& mask, DotFill fill);

// The plain and the unread frames, in the order of kTrayIconSizes.
struct TrayFrames {
  QList<QImage> plain;
  QList<QImage> unread;
};
// Decodes the eight PNG assets; throws TrayIconError "cannot decode " + asset name.
TrayFrames decodeTrayFrames(const std::function<QByteArray(const QString& assetName)>& readAsset);
// The four icons' ICO files; on a light taskbar from the inverted frames.
std::map<TrayIconKey, QByteArray> makeTrayIcons(const TrayFrames& frames, bool taskbarLight);

// One ICO file holding the images (each at most 256 × 256) as 32-bit bitmaps with alpha.
QByteArray encodeIco(const QList<QImage>& images);

// "" below 1, the count up to 99, then "99+".
QString badgeLabelFor(int count);
// "taskbar_badge_" + label + ".ico".
QString badgeFileName(const QString& label);
// The 64 × 64 badge: a red pill with a white ring and the white label, 29 pixels high.
QImage drawBadgeCanvas(const QString& label);
// The badge in the four sizes, as one ICO file.
QByteArray badgeIconIco(const QString& label);

// Resized with bicubic interpolation (Keys, a = −0.5), the kernel widened when
// shrinking; colours are weighted by their alpha.
QImage scaledCubic(const QImage& image, QSize size);

}  // namespace app::desktop
