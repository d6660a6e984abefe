#pragma once
// NotificationServiceImpl: the one place where a push payload becomes an
// action. It normalises the push (PushIngest), drops pushes that are not for
// the signed-in account, and routes by type: the seven call types to the
// call push handling, new messages, reactions and reads elsewhere to the
// banner service. A message or reaction push that arrives while the socket is
// connected but silent for over 60 s asks for a socket resync.
//
// Its log lines carry types, ids, keys and lengths; never message texts.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "domain/push/notification_service.h"
#include "models/push_ingest.h"

namespace app {

// What the dispatcher asks of the banner service and the chat store behind it
// (the program's is PelMessagePushImpl).
class PushFollowUps {
 public:
  virtual ~PushFollowUps() = default;
  virtual void applyMetaFromPush(const QString& chatId, const std::optional<QString>& messageId,
                                 const std::optional<QString>& state, const std::optional<QString>& status) = 0;
  virtual void markIncomingDelivered(const QString& chatId, const QString& messageId) = 0;
  virtual void refreshIfChatVisible(const QString& chatId) = 0;
  virtual bool isForegroundChat(const QString& chatId) const = 0;
  virtual bool isChatVisibleToUser(const QString& chatId) const = 0;
  virtual bool shouldSuppressForegroundBanner(const QString& chatId) const = 0;
  virtual void prefetchChatMessages(const QString& chatId) = 0;
  virtual void prefetchChatMessage(const QString& chatId, const QString& messageId) = 0;
  virtual bool wasNotified(const QString& messageId) const = 0;
  virtual void rememberNotified(const QString& messageId) = 0;
  virtual QCoro::Task<> showForPayload(QString chatId, std::optional<QString> messageId, PushMap data) = 0;
  virtual QCoro::Task<> showForReactionPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                               std::optional<QString> reactionId) = 0;
  virtual void openChatById(const QString& chatId) = 0;
  virtual void openChatWithReaction(const QString& chatId, const std::optional<QString>& messageId,
                                    const std::optional<QString>& reactionId) = 0;
  virtual void requestChatListRefresh() = 0;
  virtual void requestUnreadReactionsRefresh(const QString& chatId) = 0;
  virtual QCoro::Task<> clearMessageNotifications(QString chatId, QStringList messageIds) = 0;
  virtual void applyReadElsewhere(const QString& chatId, const QStringList& messageIds) = 0;
  virtual void requestSocketResync() = 0;

  // The ids of meta "msg-ids": a JSON array of texts (trimmed, empty ones and
  // other items left out, each once); anything else gives none.
  static QStringList parseReadMessageIds(const QString& text);
};

// The call push handling ("pel_vci" ... "pel_vca").
class CallPushHandler {
 public:
  virtual ~CallPushHandler() = default;
  virtual QCoro::Task<> handleCallPush(QString type, PushMap data, PushNotification push) = 0;
};

class NotificationServiceImpl : public NotificationService {
 public:
  struct SocketState {
    bool connected = false;
    std::optional<QDateTime> lastRealtimeEventAt;
  };
  struct Deps {
    Clock* clock = nullptr;
    // CurrentAccountProvider: the account id, and whether an id is the user's.
    std::function<std::optional<QString>()> accountId;
    std::function<bool(const QString&)> isMe;
    // The socket service when one is registered.
    std::function<std::optional<SocketState>()> socket;
    PushFollowUps* banners = nullptr;
    CallPushHandler* calls = nullptr;  // none: call pushes are logged and skipped
    // PushFilterReport.record: chat id, message id, reason, type, source.
    std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)> recordFilter;
    std::function<bool()> pushShowAll;                       // DebugFlags.pushShowAll
    std::function<std::optional<QString>()> lifecycleState;  // none when unknown
  };

  explicit NotificationServiceImpl(Deps deps) : _deps(std::move(deps)) {}

  QCoro::Task<> processNotification(PushNotification push) override;
  // The desktop has no platform push provider: this fails with its error,
  // "Unsupported ecosystem!", and pushes come through the SignalR hub only.
  QCoro::Task<> initPushMessaging() override;

  static QString extractRefNo(const PushMap& payload);
  static bool isTagAllowedForNotificationCenter(const QString& tag, const QString& type);
  static bool isCallType(const QString& type);

 private:
  QCoro::Task<> onMessage(QString type, PushMap data, PushNotification push);
  QCoro::Task<> onReaction(QString type, PushMap data, PushNotification push);
  QCoro::Task<> onRead(QString type, PushMap data, PushNotification push);
  void runSilenceKillerIfNeeded(const QString& chatId, const QString& type, const QString& messageId,
                                bool openedFromTap, const QString& callerTag);
  bool skipLocalBanner(bool background, const QString& chatId) const;
  QString lifecycle() const;

  Deps _deps;
};

}  // namespace app
