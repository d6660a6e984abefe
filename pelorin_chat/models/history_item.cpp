/*
 * Converts a history entry to its stored JSON object and back. Writing emits the whole set of
 * keys, with null for an empty optional, and reading accepts a missing or null key by falling back
 * to a default. A value of the wrong JSON type, or a date that does not parse, throws
 * JsonReadError and no entry is returned.
 */
#include "models/history_item.h"

#include <array>

namespace app {

namespace {

// Indexed by HistorySubtitleKind in both directions, so the order here must match the enum's; a
// new kind needs its name at the same position.
constexpr std::array<const char*, 7> kSubtitleKinds = {"raw",          "incomingCall", "outgoingCall",  "missedCall",
                                                       "declinedCall", "busyCall",     "invitationSent"};

Json optionalJson(const std::optional<QString>& text) { return text ? Json(toUtf8(*text)) : Json(nullptr); }

}  // namespace

Json HistoryItem::toJson() const {
  Json j = Json::object();
  j["id"] = toUtf8(id);
  j["title"] = toUtf8(title);
  j["subtitle"] = toUtf8(subtitle);
  j["date"] = toUtf8(date.toIso8601());
  j["kind"] = kind == HistoryItemKind::invite ? "invite" : "call";
  j["incoming"] = incoming ? Json(*incoming) : Json(nullptr);
  j["contactId"] = optionalJson(contactId);
  j["avatarUrl"] = optionalJson(avatarUrl);
  j["callId"] = optionalJson(callId);
  j["callRoomId"] = optionalJson(callRoomId);
  j["isAudioCall"] = isAudioCall;
  j["inviteId"] = optionalJson(inviteId);
  j["inviteRoomId"] = optionalJson(inviteRoomId);
  j["inviteAddress"] = optionalJson(inviteAddress);
  j["inviteChannel"] = inviteChannel ? Json(toUtf8(toName(*inviteChannel))) : Json(nullptr);
  j["inviteTransport"] = optionalJson(inviteTransport);
  j["subtitleKind"] = kSubtitleKinds[size_t(subtitleKind)];
  return j;
}

HistoryItem HistoryItem::fromJson(const Json& json) {
  constexpr std::string_view where = "HistoryItem";
  const JsonNode obj(json);
  HistoryItem h;
  h.id = textOr(obj, where, "id");
  h.title = textOr(obj, where, "title");
  h.subtitle = textOr(obj, where, "subtitle");
  // toLocal changes only the zone flag: a stored "Z" date keeps its instant but is written back as
  // local time without the designator.
  h.date = optionalDate(obj, where, "date").value_or(modelNow()).toLocal();
  // Only the exact text "invite" selects an invitation; a missing key or another text reads as a
  // call.
  h.kind = textOr(obj, where, "kind") == u"invite" ? HistoryItemKind::invite : HistoryItemKind::call;
  if (const auto incoming = obj.get("incoming"); incoming && !incoming->isNull()) {
    if (!incoming->isBool()) failRead(where, "incoming", "must be a truth value");
    h.incoming = incoming->boolean();
  }
  h.isAudioCall = boolOr(obj, where, "isAudioCall", false);
  h.contactId = optionalText(obj, where, "contactId");
  h.avatarUrl = optionalText(obj, where, "avatarUrl");
  h.callId = optionalText(obj, where, "callId");
  h.callRoomId = optionalText(obj, where, "callRoomId");
  h.inviteId = optionalText(obj, where, "inviteId");
  h.inviteRoomId = optionalText(obj, where, "inviteRoomId");
  h.inviteAddress = optionalText(obj, where, "inviteAddress");
  h.inviteTransport = optionalText(obj, where, "inviteTransport");
  if (const auto channel = optionalText(obj, where, "inviteChannel")) {
    // An unrecognised channel name becomes sms, and the next write stores that name instead.
    h.inviteChannel = inviteChannelFromName(*channel).value_or(InviteChannel::sms);
  }
  const QString subtitleKind = textOr(obj, where, "subtitleKind");
  // With no match, as for a missing key, the default raw stays.
  for (size_t i = 0; i < kSubtitleKinds.size(); ++i) {
    if (subtitleKind == QLatin1String(kSubtitleKinds[i])) h.subtitleKind = HistorySubtitleKind(i);
  }
  return h;
}

}  // namespace app
