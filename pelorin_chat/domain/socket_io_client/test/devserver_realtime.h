#pragma once
// The fixture's devserver as the realtime tests use it: its port and CA, a
// fresh scope per test, tokens for the demo accounts, and the realtime
// control endpoint (counters, kicks, dropped transports, scripted events).

#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace devrt {

struct Server {
  int port = 0;
  QSslConfiguration ssl;
  QString scope;

  // Empty port when the fixture wrote none.
  static Server fromEnvironment();
  QString baseUrl() const;  // https://localhost:PORT
  // GET or POST /__control/<action>?scope=...&<query>; the JSON answer.
  nlohmann::json control(const QString& action, const QString& query = {}, const nlohmann::json* body = nullptr) const;
  nlohmann::json stats() const { return control(QStringLiteral("realtime")); }
  nlohmann::json act(const nlohmann::json& body) const { return control(QStringLiteral("realtime"), {}, &body); }
  QString tokenFor(const QString& user) const;
};

// Runs the event loop until done() or the time-out (ms); false on time-out.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000);
void spinFor(int ms);

}  // namespace devrt
