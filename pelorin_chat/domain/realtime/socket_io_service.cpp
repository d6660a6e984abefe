/*
 * Keeps one socket.io connection open for the application and turns what the server sends into
 * typed broadcast streams. A connect request is normalised, compared with the running connection,
 * and then replaces it by a new client whose handlers are tied to a generation number. Once the
 * socket is up the token is sent and a watchdog timer runs until "auth-done" arrives; that event
 * clears the timer, sends the joins for the remembered rooms and, after a reconnect, signals
 * listeners. Incoming events pass through one dispatcher that parses the payload, logs a reduced
 * form of it, and adds it to the matching stream. The list of joined rooms outlives each socket,
 * while the current URL, path, token and user id are cleared with it.
 */
#include "domain/realtime/socket_io_service.h"

#include <QByteArray>
#include <QDebug>
#include <QUrl>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_json.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "domain/socket_io_client/sio_client.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kSocketIoLog(QStringLiteral("SocketIoService"));

void debugTrace(const QString& line) { qDebug().noquote() << line; }

// With no argument the entry carries just the stack trace; given a text, it carries that as the
// error object too.
LogOptions withStack(std::optional<QString> error = std::nullopt) {
  LogOptions o;
  o.errorObject = std::move(error);
  o.appendStackTrace = true;
  return o;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The twenty names the catch-all trace leaves to their own handlers.
bool handledElsewhere(const QString& name) {
  static const QSet<QString> names = {
      "authenticated", "badauthentication", "auth-done", "auth-failed", "user-action",
      "chat-message-action", "messageupdated", "messagedeleted", "systemnotifications", "chat-cleared",
      "chat-deleted", "chat-updated", "chat-cover-updated", "user-presence", "peer-joined",
      "peer-left", "join-denied", "file-signal", "ping", "pong"};
  return names.contains(name);
}

// Events whose data must be an object before anything is broadcast. A name added here without a
// branch of its own in onEvent goes out on the system notification stream.
bool isMapEvent(const QString& name) {
  static const QSet<QString> names = {"chat-message-action", "messageupdated", "messagedeleted", "systemnotifications",
                                      "chat-cleared", "chat-deleted", "chat-updated", "chat-cover-updated"};
  return names.contains(name);
}

// Gives text without JSON quotes, so an id sent as 42 and one sent as "42" both read 42 and can be
// compared as strings.
QString jsonScalarText(const nlohmann::json& v) {
  if (v.is_string()) return q(v.get_ref<const std::string&>());
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.is_number_integer()) return QString::number(v.get<qint64>());
  if (v.is_number_unsigned()) return QString::number(v.get<quint64>());
  if (v.is_number_float()) return QString::number(v.get<double>());
  if (v.is_null()) return QStringLiteral("null");
  // Objects and arrays end here as compact JSON. The replace handler matters because the default
  // one throws on invalid UTF-8.
  return q(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Key names without their values, for example "[chat_id, type]", for events whose contents should
// stay out of the log.
QString keyList(const Payload& p) {
  QStringList keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys << q(it.key());
  return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Order is precedence: pickText takes the first key that holds a usable value, so "chat_id" wins
// over "chatId" when both are filled.
const auto kChatIdKeys = {"chat_id", "chatId", "ChatId"};
const auto kMessageIdKeys = {"_id", "message_id", "messageId", "MessageId", "msg_id", "msgId"};

}  // namespace

QString TypingEvent::toString() const {
  return QStringLiteral("TypingEvent(chatId=%1, userId=%2)").arg(chatId, userId);
}
QString LongTypingEvent::toString() const {
  return QStringLiteral("LongTypingEvent(chatId=%1, userId=%2, started=%3)")
      .arg(chatId, userId, started ? QStringLiteral("true") : QStringLiteral("false"));
}
QString UserPresenceEvent::toString() const {
  return QStringLiteral("UserPresenceEvent(userId=%1, online=%2)")
      .arg(userId, online ? QStringLiteral("true") : QStringLiteral("false"));
}

// The clock is used without a null check and must outlive the service. The three callbacks may be
// left empty, as each is tested before its call.
SocketIoService::SocketIoService(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

SocketIoService::~SocketIoService() {
  // The timer callback captures this, so it must not fire after destruction.
  if (_authWatchdog) _deps.clock->cancelTimer(_authWatchdog);
  // reset() empties the pointer before it deletes the client, so a handler called during the
  // deletion finds no socket in its live() check and does nothing.
  _socket.reset();
}

// ---- helpers -----------------------------------------------------------------

std::optional<QString> SocketIoService::hostFrom(const QString& hostText) {
  // Accepts a bare host, host:port, an IPv6 literal or a full URL, and returns the host alone. A
  // port written in the text is dropped; the connection uses the separate port argument.
  const QString t = hostText.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (!t.contains(QStringLiteral("://"))) {
    // "host:port" (one colon, digits after it) is a host with a port: the
    // host part is used; more colons make an IPv6 literal.
    const int colon = t.indexOf(QLatin1Char(':'));
    // "example:8443" has one colon with a number after it and gives "example". "::1" has several
    // colons, so it skips this branch and is returned whole.
    if (colon > 0 && colon == t.lastIndexOf(QLatin1Char(':'))) {
      bool ok = false;
      t.mid(colon + 1).toInt(&ok);
      if (ok) return t.left(colon);
    }
    // A bracketed literal loses its brackets and whatever follows them: "[::1]:8443" gives "::1".
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) return t.mid(1, t.indexOf(QLatin1Char(']')) - 1);
    return t;
  }
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url.host();
}

// Blank input gives the fallback; otherwise the result has one leading slash added if absent and
// no trailing one, so " chat/ " becomes "/chat". Without this, two spellings of one path would
// count as different connections in connectWith.
QString SocketIoService::normalisePath(const QString& value, const QString& fallback) {
  QString t = value.trimmed();
  if (t.isEmpty()) return fallback;
  if (!t.startsWith(QLatin1Char('/'))) t.prepend(QLatin1Char('/'));
  while (t.size() >= 2 && t.endsWith(QLatin1Char('/'))) t.chop(1);
  return t;
}

QString SocketIoService::buildUrl(const QString& host, int port, const QString& ns) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host);
  // 443 is the https default and is left out, as is a port outside 1 to 65535. Port 0 and port 443
  // therefore give the same URL text, which connectWith compares to recognise the running
  // connection.
  if (port >= 1 && port <= 65535 && port != 443) url.setPort(port);
  url.setPath(ns == QLatin1String("/") ? QStringLiteral("/") : ns);
  return url.toString();
}

