#include "sio_client.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace sio {

namespace {

QString normalisedNamespace(const QUrl& url) {
  QString p = url.path();
  if (p.isEmpty()) return QStringLiteral("/");
  return p;
}

}  // namespace

Client::Client(QUrl url, Options options, app::Clock& clock, QObject* parent)
    : QObject(parent), _url(std::move(url)), _nsp(normalisedNamespace(_url)), _options(std::move(options)), _clock(clock) {
  if (!_options.random) _options.random = [] { return QRandomGenerator::global()->generateDouble(); };
}

Client::~Client() {
  cancelTimers();
  if (_ws) {
    _ws->disconnect(this);
    _ws->abort();
  }
}

QUrl Client::engineUrl(const QUrl& url, const QString& path) {
  QUrl out;
  out.setScheme(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("ws") ? QStringLiteral("ws")
                                                                                               : QStringLiteral("wss"));
  out.setHost(url.host());
  if (url.port() > 0) out.setPort(url.port());
  QString p = path.isEmpty() ? QStringLiteral("/socket.io") : path;
  if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
  out.setPath(p);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
  query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
  out.setQuery(query);
  return out;
}

int Client::backoffDelayMs(const Options& options, int attempt, double r) {
  double ms = options.reconnectionDelayMs * std::pow(2.0, std::min(attempt, 30));
  if (options.randomizationFactor > 0) {
    const double deviation = std::floor(r * options.randomizationFactor * ms);
    ms = (int(std::floor(r * 10)) & 1) == 0 ? ms - deviation : ms + deviation;
  }
  return int(std::min<double>(ms, options.reconnectionDelayMaxMs));
}

void Client::connect() {
  if (_state != State::closed) return;
  _skipReconnect = false;
  if (_reconnectTimer != 0) return;  // a reconnect is already due
  openTransport();
}

void Client::openTransport() {
  closeTransport();
  _state = State::opening;
  const quint64 id = ++_transportId;
  _ws = std::make_unique<QWebSocket>();
  _ws->setSslConfiguration(_options.ssl);
  // Frames above our own event limit are still read (and then dropped with
  // a log line) up to this size; anything larger closes the connection.
  _ws->setMaxAllowedIncomingMessageSize(quint64(std::max<qint64>(_options.maxEventBytes * 4, 1 << 20)));
  QObject::connect(_ws.get(), &QWebSocket::textMessageReceived, this, [this, id](const QString& frame) {
    if (id == _transportId) onTextFrame(frame);
  });
  QObject::connect(_ws.get(), &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray& frame) {
    if (id != _transportId) return;
    if (_handlers.dropped) _handlers.dropped(QStringLiteral("binary frame"), frame.size());
  });
  QObject::connect(_ws.get(), &QWebSocket::disconnected, this, [this, id] {
    if (id != _transportId) return;
    const QString why = _ws ? _ws->errorString() : QString();
    if (_state == State::opening) onOpenFailed(why.isEmpty() ? QStringLiteral("websocket error") : why);
    else onTransportClosed(QStringLiteral("transport close"));
  });
  _connectTimer = _clock.startTimer(std::chrono::milliseconds(_options.timeoutMs), [this, id] {
    _connectTimer = 0;
    if (id == _transportId && _state != State::connected) onOpenFailed(QStringLiteral("timeout"));
  });
  _ws->open(engineUrl(_url, _options.path));
}

void Client::closeTransport() {
  if (_connectTimer) _clock.cancelTimer(_connectTimer);
  if (_pingTimer) _clock.cancelTimer(_pingTimer);
  _connectTimer = _pingTimer = 0;
  ++_transportId;
  if (_ws) {
    auto ws = std::move(_ws);
    ws->disconnect(this);
    ws->abort();
    ws.release()->deleteLater();
  }
}

void Client::cancelTimers() {
  for (app::TimerId* t : {&_reconnectTimer, &_connectTimer, &_pingTimer}) {
    if (*t) _clock.cancelTimer(*t);
    *t = 0;
  }
}

void Client::sendRaw(const std::string& frame) {
  if (_ws) _ws->sendTextMessage(QString::fromStdString(frame));
}

void Client::armPingTimeout() {
  if (_pingTimer) _clock.cancelTimer(_pingTimer);
  const quint64 id = _transportId;
  _pingTimer = _clock.startTimer(std::chrono::milliseconds(_handshake.pingIntervalMs + _handshake.pingTimeoutMs), [this, id] {
    _pingTimer = 0;
    if (id == _transportId) onTransportClosed(QStringLiteral("ping timeout"));
  });
}

void Client::onTextFrame(const QString& frame) {
  const std::string bytes = frame.toStdString();
  if (qint64(bytes.size()) > _options.maxEventBytes + 64) {
    if (_handlers.dropped) _handlers.dropped(QStringLiteral("frame over the size limit"), qint64(bytes.size()));
    return;
  }
  const auto packet = readEioPacket(bytes);
  if (!packet) {
    if (_handlers.dropped) _handlers.dropped(QStringLiteral("not an Engine.IO packet"), qint64(bytes.size()));
    return;
  }
  switch (packet->type) {
    case EioType::open: {
      if (_state != State::opening) return;
      const auto h = readHandshake(packet->data);
      if (!h) {
        onOpenFailed(QStringLiteral("bad handshake"));
        return;
      }
      _handshake = *h;
      _state = State::open;
      armPingTimeout();
      if (_reconnecting) {
        const int attempt = _attempts;
        _reconnecting = false;
        _attempts = 0;
        QPointer<Client> self(this);
        if (_handlers.reconnect) _handlers.reconnect(attempt);
        if (!self || _state != State::open) return;
      }
      SioPacket connectPacket{SioType::connect, _nsp.toStdString(), std::nullopt, Json()};
      sendRaw(writeSioFrame(connectPacket));
      return;
    }
    case EioType::ping:
      armPingTimeout();
      sendRaw("3");
      return;
    case EioType::close:
      onTransportClosed(QStringLiteral("transport close"));
      return;
    case EioType::message:
      onEngineMessage(packet->data);
      return;
    default:
      return;
  }
}

