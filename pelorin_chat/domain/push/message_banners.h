#pragma once
// MessageBanners: the banners of new messages and reactions. Decides when a
// banner would only disturb (focused window, chat on screen, chat list at
// the root), remembers which messages had one (at most 300, oldest first
// out), builds each banner (title and body of the push, its link, its banner
// id) and clears banners read on another device.
//
// The system's banner service is initialised once, shared by every caller
// that asks meanwhile, and tried again by the next caller after a failure.
// Window focus is told by the host from start-up on (setWindowFocused).

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <unordered_set>
#include <utility>

#include "domain/push/local_notifications.h"
#include "legacy/utils/single_flight.h"
#include "models/push_ingest.h"

namespace app {

struct LocalNotificationPayload {
  QString type;  // "pel-message" or "pel-reaction"
  QString chatId;
  std::optional<QString> messageId, reactionId;
  QString toJson() const;
  bool operator==(const LocalNotificationPayload&) const = default;
};

class MessageBanners {
 public:
  struct ChatPaneState {
    bool active = false;  // the desktop chat pane is the chat view
    QString currentChatId;
    bool detailShown = false;
  };
  struct Deps {
    LocalNotifications* notifications = nullptr;
    std::function<QString(const QString&)> chatDeepLink;
    std::function<QString(const QString&)> stripMarkdown;  // identity when none
    // The application's lifecycle state; none when unknown.
    std::function<std::optional<QString>()> lifecycleState;
    std::function<ChatPaneState()> chatPane;
    std::function<std::optional<bool>()> rootCanPop;  // none: no root navigator
    // Whether the home shows its chats tab; without it the flag that
    // setHomeChatsTabActive sets.
    std::function<bool()> homeChatsTabActive;
    // A local file for a picture URL, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString)> downloadPicture;
    // The banner's activation or action: its link, the action key and its payload.
    LocalNotifications::Response onResponse;
    // Message banners offer "mark as read" where the system's banners have buttons.
    bool withActions = false;
  };
  static constexpr int kMaxNotified = 300;

  explicit MessageBanners(Deps deps) : _deps(std::move(deps)) {}

  QCoro::Task<bool> init();
  bool ready() const { return _ready; }

  static int messageBannerId(const QString& messageId);
  static std::optional<LocalNotificationPayload> parseLocalPayload(const QString& text);

  void setWindowFocused(bool focused) { _windowFocused = focused; }
  bool windowFocused() const { return _windowFocused; }
  void setHomeChatsTabActive(bool active) { _homeChatsTabActive = active; }
  void registerForegroundChat(const QString& chatId);
  void unregisterForegroundChat(const QString& chatId);
  bool isForegroundChat(const QString& chatId) const;
  bool isChatVisibleToUser(const QString& chatId) const;
  bool shouldSuppressForegroundBanner(const QString& chatId) const;

  void rememberNotified(const QString& messageId);
  bool wasNotified(const QString& messageId) const;

  QCoro::Task<> showForPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                               std::optional<QString> defaultBody = std::nullopt,
                               QString payloadType = QStringLiteral("pel-message"),
                               std::optional<QString> reactionId = std::nullopt);
  QCoro::Task<> showForReactionPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                       std::optional<QString> reactionId);
  QCoro::Task<> clearMessageNotifications(QString chatId, QStringList messageIds);
  // A banner for a message that came over the socket (or the failed reply):
  // the message id gives the banner id.
  QCoro::Task<> showForChatMessage(QString text, QString chatId, QString messageId, QString title,
                                   QString iconUrl = {}, bool withActions = true);
  QCoro::Task<> clearAllNotifications();

  // The chat of the banner that launched the program, taken once.
  std::optional<QString> takePendingLaunchChatId() { return std::exchange(_pendingLaunchChatId, std::nullopt); }

 private:
  QCoro::Task<bool> initialiseOnce();
  QCoro::Task<bool> ensureReady();
  int nextCounterId();
  bool homeChatsTab() const { return _deps.homeChatsTabActive ? _deps.homeChatsTabActive() : _homeChatsTabActive; }
  QCoro::Task<std::optional<QString>> picture(QString url);

  Deps _deps;
  bool _ready = false;
  SingleFlight<bool> _init;
  bool _windowFocused = true;
  bool _homeChatsTabActive = false;
  std::optional<QString> _foregroundChatId;
  std::optional<QString> _pendingLaunchChatId;
  std::deque<QString> _notifiedOrder;
  std::unordered_set<std::string> _notified;
  int _counter = 0;
};

}  // namespace app