// Reads the user id from the middle part of a three-part token. Malformed input gives an empty id,
// which onEvent treats as unknown; the signature part is not read.
QString SocketIoService::userIdFromToken(const QString& token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  if (parts.size() != 3) return {};
  // Tokens usually carry base64url without padding, so it is restored to a multiple of four: 22
  // characters get two "=".
  QByteArray middle = parts[1].toLatin1();
  while (middle.size() % 4 != 0) middle.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(middle, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  const auto json = app::parseLimitedJson(std::string_view(decoded.decoded.constData(), size_t(decoded.decoded.size())));
  if (!json || !json->is_object()) return {};
  for (const char* claim : {"user_id", "sub"}) {
    const auto it = json->find(claim);
    // The first claim present decides. A null "user_id" gives an empty id, and "sub" is not
    // consulted then.
    if (it != json->end()) return it->is_null() ? QString() : jsonScalarText(*it);
  }
  return {};
}

std::optional<Payload> SocketIoService::toPayload(const nlohmann::json& data) {
  // Copies an object as it is. Text is parsed under the limits of parseLimitedJson and counts only
  // if it holds an object; arrays, numbers, null and empty text give nullopt.
  if (data.is_object()) return data;
  if (data.is_string()) {
    const auto& text = data.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    auto parsed = app::parseLimitedJson(text);
    if (parsed && parsed->is_object()) return std::move(*parsed);
  }
  return std::nullopt;
}

QString SocketIoService::pickText(const Payload& p, std::initializer_list<const char*> keys) {
  if (!p.is_object()) return {};
  for (const char* k : keys) {
    const auto it = p.find(std::string_view(k));  // no length count per key compared
    // Null, object and array values are passed over, and blank text below is too, so the search
    // goes on to the next key: {"_id": " ", "messageId": 7} gives "7" for the message id keys.
    if (it == p.end() || it->is_null() || it->is_structured()) continue;
    const QString t = jsonScalarText(*it).trimmed();
    if (!t.isEmpty()) return t;
  }
  return {};
}

// Reduces a value to what the log may hold: {"chat_id": "a1", "text": "hello"} becomes
// {chat_id=a1, text=<text 5>}. Text lengths are counted in UTF-8 bytes, and null gives an empty
// string.
QString SocketIoService::describe(const nlohmann::json& value) {
  if (value.is_null()) return {};
  if (!value.is_object()) {
    if (value.is_string()) return QStringLiteral("<text %1>").arg(value.get_ref<const std::string&>().size());
    if (value.is_array()) return QStringLiteral("<list %1>").arg(value.size());
    return jsonScalarText(value);
  }
  QStringList parts;
  // At most 40 keys of up to 64 characters each are written, which bounds the log line however
  // large the payload is.
  for (auto it = value.begin(); it != value.end() && parts.size() < 40; ++it) {
    const QString key = q(it.key()).left(64);
    const QString lower = key.toLower();
    // Text is shown in full just for these keys, compared in lower case, and only up to 64 bytes.
    // Widening this test puts more of the payload into the log. Numbers and booleans are printed
    // under any key.
    const bool shown = lower.endsWith(QLatin1String("id")) || lower == QLatin1String("action") ||
                       lower == QLatin1String("command") || lower == QLatin1String("type") ||
                       lower.contains(QLatin1String("state")) || lower.contains(QLatin1String("status"));
    const auto& v = *it;
    QString text;
    if (v.is_string()) {
      const auto& s = v.get_ref<const std::string&>();
      text = shown && s.size() <= 64 ? q(s) : QStringLiteral("<text %1>").arg(s.size());
    } else if (v.is_object()) {
      text = QStringLiteral("<map %1>").arg(v.size());
    } else if (v.is_array()) {
      text = QStringLiteral("<list %1>").arg(v.size());
    } else {
      text = jsonScalarText(v);
    }
    parts << key + QLatin1Char('=') + text;
  }
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// ---- connect and disconnect --------------------------------------------------

bool SocketIoService::isConnected() const { return _socket && _socket->connected(); }

QCoro::Task<> SocketIoService::connect(QString host, QString ns, QString path, int port, QString token) {
  Params p{host, ns, path, token, port};
  auto task = connectWith(std::move(p), false);
  co_await std::move(task);
}

// Replaces the current connection by one for the given parameters. A blank token or an unusable
// host returns before anything is touched, so the present connection then stays up.
QCoro::Task<> SocketIoService::connectWith(Params params, bool force) {
  const QString token = params.token.trimmed();
  if (token.isEmpty()) co_return;
  const auto host = hostFrom(params.host);
  if (!host) co_return;
  const QString ns = normalisePath(params.ns, QStringLiteral("/"));
  const QString path = normalisePath(params.path, QStringLiteral("/socket.io"));
  const QString url = buildUrl(*host, params.port, ns);
  // Asking again for the running connection is a no-op. The watchdog passes force because its
  // socket may well be connected to the same URL, yet not authenticated; this test would otherwise
  // stop it.
  if (!force && _currentUrl == url && _currentPath == path && _currentToken == token && isConnected()) {
    debugTrace(QStringLiteral("[SocketIO] already connected to %1 (path=%2)").arg(url, path));
    co_return;
  }
  // Kept for the watchdog, which repeats the connect with them. They are stored as given, except
  // for the trimmed token, and disconnect() leaves them in place.
  _stored = Params{params.host, params.ns, params.path, token, params.port};
  // Each accepted request takes a new number. After the wait below, only the request that still
  // holds the latest number may make a socket.
  const quint64 generation = ++_connectGeneration;
  // The service may be deleted during the wait, after which no member may be read; the guarded
  // pointer reveals that.
  QPointer<SocketIoService> self(this);
  auto disconnecting = disconnect();
  co_await std::move(disconnecting);
  if (!self) co_return;
  if (generation != _connectGeneration) {
    // A later connect overlapped this one at the wait: it makes the socket.
    debugTrace(QStringLiteral("[SocketIO] connect superseded (gen=%1)").arg(generation));
    co_return;
  }
  if (_socket) closeSocket();  // a socket made meanwhile is a stray
  // These are set after the wait because disconnect() clears them.
  _currentUrl = url;
  _currentPath = path;
  _currentToken = token;
  _myUserId = userIdFromToken(token);
  try {
    sio::Options options;
    options.path = path;
    options.ssl = _deps.ssl;
    options.reconnectionDelayMs = _deps.reconnectionDelayMs;
    options.reconnectionDelayMaxMs = _deps.reconnectionDelayMaxMs;
    _socket = std::make_unique<sio::Client>(QUrl(url), options, *_deps.clock);
    // Raised before wiring, so the number captured by the new handlers equals the current one,
    // while handlers of an earlier socket no longer match.
    _socketGeneration += 1;
    _socketsMade += 1;
    // Handlers go in before connect(), so that no early event finds them empty.
    wireSocket(_socket.get(), _socketGeneration);
    _socket->connect();
    debugTrace(QStringLiteral("[SocketIO] connect() issued for %1 (path=%2)").arg(url, path));
    kSocketIoLog.log(LogLevel::info, QStringLiteral("Socket.IO connect issued for %1 (path=%2)").arg(url, path));
  } catch (const std::exception& e) {
    debugTrace(QStringLiteral("[SocketIO] connect error: %1\n%2").arg(QString::fromUtf8(e.what()), currentStackTrace()));
    kSocketIoLog.log(LogLevel::error, QStringLiteral("Socket.IO connect error: %1").arg(QString::fromUtf8(e.what())),
             withStack(QString::fromUtf8(e.what())));
    // Goes back to the state of having no connection, so a later connect starts afresh. The stored
    // parameters remain.
    _socket.reset();
    _currentUrl.reset();
    _currentPath.reset();
    _currentToken.reset();
    _myUserId.clear();
  }
}

void SocketIoService::closeSocket() {
  if (!_socket) return;
  // Taking the socket out of the member first makes every live() check false, so whatever
  // disconnect() below triggers cannot reach the service.
  auto socket = std::move(_socket);
  socket->handlers() = {};  // its handlers go with it
  socket->disconnect();
  // Deletion is left to the event loop, since the call may come from code that one of this
  // socket's own events started.
  socket.release()->deleteLater();
}

// Drops the socket and all state bound to it. The joined rooms are kept so that the next
// "auth-done" rejoins them, and the retry count is kept because a forced reconnect passes through
// here; resetting it would let the watchdog retry without end.
QCoro::Task<> SocketIoService::disconnect() {
  if (_authWatchdog) _deps.clock->cancelTimer(_authWatchdog);
  _authWatchdog = 0;
  kSocketIoLog.log(LogLevel::info,
           QStringLiteral("[#75655] Socket.IO disconnect() called (had socket=%1)").arg(_socket ? "true" : "false"),
           withStack());
  if (_socket) {
    appLog(LogLabel::socketio, QStringLiteral("disconnect()"), QStringLiteral("manual dispose"));
    closeSocket();
  }
  _currentUrl.reset();
  _currentPath.reset();
  _currentToken.reset();
  _myUserId.clear();
  // The first "auth-done" of a new socket must not count as one after a reconnect.
  _reconnected = false;
  // Clearing the throttle lets the first typing signal on the next connection go out at once.
  _typingSentAt.clear();
  _lastRealtimeEventAt.reset();
  co_return;
}

// ---- socket handlers ----------------------------------------------------------

void SocketIoService::wireSocket(sio::Client* socket, quint64 generation) {
  // Both tests are needed: after closeSocket the generation still holds the old number, and only
  // the empty pointer tells that the socket is gone.
  auto live = [this, generation] { return _socket && _socketGeneration == generation; };
  auto& h = socket->handlers();
  h.connect = [this, live] {
    if (live()) onSocketConnect();
  };
  // Only notes the reconnect. Listeners are told in onAuthDone, when the server has accepted the
  // token again.
  h.reconnect = [this, live](int) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] reconnect"));
    appLog(LogLabel::socketio, QStringLiteral("reconnect"));
    debugTrace(QStringLiteral("[Realtime/SIO] reconnect"));
    _reconnected = true;
  };
  h.reconnectAttempt = [live](int attempt) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] reconnect_attempt: %1").arg(attempt));
    appLog(LogLabel::socketio, QStringLiteral("reconnect_attempt"), QString::number(attempt));
  };
  h.reconnectError = [live](const QString& error) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] reconnect_error: ") + error);
    appLog(LogLabel::socketio, QStringLiteral("reconnect_error"), error);
  };
  h.reconnectFailed = [live] {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] reconnect_failed: null"));
    appLog(LogLabel::socketio, QStringLiteral("reconnect_failed"), QStringLiteral("null"));
  };
  // Without a connection no "auth-done" can come, so the watchdog stops; left running, it would
  // force a new socket while the client is reconnecting by itself. The next connect starts it
  // again.
  h.disconnect = [this, live](const QString& reason) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] disconnect: ") + reason);
    debugTrace(QStringLiteral("[Realtime/SIO] disconnect reason=") + reason);
    kSocketIoLog.log(LogLevel::warning, QStringLiteral("[#75655] onDisconnect reason=") + reason);
    if (_authWatchdog) _deps.clock->cancelTimer(_authWatchdog);
    _authWatchdog = 0;
  };
  // Reports a failure to the connectivity side. The matching success is reported on "auth-done",
  // not on the mere connection.
  h.connectError = [this, live](const QString& error) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] connect_error: ") + error);
    kSocketIoLog.log(LogLevel::warning, QStringLiteral("connect_error: ") + error);
    if (_deps.markFailure) _deps.markFailure(QStringLiteral("Socket.IO connect_error: ") + error);
  };
  h.error = [live](const QString& error) {
    if (!live()) return;
    debugTrace(QStringLiteral("[SocketIO] error: ") + error);
    appLog(LogLabel::socketio, QStringLiteral("error"), error);
  };
  h.event = [this, live](const QString& name, const nlohmann::json& args, const sio::Ack&) {
    if (live()) onEvent(name, args);
  };
  h.dropped = [live](const QString& reason, qint64 length) {
    if (!live()) return;
    appLog(LogLabel::socketio, QStringLiteral("dropped frame"), QStringLiteral("%1 length=%2").arg(reason).arg(length));
  };
}

