/*
 * Turns the signals, errors and statistics of a call's peer connections into JSON reports. State
 * changes, errors, the statistics tick and the closing report go through `send`, which checks the
 * switch and the disposed flag, then `post`, which adds room, user and installation facts and
 * hands the body to one HTTP client per session. QCoro tasks run from the call up to their first
 * wait, so several reports can be on their way at once. A session must be owned by a shared_ptr,
 * and the diagnostics object and clock must outlive it.
 */
#include "services/calls/call_diagnostics.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <qcoronetworkreply.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "config/app_settings.h"
#include "domain/realtime/socket_io_service.h"
#include "legacy/installation/installation_info.h"
#include "legacy/server_settings.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

Json text(const QString& value) { return value.toStdString(); }

class NetworkCallReportClient : public CallReportClient {
 public:
  NetworkCallReportClient(HttpHeaders headers, QSslConfiguration ssl, std::chrono::milliseconds timeout)
      : _headers(std::move(headers)), _ssl(std::move(ssl)), _timeout(timeout) {
    _network.setTransferTimeout(int(_timeout.count()));
  }

  QCoro::Task<> post(QString url, QByteArray jsonBody) override {
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : _headers) request.setRawHeader(name, value);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setSslConfiguration(_ssl);
    request.setTransferTimeout(int(_timeout.count()));
    QNetworkReply* reply = _network.post(request, jsonBody);
    // The transfer time-out catches a stalled transfer; this limit bounds the whole exchange,
    // however slowly it moves: 15000 ms for a timeout of 5000.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(3 * _timeout));
    // Deletion waits for the event loop and nothing below suspends, so `reply` can still be read
    // here.
    reply->deleteLater();
    if (!reply->isFinished()) {
      reply->abort();
      throw std::runtime_error("timed out");
    }
    if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
  }

 private:
  HttpHeaders _headers;
  QSslConfiguration _ssl;
  std::chrono::milliseconds _timeout;
  QNetworkAccessManager _network;
};

// The product web site that receives the call reports.
constexpr AppSetting kCallReportsBase{"callReportsBaseUrl", "PELORIN_CALL_REPORTS_BASE_URL", "https://localhost:8443"};

QCoro::Task<std::optional<CallReportInstallation>> registeredInstallation() {
  if (!LegacyServiceLocator::isRegistered<InstallationInfoProvider>()) co_return std::nullopt;
  QCoro::Task<InstallationInfoModel> reading = LegacyServiceLocator::get<InstallationInfoProvider>().getInstallationInfo();
  const InstallationInfoModel info = co_await std::move(reading);
  // Filled by position: the order must match the fields of `CallReportInstallation`, which are all
  // strings and would hide a swap.
  co_return CallReportInstallation{info.deviceId, info.appVersion, info.appBuild, info.model, info.osVersion};
}

}  // namespace

std::unique_ptr<CallReportClient> makeNetworkCallReportClient(HttpHeaders headers, QSslConfiguration ssl,
                                                              std::chrono::milliseconds timeout) {
  return std::make_unique<NetworkCallReportClient>(std::move(headers), std::move(ssl), timeout);
}

CallDiagnostics::CallDiagnostics(Deps deps) : _deps(std::move(deps)) {}

// The clock is chosen once, on the first call; store, user id and installation service are looked
// up each time they are needed, so they may be registered later.
CallDiagnostics& CallDiagnostics::instance() {
  static CallDiagnostics diagnostics([] {
    static RealClock fallbackClock;
    Deps deps;
    deps.clock = LegacyServiceLocator::isRegistered<Clock>() ? &LegacyServiceLocator::get<Clock>() : &fallbackClock;
    deps.store = []() -> PreferenceStore& { return LegacyServiceLocator::get<PreferenceStore>(); };
    deps.userId = [] {
      return LegacyServiceLocator::isRegistered<SocketIoService>() ? LegacyServiceLocator::get<SocketIoService>().myUserId()
                                                                   : QString();
    };
    deps.installation = registeredInstallation;
    deps.makeClient = [](HttpHeaders headers) {
      return makeNetworkCallReportClient(std::move(headers), serverSettings().ssl(), kRequestTimeout);
    };
    // `kPath` begins with a slash, so slashes at the end of the base are dropped: "host//" becomes
    // "host".
    QString base = appSetting(kCallReportsBase);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    deps.baseAddress = base;
    return deps;
  }());
  return diagnostics;
}

QCoro::Task<> CallDiagnostics::load() {
  enabled.set(_deps.store().getBool(QString::fromLatin1(kPreferenceKey)).value_or(false));
  co_return;
}

QCoro::Task<> CallDiagnostics::setEnabled(bool value) {
  if (value == enabled.value()) co_return;
  // Switched before the write, so reports follow the new value at once. If the write throws, the
  // caller gets the exception and the switch stays changed.
  enabled.set(value);
  QCoro::Task<> writing = _deps.store().setBool(QString::fromLatin1(kPreferenceKey), value);
  co_await std::move(writing);
}

std::shared_ptr<CallDiagnosticsSession> CallDiagnostics::startSession(qint64 roomNumber) {
  return std::make_shared<CallDiagnosticsSession>(*this, roomNumber);
}

