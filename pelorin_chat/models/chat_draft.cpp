/*
 * Turns a composer draft and its parts into JSON and back, decides when a draft counts as empty,
 * and hashes it. ChatDraft hands its mentions, location and forward to their own toJson and
 * fromJson. Optional parts that are unset are not written, and their missing keys read back as
 * unset. Reading a forward is the one step whose format error is caught; it costs the draft only
 * that part. A new field has to be added to both conversions, to the hash and, if it counts as
 * content, to isEmpty.
 */
#include "models/chat_draft.h"

namespace app {

namespace {

constexpr std::string_view kChatDraftWhere = "ChatDraft";

// A set but empty text is still written, so it stays distinct from an unset one.
void putOptional(Json& j, const char* key, const std::optional<QString>& text) {
  if (text) j[key] = toUtf8(*text);
}

// The non-empty texts of an array; other elements are skipped.
QList<QString> nonEmptyTexts(const Json& json, const char* key) {
  QList<QString> result;
  const auto it = json.find(key);
  // A missing key and a value that is not an array both give an empty list, not an error.
  if (it == json.end() || !it->is_array()) return result;
  for (const Json& element : *it) {
    // For example, ["a", "", 5, "b"] gives ["a", "b"].
    if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
      result.append(toQString(element.get_ref<const std::string&>()));
    }
  }
  return result;
}

size_t hashOptional(const std::optional<QString>& text, size_t seed) {
  // Hashing has_value() too keeps an unset text apart from a set, empty one, which value_or alone
  // would merge.
  return qHashMulti(seed, text.has_value(), text.value_or(QString()));
}

}  // namespace

Json ChatDraftMention::toJson() const {
  return Json{{"offset", offset}, {"length", length}, {"userId", toUtf8(userId)}, {"displayName", toUtf8(displayName)}};
}

ChatDraftMention ChatDraftMention::fromJson(const Json& json) {
  const JsonNode obj(json);
  return ChatDraftMention{intOr<int>(obj, kChatDraftWhere, "offset", 0), intOr<int>(obj, kChatDraftWhere, "length", 0),
                          textOr(obj, kChatDraftWhere, "userId"), textOr(obj, kChatDraftWhere, "displayName")};
}

Json ChatDraftLocation::toJson() const {
  Json j{{"latitude", latitude}, {"longitude", longitude}, {"accuracy", accuracy}};
  putOptional(j, "placeName", placeName);
  return j;
}

ChatDraftLocation ChatDraftLocation::fromJson(const Json& json) {
  const JsonNode obj(json);
  return ChatDraftLocation{realOr(obj, kChatDraftWhere, "latitude", 0), realOr(obj, kChatDraftWhere, "longitude", 0),
                           realOr(obj, kChatDraftWhere, "accuracy", 0), optionalText(obj, kChatDraftWhere, "placeName")};
}

Json ChatDraftForward::toJson() const {
  Json ids = Json::array();
  for (const QString& id : sourceMessageIds) ids.push_back(toUtf8(id));
  Json j{{"sourceMessageIds", std::move(ids)}, {"sourceChatId", toUtf8(sourceChatId)}};
  // An empty list is not written and so reads back as unset, in keeping with the rule that a set
  // list has entries.
  if (recipientChatIds && !recipientChatIds->isEmpty()) {
    Json recipients = Json::array();
    for (const QString& id : *recipientChatIds) recipients.push_back(toUtf8(id));
    j["recipientChatIds"] = std::move(recipients);
  }
  return j;
}

ChatDraftForward ChatDraftForward::fromJson(const Json& json) {
  ChatDraftForward f;
  const QList<QString> recipients = nonEmptyTexts(json, "recipientChatIds");
  // Set only if at least one usable id was found; an array of empty strings leaves it unset.
  if (!recipients.isEmpty()) f.recipientChatIds = recipients;
  f.sourceMessageIds = nonEmptyTexts(json, "sourceMessageIds");
  // The single-id form is consulted only when the list gave nothing: {"sourceMessageId": "m1"}
  // becomes ["m1"]. toJson writes the list form only, so such a forward changes form when it is
  // next saved.
  if (f.sourceMessageIds.isEmpty()) {
    const auto legacy = json.find("sourceMessageId");
    if (legacy != json.end() && legacy->is_string() && !legacy->get_ref<const std::string&>().empty()) {
      f.sourceMessageIds.append(toQString(legacy->get_ref<const std::string&>()));
    }
  }
  // Enforces that a forward has at least one source id. The chat id below is optional and stays
  // empty if missing or not a string.
  if (f.sourceMessageIds.isEmpty()) throw DraftFormatError(QStringLiteral("ChatDraftForward: no source ids"));
  const auto chat = json.find("sourceChatId");
  if (chat != json.end() && chat->is_string()) f.sourceChatId = toQString(chat->get_ref<const std::string&>());
  return f;
}

