/*
 * Runs a SignalR client connection over Qt: an HTTP negotiation, then a WebSocket, a handshake and
 * the exchange of records. openAttempt() begins each try, and onNegotiated(), onTextFrame() and
 * onRecord() carry it on to the connected state. Failures before the handshake end in
 * attemptFailed() and later ones in connectionLost(), which may start a series of timed
 * reconnects. The attempt number ties callbacks to their try: closeTransport() raises it, so late
 * signals and timers of an old try do nothing. Handlers may stop or delete the hub, so the state
 * is set before they are called and checked again afterwards.
 */
#include "hub_connection.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebSocket>

namespace signalr {

namespace {

const QString kServerTimeout = QStringLiteral("Server timeout elapsed without receiving a message from the server.");

}  // namespace

HubConnection::HubConnection(QUrl url, Options options, app::Clock& clock, QObject* parent)
    : QObject(parent), _url(std::move(url)), _options(std::move(options)), _clock(clock) {}

// The timers' callbacks hold this object, so they are cancelled first. A start still waiting gets
// an error, so that its caller is not left hanging, while the closed handler is not called.
HubConnection::~HubConnection() {
  if (_reconnectTimer) _clock.cancelTimer(_reconnectTimer);
  _reconnectTimer = 0;
  closeTransport();
  if (_startDone) std::exchange(_startDone, {})(QStringLiteral("the connection was disposed"));
}

// Names are stored in lower case and looked up the same way, so case does not matter. A second
// handler for a name replaces the first.
void HubConnection::on(const QString& method, MethodHandler handler) { _methods.insert(method.toLower(), std::move(handler)); }

// When refused, done runs at once inside this call. Otherwise it is kept until the handshake
// succeeds, the try fails, or the hub is stopped or destroyed.
void HubConnection::start(std::function<void(const QString& error)> done) {
  if (_state != State::disconnected) {
    done(QStringLiteral("the connection is not in the disconnected state"));
    return;
  }
  _state = State::connecting;
  _startDone = std::move(done);
  openAttempt();
}

void HubConnection::stop() {
  // Remembered because the state is overwritten before the callbacks run, and it decides which of
  // them is due.
  const State was = _state;
  if (_reconnectTimer) _clock.cancelTimer(_reconnectTimer);
  _reconnectTimer = 0;
  closeTransport(true);
  _state = State::disconnected;
  _connectionId.clear();
  QPointer<HubConnection> self(this);
  if (was == State::connecting) finishStart(QStringLiteral("the connection was stopped during its start"));
  if (!self) return;
  // An empty text marks a wanted stop, while a lost connection passes its reason.
  if ((was == State::connected || was == State::reconnecting) && _handlers.closed) _handlers.closed(QString());
}

void HubConnection::finishStart(const QString& error) {
  // The callback is taken out before it runs, so it is called once and may itself call start() and
  // store a new one.
  if (_startDone) std::exchange(_startDone, {})(error);
}

void HubConnection::openAttempt() {
  closeTransport();
  const quint64 attempt = ++_attempt;
  QNetworkRequest request(negotiateUrl(_url));
  request.setSslConfiguration(_options.ssl);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
  request.setRawHeader("X-Requested-With", "XMLHttpRequest");
  _reply = _nam.post(request, QByteArray());
  QObject::connect(_reply, &QNetworkReply::finished, this, [this, attempt] {
    if (attempt == _attempt) onNegotiated(attempt);
  });
  // Bounds the negotiation alone. The server time-out takes over when the WebSocket is opened.
  _negotiateTimer = _clock.startTimer(std::chrono::milliseconds(_options.negotiateTimeoutMs), [this, attempt] {
    _negotiateTimer = 0;
    if (attempt != _attempt) return;
    attemptFailed(QStringLiteral("negotiation timed out after %1 ms").arg(_options.negotiateTimeoutMs));
  });
}

void HubConnection::onNegotiated(quint64 attempt) {
  if (_negotiateTimer) _clock.cancelTimer(_negotiateTimer);
  _negotiateTimer = 0;
  QNetworkReply* reply = _reply;
  _reply = nullptr;
  if (!reply) return;
  // Deleted later because this code runs inside the reply's own finished signal.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status != 200) {
    // The status is 0 when no HTTP answer came, and then the network error is the better text.
    attemptFailed(status > 0 ? QStringLiteral("negotiation failed with HTTP status %1").arg(status)
                             : QStringLiteral("negotiation failed: ") + reply->errorString());
    return;
  }
  const QByteArray body = reply->readAll();
  QString error;
  const auto negotiated = readNegotiateReply(std::string_view(body.constData(), size_t(body.size())), &error);
  if (!negotiated) {
    attemptFailed(error);
    return;
  }
  _connectionId = negotiated->connectionId;
  _ws = std::make_unique<QWebSocket>();
  _ws->setSslConfiguration(_options.ssl);
  // Limits a single message. A record spread over several frames is caught by the buffer check in
  // onTextFrame().
  _ws->setMaxAllowedIncomingMessageSize(quint64(_options.maxRecordBytes));
  QObject::connect(_ws.get(), &QWebSocket::connected, this, [this, attempt] {
    if (attempt == _attempt) send(handshakeRequest());
  });
  QObject::connect(_ws.get(), &QWebSocket::textMessageReceived, this, [this, attempt](const QString& frame) {
    if (attempt == _attempt) onTextFrame(frame);
  });
  QObject::connect(_ws.get(), &QWebSocket::binaryMessageReceived, this, [this, attempt](const QByteArray& frame) {
    if (attempt == _attempt && _handlers.dropped) _handlers.dropped(QStringLiteral("binary frame"), frame.size());
  });
  QObject::connect(_ws.get(), &QWebSocket::disconnected, this, [this, attempt] {
    if (attempt != _attempt) return;
    QString why = _ws ? _ws->errorString() : QString();
    if (why.isEmpty() || why == QLatin1String("Unknown error")) why = QStringLiteral("WebSocket closed");
    // A close during a running connection may lead to a reconnect, while one before the handshake
    // counts as a failed try.
    if (_handshaken) connectionLost(why, true);
    else attemptFailed(why);
  });
  // The server time-out also bounds the WebSocket's opening and handshake.
  armServerTimeout();
  _ws->open(webSocketUrl(_url, negotiated->connectionToken));
}