// ---- the session ----

CallDiagnosticsSession::CallDiagnosticsSession(CallDiagnostics& diagnostics, qint64 roomNumber)
    : _diagnostics(diagnostics),
      _clock(*diagnostics.deps().clock),
      _roomId(QString::number(roomNumber)),
      _startedMs(_clock.monotonicMs()) {}

CallDiagnosticsSession::~CallDiagnosticsSession() {
  if (_statsTimer) _clock.cancelTimer(_statsTimer);
}

// Monotonic, so setting the machine's clock does not bend durations: started at 10000, now 12500,
// gives 2500.
qint64 CallDiagnosticsSession::msSinceStart() const { return _clock.monotonicMs() - _startedMs; }

// The role is the key: a new connection under a known role takes the old one's place in the list,
// with fresh states, counters and connected flag.
void CallDiagnosticsSession::watchPeerConnection(webrtc::PeerConnectionPtr connection, const QString& role) {
  if (_disposed || !connection) return;
  auto watched = std::make_shared<Watched>();
  watched->role = role;
  watched->connection = connection;
  bool replaced = false;
  for (WatchedPtr& existing : _watched) {
    if (existing->role == role) {
      disconnect(existing->connection.get(), nullptr, this, nullptr);
      existing = watched;
      replaced = true;
    }
  }
  if (!replaced) _watched.push_back(watched);
  // The record owns the connection, so a strong pointer in the connection's own slot would keep
  // both alive in a cycle.
  std::weak_ptr<Watched> weak = watched;
  connect(connection.get(), &webrtc::PeerConnection::connectionStateChanged, this,
          [this, weak](webrtc::PeerConnectionState state) {
            if (auto w = weak.lock()) onState(w, false, webrtc::stateName(state));
          });
  connect(connection.get(), &webrtc::PeerConnection::iceConnectionStateChanged, this,
          [this, weak](webrtc::IceConnectionState state) {
            if (auto w = weak.lock()) onState(w, true, webrtc::stateName(state));
          });
  startStats();
}

// Each state is recorded, but only drops and the first connect are reported. Ice and pc share the
// connected flag: with ICE "connected" at 800 ms and the peer connection at 900 ms, one report
// goes out, from ICE, with msToConnected 800. A state such as "connecting" sends nothing by
// itself.
void CallDiagnosticsSession::onState(const WatchedPtr& watched, bool ice, const QString& state) {
  std::optional<QString>& last = ice ? watched->ice : watched->pc;
  const std::optional<QString> previous = last;
  last = state;
  Json message{{"role", text(watched->role)},
               {"kind", ice ? "ice" : "pc"},
               {"state", text(state)},
               {"prev", previous ? text(*previous) : Json(nullptr)},
               {"msSinceStart", msSinceStart()}};
  const QString event = ice ? QStringLiteral("iceconnectionstatechange") : QStringLiteral("connectionstatechange");
  if (state == QLatin1String("failed") || state == QLatin1String("disconnected")) {
    fireAndForget(send(event, QStringLiteral("error"), std::move(message)), QStringLiteral("[CallDiagnostics] state"));
  } else if (state == QLatin1String("connected") || state == QLatin1String("completed")) {
    if (watched->connectedReported) return;
    watched->connectedReported = true;
    message["msToConnected"] = msSinceStart();
    fireAndForget(send(event, QStringLiteral("info"), std::move(message)), QStringLiteral("[CallDiagnostics] state"));
  }
}

void CallDiagnosticsSession::reportError(const QString& event, const QString& error, const Json& extra) {
  Json message{{"error", text(error)}, {"msSinceStart", msSinceStart()}};
  // An extra key named "error" or "msSinceStart" replaces the value above; an `extra` that is no
  // object is ignored.
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items()) message[key] = value;
  }
  fireAndForget(send(event, QStringLiteral("error"), std::move(message)), QStringLiteral("[CallDiagnostics] error"));
}

// Runs from the first watched connection on, also while reports are off, so that switching them on
// in mid-call yields statistics at the next tick.
void CallDiagnosticsSession::startStats() {
  if (_disposed || _statsRunning) return;
  _statsRunning = true;
  armStatsTimer();
}

void CallDiagnosticsSession::armStatsTimer() {
  std::weak_ptr<CallDiagnosticsSession> weak = weak_from_this();
  // The weak pointer keeps the timer from holding the session alive, which would put off its
  // destructor.
  _statsTimer = _clock.startTimer(CallDiagnostics::kStatsInterval, [this, weak] {
    auto self = weak.lock();
    if (!self) return;
    _statsTimer = 0;
    if (_disposed) return;
    // Armed before the sampling, so slow statistics do not shift the next tick; two samplings may
    // overlap.
    armStatsTimer();
    fireAndForget(tickStats(), QStringLiteral("[CallDiagnostics] stats"));
  });
}

