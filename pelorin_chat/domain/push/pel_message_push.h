#pragma once
// What the open chat screen tells the notification layer and reads from it:
// the chat on screen (no banners for it), the banners of a chat to clear, the
// window focus and the notification jump that waits for its chat. One
// instance per application; the program's forwards the chat on screen to the
// realtime intake, which suppresses its banners.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

namespace app {

// A tapped message or reaction notification that waits for its chat screen.
struct PendingChatJump {
  QString chatId;
  std::optional<QString> messageId;
  std::optional<QString> reactionId;
  friend bool operator==(const PendingChatJump&, const PendingChatJump&) = default;
};

class PelMessagePush {
 public:
  virtual ~PelMessagePush() = default;
  // Remembers the trimmed id as the chat on screen (empty = none).
  virtual void registerForegroundChat(const QString& chatId) = 0;
  // Forgets the chat on screen only when it is this one.
  virtual void unregisterForegroundChat(const QString& chatId) = 0;
  // On this platform only trims the id.
  virtual QCoro::Task<> clearChatNotifications(QString chatId) = 0;

  Observable<std::optional<PendingChatJump>> pendingChatJumpNotifier{std::nullopt};
  // False while the desktop window is unfocused or minimised.
  Observable<bool> desktopWindowFocused{true};
};

// The program's: the chat on screen goes to a setter (the realtime intake).
class ForegroundChatPush : public PelMessagePush {
 public:
  explicit ForegroundChatPush(std::function<void(const QString&)> setForeground)
      : _setForeground(std::move(setForeground)) {}
  void registerForegroundChat(const QString& chatId) override;
  void unregisterForegroundChat(const QString& chatId) override;
  QCoro::Task<> clearChatNotifications(QString chatId) override;
  const QString& foregroundChat() const { return _foreground; }

 private:
  std::function<void(const QString&)> _setForeground;
  QString _foreground;
};

}  // namespace app
