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
  return {};
}

QCoro::Task<> UnauthorizedHandlerImpl::onUnauthorized() {
  const std::optional<QString> authId = co_await registry::get<AuthRepository>().getAuthId();
  const bool present = authId && !authId->isEmpty();
  serverClientLog().activation(QStringLiteral("UnauthorizedHandler.onUnauthorized"),
                               QStringLiteral("authIdPresent=%1").arg(present ? QStringLiteral("true") : QStringLiteral("false")));
  if (!authId) co_return;
  co_await registry::get<AuthRepository>().resetActivation();
  registry::get<SessionProvider>().setCurrentSessionId(std::nullopt);
}

}  // namespace app
