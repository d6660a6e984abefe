#include "models/chat_message.h"

#include <algorithm>
#include <array>

#include "models/simd_json_node.h"

namespace app {

namespace {
constexpr std::string_view kChatMessageWhere = "ChatMessage";
// The keys readChatMessage reads, in the order it reads them (the order
// writeChatMessage writes them).
constexpr std::array<std::string_view, 19> kChatMessageKeys = {
    "id",         "chatId", "userId",    "type",   "meta",   "statusCode",      "statusDescription",
    "senderName", "text",   "sentAt",    "updatedAt", "isMe", "state",          "status",
    "localSendStatus", "localSendError", "forwardedMessage", "reactions", "starred"};

// The stored name of an enum value (ASCII), as textOr reads it (absent or
// null: empty; another type fails), handed to `use` as a QStringView without
// making a QString when it is short ASCII.
template <typename Fields, typename Use>
auto withNameText(const Fields& fields, std::string_view key, Use&& use) {
  const auto& value = fields.get(key);
  if (!value || value->isNull()) return use(QStringView());
  if (!value->isString()) failRead(kChatMessageWhere, key, "must be a text");
  const std::string_view utf8 = value->utf8();
  std::array<char16_t, 32> wide;
  if (utf8.size() <= wide.size() && std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
    std::copy(utf8.begin(), utf8.end(), wide.begin());
    return use(QStringView(wide.data(), qsizetype(utf8.size())));
  }
  return use(QStringView(value->string()));
}

}  // namespace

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
  const RecordFields<Node, kChatMessageKeys.size()> fields(obj, kChatMessageKeys);
  auto record = std::make_shared<ChatMessageFields>();
  ChatMessageFields& f = *record;
  f.id = requiredText(fields, kChatMessageWhere, "id");
  f.chatId = requiredText(fields, kChatMessageWhere, "chatId", TextKind::repeated);
  f.userId = optionalText(fields, kChatMessageWhere, "userId", TextKind::repeated);
  f.type = optionalText(fields, kChatMessageWhere, "type", TextKind::repeated);
  f.meta = optionalText(fields, kChatMessageWhere, "meta");
  f.statusCode = optionalText(fields, kChatMessageWhere, "statusCode", TextKind::repeated);
  f.statusDescription = optionalText(fields, kChatMessageWhere, "statusDescription", TextKind::repeated);
  f.senderName = textOr(fields, kChatMessageWhere, "senderName", {}, TextKind::repeated);
  f.text = textOr(fields, kChatMessageWhere, "text");
  f.sentAt = requiredDate(fields, kChatMessageWhere, "sentAt");
  // Written as the same text as sentAt unless the message was edited: that
  // text is not parsed a second time.
  const auto& updated = fields.get("updatedAt");
  if (updated && updated->isString() && updated->utf8() == fields.get("sentAt")->utf8()) f.updatedAt = f.sentAt;
  else f.updatedAt = optionalDate(fields, kChatMessageWhere, "updatedAt").value_or(f.sentAt);
  f.isMe = boolOr(fields, kChatMessageWhere, "isMe", false);
  f.state = withNameText(fields, "state", [](QStringView text) { return chatMessageStateFromXmlValue(text); });
  f.status = withNameText(fields, "status", [](QStringView text) { return chatMessageStatusFromXmlValue(text); });
  // A message that was in flight when the state was saved comes back failed,
  // so that it can be retried.
  f.localSendStatus = withNameText(fields, "localSendStatus", [](QStringView send) {
    return (send == u"sending" || send == u"failed") ? LocalSendStatus::failed : LocalSendStatus::none;
  });
  f.localSendError = optionalText(fields, kChatMessageWhere, "localSendError");
  if (const auto& forwarded = fields.get("forwardedMessage"); forwarded && forwarded->isObject()) {
    if (depth >= kMaxJsonDepth) failRead(kChatMessageWhere, "forwardedMessage", "is nested too deeply");
    f.forwardedMessage = std::make_shared<const ChatMessage>(readChatMessage(*forwarded, depth + 1));
  }
  if (const auto& reactions = fields.get("reactions"); reactions && reactions->isArray()) {
    reactions->forEachElement([&](const Node& element) {
      if (!element.isObject()) return;
      if (auto reaction = readMessageReaction(element)) f.reactions.append(std::move(*reaction));
    });
  }
  f.starred = boolOr(fields, kChatMessageWhere, "starred", false);
  return ChatMessage(std::shared_ptr<const ChatMessageFields>(std::move(record)));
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