// Wraps the payload as the single argument of the event. With no socket the event is dropped, not
// queued, which is why rooms are remembered in _joined.
void SocketIoService::send(const QString& event, nlohmann::json payload) {
  if (_socket) _socket->emitEvent(event, nlohmann::json::array({std::move(payload)}));
}

// Sends the token and starts the wait for "auth-done". Rooms are not joined here, as that follows
// the server's answer.
void SocketIoService::onSocketConnect() {
  debugTrace(QStringLiteral("[SocketIO] socket connected, emitting authenticate"));
  appLog(LogLabel::socketio, QStringLiteral("connect"),
         QStringLiteral("url=%1 path=%2").arg(_currentUrl.value_or(QString()), _currentPath.value_or(QString())));
  debugTrace(QStringLiteral("[Realtime/SIO] connect url=") + _currentUrl.value_or(QString()));
  // The silence watchdog measures from here until the first event.
  _lastRealtimeEventAt = _deps.clock->now();
  send(QStringLiteral("authenticate"), {{"token", _currentToken.value_or(QString()).toStdString()}});
  // Stops a timer left from an earlier connect, so that at most one watchdog runs.
  if (_authWatchdog) _deps.clock->cancelTimer(_authWatchdog);
  _authWatchdog = _deps.clock->startTimer(std::chrono::milliseconds(kAuthDoneTimeoutMs), [this] { onAuthDoneWatchdog(); });
}

