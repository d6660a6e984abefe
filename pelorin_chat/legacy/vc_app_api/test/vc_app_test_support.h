#pragma once
// Unit-test support for VcAppApi: a transport that records every request and
// answers with a scripted reply element, a fixed session, and a fixture that
// registers them.

#include <gtest/gtest.h>

#include <map>

#include "registry_access.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "test_support.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp::test {

class ScriptedTransport : public SoapClient {
 public:
  explicit ScriptedTransport(Clock& clock) : SoapClient(clock) {}
  QCoro::Task<XmlElement> submit(SoapRequest request, SoapSubmitOptions options) override;

  struct Call {
    SoapRequest request;
    SoapSubmitOptions options;
  };
  std::vector<Call> calls;
  // The inner XML of the reply element after the result, by operation.
  std::map<QString, QString> replies;
  std::exception_ptr failure;
};

class FixedSession : public SessionProvider {
 public:
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override { co_return QStringLiteral("S1"); }
  void setCurrentSessionId(std::optional<QString>) override {}
};

class VcAppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { registry::reset(); }

  template <class T>
  T run(QCoro::Task<T>&& task) {
    return app::test::drive(std::move(task), *clock);
  }
  // The body of the last request after the session line.
  QString lastBody() const;

  std::shared_ptr<app::test::RecordingClock> clock = std::make_shared<app::test::RecordingClock>();
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(*clock);
  SoapVcAppApi api;
};

// A reply element "<OpResponse><OpResult>0</OpResult>inner</OpResponse>" parsed.
XmlElement replyElement(const QString& operation, const QString& inner);

}  // namespace app::vcapp::test
