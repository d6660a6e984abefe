#pragma once
// Resets the activation when the server reports it invalid, unless the
// refused request was made for an account that is no longer current.

#include "services/session_contracts.h"

namespace app {

class UnauthorizedHandlerImpl : public UnauthorizedHandler {
 public:
  QCoro::Task<> onUnauthorized(quint64 requestGeneration) override;
};

}  // namespace app