// Runs when "auth-done" has not come within 15 seconds of a connect. Timeouts one to three each
// force a reconnect unless a call is live; at the fourth, n is 4, above the limit of 3, so it
// gives up and sets the count to 0 for the next external connect.
void SocketIoService::onAuthDoneWatchdog() {
  // The timer has fired, so its id must not be cancelled later.
  _authWatchdog = 0;
  const int n = _authRetries + 1;
  if (n > kAuthDoneMaxRetries) {
    debugTrace(QStringLiteral("[Realtime/SIO] auth-done watchdog give up after %1 retries").arg(_authRetries));
    kSocketIoLog.log(LogLevel::warning,
             QStringLiteral("auth-done timeout: give up after %1 retries (will retry on next external connect)").arg(_authRetries));
    _authRetries = 0;
    return;
  }
  _authRetries = n;
  if (_deps.callInProgress && _deps.callInProgress()) {
    // Closing the socket would make the server drop the user from the call room.
    appLog(LogLabel::socketio, QStringLiteral("auth-done watchdog"), QStringLiteral("skip reconnect: call in progress"));
    debugTrace(QStringLiteral("[Realtime/SIO] auth-done watchdog timeout #%1 during a call, socket kept").arg(n));
    return;
  }
  debugTrace(QStringLiteral("[Realtime/SIO] auth-done watchdog timeout #%1 → force reconnect").arg(n));
  kSocketIoLog.log(LogLevel::warning, QStringLiteral("auth-done timeout #%1, force reconnect").arg(n));
  // The parameters come from the last accepted connect, so the retry goes to the newest endpoint
  // and token.
  if (_stored && !_stored->host.trimmed().isEmpty() && !_stored->token.isEmpty()) {
    auto task = connectWith(*_stored, true);
    fireAndForget(std::move(task), QStringLiteral("SocketIoService/authDoneWatchdog"));
  } else {
    debugTrace(QStringLiteral("[Realtime/SIO] auth-done watchdog no params, skip reconnect"));
  }
}

