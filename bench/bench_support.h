#pragma once
// What the benchmarks of the controller share.

#include "auth/auth_repository.h"

namespace app {

// The activation is present: start-up publishes the stored document.
class PresentActivation : public AuthRepository {
 public:
  QCoro::Task<std::optional<QString>> getAuthId() override { co_return std::nullopt; }
  QCoro::Task<bool> hasActivation() override { co_return true; }
  QCoro::Task<QString> getSession(InstallationInfoModel, bool) override { co_return QString(); }
  QCoro::Task<> activate(QString, bool) override { co_return; }
  QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString, InstallationInfoModel, QString, QString) override {
    co_return SsoInitInfoModel{};
  }
  SsoAuthResultModel parseSsoResult(const QString&) const override { return {}; }
  QCoro::Task<> resetActivation() override { co_return; }
};

}  // namespace app
