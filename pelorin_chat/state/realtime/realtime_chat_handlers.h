#pragma once
// The realtime intake of the chat store, owned beside AppController: it
// subscribes to the socket service's streams, runs each payload through the
// socket message pipeline and applies the result to the controller's state
// (the optimistic incoming message with its own-echo checks, the chat server
// events, typing and presence), connects socket.io from the document's
// endpoints, resyncs after wake, network return and re-authentication (at
// most once per 3 s, raising the resync epoch), and forces a socket
// reconnect after 120 s of silence (never during a call).
//
// It is also the controller's ChatRealtime: rooms, the chat on screen,
// connect and disconnect.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "domain/realtime/realtime_contracts.h"
#include "domain/realtime/socket_io_service.h"
#include "services/session_contracts.h"
#include "state/realtime/socket_chat_message_pipeline.h"

namespace app {

class AppController;
class ConnectivityService;

class RealtimeChatHandlers : public QObject, public ChatRealtime {
  Q_OBJECT
 public:
  struct Deps {
    AppController* controller = nullptr;
    SocketIoService* socket = nullptr;
    Clock* clock = nullptr;
    ConnectivityService* connectivity = nullptr;  // optional
    // The session wait before a connect (SessionProvider.retrieveSession); optional.
    std::function<QCoro::Task<>()> retrieveSession;
    std::function<bool()> callInProgress;
    std::function<std::optional<QString>(qint64)> cachedPublicId;              // optional
    std::function<QCoro::Task<std::optional<QString>>(qint64)> resolvePublicId;  // optional
    std::function<bool()> socketIoDisabled;                                    // DebugFlags.disableSocketIo
    std::function<bool()> deltaSyncEnabled;  // DebugFlags.deltaSync; without it delta sync is on
    // Starts SignalRService.connect with the hub URL, not awaited; optional.
    std::function<void(const QString& url)> connectSignalRHub;
    std::function<bool()> signalREnabled;  // DebugFlags.signalRChannelEnabled; without it the channel is on
  };

  static constexpr qint64 kResyncThrottleMicros = 3000000;
  static constexpr int kSilenceTickMs = 60000;
  static constexpr qint64 kSilenceLimitMicros = 120000000;
  static constexpr int kTypingMs = 5000;
  static constexpr int kLongTypingMs = 300000;
  static constexpr qint64 kOwnEchoWindowMicros = 30000000;

  explicit RealtimeChatHandlers(Deps deps, QObject* parent = nullptr);
  ~RealtimeChatHandlers() override;

  // Subscribes to the streams, the connectivity flag and starts the silence
  // watchdog; dispose() undoes it (typing sets in the state stay).
  void wire();
  void dispose();
  // Sets the controller (when Deps had none) and wires.
  void attach(AppController* controller) {
    _deps.controller = controller;
    wire();
  }
  bool attached() const { return _deps.controller != nullptr; }

  // ---- ChatRealtime ----
  void joinChats(const QStringList& chatIds) override;
  void leaveChat(const QString& chatId) override;
  bool isForegroundChat(const QString& chatId) const override { return !chatId.isEmpty() && chatId == _foregroundChat; }
  void connect(const AppData& data) override;
  QCoro::Task<> disconnect() override;
  void setForegroundChat(const QString& chatId) { _foregroundChat = chatId; }
  // The banner decision for a message stored from the socket (the banner chain sets it).
  void setSocketBanner(std::function<void(const QString& chatId, const ChatMessage& message)> decide) {
    _socketBanner = std::move(decide);
  }

  // ---- intake ----
  void onChatMessageAction(const Payload& payload);
  void onMessageUpdated(const Payload& payload);
  void onMessageDeleted(const Payload& payload);
  void onSystemNotification(const Payload& payload);
  void onTyping(const TypingEvent& e);
  void onLongTyping(const LongTypingEvent& e);
  void onUserPresence(const UserPresenceEvent& e);
  void applyResult(const SocketChatMessageResult& result);
  QCoro::Task<> applyServerEvent(ChatServerEvent event);
  QCoro::Task<> applyOptimisticIncomingMessage(QString chatId, ChatMessage message);
  QCoro::Task<> updatePeerOnlineInChats(QString userId, bool online);
  // Presence from the server's last activity, for the screens that open:
  // one user, the peer of a one-to-one chat, every member of a group.
  QCoro::Task<> refreshUserPresence(QString userId);
  QCoro::Task<> refreshPeerPresenceFor(QString chatId);
  QCoro::Task<> refreshGroupMembersPresence(QString chatId);
  void clearTypingFor(const QString& chatId, const std::optional<QString>& userId);

  // ---- resync ----
  QFuture<void> resyncAfterWakeOrNetwork(const QString& reason);
  void notifyAppLifecycleState(AppLifecycleState state, bool keepSocketsAlive);
  QCoro::Task<> forceSocketResync();
  QCoro::Task<> connectSocketIo();
  // Connects the SignalR hub of the document's URL when the channel is on.
  void connectSignalR(const AppData& data);
  void onSilenceWatchdogTick();
  Observable<int>& resyncEpoch() { return _resyncEpoch; }
  int socketGeneration() const { return _socketGeneration; }
  const SocketChatMessagePipeline& pipeline() const { return _pipeline; }

 private:
  void armSilenceWatchdog();
  void setUserTyping(const QString& chatId, const QString& userId, bool typing, bool longTyping);
  void learnTyperPublicId(const QString& typerId);
  QSet<QString> typersMatching(const QString& chatId, const QString& userId) const;
  std::optional<ChatMessage> pendingLocalByToken(const QString& chatId, const std::optional<QString>& token) const;
  bool hasPendingOwnOptimistic(const QString& chatId, const ChatMessage& incoming) const;
  void bumpPeerLastActivityOnIncoming(const QString& chatId, const ChatMessage& message);
  QCoro::Task<> resolveAndApplyPresence(qint64 internalId, bool online);
  void maybeFillRealtimeGap(const QString& chatId, const std::optional<ChatMessage>& newest, const ChatMessage& incoming);
  QCoro::Task<> runCatchUp(QString reason, std::shared_ptr<QPromise<void>> done);
  const SocketPayloadContext& payloadContext() const;

  Deps _deps;
  SocketChatMessagePipeline _pipeline;
  std::vector<Broadcast<Payload>::Subscription> _payloadSubs;
  Broadcast<TypingEvent>::Subscription _typingSub;
  Broadcast<LongTypingEvent>::Subscription _longTypingSub;
  Broadcast<UserPresenceEvent>::Subscription _presenceSub;
  Broadcast<NoValue>::Subscription _authReconnectSub;
  int _onlineListener = 0;
  bool _lastOnline = true;
  QHash<QString, QHash<QString, TimerId>> _typingTimers, _longTypingTimers;
  QHash<QString, int> _gapScanGeneration;
  int _socketGeneration = 0;
  QString _foregroundChat;
  std::function<void(const QString&, const ChatMessage&)> _socketBanner;
  std::optional<qint64> _lastResyncAtMicros;
  std::optional<QFuture<void>> _resyncInFlight;
  quint64 _resyncRun = 0;
  TimerId _silenceTimer = 0;
  std::optional<AppLifecycleState> _lifecycle;
  Observable<int> _resyncEpoch{0};
  mutable SocketPayloadContext _context;
  mutable bool _contextLookupsSet = false;
};

}  // namespace app
