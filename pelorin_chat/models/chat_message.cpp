#include "models/chat_message.h"

#include "models/simd_json_node.h"

namespace app {

namespace {
constexpr std::string_view kChatMessageWhere = "ChatMessage";
}

ChatMessage::ChatMessage(ChatMessageFields fields) : _d(std::make_shared<const ChatMessageFields>(std::move(fields))) {}

ChatMessage ChatMessage::copyWith(const Changes& c) const {
  ChatMessageFields f = *_d;
  if (c.text) f.text = *c.text;
  if (c.meta) f.meta = *c.meta;
  if (c.state) f.state = *c.state;
  if (c.status) f.status = *c.status;
  if (c.statusCode) f.statusCode = *c.statusCode;
  if (c.localSendStatus) f.localSendStatus = *c.localSendStatus;
  if (c.localSendError) f.localSendError = *c.localSendError;
  if (c.forwardedMessage) f.forwardedMessage = std::make_shared<const ChatMessage>(*c.forwardedMessage);
  if (c.clientToken) f.clientToken = *c.clientToken;
  if (c.reactions) f.reactions = *c.reactions;
  if (c.starred) f.starred = *c.starred;
  return ChatMessage(std::move(f));
}

int ChatMessage::compareTimeline(const ChatMessage& a, const ChatMessage& b) {
  const bool aLocal = a.isLocal();
  const bool bLocal = b.isLocal();
  if (aLocal != bLocal) return aLocal ? 1 : -1;
  const qint64 ta = a->sentAt.microsecondsSinceEpoch();
  const qint64 tb = b->sentAt.microsecondsSinceEpoch();
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

std::optional<MessageReaction> ChatMessage::myReaction(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  for (const MessageReaction& r : _d->reactions) {
    if (r.userId == userId) return r;
  }
  return std::nullopt;
}

template <typename Node>
ChatMessage readChatMessage(const Node& obj, int depth) {
  // In the order writeChatMessage writes the keys (the cache file's reader
  // finds keys read in their order fastest).
  ChatMessageFields f;
  f.id = requiredText(obj, kChatMessageWhere, "id");
  f.chatId = requiredText(obj, kChatMessageWhere, "chatId", TextKind::repeated);
  f.userId = optionalText(obj, kChatMessageWhere, "userId", TextKind::repeated);
  f.type = optionalText(obj, kChatMessageWhere, "type", TextKind::repeated);
  f.meta = optionalText(obj, kChatMessageWhere, "meta");
  f.statusCode = optionalText(obj, kChatMessageWhere, "statusCode", TextKind::repeated);
  f.statusDescription = optionalText(obj, kChatMessageWhere, "statusDescription", TextKind::repeated);
  f.senderName = textOr(obj, kChatMessageWhere, "senderName", {}, TextKind::repeated);
  f.text = textOr(obj, kChatMessageWhere, "text");
  f.sentAt = requiredDate(obj, kChatMessageWhere, "sentAt");
  f.updatedAt = optionalDate(obj, kChatMessageWhere, "updatedAt").value_or(f.sentAt);
  f.isMe = boolOr(obj, kChatMessageWhere, "isMe", false);
  f.state = chatMessageStateFromXmlValue(textOr(obj, kChatMessageWhere, "state", {}, TextKind::repeated));
  f.status = chatMessageStatusFromXmlValue(textOr(obj, kChatMessageWhere, "status", {}, TextKind::repeated));
  // A message that was in flight when the state was saved comes back failed,
  // so that it can be retried.
  const QString send = textOr(obj, kChatMessageWhere, "localSendStatus", {}, TextKind::repeated);
  f.localSendStatus = (send == u"sending" || send == u"failed") ? LocalSendStatus::failed : LocalSendStatus::none;
  f.localSendError = optionalText(obj, kChatMessageWhere, "localSendError");
  if (const auto forwarded = obj.get("forwardedMessage"); forwarded && forwarded->isObject()) {
    if (depth >= kMaxJsonDepth) failRead(kChatMessageWhere, "forwardedMessage", "is nested too deeply");
    f.forwardedMessage = std::make_shared<const ChatMessage>(readChatMessage(*forwarded, depth + 1));
  }
  if (const auto reactions = obj.get("reactions"); reactions && reactions->isArray()) {
    reactions->forEachElement([&](const Node& element) {
      if (!element.isObject()) return;
      if (auto reaction = readMessageReaction(element)) f.reactions.append(std::move(*reaction));
    });
  }
  f.starred = boolOr(obj, kChatMessageWhere, "starred", false);
  return ChatMessage(std::move(f));
}

template <typename Sink>
void writeChatMessage(Sink& sink, const ChatMessage& message) {
  const ChatMessageFields& m = *message;
  sink.beginObject();
  sink.key("id");
  sink.value(m.id);
  sink.key("chatId");
  sink.value(m.chatId);
  writeOptionalText(sink, "userId", m.userId);
  writeOptionalText(sink, "type", m.type);
  writeOptionalText(sink, "meta", m.meta);
  writeOptionalText(sink, "statusCode", m.statusCode);
  writeOptionalText(sink, "statusDescription", m.statusDescription);
  sink.key("senderName");
  sink.value(m.senderName);
  sink.key("text");
  sink.value(m.text);
  sink.key("sentAt");
  sink.value(m.sentAt);
  sink.key("updatedAt");
  sink.value(m.updatedAt);
  sink.key("isMe");
  sink.value(m.isMe);
  sink.key("state");
  sink.value(toXmlValue(m.state));
  sink.key("status");
  sink.value(toXmlValue(m.status));
  if (m.localSendStatus != LocalSendStatus::none) {
    sink.key("localSendStatus");
    sink.value(toName(m.localSendStatus));
  }
  if (m.localSendError && !m.localSendError->isEmpty()) {
    sink.key("localSendError");
    sink.value(*m.localSendError);
  }
  if (m.forwardedMessage) {
    sink.key("forwardedMessage");
    writeChatMessage(sink, *m.forwardedMessage);
  }
  if (!m.reactions.isEmpty()) {
    sink.key("reactions");
    sink.beginArray();
    for (const MessageReaction& r : m.reactions) writeMessageReaction(sink, r);
    sink.end();
  }
  if (m.starred) {
    sink.key("starred");
    sink.value(true);
  }
  sink.end();
}

template ChatMessage readChatMessage<JsonNode>(const JsonNode&, int);
template ChatMessage readChatMessage<SimdJsonNode>(const SimdJsonNode&, int);
template void writeChatMessage<JsonBuilder>(JsonBuilder&, const ChatMessage&);
template void writeChatMessage<JsonTextWriter>(JsonTextWriter&, const ChatMessage&);

Json ChatMessage::toJson() const {
  JsonBuilder builder;
  writeChatMessage(builder, *this);
  return builder.take();
}

ChatMessage ChatMessage::fromJson(const Json& json) {
  if (!json.is_object()) throw JsonReadError(QStringLiteral("ChatMessage: not an object"));
  return readChatMessage(JsonNode(json));
}

}  // namespace app