QCoro::Task<> CallDiagnosticsSession::tickStats() {
  if (_disposed || !_diagnostics.enabled.value()) co_return;
  std::shared_ptr<CallDiagnosticsSession> self = shared_from_this();
  // A copy, because `watchPeerConnection` or `dispose` can change the list during the waits below.
  const std::vector<WatchedPtr> snapshot = _watched;
  Json summaries = Json::array();
  for (const WatchedPtr& watched : snapshot) {
    QList<webrtc::StatsReport> reports;
    try {
      QCoro::Task<QList<webrtc::StatsReport>> asking = watched->connection->getStats();
      reports = co_await std::move(asking);
    } catch (...) {
      continue;
    }
    summaries.push_back(summarizeStats(reports, watched->counters, watched->role, watched->ice, watched->pc));
  }
  if (summaries.empty() || _disposed) co_return;
  Json message{{"msSinceStart", msSinceStart()}, {"pcs", std::move(summaries)}};
  QCoro::Task<> sending = send(QStringLiteral("getStats"), QStringLiteral("stat"), std::move(message));
  co_await std::move(sending);
}

QCoro::Task<> CallDiagnosticsSession::dispose(QString reason) {
  if (_disposed) co_return;
  if (_statsTimer) _clock.cancelTimer(std::exchange(_statsTimer, 0));
  Json pcs = Json::array();
  for (const WatchedPtr& watched : _watched) {
    pcs.push_back(Json{{"role", text(watched->role)},
                       {"ice", watched->ice ? text(*watched->ice) : Json(nullptr)},
                       {"pc", watched->pc ? text(*watched->pc) : Json(nullptr)}});
  }
  Json message{{"reason", text(reason)}, {"durationMs", msSinceStart()}, {"pcs", std::move(pcs)}};
  // Has to come before `_disposed` is set, since `send` drops everything from then on. `post` does
  // not check the flag again, so reports already started run to their end.
  QCoro::Task<> sending = send(QStringLiteral("call_end"), QStringLiteral("info"), std::move(message));
  _disposed = true;
  for (const WatchedPtr& watched : _watched) disconnect(watched->connection.get(), nullptr, this, nullptr);
  _watched.clear();
  co_await std::move(sending);
}

// Not a coroutine: the switch is checked in the caller's own step, and a report that passes is not
// held back by a later change.
QCoro::Task<> CallDiagnosticsSession::send(QString event, QString level, Json message) {
  if (_disposed || !_diagnostics.enabled.value()) return nothingToDo();
  return post(std::move(event), std::move(level), std::move(message));
}

QCoro::Task<> CallDiagnosticsSession::post(QString event, QString level, Json message) {
  // Holds the session through the waits, as its owner may let go of it right after `dispose`.
  std::shared_ptr<CallDiagnosticsSession> self = shared_from_this();
  try {
    QCoro::Task<> facts = ensureClient();
    co_await std::move(facts);
    // Made after the facts because the device id goes into its headers, which then stay fixed for
    // the session.
    if (!_client) {
      HttpHeaders headers{{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("PelOrinApp/0.1")}};
      if (!_deviceId.isEmpty()) headers.append({QByteArrayLiteral("X-pelorin-deviceid"), _deviceId.toUtf8()});
      _client = _diagnostics.deps().makeClient(std::move(headers));
    }
    Json body = Json::object();
    const QString userId = _diagnostics.deps().userId ? _diagnostics.deps().userId() : QString();
    if (!userId.isEmpty()) body["userid"] = text(userId);
    body["roomid"] = text(_roomId);
    body["level"] = text(level);
    body["event"] = text(event);
    body["timestamp"] = text(_clock.now().toUTC().toString(Qt::ISODateWithMs));
    message["client"] = *_clientFacts;
    body["message"] = std::move(message);
    QCoro::Task<> posting = _client->post(_diagnostics.endpoint(), QByteArray::fromStdString(body.dump()));
    co_await std::move(posting);
  } catch (...) {
    appLog(LogLabel::webrtc, QStringLiteral("diag send failed"),
           event + QStringLiteral(": ") + describeException(std::current_exception()));
  }
}

// Reads the facts once per session. A failure is kept too: the reports then carry the platform
// alone, without the device id header, and no second reading is tried.
QCoro::Task<> CallDiagnosticsSession::ensureClient() {
  if (_clientFacts) co_return;
  Json facts{{"platform", "windows"}};
  QString deviceId;
  try {
    if (_diagnostics.deps().installation) {
      QCoro::Task<std::optional<CallReportInstallation>> reading = _diagnostics.deps().installation();
      const std::optional<CallReportInstallation> info = co_await std::move(reading);
      if (info) {
        facts["appVer"] = text(info->appVersion);
        facts["appBuild"] = text(info->appBuild);
        facts["model"] = text(info->model.isEmpty() ? QStringLiteral("Windows") : info->model);
        facts["osVer"] = text(info->osVersion);
        deviceId = info->deviceId;
      }
    }
  } catch (...) {
    facts = Json{{"platform", "windows"}};
    deviceId.clear();
  }
  // Two reports can both pass the first check and wait for the reading; the first to finish sets
  // facts and device id together, the other drops its own.
  if (_clientFacts) co_return;
  _clientFacts = std::move(facts);
  _deviceId = deviceId;
}

}  // namespace app
