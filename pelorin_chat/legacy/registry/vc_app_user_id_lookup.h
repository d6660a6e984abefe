/*
 * Adapts the messenger API to UserIdLookup: the api function is called anew for each request, the
 * result becomes a plain integer, and an exception from the call passes through to the resolver.
 */
#pragma once
// The user id resolver's server call over the messenger service.

#include <functional>

#include "legacy/registry/user_id_resolver.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class VcAppUserIdLookup : public UserIdLookup {
 public:
  explicit VcAppUserIdLookup(std::function<vcapp::VcAppApi&()> api) : _api(std::move(api)) {}

  QCoro::Task<Reply> getUserIdByInternalId(qint64 internalId) override {
    auto asking = _api().getUserIdByInternalId(internalId);
    const vcapp::GetUserIdByInternalIdResponse reply = co_await std::move(asking);
    co_return Reply{int(reply.result), reply.userId};
  }

 private:
  std::function<vcapp::VcAppApi&()> _api;
};

}  // namespace app
