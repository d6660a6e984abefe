#pragma once
// The font families that give text its colour emoji, tried after the text's
// own family: "Segoe UI Emoji" on Windows, "Noto Color Emoji" here (each
// platform folder answers). The application theme, the emoji picker and the
// reaction strip take their emoji from it through the UI kit.

#include <QStringList>

namespace app {

QStringList emojiFontFallback();
// The text fonts for symbols whose default presentation is text (a task
// list's ballot boxes) that the text's own font lacks: "Segoe UI Symbol" on
// Windows, DejaVu Sans and Noto Sans Symbols2 here. Tried ahead of the
// emoji fonts, so such a symbol is drawn as text, not as a colour picture.
QStringList textSymbolFontFallback();

}  // namespace app
