#include "utils/emoji_font.h"

namespace app {

QStringList emojiFontFallback() { return {QStringLiteral("Segoe UI Emoji")}; }

}  // namespace app
