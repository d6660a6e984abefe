#pragma once
// The root gate: which first screen the root navigator shows for a state
// (splash until bootstrapped, sign-in when signed out, home when no PIN is set
// or the application is unlocked, else the PIN lock).

#include <QString>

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

}  // namespace app