std::optional<ChatDraftForward> ChatDraftForward::fromJsonOrNull(const Json& json) {
  try {
    return fromJson(json);
  } catch (const DraftFormatError&) {
    return std::nullopt;
  }
}

Json ChatDraft::toJson() const {
  Json j = Json::object();
  // Tests for emptiness without trimming, so a text of blanks is written although isEmpty()
  // ignores it.
  if (!text.isEmpty()) j["text"] = toUtf8(text);
  if (!mentions.isEmpty()) {
    Json list = Json::array();
    for (const ChatDraftMention& m : mentions) list.push_back(m.toJson());
    j["mentions"] = std::move(list);
  }
  putOptional(j, "attachFilePath", attachFilePath);
  putOptional(j, "attachFileMimeType", attachFileMimeType);
  if (location) j["location"] = location->toJson();
  putOptional(j, "shareContactId", shareContactId);
  putOptional(j, "replyMessageId", replyMessageId);
  if (forward) j["forward"] = forward->toJson();
  return j;
}

ChatDraft ChatDraft::fromJson(const Json& json) {
  const JsonNode obj(json);
  ChatDraft d;
  d.text = textOr(obj, kChatDraftWhere, "text");
  if (const auto it = json.find("mentions"); it != json.end() && it->is_array()) {
    for (const Json& element : *it) {
      // Elements that are not objects are skipped, but a wrong type inside an object raises an
      // error that ends the whole read.
      if (element.is_object()) d.mentions.append(ChatDraftMention::fromJson(element));
    }
  }
  d.attachFilePath = optionalText(obj, kChatDraftWhere, "attachFilePath");
  d.attachFileMimeType = optionalText(obj, kChatDraftWhere, "attachFileMimeType");
  d.shareContactId = optionalText(obj, kChatDraftWhere, "shareContactId");
  d.replyMessageId = optionalText(obj, kChatDraftWhere, "replyMessageId");
  if (const auto it = json.find("location"); it != json.end() && it->is_object()) {
    d.location = ChatDraftLocation::fromJson(*it);
  }
  if (const auto it = json.find("forward"); it != json.end() && it->is_object()) {
    // With no usable source ids the forward stays unset and the rest of the draft is kept.
    d.forward = ChatDraftForward::fromJsonOrNull(*it);
  }
  return d;
}

// All other parts stay unset, so a blank text gives a draft for which isEmpty() is true.
ChatDraft ChatDraft::fromLegacyText(const QString& text) {
  ChatDraft d;
  d.text = text;
  return d;
}

bool ChatDraft::isEmpty() const {
  // Mentions and the MIME type do not count as content by themselves. The optionals are tested for
  // being set, not for their text, so a replyMessageId of "" makes the draft non-empty.
  return text.trimmed().isEmpty() && !attachFilePath && !location && !shareContactId && !replyMessageId && !forward;
}

size_t qHash(const ChatDraftLocation& l, size_t seed) {
  return hashOptional(l.placeName, qHashMulti(seed, l.latitude, l.longitude, l.accuracy));
}

// Unset and empty recipients differ under ==, so this is only a permitted collision: equal
// forwards still hash alike.
size_t qHash(const ChatDraftForward& f, size_t seed) {
  // A missing recipient list hashes like an empty one.
  return qHashMulti(seed, f.sourceMessageIds, f.sourceChatId, f.recipientChatIds.value_or(QList<QString>()));
}

// Folds in the same fields that == compares, each step seeding the next, so the order of the
// mentions affects the result.
size_t qHash(const ChatDraft& d, size_t seed) {
  size_t h = qHashMulti(seed, d.text, d.mentions.size());
  for (const ChatDraftMention& m : d.mentions) h = qHashMulti(h, m.offset, m.length, m.userId, m.displayName);
  h = hashOptional(d.attachFilePath, h);
  h = hashOptional(d.attachFileMimeType, h);
  // The flag separates a missing location from one whose hash happens to be 0; the forward below
  // is treated the same way.
  h = qHashMulti(h, d.location.has_value(), d.location ? qHash(*d.location) : 0);
  h = hashOptional(d.shareContactId, h);
  h = hashOptional(d.replyMessageId, h);
  return qHashMulti(h, d.forward.has_value(), d.forward ? qHash(*d.forward) : 0);
}

}  // namespace app
