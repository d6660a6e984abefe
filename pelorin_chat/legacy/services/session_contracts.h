#pragma once
// The contracts the web-service base works with: the session provider, the
// unauthorized handler, the part of the activation store it resets, and the
// application lifecycle state it reads. Each is registered by type.

#include <QString>
#include <optional>
#include <qcorotask.h>

namespace app {

class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  // The current session id, authenticating one when none is current or when
  // expiredSession equals the current one. Concurrent callers share one
  // authentication.
  virtual QCoro::Task<QString> retrieveSession(std::optional<QString> expiredSession = std::nullopt) = 0;
  virtual void setCurrentSessionId(std::optional<QString> sessionId) = 0;
};

class UnauthorizedHandler {
 public:
  virtual ~UnauthorizedHandler() = default;
  virtual QCoro::Task<> onUnauthorized() = 0;
};

// The activation store as the unauthorized handler needs it.
class AuthRepository {
 public:
  virtual ~AuthRepository() = default;
  virtual QCoro::Task<std::optional<QString>> getAuthId() = 0;
  virtual QCoro::Task<> resetActivation() = 0;
};

enum class AppLifecycleState { detached, resumed, inactive, hidden, paused };
QString lifecycleStateName(AppLifecycleState state);

// The application lifecycle state; none before the first report.
class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  virtual std::optional<AppLifecycleState> state() const = 0;
};

}  // namespace app
