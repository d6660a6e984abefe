#pragma once
// Initials of a person's or chat's name by user-perceived characters, for
// avatars and section letters.

#include <QString>

namespace kit {

// "?" for a blank name; two graphemes of a single word; else the first
// grapheme of the first two words; upper-cased.
QString nameInitials(const QString& name);
// The first grapheme of the trimmed text, upper-cased, or the fallback.
QString firstGrapheme(const QString& text, const QString& fallback = QStringLiteral("?"));

}  // namespace kit