void SocketIoService::trace(const QString& name, const nlohmann::json& data) {
  QString text = describe(data);
  if (text.size() > 500) text = text.left(500) + QStringLiteral("…");
  debugTrace(QStringLiteral("[SocketIO] %1: %2").arg(name, text));
  appLog(LogLabel::socketio, name, text);
}

// Moves the time that lastRealtimeEventAt() reports. Events that only pass through trace() do not
// move it.
void SocketIoService::markEvent(const QString& name, const QString& chatId, const QString& messageId,
                                const QString& extra) {
  _lastRealtimeEventAt = _deps.clock->now();
  QStringList parts;
  if (!chatId.isEmpty()) parts << QStringLiteral("chatId=") + chatId;
  if (!messageId.isEmpty()) parts << QStringLiteral("msgId=") + messageId;
  if (!extra.isEmpty()) parts << extra;
  debugTrace(QStringLiteral("[Realtime/SIO] ") + name + (parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(' ')));
}

// Ends the handshake: stops the watchdog, clears the retry count and reports success before the
// rooms are rejoined.
void SocketIoService::onAuthDone(const nlohmann::json& data) {
  trace(QStringLiteral("auth-done"), data);
  markEvent(QStringLiteral("auth-done"), {}, {}, QStringLiteral("rejoin=%1").arg(_joined.size()));
  if (_authWatchdog) _deps.clock->cancelTimer(_authWatchdog);
  _authWatchdog = 0;
  _authRetries = 0;
  if (_deps.markSuccess) _deps.markSuccess();
  if (isConnected() && !_joined.isEmpty()) {
    appLog(LogLabel::socketio, QStringLiteral("rejoin all"), QStringLiteral("count=%1").arg(_joined.size()));
    // The whole list is sent again, in the order the rooms were first joined, including rooms
    // added while offline.
    for (const QString& id : _joined) send(QStringLiteral("join"), {{"chat_id", id.toStdString()}});
  }
  if (_reconnected) {
    // Lowered before the signal, so each reconnect is announced once. The joins have been sent by
    // then, so a listener that reloads data does so after them.
    _reconnected = false;
    _authDoneAfterReconnect.add(NoValue{});
  }
}

