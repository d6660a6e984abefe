#pragma once
// The devserver fixture of the integration tests: a freshly seeded world per
// test, demo accounts signed in on demand, and a driver that runs a task on
// the real event loop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "soap/soap_client.h"
#include "test/devserver_test_support.h"
#include "vc_app_api/soap_vc_app_api.h"
#include "vc_app_dev_sessions.h"

namespace app::vcapp::test {

using devtest::await;
using devtest::QuietLog;

// The value of an answer's optional field. An empty one, as a wrong answer of
// the server gives, fails the test it is in (the exception is reported as
// that test's failure) instead of being dereferenced.
template <class T>
const T& required(const std::optional<T>& value) {
  if (!value) throw std::runtime_error("the answer lacks a value the test needs");
  return *value;
}
template <class T>
const T& required(const std::shared_ptr<const T>& value) {
  if (!value) throw std::runtime_error("the answer lacks a record the test needs");
  return *value;
}

class DevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    // A scope of its own per test: a freshly seeded world.
    auto settings = devtest::devserverSettings(QStringLiteral("vcapp"));
    ASSERT_TRUE(settings) << "devserver port file";
    registry::put<ServerSettings>(settings);
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(std::make_shared<QuietLog>());
    registry::put<SoapClient>(std::make_shared<SoapClient>(*clock, settings->caFile));
    registry::put<SessionProvider>(sessions);
  }
  void TearDown() override {
    if (auto* soap = registry::find<SoapClient>()) devtest::settleRequests(*soap);
    registry::reset();
  }
  void as(const Account& account) { sessions->current = account; }
  // Runs a call as bob, then signs alice in again (a call takes the session of
  // the account signed in when it starts).
  template <typename Call>
  auto asBob(Call call) {
    as(kBob);
    auto out = devtest::await(call());
    as(kAlice);
    return out;
  }

  std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
  SoapVcAppApi api;
  std::shared_ptr<DevSessions> sessions = std::make_shared<DevSessions>(api);
};

// The server's result code of a failed call, 0 when the call succeeds.
template <class T>
qint64 resultOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
    return 0;
  } catch (const BusinessApiError& e) {
    return e.code();
  }
}

}  // namespace app::vcapp::test
