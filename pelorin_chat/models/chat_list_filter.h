#pragma once
// The chat-list filter of the home screen.

#include <QList>
#include <QString>

#include "models/chat.h"
#include "models/contacts.h"

namespace app {

enum class ChatListFilterMode { all, unread, favorites, aiBot, service };

// The chats of the mode, newest lastMessageAt first; favourites are the self
// chat followed by the chats with a favourite contact.
QList<Chat> filterChatsForListMode(const QList<Chat>& chats, ChatListFilterMode mode,
                                   const QList<PelorinContact>& contacts);

}  // namespace app
