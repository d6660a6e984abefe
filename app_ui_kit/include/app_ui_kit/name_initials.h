#pragma once
// Initials of a person's or chat's name by user-perceived characters, for
// avatars and section letters, and the colour an avatar takes from the name.

#include <QColor>
#include <QString>

namespace kit {

struct ColorScheme;

// The avatars' palette, in order.
inline constexpr QRgb kAvatarPalette[7] = {0xFF5C6BC0, 0xFF26A69A, 0xFFEC407A, 0xFF8D6E63,
                                           0xFF42A5F5, 0xFF7E57C2, 0xFF66BB6A};
// The scheme's primary colour for an empty name, else the palette entry of
// the sum of the name's UTF-16 code units modulo 7 (the name as given).
QColor avatarColor(const QString& name, const ColorScheme& scheme);

// "?" for a blank name; two graphemes of a single word; else the first
// grapheme of the first two words; upper-cased.
QString nameInitials(const QString& name);
// The first grapheme of the trimmed text, upper-cased, or the fallback.
QString firstGrapheme(const QString& text, const QString& fallback = QStringLiteral("?"));

}  // namespace kit
