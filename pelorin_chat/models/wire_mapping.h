#pragma once
// Pure functions between the service's message records and the model: the
// chat preview, the message reducer and the read-flow test.

#include <QList>
#include <variant>

#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_list.h"

namespace app {

// The server's copy replacing an optimistic local message.
struct Swapped {
  ChatMessage serverCopy;
};
// A soft deletion.
struct SoftDeleted {};
using ChatMessageEvent = std::variant<Swapped, SoftDeleted>;

ChatMessage reduceMessage(const ChatMessage& message, const ChatMessageEvent& event);

// The message whose content a preview shows: an empty forward shows its
// forwarded copy.
const ChatMessage& previewContentOf(const ChatMessage& message);

// The changes of a chat's preview fields taken from its last message (none: cleared).
Chat::Changes lastMessagePreviewChanges(const std::optional<ChatMessage>& lastMessage);
// The chat with its preview fields taken from its last message (none: cleared).
Chat chatWithLastMessagePreview(const Chat& chat, const std::optional<ChatMessage>& lastMessage);
Chat chatWithLastMessagePreview(const Chat& chat, const QList<ChatMessage>& messagesInTimelineOrder);
Chat chatWithLastMessagePreview(const Chat& chat, const MessageList& messagesInTimelineOrder);

namespace chat_message_read_flow {
// Whether a message whose server state was refreshed must be marked read again.
bool needsReadAfterInfo(const ChatMessage& message, bool isSelfChat, ChatMessageState serverState,
                        ChatMessageStatus serverStatus);
}  // namespace chat_message_read_flow

}  // namespace app
