#pragma once
// Our client of the Janus gateway over a WebSocket (subprotocol
// "janus-protocol"). A `JanusClient` owns the socket: requests carry a
// transaction id and the room's token, replies are matched by transaction and
// events reach their handle by "sender". A `JanusSession` keeps itself alive
// well inside the gateway's 60 s time-out and attaches `JanusPluginHandle`s;
// each handle has its peer connection on the call engine (local media,
// offers and answers, candidates trickled both ways and "completed"), and
// hangs up, detaches, and destroys the session at the end. Every limit and
// timer runs through the Clock. UI thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "services/webrtc/webrtc_engine.h"

class QWebSocket;

namespace app::janus {

using Json = nlohmann::ordered_json;

// A failed request: the gateway's error (with its code), a closed socket or a time-out.
class JanusError : public std::runtime_error {
 public:
  explicit JanusError(const QString& what, int code = 0) : std::runtime_error(what.toStdString()), _code(code) {}
  int code() const { return _code; }

 private:
  int _code;
};

class JanusTimeoutError : public JanusError {
 public:
  using JanusError::JanusError;
};

struct JanusClientOptions {
  QUrl url;
  QList<webrtc::IceServer> iceServers;
  std::optional<QString> token;
  // "all" or "relay" (only TURN candidates).
  QString iceTransportPolicy = QStringLiteral("all");
  // The gateway drops a session after 60 s without a request.
  std::chrono::milliseconds keepAliveInterval{25000};
  // The limit of every request but the session's creation.
  std::chrono::milliseconds requestLimit{15000};
};

// One message of a handle: the plug-in's data (null when the message has
// none) and its JSEP.
struct JanusEvent {
  Json data;
  std::optional<webrtc::SessionDescription> jsep;
};

class JanusSession;
class JanusPluginHandle;

class JanusClient : public QObject, public std::enable_shared_from_this<JanusClient> {
  Q_OBJECT
 public:
  static constexpr const char* kSubprotocol = "janus-protocol";
  static constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;

  JanusClient(Clock& clock, webrtc::Engine& engine, JanusClientOptions options);
  ~JanusClient() override;

  // Opens the socket and creates a session; fails with JanusTimeoutError
  // ("createSession timeout") past the limit.
  QCoro::Task<std::shared_ptr<JanusSession>> createSession(std::chrono::milliseconds limit);

  // Sends the request with a transaction id and the token and waits for its
  // reply ("success" or "ack"); a gateway "error" throws JanusError.
  QCoro::Task<Json> request(Json message, std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Sends without waiting for the reply.
  void post(Json message);
  void close();

  Clock& clock() const { return _clock; }
  webrtc::Engine& engine() const { return _engine; }
  const JanusClientOptions& options() const { return _options; }

  void registerHandle(quint64 id, std::weak_ptr<JanusPluginHandle> handle);
  void forgetHandle(quint64 id);
  void registerSession(quint64 id, std::weak_ptr<JanusSession> session);

 private:
  struct Pending;
  QCoro::Task<> open(std::chrono::milliseconds limit);
  QCoro::Task<std::shared_ptr<JanusSession>> create(std::chrono::milliseconds limit);
  Json stamped(Json message, const QString& transaction) const;
  void onText(const QString& text);
  void failPending(const QString& why);

  Clock& _clock;
  webrtc::Engine& _engine;
  JanusClientOptions _options;
  std::unique_ptr<QWebSocket> _socket;
  std::map<QString, std::shared_ptr<Pending>> _pending;
  std::map<quint64, std::weak_ptr<JanusPluginHandle>> _handles;
  std::map<quint64, std::weak_ptr<JanusSession>> _sessions;
};

class JanusSession : public QObject, public std::enable_shared_from_this<JanusSession> {
  Q_OBJECT
 public:
  JanusSession(std::shared_ptr<JanusClient> client, quint64 id);
  ~JanusSession() override;

  quint64 id() const { return _id; }
  // Attaches the plug-in ("janus.plugin.videoroom"); the handle comes with its peer connection.
  QCoro::Task<std::shared_ptr<JanusPluginHandle>> attach(QString plugin);
  // Stops the keep-alive and sends the session's "destroy"; the socket closes once the
  // gateway answered. The caller does not wait for the answer.
  QCoro::Task<> dispose();
  void startKeepAlive();
  void onGatewayTimeout();

 signals:
  // The gateway dropped the session.
  void timedOut();

 private:
  void keepAlive();

  std::shared_ptr<JanusClient> _client;
  quint64 _id;
  TimerId _keepAliveTimer = 0;
  bool _disposed = false;
};

class JanusPluginHandle : public QObject, public std::enable_shared_from_this<JanusPluginHandle> {
  Q_OBJECT
 public:
  JanusPluginHandle(std::shared_ptr<JanusClient> client, quint64 sessionId, quint64 id,
                    webrtc::PeerConnectionPtr connection);
  ~JanusPluginHandle() override;

  quint64 id() const { return _id; }
  webrtc::PeerConnectionPtr peerConnection() const { return _connection; }
  webrtc::StreamPtr localStream() const { return _localStream; }
  // Sees each local candidate before it is trickled to the gateway.
  void setLocalCandidateObserver(std::function<void(const webrtc::IceCandidate&)> observer) {
    _localCandidateObserver = std::move(observer);
  }

  // A plug-in message with the body (and JSEP); gives the gateway's reply.
  QCoro::Task<Json> send(Json body, std::optional<webrtc::SessionDescription> jsep = std::nullopt);
  // The local stream of these constraints, every track added to the peer connection.
  QCoro::Task<> initializeMediaDevices(webrtc::MediaConstraints constraints);
  // An offer (answer) that is also set as the local description.
  QCoro::Task<webrtc::SessionDescription> createOffer(webrtc::OfferOptions options);
  QCoro::Task<webrtc::SessionDescription> createAnswer();
  // The gateway's description; candidates that came before it are added now.
  QCoro::Task<> handleRemoteJsep(webrtc::SessionDescription description);
  // Releases the media, sends {"request": "leave"} and hangs the connection up on the
  // gateway. The messages go in order at once; the caller does not wait for their answers
  // (a failure is logged).
  QCoro::Task<> hangup();
  // Releases the media and sends the handle's "detach", not waiting for the answer.
  QCoro::Task<> dispose();

  // A message the client routed to this handle by its "sender".
  void onGatewayEvent(const Json& message);

 signals:
  void message(const app::janus::JanusEvent& event);
  // A remote track began (flowing) or ended (not flowing).
  void remoteTrack(const app::webrtc::TrackPtr& track, bool flowing);
  // An operation of the handle's WebRTC part failed.
  void webrtcError(const QString& operation, const QString& error);

 private:
  Json envelope(const char* janus) const;
  void releaseMedia();
  void endRemoteTracks();
  QCoro::Task<> addRemoteCandidate(webrtc::IceCandidate candidate);

  std::shared_ptr<JanusClient> _client;
  quint64 _sessionId;
  quint64 _id;
  webrtc::PeerConnectionPtr _connection;
  webrtc::StreamPtr _localStream;
  QList<webrtc::TrackPtr> _remoteTracks;
  QList<webrtc::IceCandidate> _earlyCandidates;
  std::function<void(const webrtc::IceCandidate&)> _localCandidateObserver;
  bool _remoteDescribed = false;
  bool _released = false;
  bool _detached = false;
};

}  // namespace app::janus