void HubConnection::onTextFrame(const QString& frame) {
  armServerTimeout();
  // Frames are appended because a record need not end with its frame.
  _buffer += frame.toStdString();
  // Measures everything in the buffer, not one record. Going over the limit discards the text and
  // reports its length, but the connection stays open.
  if (qint64(_buffer.size()) > _options.maxRecordBytes) {
    const qint64 length = qint64(_buffer.size());
    _buffer.clear();
    if (_handlers.dropped) _handlers.dropped(QStringLiteral("record over the size limit"), length);
    return;
  }
  QPointer<HubConnection> self(this);
  const quint64 attempt = _attempt;
  for (const std::string& record : takeRecords(_buffer)) {
    onRecord(record);
    // A record's handler may have deleted the hub or ended this connection. The remaining records
    // belong to the old connection and must not reach the new state.
    if (!self || attempt != _attempt) return;
  }
}

void HubConnection::onRecord(const std::string& record) {
  QString error;
  // The first record on a new socket must be the handshake reply. Until it is accepted nothing is
  // treated as a hub message.
  if (!_handshaken) {
    if (!readHandshakeReply(record, &error)) {
      attemptFailed(error);
      return;
    }
    _handshaken = true;
    armKeepAlive();
    if (_state == State::reconnecting) {
      _state = State::connected;
      _reconnectIndex = 0;
      if (_handlers.reconnected) _handlers.reconnected(_connectionId);
    } else {
      _state = State::connected;
      finishStart(QString());
    }
    return;
  }
  const auto message = readHubMessage(record, &error);
  if (!message) {
    // An unreadable record is reported and skipped without ending the connection.
    if (_handlers.dropped) _handlers.dropped(error, qint64(record.size()));
    return;
  }
  switch (MessageType(message->type)) {
    case MessageType::invocation: {
      const auto it = _methods.constFind(message->target.toLower());
      if (it != _methods.cend()) {
        const MethodHandler handler = it.value();  // the handler may replace itself
        handler(message->arguments);
      }
      return;
    }
    case MessageType::close:
      connectionLost(message->error.isEmpty() ? QStringLiteral("the server closed the connection")
                                              : QStringLiteral("Server returned an error on close: ") + message->error,
                     message->allowReconnect);
      return;
    default:
      return;  // pings, and messages of calls this client never makes
  }
}

// A failed first start goes back to disconnected without a retry, while a failed reconnect moves
// on to the next delay.
void HubConnection::attemptFailed(const QString& error) {
  closeTransport();
  if (_state == State::connecting) {
    _state = State::disconnected;
    _connectionId.clear();
    finishStart(error);
  } else if (_state == State::reconnecting) {
    nextReconnect(error);
  }
}

