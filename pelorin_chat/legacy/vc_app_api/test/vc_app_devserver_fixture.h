#pragma once
// The devserver fixture of the integration tests: a freshly seeded world per
// test, demo accounts signed in on demand, and a driver that runs a task on
// the real event loop.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "soap/soap_client.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp::test {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    *out = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

// Runs a task on the real event loop to its end.
template <class T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> out;
  std::exception_ptr error;
  bool done = false;
  auto runner = capture(std::move(task), &out, &error, &done);
  QElapsedTimer timer;
  timer.start();
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (timer.elapsed() > 20000) throw std::runtime_error("request did not finish");
  }
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

class QuietLog : public ServerClientLog {
 public:
  // Failures show in the test output.
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString&,
           const QString& error) override {
    if (level >= ServerLogLevel::warning) qWarning("%s: %s %s", qPrintable(logger), qPrintable(message), qPrintable(error));
  }
  void activation(const QString&, const QString&) override {}
  void console(const QString&) override {}
};

struct Account {
  QString login, secret;
};
const Account kAlice{"fx-alice", "alice-shared-secret"};
const Account kBob{"fx-bob", "bob-shared-secret"};
const Account kCarol{"fx-carol", "carol-shared-secret"};

// Signs the current account in with AuthenticateAppWithOptions, once per account.
class DevSessions : public SessionProvider {
 public:
  explicit DevSessions(SoapVcAppApi& api) : _api(api) {}
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override {
    if (auto it = _sessions.find(current.login); it != _sessions.end()) co_return QString(it->second);
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash((current.login + ":" + current.secret + ":" + session).toLower().toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    ApiSessionOptions options{.locale = 1033, .version = 100, .deviceId = "dev-test", .tag = {},
                              .meta = {{.name = "vendor", .value = "Microsoft"}}};
    co_await _api.authenticateAppWithOptions("pelorin-desktop", session, current.login, hash, options);
    _sessions[current.login] = session;
    co_return QString(session);
  }
  void setCurrentSessionId(std::optional<QString>) override {}
  Account current = kAlice;

 private:
  SoapVcAppApi& _api;
  std::map<QString, QString> _sessions;
};

class DevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly)) << "devserver port file";
    const QString port = QString::fromUtf8(portFile.readAll()).trimmed();
    auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
    // A scope of its own per test: a freshly seeded world.
    settings->apiHost = QStringLiteral("localhost:%1/__scope/vcapp-%2").arg(port, QUuid::createUuid().toString(QUuid::Id128));
    settings->caFile = qEnvironmentVariable("PELORIN_CA_FILE");
    registry::put<ServerSettings>(settings);
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(std::make_shared<QuietLog>());
    registry::put<SoapClient>(std::make_shared<SoapClient>(*clock, settings->caFile));
    registry::put<SessionProvider>(sessions);
  }
  void TearDown() override { registry::reset(); }
  void as(const Account& account) { sessions->current = account; }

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
