#include "utils/emoji_font.h"

namespace app {

// Debian's colour emoji font (fonts-noto-color-emoji).
QStringList emojiFontFallback() { return {QStringLiteral("Noto Color Emoji")}; }

}  // namespace app
