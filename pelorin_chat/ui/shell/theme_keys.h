#pragma once
// The saved theme keys ("light", "dark", anything else follows the platform)
// and the brightness the shell paints with for them.

#include <QString>

#include "app_ui_kit/theme.h"

namespace app {

class AppState;

// "light" and "dark" as they say, anything else follows the platform.
kit::Brightness brightnessForThemeKey(const QString& themeKey, bool platformDark);
// The theme key in force: the saved one once bootstrapped, else the boot theme.
QString effectiveThemeKey(const AppState& state, const QString& bootThemeKey);
// The theme key that Control+Shift+Z switches to.
QString nextThemeKey(const QString& themeKey, bool platformDark);
// Whether the platform's colours are dark (its window colour).
bool platformPrefersDark();

}  // namespace app
