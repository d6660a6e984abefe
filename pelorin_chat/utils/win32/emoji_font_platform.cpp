/*
 * Names the Windows fonts to fall back on for emoji and text symbols.
 */
#include "utils/emoji_font.h"

namespace app {

QStringList emojiFontFallback() { return {QStringLiteral("Segoe UI Emoji")}; }

QStringList textSymbolFontFallback() { return {QStringLiteral("Segoe UI Symbol")}; }

}  // namespace app
