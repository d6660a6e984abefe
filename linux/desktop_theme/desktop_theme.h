#pragma once
// The desktop's own light or dark choice on Linux, as GTK keeps it: the
// GTK_THEME variable, else GTK's settings.ini (the prefer-dark switch, then
// the theme's name). The host's title bar and the application's tray read it.

#include <QString>
#include <optional>

namespace host {

// A GTK theme name is dark when its variant is "dark" ("Adwaita:dark") or the
// name ends with "-dark" ("Adwaita-dark"), ignoring case; the same rule for
// GTK_THEME and for settings.ini's gtk-theme-name.
bool IsDarkThemeName(const QString& theme);
// Dark or light as the desktop says; none when it names no theme at all.
// `gtkSettingsFile` is GTK's settings.ini.
std::optional<bool> DesktopThemeIsDark(const QString& gtkThemeVariable, const QString& gtkSettingsFile);
std::optional<bool> DesktopThemeIsDark();
// The desktop prefers dark windows (unknown: no).
bool DesktopPrefersDark(const QString& gtkThemeVariable, const QString& gtkSettingsFile);
bool DesktopPrefersDark();

}  // namespace host
