#pragma once
// The root gate: which first screen the root navigator shows for a state
// (splash until bootstrapped, sign-in when signed out, home when no PIN is set
// or the application is unlocked, else the PIN lock), and the theme the shell
// paints with before and after the saved state is known.

#include <QString>

#include "app_ui_kit/theme.h"

namespace app {

class AppState;

enum class RootGateScreen { splash, login, home, pinLock };

struct RootGateDecision {
  RootGateScreen screen;
  QString label;  // "splash(authBootstrapping)", "login", "home", "pinLock"
};

RootGateDecision decideRootGate(const AppState& state);
// The details of the "#75641 gate" log line for a decision.
QString rootGateLogDetails(const RootGateDecision& decision, const AppState& state);

// "light" and "dark" as they say, anything else follows the platform.
kit::Brightness brightnessForThemeKey(const QString& themeKey, bool platformDark);
// The theme key in force: the saved one once bootstrapped, else the boot theme.
QString effectiveThemeKey(const AppState& state, const QString& bootThemeKey);
// The theme key that Control+Shift+Z switches to.
QString nextThemeKey(const QString& themeKey, bool platformDark);
// Whether the platform's colours are dark (its window colour).
bool platformPrefersDark();

}  // namespace app
