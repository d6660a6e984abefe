#pragma once
// What the integration tests against the ctest fixture "devserver" share: a
// driver that runs a task on the real event loop, the wait for the requests on
// their way at a test's end, a log that shows only warnings, and the server
// settings of a fresh scope on the fixture's server.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <memory>
#include <optional>
#include <stdexcept>
#include <qcorotask.h>

#include "server_log.h"
#include "server_settings.h"
#include "soap/soap_client.h"

namespace app::devtest {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    *out = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

inline QCoro::Task<bool> finished(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}

// Runs the event loop until done() is true; fails after 20 s.
template <class Done>
void spinUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (timer.elapsed() > 20000) throw std::runtime_error("request did not finish");
  }
}

// Runs a task on the real event loop to its end.
template <class T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> out;
  std::exception_ptr error;
  bool done = false;
  auto runner = capture(std::move(task), &out, &error, &done);
  spinUntil([&done] { return done; });
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

inline void await(QCoro::Task<>&& task) { await(finished(std::move(task))); }

// Runs the event loop until the server client has had no request on its way
// for three turns in a row (what an answer starts may send the next one), at
// most 20 s. A test that ended with a request on its way would leave the work
// awaiting the answer suspended for ever; a fixture calls this while what
// started that work still lives.
inline void settleRequests(const SoapClient& soap) {
  QElapsedTimer timer;
  timer.start();
  for (int quietTurns = 0; quietTurns < 3;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    quietTurns = soap.requestsInFlight() == 0 ? quietTurns + 1 : 0;
    if (timer.elapsed() > 20000) throw std::runtime_error("requests still on their way at the end of the test");
  }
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

// The settings of the fixture's devserver with the API host inside a scope of
// its own ("/__scope/<prefix>-<uuid>": a freshly seeded world); none when the
// fixture wrote no port.
inline std::shared_ptr<ServerSettings> devserverSettings(const QString& scopePrefix) {
  QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
  if (!portFile.open(QIODevice::ReadOnly)) return nullptr;
  const QString port = QString::fromUtf8(portFile.readAll()).trimmed();
  auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
  settings->apiHost = QStringLiteral("localhost:%1/__scope/%2-%3").arg(port, scopePrefix, QUuid::createUuid().toString(QUuid::Id128));
  settings->caFile = qEnvironmentVariable("PELORIN_CA_FILE");
  return settings;
}

}  // namespace app::devtest
