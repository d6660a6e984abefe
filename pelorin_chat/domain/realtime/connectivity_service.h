#pragma once
// ConnectivityService: one online flag for the application, from what the
// system reports about its connections and from what the application sees
// itself (two consecutive failed requests or socket connect errors make it
// offline; any success makes it online again). The system side is a small
// interface; QtSystemConnectivity reads QNetworkInformation and
// QNetworkInterface, tests use a fake.

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "soap/soap_client.h"

namespace app {

// Lists the active connection kinds ("none" alone when there is none).
class SystemConnectivity {
 public:
  virtual ~SystemConnectivity() = default;
  virtual QCoro::Task<QStringList> check() = 0;
  // Called with the new kinds on every change.
  virtual void onChanged(std::function<void(QStringList)> listener) = 0;
};

// The running system: interfaces that are up, running and not loopback,
// by kind ("ethernet", "wifi", "other"); changes reported by
// QNetworkInformation's reachability when a backend loads.
class QtSystemConnectivity : public QObject, public SystemConnectivity {
 public:
  QtSystemConnectivity();
  QCoro::Task<QStringList> check() override;
  void onChanged(std::function<void(QStringList)> listener) override;
  static QStringList activeKinds();
};

enum class OfflineTrigger { system, symptoms };

struct OfflineDiagnostics {
  OfflineTrigger trigger = OfflineTrigger::system;
  QDateTime since;
  QStringList systemResults;
  int failureCount = 0;
  std::optional<QString> lastError;
};

class ConnectivityService : public ConnectionStatusListener {
 public:
  static constexpr int kMaxFailures = 1000;
  ConnectivityService(Clock& clock, std::shared_ptr<SystemConnectivity> system);

  QCoro::Task<> init();
  QCoro::Task<> recheck();
  void markFailure(const QString& reason);
  void onNetworkError() override;
  void markSuccess() override;
  Observable<bool>& online() { return _online; }
  std::optional<OfflineDiagnostics> offlineDiagnostics() const;
  void applySystemReport(const QStringList& kinds);

 private:
  void recompute();
  Clock& _clock;
  std::shared_ptr<SystemConnectivity> _system;
  bool _systemUp = true;
  int _failures = 0;
  QStringList _lastResults{QStringLiteral("none")};
  std::optional<QString> _lastError;
  std::optional<QDateTime> _offlineSince;
  std::optional<OfflineTrigger> _offlineTrigger;
  Observable<bool> _online{true};
};

}  // namespace app
