#include "utils/emoji_font.h"

namespace app {

// Debian's colour emoji font (fonts-noto-color-emoji).
QStringList emojiFontFallback() { return {QStringLiteral("Noto Color Emoji")}; }

// DejaVu Sans first: the system's own fallback for such symbols (an open
// ballot box already comes from it), its lines no taller than Noto Sans's;
// then Noto Sans Symbols2 (fonts-noto-core).
QStringList textSymbolFontFallback() { return {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Symbols2")}; }

}  // namespace app
