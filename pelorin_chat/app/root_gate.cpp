/*
 * Picks the first screen by checks in a fixed order, where the first match wins, and formats the
 * values behind that choice for the log.
 */
#include "app/root_gate.h"

#include "state/app_state.h"

namespace app {

RootGateDecision decideRootGate(const AppState& state) {
  if (!state.authBootstrapped()) return {RootGateScreen::splash, QStringLiteral("splash(authBootstrapping)")};
  if (!state.data().isLoggedIn) return {RootGateScreen::login, QStringLiteral("login")};
  if (!state.pinConfigured() || state.appUnlocked()) return {RootGateScreen::home, QStringLiteral("home")};
  // Reached only when signed in with a PIN set and still locked; signed out, the same PIN leads to
  // login.
  return {RootGateScreen::pinLock, QStringLiteral("pinLock")};
}

QString rootGateLogDetails(const RootGateDecision& decision, const AppState& state) {
  auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("home=%1 authBootstrapped=%2 isLoggedIn=%3 appUnlocked=%4 pinConfigured=%5")
      .arg(decision.label, flag(state.authBootstrapped()), flag(state.data().isLoggedIn), flag(state.appUnlocked()),
           flag(state.pinConfigured()));
}

}  // namespace app
