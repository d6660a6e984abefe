#pragma once
// Resets the activation when the server reports it invalid.

#include "services/session_contracts.h"

namespace app {

class UnauthorizedHandlerImpl : public UnauthorizedHandler {
 public:
  QCoro::Task<> onUnauthorized() override;
};

}  // namespace app
