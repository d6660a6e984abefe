#include "models/chat_message.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <type_traits>

#include "models/simd_json_node.h"

namespace app {

namespace {
constexpr std::string_view kChatMessageWhere = "ChatMessage";
// What a key's value may be, as readFields reads it: a text (required or
// not: absent or null is none), the sent time, the edit time (absent, null,
// sentAt's text or another date), a truth value, an enum's name (a text),
// the forwarded message (an object is read, anything else ignored), the
// reactions (read leniently).
enum class KeyRule : uint8_t { requiredText, text, sentAt, updatedAt, flag, name, forwarded, lenient };
struct MessageKey {
  std::string_view key;
  KeyRule rule;
};
// The keys readFields reads, in the order it reads them (the order
// writeChatMessage writes them).
constexpr std::array<MessageKey, 19> kMessageKeys = {{
    {"id", KeyRule::requiredText},
    {"chatId", KeyRule::requiredText},
    {"userId", KeyRule::text},
    {"type", KeyRule::text},
    {"meta", KeyRule::text},
    {"statusCode", KeyRule::text},
    {"statusDescription", KeyRule::text},
    {"senderName", KeyRule::text},
    {"text", KeyRule::text},
    {"sentAt", KeyRule::sentAt},
    {"updatedAt", KeyRule::updatedAt},
    {"isMe", KeyRule::flag},
    {"state", KeyRule::name},
    {"status", KeyRule::name},
    {"localSendStatus", KeyRule::name},
    {"localSendError", KeyRule::text},
    {"forwardedMessage", KeyRule::forwarded},
    {"reactions", KeyRule::lenient},
    {"starred", KeyRule::flag},
}};
constexpr size_t indexOfKey(std::string_view key) {
  size_t i = 0;
  while (i < kMessageKeys.size() && kMessageKeys[i].key != key) ++i;
  return i;
}
constexpr size_t kIdKey = indexOfKey("id");
constexpr size_t kIsMeKey = indexOfKey("isMe");
constexpr size_t kLocalSendStatusKey = indexOfKey("localSendStatus");
constexpr std::array<std::string_view, kMessageKeys.size()> kChatMessageKeys = [] {
  std::array<std::string_view, kMessageKeys.size()> keys;
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = kMessageKeys[i].key;
  return keys;
}();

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

struct ChatMessage::BuiltRecord : Record {
  explicit BuiltRecord(ChatMessageFields from) : own(std::move(from)) {
    id = own.id;
    chatId = own.chatId;
    sentAt = own.sentAt;
    isMe = own.isMe;
    localSendStatus = own.localSendStatus;
    fields.store(&own, std::memory_order_relaxed);
  }
  ChatMessageFields own;
};

ChatMessage::ChatMessage(ChatMessageFields fields) : _d(std::make_shared<const BuiltRecord>(std::move(fields))) {}

ChatMessage ChatMessage::copyWith(const Changes& c) const {
  ChatMessageFields f = fields();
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
  const qint64 ta = a.sentAt().microsecondsSinceEpoch();
  const qint64 tb = b.sentAt().microsecondsSinceEpoch();
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

std::optional<MessageReaction> ChatMessage::myReaction(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  for (const MessageReaction& r : fields().reactions) {
    if (r.userId == userId) return r;
  }
  return std::nullopt;
}

namespace {

// Every field of a message, by the rules of kMessageKeys.
template <typename Fields>
void readFields(const Fields& fields, ChatMessageFields& f, int depth) {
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
    reactions->forEachElement([&](const auto& element) {
      if (!element.isObject()) return;
      if (auto reaction = readMessageReaction(element)) f.reactions.append(std::move(*reaction));
    });
  }
  f.starred = boolOr(fields, kChatMessageWhere, "starred", false);
}

template <typename Node>
using MessageFields = RecordFields<Node, kChatMessageKeys.size()>;

}  // namespace

template <typename Node>
ChatMessage readChatMessage(const Node& obj, int depth) {
  ChatMessageFields f;
  readFields(MessageFields<Node>(obj, kChatMessageKeys), f, depth);
  return ChatMessage(std::move(f));
}

namespace {

struct StoredHead {
  std::string_view id;
  std::string_view chatId;
  DateTime sentAt;
  bool isMe = false;
  LocalSendStatus localSendStatus = LocalSendStatus::none;
};

// One pass over a stored message's members by the rules of kMessageKeys:
// the head's values, every other value checked as readFields reads it
// (the same failures), nothing else made.
StoredHead checkStoredMessage(const simdjson::dom::object& object) {
  using Type = simdjson::dom::element_type;
  constexpr size_t kKeys = kMessageKeys.size();
  StoredHead head;
  std::string_view sentAtText;
  std::optional<simdjson::dom::element> updatedAt;
  uint32_t seen = 0;
  size_t next = 0;
  for (auto member = object.begin(); member != object.end(); ++member) {
    const std::string_view key = member.key();
    size_t i = next;
    if (i >= kKeys || !sameShortText(kMessageKeys[i].key, key)) {
      for (i = 0; i < kKeys && !sameShortText(kMessageKeys[i].key, key); ++i) {
      }
      if (i == kKeys) continue;
    }
    next = i + 1;
    // Of a key written twice the first value counts.
    if (seen & (1u << i)) continue;
    seen |= 1u << i;
    const simdjson::dom::element value = member.value();
    const Type type = value.type();
    switch (kMessageKeys[i].rule) {
      case KeyRule::requiredText:
        if (type != Type::STRING) failRead(kChatMessageWhere, key, "must be a text");
        (i == kIdKey ? head.id : head.chatId) = value.get_string().value_unsafe();
        break;
      case KeyRule::text:
      case KeyRule::name:
        if (type != Type::STRING && type != Type::NULL_VALUE) failRead(kChatMessageWhere, key, "must be a text");
        if (i == kLocalSendStatusKey && type == Type::STRING) {
          // As readFields reads it: a send still on its way failed.
          const std::string_view send = value.get_string().value_unsafe();
          if (send == "sending" || send == "failed") head.localSendStatus = LocalSendStatus::failed;
        }
        break;
      case KeyRule::sentAt: {
        if (type != Type::STRING) failRead(kChatMessageWhere, key, "must be a date text");
        sentAtText = value.get_string().value_unsafe();
        const std::optional<DateTime> parsed = DateTime::tryParseUtf8(sentAtText);
        if (!parsed) failRead(kChatMessageWhere, key, "is not a valid date");
        head.sentAt = *parsed;
        break;
      }
      case KeyRule::updatedAt:
        updatedAt = value;
        break;
      case KeyRule::flag:
        if (type != Type::BOOL && type != Type::NULL_VALUE) failRead(kChatMessageWhere, key, "must be a truth value");
        if (i == kIsMeKey && type == Type::BOOL) head.isMe = value.get_bool().value_unsafe();
        break;
      case KeyRule::forwarded:
        // Rare enough to be read whole to be checked.
        if (type == Type::OBJECT) readChatMessage(SimdJsonNode(value), 1);
        break;
      case KeyRule::lenient:
        break;
    }
  }
  for (size_t i = 0; i < kKeys; ++i) {
    if (seen & (1u << i)) continue;
    if (kMessageKeys[i].rule == KeyRule::requiredText) failRead(kChatMessageWhere, kMessageKeys[i].key, "must be a text");
    if (kMessageKeys[i].rule == KeyRule::sentAt) failRead(kChatMessageWhere, kMessageKeys[i].key, "must be a date text");
  }
  if (updatedAt && !updatedAt->is_null()) {
    if (!updatedAt->is_string()) failRead(kChatMessageWhere, "updatedAt", "must be a date text");
    const std::string_view text = updatedAt->get_string().value_unsafe();
    if (text != sentAtText && !DateTime::tryParseUtf8(text)) failRead(kChatMessageWhere, "updatedAt", "is not a valid date");
  }
  return head;
}

}  // namespace

struct StoredMessageRun::Records {
  explicit Records(size_t count) : records(new ChatMessage::Record[count]), count(count) {}
  std::unique_ptr<ChatMessage::Record[]> records;
  size_t count;
};

StoredMessageRun::StoredMessageRun(size_t messages) : _records(std::make_unique<Records>(messages)) {}
StoredMessageRun::~StoredMessageRun() = default;

ChatMessage readStoredChatMessage(const SimdJsonNode& obj, const std::shared_ptr<StoredMessageRun>& run, size_t index) {
  simdjson::dom::object object;
  if (obj.element().get_object().get(object) != simdjson::SUCCESS) failRead(kChatMessageWhere, "", "not an object");
  if (index >= run->_records->count) failRead(kChatMessageWhere, "", "is past its run");
  const StoredHead head = checkStoredMessage(object);
  ChatMessage::Record& record = run->_records->records[index];
  record.id = QString::fromUtf8(head.id.data(), qsizetype(head.id.size()));
  record.chatId = obj.pool() ? obj.pool()->text(head.chatId) : QString::fromUtf8(head.chatId.data(), qsizetype(head.chatId.size()));
  record.sentAt = head.sentAt;
  record.isMe = head.isMe;
  record.localSendStatus = head.localSendStatus;
  record.run = run.get();
  record.indexInRun = index;
  // The message holds the run, and with it its record.
  return ChatMessage(std::shared_ptr<const ChatMessage::Record>(run, &record));
}

const ChatMessageFields* ChatMessage::readStoredFields() const {
  // One read at a time: a record is read once, and the parser is reused, as
  // are the texts many messages repeat (ids and names of senders: few).
  // Never destroyed: a worker may still read a message while the program
  // ends.
  struct Reading {
    std::mutex mutex;
    simdjson::dom::parser parser;
    TextPool repeatedTexts;
  };
  static Reading* const reading = new Reading;
  std::lock_guard lock(reading->mutex);
  if (const ChatMessageFields* f = _d->fields.load(std::memory_order_relaxed)) return f;
  const StoredMessageRun::Element stored = _d->run->element(_d->indexInRun);
  // A long message gets a parser of its own, so that the kept one stays small.
  constexpr size_t kKeptParserBytes = 64 * 1024;
  simdjson::dom::parser ownParser;
  simdjson::dom::parser& parser = stored.text.size() > kKeptParserBytes ? ownParser : reading->parser;
  TextPool& repeatedTexts = reading->repeatedTexts;
  auto f = std::make_unique<ChatMessageFields>();
  simdjson::dom::element element;
  // The text was parsed and checked when it was read: it reads the same again.
  if (parser.parse(stored.text.data(), stored.text.size(), stored.needsCopy).get(element) == simdjson::SUCCESS) {
    try {
      readFields(MessageFields<SimdJsonNode>(SimdJsonNode(element, &repeatedTexts), kChatMessageKeys), *f, 0);
    } catch (const JsonReadError&) {
    }
  }
  // The head as the record holds it (shared, not a second copy).
  f->id = _d->id;
  f->chatId = _d->chatId;
  _d->readFields = std::move(f);
  _d->fields.store(_d->readFields.get(), std::memory_order_release);
  return _d->readFields.get();
}

template <typename Sink>
void writeChatMessage(Sink& sink, const ChatMessage& message) {
  if constexpr (std::is_same_v<Sink, JsonTextWriter>) {
    // A stored message as it was stored: it reads the same.
    if (const StoredMessageRun* run = message._d->run) {
      if (const std::string_view text = run->element(message._d->indexInRun).text; !text.empty()) {
        sink.rawText(text);
        return;
      }
    }
  }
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
