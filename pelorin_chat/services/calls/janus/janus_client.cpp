/*
 * Speaks the Janus gateway's JSON protocol over one WebSocket and ties each attached plug-in
 * handle to a WebRTC peer connection. The client matches answers to waiting requests by
 * transaction, gateway time-outs to sessions by session id, and other messages to handles by
 * sender id. Control runs createSession(), then attach(), then the handle's media and description
 * calls. Sessions and handles own the client, while the client knows them only weakly, so no
 * ownership cycle arises. Coroutines take a shared pointer to their object where they must outlive
 * a suspension. Requests go out when they are called, not when they are awaited, and teardown
 * relies on that.
 */
#include "services/calls/janus/janus_client.h"

#include <QRandomGenerator>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_json.h"
#include "services/gst/completion.h"

namespace app::janus {

namespace {

// Tells how the wait ended, not whether the gateway agreed: an "error" answer also arrives as ok,
// and request() turns it into an exception.
enum class ReplyStatus { ok, timeout, closed };

// The message is filled only for ok; with timeout and closed it stays empty.
struct Reply {
  ReplyStatus status = ReplyStatus::closed;
  Json message;
};

// Awaits the answers of requests already sent; the first failure is passed on after all came.
QCoro::Task<> answered(QCoro::Task<Json> first, std::optional<QCoro::Task<Json>> second = std::nullopt) {
  std::exception_ptr failure;
  try {
    co_await std::move(first);
  } catch (...) {
    failure = std::current_exception();
  }
  // The second answer is awaited even when the first failed. If both fail, the first failure is
  // the one passed on and the second is dropped.
  if (second) {
    try {
      co_await std::move(*second);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Closes the client's socket once the request's answer came (or it failed); a failure is passed on.
QCoro::Task<> closeAfter(std::shared_ptr<JanusClient> client, QCoro::Task<Json> request) {
  std::exception_ptr failure;
  try {
    co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached on success and on failure alike, so a destroy that times out still closes the socket.
  // The client pointer held by this coroutine keeps the client alive until then, even if the
  // session is already gone.
  client->close();
  if (failure) std::rethrow_exception(failure);
}

// Makes the key that pairs an answer with its request: 12 characters drawn from 62. bounded(62)
// gives 0 to 61, so the array's closing NUL at index 62 is never picked.
QString newTransaction() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString out;
  for (int i = 0; i < 12; ++i) out += QChar(kAlphabet[QRandomGenerator::global()->bounded(62)]);
  return out;
}

// Gives a null string when the key is missing or its value is not a string, so callers can compare
// the result without checking the type first.
QString text(const Json& value, const char* key) {
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An object without "type" or "sdp" still gives a description, with that field empty; only a
// missing or non-object "jsep" gives nullopt.
std::optional<webrtc::SessionDescription> jsepOf(const Json& message) {
  const auto it = message.find("jsep");
  if (it == message.end() || !it->is_object()) return std::nullopt;
  return webrtc::SessionDescription{text(*it, "type"), text(*it, "sdp")};
}

Json candidateJson(const webrtc::IceCandidate& candidate) {
  Json out = Json::object();
  out["candidate"] = candidate.candidate.toStdString();
  out["sdpMid"] = candidate.sdpMid.toStdString();
  out["sdpMLineIndex"] = candidate.sdpMLineIndex;
  return out;
}

}  // namespace

// One request in flight, shared by the request() coroutine and the _pending map. Its completion is
// reached from the answer, the time-out or the closing of the connection, whichever happens.
struct JanusClient::Pending {
  Completion<Reply> done{Reply{}};
  TimerId timer = 0;
};

JanusClient::JanusClient(Clock& clock, webrtc::Engine& engine, JanusClientOptions options)
    : _clock(clock), _engine(engine), _options(std::move(options)) {}

JanusClient::~JanusClient() {
  for (auto& [transaction, pending] : _pending) _clock.cancelTimer(pending->timer);
  if (_socket) {
    // Disconnected before the abort, because abort() can emit disconnected, and that handler would
    // call failPending() on an object already being destroyed.
    _socket->disconnect(this);
    _socket->abort();
  }
}

// Opens the socket and creates the session under one shared limit. With a limit of 10000 ms and an
// opening that took 3000 ms, create() gets 7000 ms. Either step running out gives the same
// "createSession timeout" error.
QCoro::Task<std::shared_ptr<JanusSession>> JanusClient::createSession(std::chrono::milliseconds limit) {
  std::shared_ptr<JanusClient> self = shared_from_this();
  const qint64 started = _clock.monotonicMs();
  try {
    QCoro::Task<> opening = open(limit);
    co_await std::move(opening);
  } catch (const JanusTimeoutError&) {
    throw JanusTimeoutError(QStringLiteral("createSession timeout"));
  }
  // Clamped at 0, so an opening that used up the whole limit does not hand create() a negative
  // duration.
  const auto left = std::max<qint64>(0, limit.count() - (_clock.monotonicMs() - started));
  QCoro::Task<std::shared_ptr<JanusSession>> creating = create(std::chrono::milliseconds(left));
  std::shared_ptr<JanusSession> session = co_await std::move(creating);
  co_return session;
}

QCoro::Task<std::shared_ptr<JanusSession>> JanusClient::create(std::chrono::milliseconds limit) {
  Json message = Json::object();
  message["janus"] = "create";
  Json reply;
  try {
    QCoro::Task<Json> creating = request(std::move(message), limit);
    reply = co_await std::move(creating);
  } catch (const JanusTimeoutError&) {
    throw JanusTimeoutError(QStringLiteral("createSession timeout"));
  }
  const auto data = reply.find("data");
  // Checked before the value is read: a reply without an unsigned id becomes a JanusError rather
  // than a JSON type exception.
  if (data == reply.end() || !data->contains("id") || !(*data)["id"].is_number_unsigned()) {
    throw JanusError(QStringLiteral("create: the reply has no session id"));
  }
  auto session = std::make_shared<JanusSession>(shared_from_this(), (*data)["id"].get<quint64>());
  // Registered before the keep-alive starts, so that a gateway "timeout" message carrying this id
  // finds the session.
  registerSession(session->id(), session);
  session->startKeepAlive();
  co_return session;
}

// Opens a fresh socket and waits for the first outcome. The handlers and the timer hold the
// completion weakly: it lives in this coroutine, so signals that come after the end find nothing
// to complete.
QCoro::Task<> JanusClient::open(std::chrono::milliseconds limit) {
  std::shared_ptr<JanusClient> self = shared_from_this();
  _socket = std::make_unique<QWebSocket>();
  _socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  _socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  auto opened = std::make_shared<Completion<int>>(2);  // 0 open, 1 time-out, 2 closed or failed
  std::weak_ptr<Completion<int>> weakOpened = opened;
  connect(_socket.get(), &QWebSocket::connected, this, [weakOpened] {
    if (auto o = weakOpened.lock()) o->complete(0);
  });
  // This handler outlives the opening. Later, when the connection drops, its first half does
  // nothing and its second half ends the waiting requests at once instead of leaving them to their
  // time-outs.
  connect(_socket.get(), &QWebSocket::disconnected, this, [this, weakOpened] {
    if (auto o = weakOpened.lock()) o->complete(2);
    failPending(QStringLiteral("the gateway connection closed"));
  });
  connect(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [weakOpened](QAbstractSocket::SocketError) {
    if (auto o = weakOpened.lock()) o->complete(2);
  });
  connect(_socket.get(), &QWebSocket::textMessageReceived, this, &JanusClient::onText);
  // Started before the socket opens, so the limit covers the whole connection attempt, handshake
  // included.
  const TimerId timer = _clock.startTimer(limit, [weakOpened] {
    if (auto o = weakOpened.lock()) o->complete(1);
  });
  QWebSocketHandshakeOptions handshake;
  handshake.setSubprotocols({QString::fromLatin1(kSubprotocol)});
  _socket->open(_options.url, handshake);
  Completion<int>::Awaiter waiting = opened->operator co_await();
  const int result = co_await waiting;
  _clock.cancelTimer(timer);
  if (result == 1) {
    _socket->abort();
    throw JanusTimeoutError(QStringLiteral("open timeout"));
  }
  if (result != 0) throw JanusError(QStringLiteral("the gateway connection failed: ") + _socket->errorString());
}

// Both request() and post() pass their messages through here, so the transaction and the optional
// token are set in one place and callers never add them.
Json JanusClient::stamped(Json message, const QString& transaction) const {
  message["transaction"] = transaction.toStdString();
  if (_options.token) message["token"] = _options.token->toStdString();
  return message;
}

// Sends a message and waits for the answer with the same transaction. A time-out throws
// JanusTimeoutError; a closed connection or a gateway error throws JanusError, the latter with the
// gateway's reason and code, or 0 if it gave none. Without a limit of its own the call uses
// requestLimit from the options.
QCoro::Task<Json> JanusClient::request(Json message, std::optional<std::chrono::milliseconds> limit) {
  std::shared_ptr<JanusClient> self = shared_from_this();
  // Read before the message is moved into the frame, since the error texts below need it.
  const QString kind = text(message, "janus");
  const QString transaction = newTransaction();
  auto pending = std::make_shared<Pending>();
  std::weak_ptr<Pending> weakPending = pending;
  pending->timer = _clock.startTimer(limit.value_or(_options.requestLimit), [weakPending] {
    if (auto p = weakPending.lock()) p->done.complete(Reply{ReplyStatus::timeout, {}});
  });
  if (_socket && _socket->state() == QAbstractSocket::ConnectedState) {
    // Entered in the map before the frame is sent, so an answer can always find its request.
    _pending.emplace(transaction, pending);
    _socket->sendTextMessage(QString::fromStdString(stamped(std::move(message), transaction).dump()));
  } else {
    // Without a connection nothing is sent or registered. The completed wait still runs through
    // the common path below, which cancels the timer and throws.
    pending->done.complete(Reply{ReplyStatus::closed, {}});
  }
  Completion<Reply>::Awaiter waiting = pending->done.operator co_await();
  Reply reply = co_await waiting;
  _clock.cancelTimer(pending->timer);
  // Needed after a time-out, where the entry is still in the map; an answer that comes later then
  // finds no request and is dropped. After an answer or a close the entry is already gone and this
  // does nothing.
  _pending.erase(transaction);
  if (reply.status == ReplyStatus::timeout) throw JanusTimeoutError(kind + QStringLiteral(" timeout"));
  if (reply.status == ReplyStatus::closed) throw JanusError(kind + QStringLiteral(": the gateway connection is closed"));
  if (text(reply.message, "janus") == QLatin1String("error")) {
    const Json error = reply.message.value("error", Json::object());
    throw JanusError(kind + QStringLiteral(": ") + text(error, "reason"), error.value("code", 0));
  }
  co_return reply.message;
}

// Sends without waiting. The transaction is new but not registered, so onText() ignores the
// gateway's answer to it. Without an open connection the message is silently dropped, which suits
// keep-alives and candidates.
void JanusClient::post(Json message) {
  if (!_socket || _socket->state() != QAbstractSocket::ConnectedState) return;
  _socket->sendTextMessage(QString::fromStdString(stamped(std::move(message), newTransaction()).dump()));
}

void JanusClient::close() {
  failPending(QStringLiteral("closed"));
  if (_socket) _socket->close();
}

void JanusClient::failPending(const QString&) {
  // The map is emptied first and the loop runs over the taken copy, because a resumed request()
  // erases its own transaction from _pending and would otherwise disturb the iteration.
  for (auto& [transaction, pending] : std::exchange(_pending, {})) pending->done.complete(Reply{ReplyStatus::closed, {}});
}

// The weak pointer lets a handle die while still listed; onText() skips an entry that has expired.
void JanusClient::registerHandle(quint64 id, std::weak_ptr<JanusPluginHandle> handle) { _handles[id] = std::move(handle); }
void JanusClient::forgetHandle(quint64 id) { _handles.erase(id); }
void JanusClient::registerSession(quint64 id, std::weak_ptr<JanusSession> session) { _sessions[id] = std::move(session); }

// Routes one frame from the gateway. Answers go by transaction, "timeout" by session id, the rest
// by the sender's handle id; whatever matches nobody is dropped.
void JanusClient::onText(const QString& frame) {
  const std::optional<Json> parsed = parseLimitedJson<Json>(frame.toStdString());
  if (!parsed || !parsed->is_object()) return;
  const Json& message = *parsed;
  const QString kind = text(message, "janus");
  // An "ack" already ends the request. For a plug-in request handled asynchronously the real
  // result follows as an "event", which reaches the handle and not the waiting caller.
  if (kind == QLatin1String("ack") || kind == QLatin1String("success") || kind == QLatin1String("error")) {
    const auto it = _pending.find(text(message, "transaction"));
    if (it != _pending.end()) {
      std::shared_ptr<Pending> pending = it->second;
      // Erased while the iterator is still valid: completing the request may resume code that
      // changes the map.
      _pending.erase(it);
      pending->done.complete(Reply{ReplyStatus::ok, message});
    }
    return;
  }
  if (kind == QLatin1String("timeout")) {
    const auto it = _sessions.find(message.value("session_id", quint64(0)));
    if (it != _sessions.end()) {
      if (auto session = it->second.lock()) session->onGatewayTimeout();
    }
    return;
  }
  const auto sender = message.find("sender");
  if (sender == message.end() || !sender->is_number_unsigned()) return;
  const auto it = _handles.find(sender->get<quint64>());
  if (it == _handles.end()) return;
  // The locked pointer keeps the handle alive during the call, even if a receiver of its signals
  // lets go of the last other reference.
  if (std::shared_ptr<JanusPluginHandle> handle = it->second.lock()) handle->onGatewayEvent(message);
}

// ---- session ----

JanusSession::JanusSession(std::shared_ptr<JanusClient> client, quint64 id) : _client(std::move(client)), _id(id) {}

JanusSession::~JanusSession() {
  if (_keepAliveTimer) _client->clock().cancelTimer(_keepAliveTimer);
}

// Arms a single keep-alive; keepAlive() arms the next one. The timer holds the session weakly and
// so does not prolong its life.
void JanusSession::startKeepAlive() {
  std::weak_ptr<JanusSession> weak = weak_from_this();
  _keepAliveTimer = _client->clock().startTimer(_client->options().keepAliveInterval, [weak] {
    if (auto self = weak.lock()) self->keepAlive();
  });
}

void JanusSession::keepAlive() {
  _keepAliveTimer = 0;
  if (_disposed) return;
  Json message = Json::object();
  message["janus"] = "keepalive";
  message["session_id"] = _id;
  _client->post(std::move(message));
  startKeepAlive();
}

// The gateway has given the session up, so keep-alives stop. _disposed stays unset: a later
// dispose() still sends "destroy" and closes the socket, whatever the answer.
void JanusSession::onGatewayTimeout() {
  if (_keepAliveTimer) _client->clock().cancelTimer(std::exchange(_keepAliveTimer, 0));
  emit timedOut();
}

// Gets a handle id from the gateway, then builds the peer connection with the client's ICE
// settings and joins both in a JanusPluginHandle. Events for that id are delivered only from
// registerHandle() on. The caller owns the result.
QCoro::Task<std::shared_ptr<JanusPluginHandle>> JanusSession::attach(QString plugin) {
  std::shared_ptr<JanusSession> self = shared_from_this();
  Json message = Json::object();
  message["janus"] = "attach";
  message["session_id"] = _id;
  message["plugin"] = plugin.toStdString();
  QCoro::Task<Json> attaching = _client->request(std::move(message));
  const Json reply = co_await std::move(attaching);
  const auto data = reply.find("data");
  if (data == reply.end() || !data->contains("id") || !(*data)["id"].is_number_unsigned()) {
    throw JanusError(QStringLiteral("attach: the reply has no handle id"));
  }
  const quint64 handleId = (*data)["id"].get<quint64>();
  webrtc::PeerConnectionConfiguration configuration;
  configuration.iceServers = _client->options().iceServers;
  configuration.iceTransportPolicy = _client->options().iceTransportPolicy;
  QCoro::Task<webrtc::PeerConnectionPtr> making = _client->engine().createPeerConnection(configuration);
  webrtc::PeerConnectionPtr connection = co_await std::move(making);
  auto handle = std::make_shared<JanusPluginHandle>(_client, _id, handleId, std::move(connection));
  _client->registerHandle(handleId, handle);
  co_return handle;
}

// Ends the session once; further calls return at once. Handles are not disposed here, and requests
// fail once the socket has closed, so they should be disposed first.
QCoro::Task<> JanusSession::dispose() {
  std::shared_ptr<JanusSession> self = shared_from_this();
  if (_disposed) co_return;
  _disposed = true;
  if (_keepAliveTimer) _client->clock().cancelTimer(std::exchange(_keepAliveTimer, 0));
  Json message = Json::object();
  message["janus"] = "destroy";
  message["session_id"] = _id;
  // Sent now; the socket closes once the gateway answered (or the request failed), without holding the caller.
  fireAndForget(closeAfter(_client, _client->request(std::move(message))), QStringLiteral("JanusSession/destroy"));
}

// ---- plug-in handle ----

// ---- plug-in handle ----

JanusPluginHandle::JanusPluginHandle(std::shared_ptr<JanusClient> client, quint64 sessionId, quint64 id,
                                     webrtc::PeerConnectionPtr connection)
    : _client(std::move(client)), _sessionId(sessionId), _id(id), _connection(std::move(connection)) {
  // Each local candidate goes to the gateway as soon as it is found, after the observer has seen
  // it. The _released check silences signals that the connection emits while or after it is
  // closed.
  connect(_connection.get(), &webrtc::PeerConnection::iceCandidate, this, [this](const webrtc::IceCandidate& candidate) {
    if (_released) return;
    if (_localCandidateObserver) _localCandidateObserver(candidate);
    Json message = envelope("trickle");
    message["candidate"] = candidateJson(candidate);
    _client->post(std::move(message));
  });
  connect(_connection.get(), &webrtc::PeerConnection::iceGatheringComplete, this, [this] {
    if (_released) return;
    Json message = envelope("trickle");
    // Tells the gateway that no more candidates follow; the braces produce the object
    // {"completed": true}.
    message["candidate"] = Json{{"completed", true}};
    _client->post(std::move(message));
  });
  connect(_connection.get(), &webrtc::PeerConnection::track, this, [this](webrtc::TrackPtr track, webrtc::StreamPtr) {
    if (_released) return;
    // Remembered so that endRemoteTracks() can later report the same track with false.
    _remoteTracks << track;
    emit remoteTrack(track, true);
  });
}

// Releases the local side only. The gateway is told by dispose(), which sends "detach", and not
// from here.
JanusPluginHandle::~JanusPluginHandle() {
  _client->forgetHandle(_id);
  releaseMedia();
}

Json JanusPluginHandle::envelope(const char* janus) const {
  Json message = Json::object();
  message["janus"] = janus;
  message["session_id"] = _sessionId;
  message["handle_id"] = _id;
  return message;
}

// Returns the first answer to the plug-in message, which may be a mere "ack"; results sent as
// events come through the message signal instead.
QCoro::Task<Json> JanusPluginHandle::send(Json body, std::optional<webrtc::SessionDescription> jsep) {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  Json message = envelope("message");
  message["body"] = std::move(body);
  if (jsep) message["jsep"] = Json{{"type", jsep->type.toStdString()}, {"sdp", jsep->sdp.toStdString()}};
  QCoro::Task<Json> sending = _client->request(std::move(message));
  Json reply = co_await std::move(sending);
  co_return reply;
}

QCoro::Task<> JanusPluginHandle::initializeMediaDevices(webrtc::MediaConstraints constraints) {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  QCoro::Task<webrtc::StreamPtr> asking = _client->engine().mediaDevices().getUserMedia(constraints);
  webrtc::StreamPtr stream = co_await std::move(asking);
  // The handle can be released while the devices are being opened. releaseMedia() has then already
  // run and will not run again, so the new tracks must be stopped here or the camera and
  // microphone would stay in use.
  if (_released) {
    for (const webrtc::TrackPtr& track : stream->getTracks()) track->stop();
    throw JanusError(QStringLiteral("initializeMediaDevices: the handle was released"));
  }
  _localStream = stream;
  for (const webrtc::TrackPtr& track : stream->getTracks()) _connection->addTrack(track, stream);
}

// The offer is returned only after it has been set as the local description; the caller still has
// to send it. In WebRTC, setting it starts candidate gathering, so trickle messages may go out
// before the offer does.
QCoro::Task<webrtc::SessionDescription> JanusPluginHandle::createOffer(webrtc::OfferOptions options) {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  QCoro::Task<webrtc::SessionDescription> offering = _connection->createOffer(options);
  webrtc::SessionDescription offer = co_await std::move(offering);
  QCoro::Task<> setting = _connection->setLocalDescription(offer);
  co_await std::move(setting);
  co_return offer;
}

QCoro::Task<webrtc::SessionDescription> JanusPluginHandle::createAnswer() {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  QCoro::Task<webrtc::SessionDescription> answering = _connection->createAnswer();
  webrtc::SessionDescription answer = co_await std::move(answering);
  QCoro::Task<> setting = _connection->setLocalDescription(answer);
  co_await std::move(setting);
  co_return answer;
}

// Sets the remote description, then adds the candidates that arrived before it. If setting it
// fails, the exception leaves the flag unset and the candidates stay stored for a later attempt.
QCoro::Task<> JanusPluginHandle::handleRemoteJsep(webrtc::SessionDescription description) {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  QCoro::Task<> setting = _connection->setRemoteDescription(description);
  co_await std::move(setting);
  // Set before the stored candidates are added: those arriving during the awaits below then go
  // straight to the connection instead of into a list already taken.
  _remoteDescribed = true;
  for (const webrtc::IceCandidate& candidate : std::exchange(_earlyCandidates, {})) {
    QCoro::Task<> adding = addRemoteCandidate(candidate);
    co_await std::move(adding);
  }
}

QCoro::Task<> JanusPluginHandle::addRemoteCandidate(webrtc::IceCandidate candidate) {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  try {
    QCoro::Task<> adding = _connection->addCandidate(candidate);
    co_await std::move(adding);
  } catch (...) {
    // Reported as a signal and not thrown, so one refused candidate does not keep
    // handleRemoteJsep() from adding the rest.
    emit webrtcError(QStringLiteral("addCandidate"), describeException(std::current_exception()));
  }
}

// Handles what the gateway sends to this handle. Plug-in events are passed on even after the media
// was released, while remote candidates are then ignored.
void JanusPluginHandle::onGatewayEvent(const Json& message) {
  const QString kind = text(message, "janus");
  if (kind == QLatin1String("event")) {
    JanusEvent event;
    const auto plugin = message.find("plugindata");
    if (plugin != message.end() && plugin->is_object() && plugin->contains("data")) event.data = (*plugin)["data"];
    event.jsep = jsepOf(message);
    emit this->message(event);
  } else if (kind == QLatin1String("trickle")) {
    const Json candidate = message.value("candidate", Json::object());
    if (!candidate.is_object() || candidate.value("completed", false) || _released) return;
    webrtc::IceCandidate remote{text(candidate, "candidate"), text(candidate, "sdpMid"),
                                candidate.value("sdpMLineIndex", -1)};
    if (!_remoteDescribed) {
      // WebRTC does not accept a remote candidate before the remote description, so early ones
      // wait here in order of arrival.
      _earlyCandidates << remote;
      return;
    }
    fireAndForget(addRemoteCandidate(remote), QStringLiteral("[Janus] trickle"));
  } else if (kind == QLatin1String("hangup")) {
    endRemoteTracks();
  } else if (kind == QLatin1String("detached")) {
    // The gateway has already dropped the handle, so dispose() must not send a "detach" for it.
    _detached = true;
  }
}

void JanusPluginHandle::endRemoteTracks() {
  // Takes the list before emitting, so each track is reported as ended once and a second "hangup"
  // reports nothing.
  for (const webrtc::TrackPtr& track : std::exchange(_remoteTracks, {})) emit remoteTrack(track, false);
}

// Runs once, from hangup(), dispose() or the destructor, whichever comes first. Remote tracks are
// forgotten without a remoteTrack(false); only a "hangup" from the gateway emits that.
void JanusPluginHandle::releaseMedia() {
  if (_released) return;
  // Set before the connection closes, so that the signal handlers ignore anything the closing sets
  // off.
  _released = true;
  _remoteTracks.clear();
  if (_localStream) {
    for (const webrtc::TrackPtr& track : _localStream->getTracks()) track->stop();
    _localStream->dispose();
  }
  if (_connection) _connection->close();
}

// Stops the local media first, then tells the gateway. The handle stays attached, so dispose() is
// still needed afterwards.
QCoro::Task<> JanusPluginHandle::hangup() {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  releaseMedia();
  // Both go now, in this order; their answers are awaited in the background.
  QCoro::Task<Json> leaving = send(Json{{"request", "leave"}});
  QCoro::Task<Json> hanging = _client->request(envelope("hangup"));
  fireAndForget(answered(std::move(leaving), std::move(hanging)), QStringLiteral("JanusPluginHandle/hangup"));
  co_return;
}

QCoro::Task<> JanusPluginHandle::dispose() {
  std::shared_ptr<JanusPluginHandle> self = shared_from_this();
  releaseMedia();
  // True after an earlier dispose() or a "detached" from the gateway; the media has been released
  // by now in either case.
  if (_detached) co_return;
  _detached = true;
  // Later events for this id are dropped from here on. The answer to "detach" still arrives, since
  // it is matched by transaction and not by handle.
  _client->forgetHandle(_id);
  fireAndForget(answered(_client->request(envelope("detach"))), QStringLiteral("JanusPluginHandle/detach"));
}

}  // namespace app::janus
