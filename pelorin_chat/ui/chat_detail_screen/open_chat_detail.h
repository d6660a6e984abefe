#pragma once
// Opening a chat. In the wide layout the home's chat pane (a navigator of its
// own) shows a fresh screen for the chat, keyed "chat-pane-" + chat id,
// unless the pane already shows that chat and no forward or share source is
// given: then only the details over it close. Else the screen is pushed as a
// page named "chat-detail" (its argument the chat id as given) on the
// window's navigator, unless that chat's page is already on top: without a
// source the pages over the home are closed first (during a call only chat
// pages, so the call screen stays), and `replaceTopRoute` puts the page in
// place of the top one instead. Ids are compared trimmed. The program
// installs what a screen is made with once at start.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "state/message_push/pel_message_push_impl.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/home/chat_pane.h"

namespace app {

class AppController;
class Clock;
class ChatDetailScreen;

struct ChatOpenServices {
  AppController* app = nullptr;
  std::function<ChatScreenPorts()> ports;
  // Brings the home's chats tab forward (a chat opened in the pane).
  std::function<void()> showChatsTab;
  // A call is in progress (its screen stays when a chat page opens).
  std::function<bool()> callInProgress;
  // A chat screen this opened is gone (its page or pane closed).
  std::function<void()> chatClosed;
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
