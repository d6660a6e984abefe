/*
 * Drops the stored activation and the current session id after an unauthorized refusal, provided
 * the account is still the one the request was made for. onUnauthorized compares generations
 * through stillCurrent both before and after reading the stored account id, because that read can
 * suspend. The names of the lifecycle states, used in log lines, are defined here as well.
 */
#include "services/unauthorized_handler.h"

#include "registry_access.h"
#include "server_log.h"

namespace app {

QString lifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::detached: return QStringLiteral("detached");
    case AppLifecycleState::resumed: return QStringLiteral("resumed");
    case AppLifecycleState::inactive: return QStringLiteral("inactive");
    case AppLifecycleState::hidden: return QStringLiteral("hidden");
    case AppLifecycleState::paused: return QStringLiteral("paused");
  }
  // Reached only by a value outside the enumeration. Having no default label lets a compiler warn
  // about a newly added state.
  return {};
}

namespace {

// False, with a log line, once another account's sign-in (or a sign-out)
// has replaced the one the request was made for.
bool stillCurrent(quint64 requestGeneration) {
  const auto* sessions = registry::find<SessionProvider>();
  // No provider counts as generation 0, as in the web-service base, so both sides agree. A request
  // made under 3 is dropped once the count is 4.
  const quint64 current = sessions ? sessions->generation() : 0;
  if (current == requestGeneration) return true;
  serverClientLog().activation(QStringLiteral("UnauthorizedHandler.onUnauthorized stale"),
                               QStringLiteral("requestGeneration=%1, currentGeneration=%2 -> dropped")
                                   .arg(requestGeneration)
                                   .arg(current));
  return false;
}

}  // namespace

QCoro::Task<> UnauthorizedHandlerImpl::onUnauthorized(quint64 requestGeneration) {
  if (!stillCurrent(requestGeneration)) co_return;
  const std::optional<QString> authId = co_await registry::get<AuthRepository>().getAuthId();
  const bool present = authId && !authId->isEmpty();
  serverClientLog().activation(QStringLiteral("UnauthorizedHandler.onUnauthorized"),
                               QStringLiteral("authIdPresent=%1").arg(present ? QStringLiteral("true") : QStringLiteral("false")));
  if (!authId) co_return;
  // The read above may have waited while a sign-in took over.
  if (!stillCurrent(requestGeneration)) co_return;
  co_await registry::get<AuthRepository>().resetActivation();
  registry::get<SessionProvider>().setCurrentSessionId(std::nullopt);
}

}  // namespace app
