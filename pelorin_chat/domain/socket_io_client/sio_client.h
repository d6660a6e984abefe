#pragma once
// A socket.io client (protocol 5 over Engine.IO 4, WebSocket transport only)
// for one namespace: the Engine.IO handshake, answering the server's pings and
// closing when they stop (ping interval + ping timeout of the handshake), the
// namespace connect, events with optional acknowledgements both ways, and
// reconnection with the client's usual back-off (1 s doubling to 5 s,
// randomisation 0.5, unlimited attempts, 20 s connect time-out). A server
// that disconnects the namespace ("io server disconnect") is not reconnected.
//
// One Client is one socket: it never shares its connection. Handlers run on
// the owning thread; the client may be destroyed from inside any of them.

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <unordered_map>

#include "app_core_kit/clock.h"
#include "sio_packet.h"

class QWebSocket;

namespace sio {

struct Options {
  QString path = QStringLiteral("/socket.io");
  bool reconnection = true;
  int reconnectionDelayMs = 1000;
  int reconnectionDelayMaxMs = 5000;
  double randomizationFactor = 0.5;
  int timeoutMs = 20000;
  // An event larger than this is dropped (and reported through onDropped).
  qint64 maxEventBytes = 1 << 20;
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  // A number in [0, 1) for the back-off's randomisation.
  std::function<double()> random;
};

using Ack = std::function<void(const Json& args)>;

struct Handlers {
  std::function<void()> connect;                          // namespace connected
  std::function<void(const QString& reason)> disconnect;  // after a connect
  std::function<void(const QString& error)> connectError;
  std::function<void(int attempt)> reconnectAttempt;
  std::function<void(int attempt)> reconnect;  // the transport is open again
  std::function<void(const QString& error)> reconnectError;
  std::function<void()> reconnectFailed;
  std::function<void(const QString& error)> error;
  // An event: its name, its arguments (a JSON array) and, when the server
  // asked for one, the acknowledgement to send.
  std::function<void(const QString& name, const Json& args, const Ack& ack)> event;
  // A frame that was refused: why and how long it was (never its content).
  std::function<void(const QString& reason, qint64 length)> dropped;
};

class Client : public QObject {
  Q_OBJECT
 public:
  // url: "https://host[:port]/namespace" (the path is the namespace).
  Client(QUrl url, Options options, app::Clock& clock, QObject* parent = nullptr);
  ~Client() override;

  Handlers& handlers() { return _handlers; }

  void connect();
  // Leaves the namespace and closes the connection; no reconnect follows.
  void disconnect();
  bool connected() const { return _state == State::connected; }
  bool active() const { return _state != State::closed || _reconnectTimer != 0; }
  QString nsp() const { return _nsp; }
  const Handshake& handshake() const { return _handshake; }

  // Sends an event with its arguments (a JSON array, or one value); with an
  // ack, the server's acknowledgement is handed to it. Nothing is sent (and
  // false returned) while not connected.
  bool emitEvent(const QString& name, const Json& args = Json::array(), Ack ack = {});

  // The Engine.IO URL a socket with these parameters opens.
  static QUrl engineUrl(const QUrl& url, const QString& path);
  // The back-off delay before reconnect attempt n (0-based) for a random r.
  static int backoffDelayMs(const Options& options, int attempt, double r);

 private:
  enum class State { closed, opening, open, connected };
  void openTransport();
  void onTextFrame(const QString& frame);
  void onEngineMessage(std::string_view data);
  void onTransportClosed(const QString& reason);
  void onOpenFailed(const QString& error);
  void closeTransport();
  void scheduleReconnect();
  void armPingTimeout();
  void cancelTimers();
  void sendRaw(const std::string& frame);

  QUrl _url;
  QString _nsp;
  Options _options;
  app::Clock& _clock;
  Handlers _handlers;
  std::unique_ptr<QWebSocket> _ws;
  quint64 _transportId = 0;  // ignores signals of replaced transports
  State _state = State::closed;
  Handshake _handshake;
  bool _skipReconnect = false;
  bool _reconnecting = false;
  int _attempts = 0;
  app::TimerId _reconnectTimer = 0;
  app::TimerId _connectTimer = 0;
  app::TimerId _pingTimer = 0;
  qint64 _nextAckId = 0;
  std::unordered_map<qint64, Ack> _acks;
};

}  // namespace sio
