#include "ui/shell/theme_keys.h"

#include <QGuiApplication>
#include <QPalette>

#include "state/app_state.h"

namespace app {

kit::Brightness brightnessForThemeKey(const QString& themeKey, bool platformDark) {
  if (themeKey == QLatin1String("light")) return kit::Brightness::light;
  if (themeKey == QLatin1String("dark")) return kit::Brightness::dark;
  return platformDark ? kit::Brightness::dark : kit::Brightness::light;
}

QString effectiveThemeKey(const AppState& state, const QString& bootThemeKey) {
  return state.authBootstrapped() ? state.data().themeMode : bootThemeKey;
}

QString nextThemeKey(const QString& themeKey, bool platformDark) {
  if (themeKey == QLatin1String("dark")) return QStringLiteral("light");
  if (themeKey == QLatin1String("light")) return QStringLiteral("dark");
  return platformDark ? QStringLiteral("light") : QStringLiteral("dark");
}

bool platformPrefersDark() {
  if (!qGuiApp) return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace app
