#pragma once
// The reaction chips of the chat screen's bubbles: a tap on a chip puts the
// account's reaction with that emoji or takes it back (the store shows it at
// once and settles it with the server's answer); a long press opens who
// reacted with it. In selection mode the bubble's own tap and long press run
// instead (the pointer never reports a chip there).

#include <QObject>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/app_data.h"
#include "models/chat_message.h"
#include "state/realtime/people_caches.h"
#include "ui/message_actions/reaction_users_sheet.h"

namespace app {

class AppController;
class ChatScreenCore;

// Toggles the account's reaction with that emoji on the message, not waited for.
void toggleReactionUnwaited(AppController& app, const QString& chatId, const QString& messageId, const QString& emoji);

// The sheet of who reacted with `symbol` on the message; no rows when none did.
// Names and pictures: the account's own for its id; else the app contact's,
// the member cache's, else the user id with the chat's picture.
ReactionUsersSheet chatReactionUsersSheet(const AppData& data, const QString& chatId, const ChatMessage& message,
                                          const QString& symbol, const QString& title,
                                          const std::function<std::optional<ResolvedMember>(const QString&)>& member,
                                          const QString& localeName);

class ChatReactionChips : public QObject {
 public:
  ChatReactionChips(ChatScreenCore& core, QObject* parent);
  void _onReactionChipTap(const ChatMessage& message, const QString& symbol);
  QCoro::Task<> _showReactionUsersSheet(ChatMessage message, QString symbol);

 private:
  ChatScreenCore& _core;
};

}  // namespace app
