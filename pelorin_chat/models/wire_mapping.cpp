/*
 * Computes new messages and chat previews from existing ones without changing its arguments. The
 * reducer either replaces a local message by the server's copy, enriched with facts known only
 * locally, or marks it deleted. Its result can then go to the preview functions, whose list
 * overloads pick the last message and all end in one function that builds the set of changes. The
 * one piece of shared state is the localized text lookup, which supplies the wording for a deleted
 * message.
 */
#include "models/wire_mapping.h"

#include "models/message_meta.h"
#include "models/model_texts.h"

namespace app {

namespace {

// A function-local static is constructed on first use, so the lookup can be set during start-up
// whatever the order of static initialisation.
LocalizedTextLookup& textLookup() {
  static LocalizedTextLookup lookup;
  return lookup;
}

// The server's copy is the base, and only what the local message adds is laid over it.
ChatMessage swapped(const ChatMessage& local, const ChatMessage& server) {
  ChatMessageChanges changes;
  if (local->forwardedMessage) changes.forwardedMessage = *local->forwardedMessage;
  // The message id changes with the swap, so the token keeps the old one: "local-1-ff" without a
  // token yields the token "local-1-ff".
  changes.clientToken = local->clientToken.value_or(local->id);
  if (server->type == QStringLiteral("file")) {
    const auto file = FileMessageMeta::tryParse(local->meta);
    const QString localPath = file ? file->localPath : QString();
    const qint64 width = file ? file->width : 0;
    const qint64 height = file ? file->height : 0;
    const qint64 durationMs = file ? file->durationMs : 0;
    const QString serverMeta = server->meta.value_or(QString());
    // Without a local fact or without server meta no change is set, and the server's meta stands
    // as it came.
    if ((!localPath.isEmpty() || width > 0 || height > 0 || durationMs > 0) && !serverMeta.isEmpty()) {
      // The numbers go in as duration, height, width; exchanging them would still compile.
      changes.meta = FileMessageMeta::injectLocalPathIntoServerMeta(serverMeta, localPath, durationMs, height, width);
    }
  }
  return server.copyWith(changes);
}

}  // namespace

void setLocalizedTextLookup(LocalizedTextLookup lookup) { textLookup() = std::move(lookup); }

// The fallback serves both when no lookup is set and when the lookup does not know the key.
QString localizedTextOr(QStringView key, const QString& fallback) {
  if (const auto& lookup = textLookup()) {
    if (auto text = lookup(key)) return *text;
  }
  return fallback;
}

ChatMessage reduceMessage(const ChatMessage& message, const ChatMessageEvent& event) {
  // Whatever is not a swap is handled as a soft deletion, so a new alternative in the event
  // variant needs its own branch before the return.
  if (const auto* swap = std::get_if<Swapped>(&event)) return swapped(message, swap->serverCopy);
  return message.copyWith(
      {.text = QString(), .status = ChatMessageStatus::deleted, .statusCode = QStringLiteral("Deleted")});
}

// A forward is known by its type or by the forwarded copy it carries: the
// service's copy of a sent forward has its own type ("Text") and no meta.
const ChatMessage& previewContentOf(const ChatMessage& message) {
  // The result refers to the argument or to the copy it holds, so it must not outlive the message.
  // One level is followed; a forward inside the forwarded copy is not opened.
  if (message->text.isEmpty() && message.forwarded()) {
    return *message.forwarded();
  }
  return message;
}

Chat::Changes lastMessagePreviewChanges(const std::optional<ChatMessage>& lastMessage) {
  // lastMessageAt is left out on purpose of the cleared set: the chat keeps its time and with it
  // its place in the list.
  if (!lastMessage) {
    return {.lastMessage = QString(),
            .lastMessageIsMe = false,
            .lastMessageState = ChatMessageState::undefined,
            .lastMessageId = QString(),
            .lastMessageType = QString(),
            .lastMessageMeta = QString()};
  }
  const ChatMessage& last = *lastMessage;
  const ChatMessage& content = previewContentOf(last);
  // The status is tested before the content, because deletion empties the text and a deleted
  // forward would otherwise still show its source's text.
  const QString text = last->status == ChatMessageStatus::deleted
                           ? localizedTextOr(u"messageDeleted", QStringLiteral("Message deleted"))
                           : content->text;
  return {.lastMessage = text,
          .lastMessageAt = last->sentAt,
          .lastMessageIsMe = last->isMe,
          .lastMessageState = last->state,
          .lastMessageId = last->id,
          .lastMessageType = content->type.value_or(QString()),
          .lastMessageMeta = content->meta.value_or(QString())};
}

Chat chatWithLastMessagePreview(const Chat& chat, const std::optional<ChatMessage>& lastMessage) {
  return chat.copyWith(lastMessagePreviewChanges(lastMessage));
}

Chat chatWithLastMessagePreview(const Chat& chat, const QList<ChatMessage>& messages) {
  // The list must be in timeline order, since its last element is taken as the newest.
  return chatWithLastMessagePreview(chat, messages.isEmpty() ? std::nullopt : std::optional(messages.last()));
}

Chat chatWithLastMessagePreview(const Chat& chat, const MessageList& messages) {
  return chatWithLastMessagePreview(chat, messages.isEmpty() ? std::nullopt : std::optional(messages.last()));
}

bool chat_message_read_flow::needsReadAfterInfo(const ChatMessage& message, bool isSelfChat,
                                                ChatMessageState serverState, ChatMessageStatus serverStatus) {
  // A server state of read settles the matter first, even in a self chat. After that, a self chat
  // always needs the mark, own messages elsewhere never do, and others need it when deleted, or
  // when updated after having been read here.
  if (serverState == ChatMessageState::read) return false;
  if (message->isMe && !isSelfChat) return false;
  return isSelfChat || serverStatus == ChatMessageStatus::deleted ||
         (serverStatus == ChatMessageStatus::updated && message->state == ChatMessageState::read);
}

}  // namespace app
