/*
 * Works out whether the desktop is dark from GTK's settings. The overloads without parameters
 * supply the real environment variable and settings path, and the others take them as arguments,
 * so the rules can be tested on any file. An unknown answer stays empty until DesktopPrefersDark
 * turns it into false.
 */
#include "desktop_theme.h"

#include <QSettings>
#include <QStandardPaths>

namespace host {

bool IsDarkThemeName(const QString& theme) {
  // "Name" or "Name:variant", as GTK_THEME gives it; settings.ini names a theme without a variant.
  const qsizetype colon = theme.indexOf(u':');
  // "Adwaita:dark" splits into "Adwaita" and "dark"; "Yaru-dark" has no colon, so its variant is
  // empty and the ending decides.
  const QString name = colon < 0 ? theme : theme.left(colon);
  const QString variant = colon < 0 ? QString() : theme.mid(colon + 1);
  return variant.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0 ||
         name.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive);
}

std::optional<bool> DesktopThemeIsDark(const QString& gtkThemeVariable, const QString& gtkSettingsFile) {
  if (!gtkThemeVariable.isEmpty()) return IsDarkThemeName(gtkThemeVariable);
  QSettings settings(gtkSettingsFile, QSettings::IniFormat);
  const QString preferDark = settings.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme")).toString();
  // Any other value, even "0", does not mean light: the theme's name still decides.
  if (preferDark == QLatin1String("1") || preferDark == QLatin1String("true")) return true;
  const QString name = settings.value(QStringLiteral("Settings/gtk-theme-name")).toString();
  if (name.isEmpty()) return std::nullopt;
  return IsDarkThemeName(name);
}

std::optional<bool> DesktopThemeIsDark() {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return DesktopThemeIsDark(qEnvironmentVariable("GTK_THEME"), config + QStringLiteral("/gtk-3.0/settings.ini"));
}

bool DesktopPrefersDark(const QString& gtkThemeVariable, const QString& gtkSettingsFile) {
  return DesktopThemeIsDark(gtkThemeVariable, gtkSettingsFile).value_or(false);
}

bool DesktopPrefersDark() { return DesktopThemeIsDark().value_or(false); }

}  // namespace host
