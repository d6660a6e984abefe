#pragma once
// A SignalR hub connection with the JSON hub protocol over WebSockets: the
// negotiate request first (with its own time-out), the WebSocket with the
// handshake, records ending in 0x1E, a ping after each keep-alive interval
// without a sent message, and a lost connection when nothing arrives within
// the server time-out. A lost connection is reconnected after each delay of
// the list in turn; when the last attempt fails the connection closes for
// good. A failed start is not retried. All timing goes through app::Clock.
//
// Handlers run on the owning thread; the connection may be destroyed from
// inside any of them.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <coroutine>
#include <functional>
#include <memory>
#include <qcorotask.h>
#include <QHash>
#include <vector>

#include "app_core_kit/clock.h"
#include "signalr_protocol.h"

class QNetworkReply;
class QWebSocket;

namespace signalr {

struct Options {
  int negotiateTimeoutMs = 2000;
  int keepAliveIntervalMs = 15000;
  int serverTimeoutMs = 30000;
  std::vector<int> reconnectDelaysMs{2000, 5000, 10000, 20000};
  qint64 maxRecordBytes = 1 << 20;
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
};

enum class State { disconnected, connecting, connected, reconnecting };

struct Handlers {
  std::function<void(const QString& error)> closed;  // the empty text after stop()
  std::function<void(const QString& error)> reconnecting;
  std::function<void(const QString& connectionId)> reconnected;
  // A record that was refused: why and how long it was (never its content).
  std::function<void(const QString& reason, qint64 length)> dropped;
};

using MethodHandler = std::function<void(const Json& arguments)>;

class HubConnection : public QObject {
  Q_OBJECT
 public:
  HubConnection(QUrl url, Options options, app::Clock& clock, QObject* parent = nullptr);
  ~HubConnection() override;

  Handlers& handlers() { return _handlers; }
  // Method names are matched ignoring case, as the hub protocol does.
  void on(const QString& method, MethodHandler handler);

  // Starts from the disconnected state; done gets the empty text once the
  // handshake is accepted, else the error (also when stopped or destroyed
  // before that). Called at most once per start.
  void start(std::function<void(const QString& error)> done);
  // Ends the connection from any state; no reconnect follows.
  void stop();

  State state() const { return _state; }
  QString connectionId() const { return _connectionId; }
  const QUrl& url() const { return _url; }

 private:
  void openAttempt();
  void onNegotiated(quint64 attempt);
  void onTextFrame(const QString& frame);
  void onRecord(const std::string& record);
  void attemptFailed(const QString& error);
  void connectionLost(const QString& error, bool allowReconnect);
  void nextReconnect(const QString& error);
  void closeTransport(bool graceful = false);
  void finishStart(const QString& error);
  void armServerTimeout();
  void armKeepAlive();
  void send(const std::string& record);

  QUrl _url;
  Options _options;
  app::Clock& _clock;
  Handlers _handlers;
  QHash<QString, MethodHandler> _methods;
  QNetworkAccessManager _nam;
  QPointer<QNetworkReply> _reply;
  std::unique_ptr<QWebSocket> _ws;
  quint64 _attempt = 0;  // ignores signals of replaced attempts
  State _state = State::disconnected;
  bool _handshaken = false;
  std::string _buffer;
  QString _connectionId;
  std::function<void(const QString&)> _startDone;
  size_t _reconnectIndex = 0;
  app::TimerId _negotiateTimer = 0, _serverTimer = 0, _keepAliveTimer = 0, _reconnectTimer = 0;
};

// Starts the hub and completes with the empty text on success or the error.
// The hub may be stopped or destroyed while this waits.
QCoro::Task<QString> startHub(HubConnection& hub);

}  // namespace signalr
