#pragma once
// Opening a chat. In the wide layout the home's chat pane shows a fresh
// screen for the chat (a navigator of its own, "ChatPaneNavigator", holding
// the screen under the key "chat-pane-" + chat id), unless the pane already
// shows that chat and no forward or share source is given. Else the screen
// is pushed as a page named "chat-detail" (its argument the chat id as
// given) on the window's navigator, unless that chat's page is already on
// top: without a source the pages over the home are closed first (during a
// call only chat pages, so the call screen stays), and `replaceTopRoute`
// puts the page in place of the top one instead. Ids are compared trimmed.
// The program installs what a screen is made with once at start.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "domain/push/pel_message_push_impl.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app {

class AppController;
class Clock;
class ChatDetailScreen;

inline constexpr char kChatDetailRoute[] = "chat-detail";

struct ChatOpenServices {
  AppController* app = nullptr;
  std::function<ChatScreenPorts()> ports;
  // Puts the content (none: the pane's hint) into the chat pane of the
  // context's home when that home shows one; false otherwise.
  std::function<bool(QWidget* context, QWidget* content, const QString& chatId)> showInPane;
  // Shows the pane's hint again when the pane still shows that content.
  std::function<void(QWidget* context, QWidget* content)> clearPane;
  // The chat the context's chat pane shows ("" for none); none when there is no pane.
  std::function<std::optional<QString>(QWidget* context)> paneChatId;
  // Brings the home's chats tab forward (a chat opened in the pane).
  std::function<void()> showChatsTab;
  // A call is in progress (its screen stays when a chat page opens).
  std::function<bool()> callInProgress;
};

void installChatOpenServices(ChatOpenServices services);

struct ChatOpenResult {
  ChatOpenOutcome outcome = ChatOpenOutcome::sameFullscreen;
  ChatDetailScreen* screen = nullptr;  // the screen made; none when the chat was already shown
};

// Opens the chat now (the caller knows the application is unlocked).
ChatOpenResult openChatDetailNow(QWidget* context, const QString& chatId,
                                 std::optional<ForwardSource> forwardSource = std::nullopt,
                                 std::optional<ShareSource> shareSource = std::nullopt, bool replaceTopRoute = false);

// The screen that opened (none when no services are installed, no navigator
// was found or the chat was already shown).
ChatDetailScreen* openChatDetail(QWidget* context, const QString& chatId,
                                 std::optional<ForwardSource> forwardSource = std::nullopt,
                                 std::optional<ShareSource> shareSource = std::nullopt);

// Waits until the application is unlocked, then opens the chat;
// `sameFullscreen` when the context is gone by then.
QCoro::Task<ChatOpenOutcome> openChatDetailWhenUnlocked(QPointer<QWidget> context, QString chatId, Clock& clock,
                                                       std::optional<ForwardSource> forwardSource = std::nullopt,
                                                       std::optional<ShareSource> shareSource = std::nullopt,
                                                       bool replaceTopRoute = false);

}  // namespace app