void SocketIoService::onEvent(const QString& name, const nlohmann::json& args) {
  // Only the first argument is used. An event without arguments yields null, which toPayload
  // rejects.
  const nlohmann::json data = args.empty() ? nlohmann::json() : args.front();
  if (name == QLatin1String("auth-done")) return onAuthDone(data);
  // These are only logged. A rejected token does not stop the watchdog, so its timeout decides
  // what happens next.
  if (name == QLatin1String("authenticated") || name == QLatin1String("badauthentication") ||
      name == QLatin1String("auth-failed") || name == QLatin1String("peer-joined") ||
      name == QLatin1String("peer-left") || name == QLatin1String("join-denied")) {
    return trace(name, data);
  }
  if (name == QLatin1String("file-signal")) {
    const auto p = toPayload(data);
    appLog(LogLabel::socketio, name, p ? QStringLiteral("keys=") + keyList(*p) : QStringLiteral("unparseable"));
    return;
  }
  if (name == QLatin1String("user-action")) {
    const auto p = toPayload(data);
    if (!p) return;
    const auto actionIt = p->find("action");
    // A missing action becomes the text "null", which matches none of the branches below: the
    // event is logged and marked but not broadcast.
    const QString action = actionIt == p->end() || actionIt->is_null() ? QStringLiteral("null") : jsonScalarText(*actionIt);
    // Unlike pickText, this returns the first scalar untrimmed and even when empty: {"chatId": "",
    // "chat_id": "a1"} gives an empty chat id, and the event stops at the check below.
    auto raw = [&p](std::initializer_list<const char*> keys) {
      for (const char* k : keys) {
        const auto it = p->find(k);
        if (it != p->end() && !it->is_null() && !it->is_structured()) return jsonScalarText(*it);
      }
      return QString();
    };
    const QString chatId = raw({"chatId", "chat_id"});
    const QString userId = raw({"userId", "user_id", "fromuser_id", "fromUserId"});
    appLog(LogLabel::socketio, name,
           QStringLiteral("action=%1 chatId=%2 userId=%3").arg(action.left(64), chatId.left(128), userId.left(128)));
    markEvent(name, chatId.left(128), {}, QStringLiteral("action=%1 userId=%2").arg(action.left(64), userId.left(128)));
    if (chatId.isEmpty() || userId.isEmpty()) return;
    // The user's own actions are not shown back to them. When the token gave no user id, nothing
    // is filtered.
    if (!_myUserId.isEmpty() && _myUserId == userId) return;
    if (action == QLatin1String("typing")) {
      _typing.add(TypingEvent{chatId, userId});
    } else if (action == QLatin1String("typing-long-start")) {
      kSocketIoLog.log(LogLevel::info, QStringLiteral("long-typing START chatId=%1 userId=%2").arg(chatId, userId));
      _longTyping.add(LongTypingEvent{chatId, userId, true});
    } else if (action == QLatin1String("typing-long-stop")) {
      kSocketIoLog.log(LogLevel::info, QStringLiteral("long-typing STOP chatId=%1 userId=%2").arg(chatId, userId));
      _longTyping.add(LongTypingEvent{chatId, userId, false});
    }
    return;
  }
  if (name == QLatin1String("user-presence")) {
    const auto p = toPayload(data);
    if (!p) {
      appLog(LogLabel::socketio, name, QStringLiteral("unparseable: ") + describe(data));
      return;
    }
    appLog(LogLabel::socketio, name, describe(*p).left(2000));
    const QString userId = pickText(*p, {"userId", "user_id", "UserId"}).left(256);
    // The first present command key decides, blank or not.
    QString command;
    for (const char* k : {"command", "Command"}) {
      const auto it = p->find(k);
      if (it != p->end()) {
        command = it->is_null() || it->is_structured() ? QString() : jsonScalarText(*it).toLower().trimmed();
        break;
      }
    }
    // Three states: true, false, or not understood. Unset stays apart from offline, so an unknown
    // command is skipped and does not mark the user as gone.
    std::optional<bool> online;
    // The command was lowered and trimmed above, and scalars were turned into text, so " Online ",
    // the number 1 and the boolean true all mean online.
    if (command == QLatin1String("online") || command == QLatin1String("1") || command == QLatin1String("true")) online = true;
    if (command == QLatin1String("offline") || command == QLatin1String("0") || command == QLatin1String("false")) online = false;
    if (userId.isEmpty() || !online) {
      appLog(LogLabel::socketio, name, QStringLiteral("skip: no userId/command"));
      return;
    }
    markEvent(name, {}, {}, QStringLiteral("userId=%1 online=%2").arg(userId, *online ? "true" : "false"));
    _userPresence.add(UserPresenceEvent{userId, *online});
    return;
  }
  if (isMapEvent(name)) {
    auto p = toPayload(data);
    if (!p) {
      appLog(LogLabel::socketio, name, QStringLiteral("unparseable: ") + describe(data));
      return;
    }
    QString desc = describe(*p);
    if (desc.size() > 2000) desc = desc.left(2000) + QStringLiteral("…");
    appLog(LogLabel::socketio, name, desc);
    // The ids are read before the payload is moved into a stream below; after the move it no
    // longer holds them.
    const QString chatId = pickText(*p, kChatIdKeys).left(256);
    const QString messageId = pickText(*p, kMessageIdKeys).left(256);
    QString extra;
    if (name == QLatin1String("chat-message-action")) {
      if (p->contains("action")) extra = QStringLiteral("action=") + jsonScalarText((*p)["action"]).left(64);
      markEvent(name, chatId, messageId, extra);
      _chatMessageAction.add(std::move(*p));
    } else if (name == QLatin1String("messageupdated")) {
      markEvent(name, chatId, messageId);
      _messageUpdated.add(std::move(*p));
    } else if (name == QLatin1String("messagedeleted")) {
      markEvent(name, chatId, messageId);
      _messageDeleted.add(std::move(*p));
    } else {
      // Five event names share this stream: "systemnotifications" and the four that begin with
      // "chat-" and have no branch above. The name is not passed on, so listeners receive the
      // payload alone.
      if (p->contains("command")) extra = QStringLiteral("cmd=") + jsonScalarText((*p)["command"]).left(64);
      markEvent(name, chatId, messageId, extra);
      _systemNotification.add(std::move(*p));
    }
    return;
  }
  // Of the names in handledElsewhere, only "ping" and "pong" get this far, and they are left out
  // of the log. Any other name is unknown here and is traced.
  if (!handledElsewhere(name)) trace(QStringLiteral("onAny:") + name.left(128), data);
}

