/*
 * Folds two inputs into one online flag: the connection kinds the system lists and a running count
 * of failures. System reports arrive through init, recheck and the change listener and meet in
 * applySystemReport, while markFailure and markSuccess bring in what the application saw itself.
 * These paths lead to recompute, which alone writes the flag, so _systemUp and _failures must be
 * up to date before it is called.
 */
#include "domain/realtime/connectivity_service.h"

#include <QDebug>

#include "errors/api_error.h"
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace app {

namespace {
void console(const QString& line) { qDebug().noquote() << line; }

}  // namespace

// ---- the system side ----------------------------------------------------------

QtSystemConnectivity::QtSystemConnectivity() = default;

QStringList QtSystemConnectivity::activeKinds() {
  QStringList kinds;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto f = i.flags();
    if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack)) continue;
    // An interface that is up and running but has no address does not count as a connection.
    if (i.addressEntries().isEmpty()) continue;
    QString kind = QStringLiteral("other");
    if (i.type() == QNetworkInterface::Ethernet) kind = QStringLiteral("ethernet");
    else if (i.type() == QNetworkInterface::Wifi) kind = QStringLiteral("wifi");
    // Two wireless adapters give a single "wifi".
    if (!kinds.contains(kind)) kinds << kind;
  }
  if (kinds.isEmpty()) kinds << QStringLiteral("none");
  return kinds;
}

QCoro::Task<QStringList> QtSystemConnectivity::check() { co_return activeKinds(); }

void QtSystemConnectivity::onChanged(std::function<void(QStringList)> listener) {
  // Without a backend the listener is not kept, and later reports come only from further checks.
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    console(QStringLiteral("[ConnectivityService] no network information backend; system changes are not followed"));
    return;
  }
  QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                   [listener](QNetworkInformation::Reachability) { listener(activeKinds()); });
}

// ---- the service ------------------------------------------------------------------

ConnectivityService::ConnectivityService(Clock& clock, std::shared_ptr<SystemConnectivity> system)
    : _clock(clock), _system(std::move(system)) {}

QCoro::Task<> ConnectivityService::init() {
  try {
    auto asking = _system->check();
    const QStringList kinds = co_await std::move(asking);
    applySystemReport(kinds);
  } catch (...) {
    console(QStringLiteral("[ConnectivityService] checkConnectivity failed: ") + errorTextForm(std::current_exception()));
  }
  // Registered even when the first check failed; the flag then still has its initial online value.
  _system->onChanged([this](QStringList kinds) { applySystemReport(kinds); });
}

QCoro::Task<> ConnectivityService::recheck() {
  try {
    auto asking = _system->check();
    const QStringList kinds = co_await std::move(asking);
    applySystemReport(kinds);
  } catch (...) {
    console(QStringLiteral("[ConnectivityService] recheck failed: ") + errorTextForm(std::current_exception()));
  }
}

void ConnectivityService::applySystemReport(const QStringList& kinds) {
  _lastResults = kinds;
  bool up = false;
  // An empty list counts as down, just like "none".
  for (const QString& k : kinds) up = up || k != QLatin1String("none");
  // Only a change from down to up clears the failures: a repeated "wifi" report after two failures
  // leaves the flag offline until a success.
  if (up != _systemUp) {
    _systemUp = up;
    if (up) _failures = 0;
  }
  recompute();
}

void ConnectivityService::markFailure(const QString& reason) {
  if (_failures < kMaxFailures) _failures += 1;
  if (!reason.isEmpty()) _lastError = reason;
  recompute();
}

void ConnectivityService::onNetworkError() { markFailure(QStringLiteral("API request: timeout/connection error")); }

void ConnectivityService::markSuccess() {
  // A success outweighs the system's report: _systemUp becomes true even after "none".
  if (_failures == 0 && _systemUp) return;
  _failures = 0;
  _systemUp = true;
  recompute();
}

void ConnectivityService::recompute() {
  const bool value = _systemUp && _failures < 2;
  // Returning here keeps the time and trigger of the moment the flag fell: an outage begun by
  // failures stays "symptoms" even if the system goes down later.
  if (value == _online.value()) return;
  if (value) {
    _offlineSince.reset();
    _offlineTrigger.reset();
  } else {
    _offlineSince = _clock.now();
    _offlineTrigger = _systemUp ? OfflineTrigger::symptoms : OfflineTrigger::system;
  }
  _online.set(value);
}

std::optional<OfflineDiagnostics> ConnectivityService::offlineDiagnostics() const {
  if (_online.value()) return std::nullopt;
  OfflineDiagnostics d;
  d.trigger = _offlineTrigger.value_or(_systemUp ? OfflineTrigger::symptoms : OfflineTrigger::system);
  d.since = _offlineSince.value_or(_clock.now());
  d.systemResults = _lastResults;
  d.failureCount = _failures;
  d.lastError = _lastError;
  return d;
}

}  // namespace app