void Client::onEngineMessage(std::string_view data) {
  SioReadError error;
  auto packet = readSioPacket(data, &error);
  if (!packet) {
    if (_handlers.dropped) _handlers.dropped(QString::fromStdString(error.reason), qint64(data.size()));
    return;
  }
  if (QString::fromStdString(packet->nsp) != _nsp) return;
  QPointer<Client> self(this);
  switch (packet->type) {
    case SioType::connect:
      if (_state != State::open) return;
      if (_connectTimer) _clock.cancelTimer(_connectTimer);
      _connectTimer = 0;
      _state = State::connected;
      if (_handlers.connect) _handlers.connect();
      return;
    case SioType::connectError: {
      QString message = QStringLiteral("connect error");
      if (packet->data.is_object()) {
        const auto it = packet->data.find("message");
        if (it != packet->data.end() && it->is_string()) message = QString::fromStdString(it->get<std::string>());
      }
      // A refusal by the server's middleware: the socket stays closed.
      _skipReconnect = true;
      closeTransport();
      _state = State::closed;
      if (_handlers.connectError) _handlers.connectError(message);
      return;
    }
    case SioType::disconnect: {
      _skipReconnect = true;
      const bool wasConnected = _state == State::connected;
      closeTransport();
      _state = State::closed;
      _acks.clear();
      if (wasConnected && _handlers.disconnect) _handlers.disconnect(QStringLiteral("io server disconnect"));
      return;
    }
    case SioType::event: {
      if (_state != State::connected) return;
      const QString name = QString::fromStdString(packet->data.front().get<std::string>());
      Json args = Json::array();
      for (size_t i = 1; i < packet->data.size(); ++i) args.push_back(std::move(packet->data[i]));
      Ack ack;
      if (packet->ackId) {
        const qint64 ackId = *packet->ackId;
        const quint64 transport = _transportId;
        ack = [self, ackId, transport](const Json& reply) {
          if (!self || transport != self->_transportId || !self->connected()) return;
          SioPacket p{SioType::ack, self->_nsp.toStdString(), ackId, reply.is_array() ? reply : Json::array({reply})};
          self->sendRaw(writeSioFrame(p));
        };
      }
      if (_handlers.event) _handlers.event(name, args, ack);
      return;
    }
    case SioType::ack: {
      const auto it = _acks.find(*packet->ackId);
      if (it == _acks.end()) return;
      Ack callback = std::move(it->second);
      _acks.erase(it);
      callback(packet->data);
      return;
    }
    default:
      return;
  }
}

bool Client::emitEvent(const QString& name, const Json& args, Ack ack) {
  if (_state != State::connected) return false;
  Json data = Json::array({name.toStdString()});
  if (args.is_array()) {
    for (const auto& a : args) data.push_back(a);
  } else if (!args.is_null()) {
    data.push_back(args);
  }
  SioPacket p{SioType::event, _nsp.toStdString(), std::nullopt, std::move(data)};
  if (ack) {
    p.ackId = _nextAckId++;
    _acks.emplace(*p.ackId, std::move(ack));
  }
  sendRaw(writeSioFrame(p));
  return true;
}

void Client::disconnect() {
  _skipReconnect = true;
  _reconnecting = false;
  _attempts = 0;
  const bool wasConnected = _state == State::connected;
  if (wasConnected) sendRaw(writeSioFrame(SioPacket{SioType::disconnect, _nsp.toStdString(), std::nullopt, Json()}));
  cancelTimers();
  closeTransport();
  _state = State::closed;
  _acks.clear();
  if (wasConnected && _handlers.disconnect) _handlers.disconnect(QStringLiteral("io client disconnect"));
}

void Client::onTransportClosed(const QString& reason) {
  const bool wasConnected = _state == State::connected;
  closeTransport();
  _state = State::closed;
  _acks.clear();
  QPointer<Client> self(this);
  if (wasConnected && _handlers.disconnect) _handlers.disconnect(reason);
  if (!self) return;
  if (_options.reconnection && !_skipReconnect) scheduleReconnect();
}

void Client::onOpenFailed(const QString& error) {
  closeTransport();
  _state = State::closed;
  QPointer<Client> self(this);
  if (_reconnecting) {
    if (_handlers.reconnectError) _handlers.reconnectError(error);
  } else if (_handlers.error) {
    _handlers.error(error);
  }
  if (!self) return;
  if (_handlers.connectError) _handlers.connectError(error);
  if (!self) return;
  if (_options.reconnection && !_skipReconnect) scheduleReconnect();
}

void Client::scheduleReconnect() {
  if (_reconnectTimer != 0 || _skipReconnect) return;
  const int delay = backoffDelayMs(_options, _attempts, _options.random());
  _attempts += 1;
  _reconnecting = true;
  _reconnectTimer = _clock.startTimer(std::chrono::milliseconds(delay), [this] {
    _reconnectTimer = 0;
    if (_skipReconnect) return;
    QPointer<Client> self(this);
    if (_handlers.reconnectAttempt) _handlers.reconnectAttempt(_attempts);
    if (!self || _skipReconnect || _state != State::closed) return;
    openTransport();
  });
}

}  // namespace sio
