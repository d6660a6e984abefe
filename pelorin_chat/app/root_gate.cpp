#include "app/root_gate.h"

#include <QGuiApplication>
#include <QPalette>

#include "state/app_state.h"

namespace app {

RootGateDecision decideRootGate(const AppState& state) {
  if (!state.authBootstrapped()) return {RootGateScreen::splash, QStringLiteral("splash(authBootstrapping)")};
  if (!state.data().isLoggedIn) return {RootGateScreen::login, QStringLiteral("login")};
  if (!state.pinConfigured() || state.appUnlocked()) return {RootGateScreen::home, QStringLiteral("home")};
  return {RootGateScreen::pinLock, QStringLiteral("pinLock")};
}

QString rootGateLogDetails(const RootGateDecision& decision, const AppState& state) {
  auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("home=%1 authBootstrapped=%2 isLoggedIn=%3 appUnlocked=%4 pinConfigured=%5")
      .arg(decision.label, flag(state.authBootstrapped()), flag(state.data().isLoggedIn), flag(state.appUnlocked()),
           flag(state.pinConfigured()));
}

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
