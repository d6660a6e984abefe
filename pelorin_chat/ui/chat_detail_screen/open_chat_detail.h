#pragma once
// Opening a chat: in the wide layout the home's chat pane shows a fresh
// screen for the chat (a navigator of its own, "ChatPaneNavigator", holding
// the screen under the key "chat-pane-" + chat id), else the screen is
// pushed as a page on the window's navigator. The program installs what a
// screen is made with once at start.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app {

class AppController;
class ChatDetailScreen;

struct ChatOpenServices {
  AppController* app = nullptr;
  std::function<ChatScreenPorts()> ports;
  // Puts the content (none: the pane's hint) into the chat pane of the
  // context's home when that home shows one; false otherwise.
  std::function<bool(QWidget* context, QWidget* content, const QString& chatId)> showInPane;
  // Shows the pane's hint again when the pane still shows that content.
  std::function<void(QWidget* context, QWidget* content)> clearPane;
};

void installChatOpenServices(ChatOpenServices services);

// The screen that opened (none when no services are installed or no navigator was found).
ChatDetailScreen* openChatDetail(QWidget* context, const QString& chatId,
                                 std::optional<ForwardSource> forwardSource = std::nullopt,
                                 std::optional<ShareSource> shareSource = std::nullopt);

}  // namespace app
