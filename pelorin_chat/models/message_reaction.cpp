/*
 * Builds reactions from loose parts, reads and writes them as JSON, and hashes them. Reading
 * gathers the fields leniently and passes them to fromParts, which decides whether there is a
 * reaction at all; writing sends the fields to a sink in a fixed order. Both directions are
 * templates, so the JSON back ends follow the same rules.
 */
#include "models/message_reaction.h"

#include "models/simd_json_node.h"

namespace app {

std::optional<MessageReaction> MessageReaction::fromParts(std::optional<QString> id, std::optional<QString> messageId,
                                                          const QString& symbol, const QString& name,
                                                          const QString& userId, DateTime createdAt,
                                                          DateTime updatedAt) {
  MessageReaction r;
  r.symbol = !symbol.isEmpty() ? symbol : name;
  // Checked after the fallback, so one of symbol and name is enough: an empty symbol with the name
  // "like" gives "like" for both.
  if (r.symbol.isEmpty() || userId.isEmpty()) return std::nullopt;
  r.name = !name.isEmpty() ? name : r.symbol;
  r.userId = userId;
  r.id = std::move(id);
  r.messageId = std::move(messageId);
  r.createdAt = createdAt;
  r.updatedAt = updatedAt;
  return r;
}

namespace {

// Reactions never fail to read: a value of another type counts as missing.
template <typename Node>
std::optional<QString> textIfAny(const Node& obj, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || !value->isString()) return std::nullopt;
  return value->string();
}

}  // namespace

template <typename Node>
std::optional<MessageReaction> readMessageReaction(const Node& obj) {
  // A missing creation date does not cost the reaction. updatedAt falls back to whatever createdAt
  // became, so a record with only createdAt gets two equal times.
  const DateTime created = lenientDate(obj, "createdAt").value_or(DateTime::local(0));
  const DateTime updated = lenientDate(obj, "updatedAt").value_or(created);
  return MessageReaction::fromParts(textIfAny(obj, "id"), textIfAny(obj, "messageId"),
                                    textIfAny(obj, "symbol").value_or(QString()),
                                    textIfAny(obj, "name").value_or(QString()),
                                    textIfAny(obj, "userId").value_or(QString()), created, updated);
}

template <typename Sink>
void writeMessageReaction(Sink& sink, const MessageReaction& r) {
  sink.beginObject();
  // An empty id is left out like a missing one, so it reads back as nullopt.
  if (r.id && !r.id->isEmpty()) {
    sink.key("id");
    sink.value(*r.id);
  }
  if (r.messageId && !r.messageId->isEmpty()) {
    sink.key("messageId");
    sink.value(*r.messageId);
  }
  sink.key("symbol");
  sink.value(r.symbol);
  sink.key("name");
  sink.value(r.name);
  sink.key("userId");
  sink.value(r.userId);
  sink.key("createdAt");
  sink.value(r.createdAt);
  sink.key("updatedAt");
  sink.value(r.updatedAt);
  sink.end();
}

// The template bodies live in this file, so a further node or sink type needs its own line here to
// link.
template std::optional<MessageReaction> readMessageReaction<JsonNode>(const JsonNode&);
template std::optional<MessageReaction> readMessageReaction<SimdJsonNode>(const SimdJsonNode&);
template void writeMessageReaction<JsonBuilder>(JsonBuilder&, const MessageReaction&);
template void writeMessageReaction<JsonTextWriter>(JsonTextWriter&, const MessageReaction&);

Json MessageReaction::toJson() const {
  JsonBuilder builder;
  writeMessageReaction(builder, *this);
  return builder.take();
}

std::optional<MessageReaction> MessageReaction::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  return readMessageReaction(JsonNode(json));
}

// Presence is hashed beside the text because a missing id and an empty one are unequal, yet both
// give an empty string here.
size_t qHash(const MessageReaction& r, size_t seed) {
  return qHashMulti(seed, r.id.value_or(QString()), r.id.has_value(), r.messageId.value_or(QString()),
                    r.messageId.has_value(), r.symbol, r.name, r.userId, r.createdAt.microsecondsSinceEpoch(),
                    r.createdAt.isUtc(), r.updatedAt.microsecondsSinceEpoch(), r.updatedAt.isUtc());
}

}  // namespace app
