#pragma once
// PelMessagePushImpl: what a message or reaction push does in the running
// program besides its banner. It hands the push's state to the chat store,
// marks the message delivered, prefetches the chat's newest messages (at most
// one start per chat or message in 3 s), refreshes the chat list and unread
// reactions, follows reads on other devices, and opens the chat of a clicked
// banner: after the root view exists, after sign-in, only a listed chat when
// the click came as a link. It also decides the banner of a message that
// came over the socket, and performs the actions of banner buttons.
//
// The chat store is found through the root view (`controller`); before the
// root exists the operations that need it retry 50 times, 100 ms apart.
// It is also what the open chat screen tells the notification layer (the
// chat on screen, the window focus, the jump of a clicked reaction banner).

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "domain/push/message_banners.h"
#include "domain/push/notification_action.h"
#include "domain/push/notification_service_impl.h"
#include "domain/push/pel_message_push.h"
#include "domain/push/prefetch_throttle.h"
#include "models/chat_message.h"

namespace app {

class AppController;

enum class ChatOpenOutcome { pushed, pane, samePane, sameFullscreen };

class PelMessagePushImpl : public QObject, public PelMessagePush, public PushFollowUps {
  Q_OBJECT
 public:
  static constexpr int kRootRetries = 50;
  static constexpr std::chrono::milliseconds kRootRetryDelay{100};

  struct Deps {
    MessageBanners* banners = nullptr;
    Clock* clock = nullptr;
    // The chat store once the root view exists; none before.
    std::function<AppController*()> controller;
    // Opens the chat from the root view (after the lock); none when it cannot.
    std::function<QCoro::Task<std::optional<ChatOpenOutcome>>(QString chatId)> openChatDetail;
    std::function<void()> bringWindowToFront;
    // Drops and re-opens the socket (never during a call).
    std::function<QCoro::Task<>()> forceSocketResync;
    // The direct path of banner actions when no chat store runs.
    NotificationActions* directActions = nullptr;
    // notificationReplyFailed in the current language, when texts exist.
    std::function<std::optional<QString>()> replyFailedText;
    // The socket banner's inputs: SignalR connected, the filter report, the
    // show-all switch and the lifecycle state (none when unknown).
    std::function<bool()> signalRConnected;
    std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)> recordFilter;
    std::function<bool()> pushShowAll;
    std::function<std::optional<QString>()> lifecycleState;
    // The chat on screen for the realtime intake (empty: none).
    std::function<void(const QString&)> setSocketForegroundChat;
  };

  explicit PelMessagePushImpl(Deps deps, QObject* parent = nullptr);
  ~PelMessagePushImpl() override;

  MessageBanners& banners() { return *_deps.banners; }

  // ---- what the chat screen tells ----
  void registerForegroundChat(const QString& chatId) override;
  void unregisterForegroundChat(const QString& chatId) override;
  // Banners here are cleared per message (read elsewhere) or all at once (resume).
  QCoro::Task<> clearChatNotifications(QString chatId) override;

  // ---- what the dispatcher asks ----
  void applyMetaFromPush(const QString& chatId, const std::optional<QString>& messageId,
                         const std::optional<QString>& state, const std::optional<QString>& status) override;
  void markIncomingDelivered(const QString& chatId, const QString& messageId) override;
  void refreshIfChatVisible(const QString& chatId) override;
  bool isForegroundChat(const QString& chatId) const override { return _deps.banners->isForegroundChat(chatId); }
  bool isChatVisibleToUser(const QString& chatId) const override { return _deps.banners->isChatVisibleToUser(chatId); }
  bool shouldSuppressForegroundBanner(const QString& chatId) const override {
    return _deps.banners->shouldSuppressForegroundBanner(chatId);
  }
  void prefetchChatMessages(const QString& chatId) override;
  void prefetchChatMessage(const QString& chatId, const QString& messageId) override;
  bool wasNotified(const QString& messageId) const override { return _deps.banners->wasNotified(messageId); }
  void rememberNotified(const QString& messageId) override { _deps.banners->rememberNotified(messageId); }
  QCoro::Task<> showForPayload(QString chatId, std::optional<QString> messageId, PushMap data) override;
  QCoro::Task<> showForReactionPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                       std::optional<QString> reactionId) override;
  void openChatById(const QString& chatId) override;
  void openChatWithReaction(const QString& chatId, const std::optional<QString>& messageId,
                            const std::optional<QString>& reactionId) override;
  void requestChatListRefresh() override { requestChatListRefresh(0); }
  void requestUnreadReactionsRefresh(const QString& chatId) override { requestUnreadReactionsRefresh(chatId, 0); }
  QCoro::Task<> clearMessageNotifications(QString chatId, QStringList messageIds) override;
  void applyReadElsewhere(const QString& chatId, const QStringList& messageIds) override;
  void requestSocketResync() override;

  // ---- banner clicks and the root ----
  // A banner's response: its launch link, the action key (empty for a click) and its payload.
  void onNotificationResponse(const QString& launch, const QString& actionKey, const QString& payload);
  void routeLocalNotificationTap(const QString& payload);
  QCoro::Task<> openChatById(QString chatId, bool knownChatOnly);
  QCoro::Task<> openChatWithReactionNow(QString chatId, std::optional<QString> messageId,
                                        std::optional<QString> reactionId);
  // After the root's first frame: opens the chat of the banner that launched the program.
  void consumePendingLaunch();
  // Readies the local notifications once (also done at their first use).
  QCoro::Task<> init();
  void onAppLifecycleResumed();
  bool chatListRefreshPending() const { return _chatListRefreshPending; }

  // ---- the socket's banner and banner actions ----
  void maybeShowSocketChatNotification(const QString& chatId, const ChatMessage& message);
  QCoro::Task<> handleNotificationActionInMain(QVariant value);
  QCoro::Task<> notifyReplyFailed(QString chatId, QString messageId);

  // The chat store's push meta: a state or status name that parses replaces
  // the cached message's value (the chat's preview follows, then the save).
  static QCoro::Task<> applyPelMessagePushMeta(AppController& controller, QString chatId, QString messageId,
                                               std::optional<QString> state, std::optional<QString> status);

 private:
  void requestChatListRefresh(int attempt);
  void requestUnreadReactionsRefresh(const QString& chatId, int attempt);
  void prefetch(const QString& chatId, const std::optional<QString>& messageId, int attempt);
  QCoro::Task<> runPrefetch(QString chatId, std::optional<QString> messageId, QString key);
  // The chat store with a signed-in user, or none.
  AppController* signedInController() const;
  // Runs again after the retry delay while attempts are left.
  void retry(int attempt, std::function<void(int)> again);

  Deps _deps;
  PrefetchThrottle _prefetch;
  bool _chatListRefreshPending = false;
  int _focusListener = 0;
};

}  // namespace app