// ---- rooms and typing -----------------------------------------------------------

void SocketIoService::joinChat(const QString& chatId) {
  const QString id = chatId.trimmed();
  if (id.isEmpty()) return;
  const bool added = !_joined.contains(id);
  // The room is remembered even while offline, and onAuthDone sends the join later. A room joined
  // between connect and "auth-done" is sent now and once more then.
  if (added) _joined << id;
  if (added && isConnected()) {
    appLog(LogLabel::socketio, QStringLiteral("emit join"), QStringLiteral("chat_id=") + id);
    send(QStringLiteral("join"), {{"chat_id", id.toStdString()}});
  }
}

void SocketIoService::joinChats(const QStringList& chatIds) {
  for (const QString& id : chatIds) joinChat(id);
}

void SocketIoService::leaveChat(const QString& chatId) {
  const QString id = chatId.trimmed();
  if (id.isEmpty()) return;
  // Removal works offline too: the room is then missing from the next rejoin, and no "leave" needs
  // to be sent.
  const bool present = _joined.removeAll(id) > 0;
  if (present && isConnected()) {
    appLog(LogLabel::socketio, QStringLiteral("emit leave"), QStringLiteral("chat_id=") + id);
    send(QStringLiteral("leave"), {{"chat_id", id.toStdString()}});
  }
}

// Sends at most one typing signal per chat in three seconds. Nothing is remembered while offline.
void SocketIoService::emitTyping(const QString& chatId) {
  const QString id = chatId.trimmed();
  if (id.isEmpty() || !isConnected()) return;
  const qint64 now = _deps.clock->nowMicros();
  const auto it = _typingSentAt.constFind(id);
  // After a signal at 0 s, a call at 2.9 s is dropped and one at 3.0 s passes. Dropped calls do
  // not renew the time, so steady typing still sends a signal about every three seconds.
  if (it != _typingSentAt.constEnd() && now - *it < kTypingThrottleMicros) return;
  _typingSentAt.insert(id, now);
  appLog(LogLabel::socketio, QStringLiteral("emit user-action"), QStringLiteral("action=typing chat_id=") + id);
  send(QStringLiteral("user-action"), {{"chat_id", id.toStdString()}, {"action", "typing"}});
}

}  // namespace app
