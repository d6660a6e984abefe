#pragma once
// Opt-in call reports: technical facts about a call's peer connections (no
// call content) posted as JSON to "/api/peerconnectionstats" of the product
// web site. `CallDiagnostics` holds the switch (preference
// "call_diagnostics_enabled", read at every send) and the endpoint; one
// `CallDiagnosticsSession` per joined room watches its connections, reports
// state changes and errors, samples statistics every 30 s and sends a closing
// "call_end". Nothing here fails towards the call; failed sends are logged.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "services/calls/call_stats_summary.h"
#include "services/webrtc/webrtc_engine.h"

namespace app {

class PreferenceStore;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Posts one report; fails (throws) on a time-out, a network error or an error status.
class CallReportClient {
 public:
  virtual ~CallReportClient() = default;
  virtual QCoro::Task<> post(QString url, QByteArray jsonBody) = 0;
};

// Over HTTPS with the given headers, each phase limited to `timeout`.
std::unique_ptr<CallReportClient> makeNetworkCallReportClient(HttpHeaders headers, QSslConfiguration ssl,
                                                              std::chrono::milliseconds timeout);

// The installation facts the reports carry.
struct CallReportInstallation {
  QString deviceId;
  QString appVersion;
  QString appBuild;
  QString model;
  QString osVersion;
};

class CallDiagnosticsSession;

class CallDiagnostics {
 public:
  static constexpr const char* kPreferenceKey = "call_diagnostics_enabled";
  static constexpr const char* kPath = "/api/peerconnectionstats";
  static constexpr std::chrono::milliseconds kRequestTimeout{5000};
  static constexpr std::chrono::milliseconds kStatsInterval{30000};

  struct Deps {
    Clock* clock = nullptr;
    std::function<PreferenceStore&()> store;
    // The realtime socket's user id (empty when unknown).
    std::function<QString()> userId;
    // The installation facts; none when the service is not there. May fail.
    std::function<QCoro::Task<std::optional<CallReportInstallation>>()> installation;
    std::function<std::unique_ptr<CallReportClient>(HttpHeaders)> makeClient;
    // The product web site's base address ("https://host[:port]").
    QString baseAddress;
  };

  explicit CallDiagnostics(Deps deps);
  // The process-wide instance over the service registry and the settings.
  static CallDiagnostics& instance();

  Observable<bool> enabled{false};
  QString endpoint() const { return _deps.baseAddress + QLatin1String(kPath); }

  QCoro::Task<> load();
  QCoro::Task<> setEnabled(bool value);
  // A session for one room, whether or not reports are on.
  std::shared_ptr<CallDiagnosticsSession> startSession(qint64 roomNumber);

  const Deps& deps() const { return _deps; }

 private:
  Deps _deps;
};

class CallDiagnosticsSession : public QObject, public std::enable_shared_from_this<CallDiagnosticsSession> {
  Q_OBJECT
 public:
  CallDiagnosticsSession(CallDiagnostics& diagnostics, qint64 roomNumber);
  ~CallDiagnosticsSession() override;

  // Watches the connection under its role ("publisher", "subscriber:<feed id>").
  void watchPeerConnection(webrtc::PeerConnectionPtr connection, const QString& role);
  // An error of the call at level "error": "error", "msSinceStart", then `extra`.
  void reportError(const QString& event, const QString& error,
                   const nlohmann::ordered_json& extra = nlohmann::ordered_json::object());
  // Sends "call_end" with the reason and the last states, then does nothing more.
  QCoro::Task<> dispose(QString reason);

  bool disposed() const { return _disposed; }

 private:
  struct Watched {
    QString role;
    webrtc::PeerConnectionPtr connection;
    std::optional<QString> ice;
    std::optional<QString> pc;
    bool connectedReported = false;
    StatsCounters counters;
  };
  using WatchedPtr = std::shared_ptr<Watched>;

  void startStats();
  void armStatsTimer();
  QCoro::Task<> tickStats();
  void onState(const WatchedPtr& watched, bool ice, const QString& state);
  qint64 msSinceStart() const;
  // Starts one report; nothing when disposed or switched off at this moment.
  QCoro::Task<> send(QString event, QString level, nlohmann::ordered_json message);
  QCoro::Task<> post(QString event, QString level, nlohmann::ordered_json message);
  QCoro::Task<> ensureClient();

  CallDiagnostics& _diagnostics;
  Clock& _clock;
  QString _roomId;
  qint64 _startedMs;
  std::vector<WatchedPtr> _watched;  // in the order first watched
  TimerId _statsTimer = 0;
  bool _statsRunning = false;
  bool _disposed = false;
  std::unique_ptr<CallReportClient> _client;
  std::optional<nlohmann::ordered_json> _clientFacts;
  QString _deviceId;
};

}  // namespace app
