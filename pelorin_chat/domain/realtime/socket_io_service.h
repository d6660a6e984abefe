#pragma once
// SocketIoService: the application's one socket.io connection to the
// realtime endpoint the push subscription handed out. It authenticates every
// connect with the token, keeps the chat rooms the application wants (in
// insertion order, across reconnects) and rejoins them after "auth-done",
// throttles typing, and turns the server's events into broadcast streams.
//
// Exactly one socket is live at a time: every socket carries the generation
// of the connect that made it, and a connect that finds a newer generation, or
// a socket of another generation, closes that stray with its handlers.
//
// Logs carry event names, ids, keys and lengths; never the token or texts.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "domain/realtime/broadcast.h"

namespace sio {
class Client;
}

namespace app {

using Payload = nlohmann::json;  // always an object with text keys

struct TypingEvent {
  QString chatId, userId;
  QString toString() const;
};
struct LongTypingEvent {
  QString chatId, userId;
  bool started = false;
  QString toString() const;
};
struct UserPresenceEvent {
  QString userId;
  bool online = false;
  QString toString() const;
};
struct NoValue {};

class SocketIoService : public QObject {
  Q_OBJECT
 public:
  struct Deps {
    Clock* clock = nullptr;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // ConnectivityService.markFailure / markSuccess when one is registered.
    std::function<void(const QString&)> markFailure;
    std::function<void()> markSuccess;
    // True while a call is live: the auth-done watchdog keeps the socket then.
    std::function<bool()> callInProgress;
    // For tests: the reconnection delays of the client.
    int reconnectionDelayMs = 1000;
    int reconnectionDelayMaxMs = 5000;
  };

  static constexpr int kAuthDoneTimeoutMs = 15000;
  static constexpr int kAuthDoneMaxRetries = 3;
  static constexpr qint64 kTypingThrottleMicros = 3000000;

  explicit SocketIoService(Deps deps, QObject* parent = nullptr);
  ~SocketIoService() override;

  QCoro::Task<> connect(QString host, QString ns, QString path, int port, QString token);
  QCoro::Task<> disconnect();

  void joinChat(const QString& chatId);
  void joinChats(const QStringList& chatIds);
  void leaveChat(const QString& chatId);
  void emitTyping(const QString& chatId);

  Broadcast<TypingEvent>& typing() { return _typing; }
  Broadcast<LongTypingEvent>& longTyping() { return _longTyping; }
  Broadcast<Payload>& chatMessageAction() { return _chatMessageAction; }
  Broadcast<Payload>& messageUpdated() { return _messageUpdated; }
  Broadcast<Payload>& messageDeleted() { return _messageDeleted; }
  Broadcast<Payload>& systemNotification() { return _systemNotification; }
  Broadcast<UserPresenceEvent>& userPresence() { return _userPresence; }
  Broadcast<NoValue>& authDoneAfterReconnect() { return _authDoneAfterReconnect; }

  QString myUserId() const { return _myUserId; }
  std::optional<QDateTime> lastRealtimeEventAt() const { return _lastRealtimeEventAt; }
  bool isConnected() const;
  QStringList joinedChatIds() const { return _joined; }
  // The generation of the live socket (0 when none); raised by each socket made.
  quint64 socketGeneration() const { return _socket ? _socketGeneration : 0; }
  int socketsMade() const { return _socketsMade; }

  // ---- pure helpers (tested on their own) ----
  static std::optional<QString> hostFrom(const QString& hostText);
  static QString normalisePath(const QString& value, const QString& fallback);
  static QString buildUrl(const QString& host, int port, const QString& ns);
  static QString userIdFromToken(const QString& token);
  // Converts event data to a payload object: an object, or a text holding one.
  static std::optional<Payload> toPayload(const nlohmann::json& data);
  // The first non-empty trimmed text among the keys.
  static QString pickText(const Payload& p, std::initializer_list<const char*> keys);
  // A payload for the log: keys with ids and short words, other values as
  // their type and length.
  static QString describe(const nlohmann::json& value);

 private:
  struct Params {
    QString host, ns, path, token;
    int port = 0;
  };
  QCoro::Task<> connectWith(Params params, bool force);
  void closeSocket();
  void wireSocket(sio::Client* socket, quint64 generation);
  void onSocketConnect();
  void onAuthDone(const nlohmann::json& data);
  void onEvent(const QString& name, const nlohmann::json& args);
  void onAuthDoneWatchdog();
  void markEvent(const QString& name, const QString& chatId = {}, const QString& messageId = {},
                 const QString& extra = {});
  void trace(const QString& name, const nlohmann::json& data);
  void send(const QString& event, nlohmann::json payload);

  Deps _deps;
  std::unique_ptr<sio::Client> _socket;
  quint64 _socketGeneration = 0;
  quint64 _connectGeneration = 0;
  int _socketsMade = 0;
  std::optional<QString> _currentUrl, _currentPath, _currentToken;
  std::optional<Params> _stored;
  QString _myUserId;
  std::optional<QDateTime> _lastRealtimeEventAt;
  bool _reconnected = false;
  TimerId _authWatchdog = 0;
  int _authRetries = 0;
  QStringList _joined;
  QHash<QString, qint64> _typingSentAt;

  Broadcast<TypingEvent> _typing;
  Broadcast<LongTypingEvent> _longTyping;
  Broadcast<Payload> _chatMessageAction, _messageUpdated, _messageDeleted, _systemNotification;
  Broadcast<UserPresenceEvent> _userPresence;
  Broadcast<NoValue> _authDoneAfterReconnect;
};

}  // namespace app
