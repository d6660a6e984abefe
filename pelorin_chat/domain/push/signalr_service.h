#pragma once
// SignalRService: the application's one SignalR hub connection. The server
// delivers over its method "message" the push payloads (calls, messages,
// reactions, read marks); each is normalised by PushIngest and handed to the
// NotificationService with the source "signalr".
//
// Exactly one hub exists at a time: every connect carries a generation, and
// a connect that a later one overtook while it waited gives up quietly (the
// later one has stopped the hub it made).
//
// Logs carry the hub URL without its query (it holds the access token), and
// of payloads only their keys and lengths.

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "domain/push/notification_service.h"

namespace signalr {
class HubConnection;
struct Options;
}  // namespace signalr

namespace app {

class SignalRService : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    Clock* clock = nullptr;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The registry's NotificationService, looked up per payload (none: dropped with a log line).
    std::function<NotificationService*()> notificationService;
  };

  explicit SignalRService(Deps deps, QObject* parent = nullptr);
  ~SignalRService() override;

  QCoro::Task<> connect(QString url);
  QCoro::Task<> disconnect();
  bool isConnected() const;

  std::optional<QString> currentUrl() const { return _currentUrl; }
  int hubsMade() const { return _hubsMade; }

  // The hub for a URL with the service's settings.
  static std::unique_ptr<signalr::HubConnection> buildSignalRHub(const QString& url, Clock& clock,
                                                                 const QSslConfiguration& ssl);
  // A payload for log lines: its keys and length, never its values.
  static QString describe(const nlohmann::json& value);

 private:
  void stopHub();
  void wireHub(signalr::HubConnection& hub);
  QCoro::Task<> onNotify(nlohmann::json arguments);

  Deps _deps;
  std::unique_ptr<signalr::HubConnection> _hub;
  std::optional<QString> _currentUrl;
  quint64 _generation = 0;
  int _hubsMade = 0;
};

}  // namespace app