void HubConnection::connectionLost(const QString& error, bool allowReconnect) {
  closeTransport();
  if (_state != State::connected) return;
  QPointer<HubConnection> self(this);
  if (!allowReconnect || _options.reconnectDelaysMs.empty()) {
    _state = State::disconnected;
    _connectionId.clear();
    if (_handlers.closed) _handlers.closed(error);
    return;
  }
  _state = State::reconnecting;
  _reconnectIndex = 0;
  if (_handlers.reconnecting) _handlers.reconnecting(error);
  // The reconnecting handler may have deleted or stopped the hub, and going on would start a timer
  // nobody expects.
  if (!self || _state != State::reconnecting) return;
  nextReconnect(error);
}

// Each failed try uses up one delay. With delays of 0 and 2000 ms, the first try starts at once,
// the second 2 s after that fails, and a second failure closes the connection.
void HubConnection::nextReconnect(const QString& error) {
  if (_reconnectIndex >= _options.reconnectDelaysMs.size()) {
    _state = State::disconnected;
    _connectionId.clear();
    if (_handlers.closed) _handlers.closed(error);
    return;
  }
  const int delay = _options.reconnectDelaysMs[_reconnectIndex++];
  _reconnectTimer = _clock.startTimer(std::chrono::milliseconds(delay), [this] {
    _reconnectTimer = 0;
    if (_state == State::reconnecting) openAttempt();
  });
}

void HubConnection::closeTransport(bool graceful) {
  for (app::TimerId* t : {&_negotiateTimer, &_serverTimer, &_keepAliveTimer}) {
    if (*t) _clock.cancelTimer(*t);
    *t = 0;
  }
  // Makes the number captured by earlier callbacks stale, so whatever is still queued from the old
  // transport is ignored.
  ++_attempt;
  _handshaken = false;
  _buffer.clear();
  if (QNetworkReply* reply = _reply) {
    _reply = nullptr;
    // Disconnected before the abort, because abort() emits finished and would come back into this
    // object.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  if (_ws) {
    auto ws = std::move(_ws);
    ws->disconnect(this);
    // A stopped connection says goodbye with a close frame; a lost one is cut.
    if (graceful && ws->state() == QAbstractSocket::ConnectedState) ws->close();
    else ws->abort();
    // This may run inside one of the socket's own signals, so the socket is handed to the event
    // loop for deletion.
    ws.release()->deleteLater();
  }
}

// Restarted by each text frame, so it fires after a full interval of silence.
void HubConnection::armServerTimeout() {
  if (_serverTimer) _clock.cancelTimer(_serverTimer);
  const quint64 attempt = _attempt;
  _serverTimer = _clock.startTimer(std::chrono::milliseconds(_options.serverTimeoutMs), [this, attempt] {
    _serverTimer = 0;
    if (attempt != _attempt) return;
    if (_handshaken) connectionLost(kServerTimeout, true);
    else attemptFailed(QStringLiteral("no handshake within %1 ms").arg(_options.serverTimeoutMs));
  });
}

// Fires once, but the ping goes through send(), which arms it again. Other records sent also push
// the next ping back.
void HubConnection::armKeepAlive() {
  if (_keepAliveTimer) _clock.cancelTimer(_keepAliveTimer);
  const quint64 attempt = _attempt;
  _keepAliveTimer = _clock.startTimer(std::chrono::milliseconds(_options.keepAliveIntervalMs), [this, attempt] {
    _keepAliveTimer = 0;
    if (attempt == _attempt && _handshaken) send(pingMessage());
  });
}

void HubConnection::send(const std::string& record) {
  if (!_ws) return;
  _ws->sendTextMessage(QString::fromStdString(record));
  // The handshake request itself is sent before this holds, so pings start when onRecord() accepts
  // the reply.
  if (_handshaken) armKeepAlive();
}

// ---- awaiting a start --------------------------------------------------------

namespace {

// Shared by the start callback and the waiting coroutine, so it lives until both are done with it.
struct StartWait {
  bool done = false;
  QString error;
  std::coroutine_handle<> handle;
  void finish(const QString& e) {
    done = true;
    error = e;
    // Resumed from the event loop, never inside the hub's own call stack.
    if (auto h = std::exchange(handle, {})) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
};

struct StartAwaiter {
  std::shared_ptr<StartWait> wait;
  // A refused start has already finished by now, so the coroutine goes on without suspending and
  // no resume is queued.
  bool await_ready() const noexcept { return wait->done; }
  void await_suspend(std::coroutine_handle<> h) { wait->handle = h; }
  QString await_resume() const { return wait->error; }
};

}  // namespace

// Gives an empty text on success and the error otherwise. The hub is not used after the wait, so
// deleting it meanwhile ends the wait with the error from its destructor.
QCoro::Task<QString> startHub(HubConnection& hub) {
  auto wait = std::make_shared<StartWait>();
  hub.start([wait](const QString& error) { wait->finish(error); });
  StartAwaiter awaiter{wait};
  QString error = co_await awaiter;
  co_return error;
}

}  // namespace signalr
