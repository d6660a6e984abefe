/*
 * Makes changed copies of the shared chat record, turns it into its stored JSON object and back,
 * and answers questions about presence, pins and ownership. copyWith and fromJson both fill a
 * plain ChatFields first and wrap it in a Chat as the last step, so a half-filled chat is never
 * visible. toJson and fromJson meet only through their key names: a key renamed in one must be
 * renamed in the other. The rights questions build on each other, with canDeleteOthersMessages
 * falling back to isGroupOwnedBy.
 */
#include "models/chat.h"

namespace app {

namespace {
constexpr std::string_view kChatWhere = "Chat";
}

// Each construction allocates a new block, so two chats built from the same field values still
// compare unequal.
Chat::Chat(ChatFields fields) : _d(std::make_shared<const ChatFields>(std::move(fields))) {}

// Starts from a full copy and overwrites just the set members, so a set but empty value clears a
// field: with unreadCount 5, a change of 0 gives 0 and an unset one keeps 5. The result compares
// unequal to this chat even when nothing was set.
Chat Chat::copyWith(const Changes& c) const {
  ChatFields f = *_d;
  if (c.title) f.title = *c.title;
  if (c.iconUrl) f.iconUrl = *c.iconUrl;
  if (c.lastMessage) f.lastMessage = *c.lastMessage;
  if (c.lastMessageAt) f.lastMessageAt = *c.lastMessageAt;
  if (c.unreadCount) f.unreadCount = *c.unreadCount;
  if (c.onlineParticipantIds) f.onlineParticipantIds = *c.onlineParticipantIds;
  if (c.lastMessageIsMe) f.lastMessageIsMe = *c.lastMessageIsMe;
  if (c.lastMessageState) f.lastMessageState = *c.lastMessageState;
  if (c.lastMessageId) f.lastMessageId = *c.lastMessageId;
  if (c.lastMessageType) f.lastMessageType = *c.lastMessageType;
  if (c.lastMessageMeta) f.lastMessageMeta = *c.lastMessageMeta;
  if (c.unreadReactionCount) f.unreadReactionCount = *c.unreadReactionCount;
  if (c.pinnedMessages) f.pinnedMessages = *c.pinnedMessages;
  return Chat(std::move(f));
}

Json Chat::toJson() const {
  const ChatFields& c = *_d;
  Json j = Json::object();
  j["id"] = toUtf8(c.id);
  j["title"] = toUtf8(c.title);
  j["iconUrl"] = toUtf8(c.iconUrl);
  Json participants = Json::array();
  for (const QString& id : c.participantIds) participants.push_back(toUtf8(id));
  j["participantIds"] = std::move(participants);
  j["lastMessage"] = toUtf8(c.lastMessage);
  j["lastMessageAt"] = toUtf8(c.lastMessageAt.toIso8601());
  j["unreadCount"] = c.unreadCount;
  j["lastMessageIsMe"] = c.lastMessageIsMe;
  // Enumerations are stored as texts such as "Delivered", so saved chats do not depend on the
  // enumerators' numbers.
  j["lastMessageState"] = toUtf8(toXmlValue(c.lastMessageState));
  j["lastMessageId"] = toUtf8(c.lastMessageId);
  j["lastMessageType"] = toUtf8(c.lastMessageType);
  j["lastMessageMeta"] = toUtf8(c.lastMessageMeta);
  j["type"] = toUtf8(toXmlValue(c.type));
  j["readonly"] = c.readonly;
  // A QSet has no fixed order, so the same chat may write these ids in a different order.
  Json online = Json::array();
  for (const QString& id : c.onlineParticipantIds) online.push_back(toUtf8(id));
  j["onlineParticipantIds"] = std::move(online);
  j["creator"] = toUtf8(c.creator);
  j["unreadReactionCount"] = c.unreadReactionCount;
  // Left out when empty; fromJson turns a missing key back into an empty list.
  if (!c.pinnedMessages.isEmpty()) {
    Json pinned = Json::array();
    for (const ChatMessage& m : c.pinnedMessages) pinned.push_back(m.toJson());
    j["pinnedMessages"] = std::move(pinned);
  }
  if (c.clearedAt) j["clearedAt"] = toUtf8(c.clearedAt->toUtc().toIso8601());
  return j;
}

Chat Chat::fromJson(const Json& json) {
  if (!json.is_object()) throw JsonReadError(QStringLiteral("Chat: not an object"));
  const JsonNode obj(json);
  ChatFields f;
  f.id = requiredText(obj, kChatWhere, "id");
  f.title = requiredText(obj, kChatWhere, "title");
  f.lastMessageAt = requiredDate(obj, kChatWhere, "lastMessageAt");
  // The type text must match in letter case: "P2P" gives p2P, while "p2p" gives unknown and no
  // error.
  f.type = chatTypeFromXmlValue(textOr(obj, kChatWhere, "type"));
  f.lastMessageState = chatMessageStateFromXmlValue(textOr(obj, kChatWhere, "lastMessageState"));
  f.iconUrl = textOr(obj, kChatWhere, "iconUrl");
  f.participantIds = textList(obj, kChatWhere, "participantIds");
  const QList<QString> online = textList(obj, kChatWhere, "onlineParticipantIds");
  // Repeated ids in the array collapse into one here.
  f.onlineParticipantIds = QSet<QString>(online.cbegin(), online.cend());
  f.lastMessage = textOr(obj, kChatWhere, "lastMessage");
  f.unreadCount = intOr<int>(obj, kChatWhere, "unreadCount", 0);
  f.lastMessageIsMe = boolOr(obj, kChatWhere, "lastMessageIsMe", false);
  f.lastMessageId = textOr(obj, kChatWhere, "lastMessageId");
  f.lastMessageType = textOr(obj, kChatWhere, "lastMessageType");
  f.lastMessageMeta = textOr(obj, kChatWhere, "lastMessageMeta");
  f.readonly = boolOr(obj, kChatWhere, "readonly", false);
  f.creator = textOr(obj, kChatWhere, "creator");
  f.unreadReactionCount = intOr<int>(obj, kChatWhere, "unreadReactionCount", 0);
  // A missing or non-array value leaves the list empty, and elements that are not objects are
  // skipped.
  if (const auto pinned = obj.get("pinnedMessages"); pinned && pinned->isArray()) {
    pinned->forEachElement([&](const JsonNode& element) {
      if (element.isObject()) f.pinnedMessages.append(readChatMessage(element));
    });
  }
  f.clearedAt = lenientDate(obj, "clearedAt");
  return Chat(std::move(f));
}

bool Chat::isPeerOnline(const QString& ownUserId) const {
  // The user's own id does not count: {"u1"} seen by "u1" gives false, {"u1", "u2"} gives true.
  for (const QString& id : _d->onlineParticipantIds) {
    if (!id.isEmpty() && id != ownUserId) return true;
  }
  return false;
}

bool Chat::isMessagePinned(const QString& messageId) const {
  for (const ChatMessage& m : _d->pinnedMessages) {
    if (m->id == messageId) return true;
  }
  return false;
}

bool Chat::isSelfChatFor(const QString& userId) const {
  // An empty userId is refused first, because the loop below looks only for someone else's id.
  // Participants ["u1", "u1"] or an empty list give true for "u1"; ["u1", "u2"] gives false.
  if (!isOneToOne(_d->type) || userId.isEmpty()) return false;
  for (const QString& id : _d->participantIds) {
    if (!id.isEmpty() && id != userId) return false;
  }
  return true;
}

bool Chat::isGroupOwnedBy(const QString& userId) const {
  // Service chats have no owner here, although isMultiUser counts them as multi-user.
  switch (_d->type) {
    case ChatType::privateGroup:
    case ChatType::publicGroup:
    case ChatType::privateChannel:
    case ChatType::publicChannel:
      break;
    default:
      return false;
  }
  // Blanks around either id are ignored. The emptiness check keeps a chat without a creator from
  // matching a blank userId.
  const QString creator = _d->creator.trimmed();
  return !creator.isEmpty() && creator == userId.trimmed();
}

bool Chat::canDeleteOthersMessages(const QString& userId) const {
  // In these two types the answer is true whatever the userId. A personal chat goes on to
  // isGroupOwnedBy, which refuses its type.
  if (_d->type == ChatType::p2P || _d->type == ChatType::aiBot) return true;
  return isGroupOwnedBy(userId);
}

}  // namespace app
