#pragma once
// The font families that give text its colour emoji, tried after the text's
// own family: "Segoe UI Emoji" on Windows, "Noto Color Emoji" here (each
// platform folder answers). The application theme, the emoji picker and the
// reaction strip take their emoji from it through the UI kit.

#include <QStringList>

namespace app {

QStringList emojiFontFallback();

}  // namespace app
