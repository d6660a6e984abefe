/*
 * Turns app contacts, invite contacts and call log entries into JSON and back. Readers insist on
 * an id, give most other keys a default when absent, and build the record field by field, since
 * some defaults come from fields read earlier. Enum values are stored as names, through tables
 * whose positions match the enum values.
 */
#include "models/contacts.h"

#include <array>

namespace app {

namespace {

// Indexed by InviteChannel's value, so the order must be the enum's: application is 2 and gives
// the third name. A new member needs its name here, or toName reads past the end.
constexpr std::array<const char16_t*, 3> kChannels = {u"sms", u"email", u"application"};
// Kept in CallDirection's order, as toJson indexes it and fromJson turns a position back into a
// direction.
constexpr std::array<const char16_t*, 3> kDirections = {u"incoming", u"outgoing", u"missed"};

Json dateJson(const DateTime& time) { return toUtf8(time.toIso8601()); }

}  // namespace

QString toName(InviteChannel channel) { return QString::fromUtf16(kChannels[size_t(channel)]); }

// The match is case-sensitive: "email" is found at position 1, InviteChannel::email, while "Email"
// gives none.
std::optional<InviteChannel> inviteChannelFromName(QStringView name) {
  for (size_t i = 0; i < kChannels.size(); ++i) {
    if (name == QStringView(kChannels[i])) return InviteChannel(i);
  }
  return std::nullopt;
}

Json PelorinContact::toJson() const {
  return Json{{"id", toUtf8(id)},          {"name", toUtf8(name)},       {"avatarUrl", toUtf8(avatarUrl)},
              {"created", dateJson(created)}, {"updated", dateJson(updated)}, {"isFavorite", isFavorite},
              {"hasApp", hasApp},           {"hasMeInContacts", hasMeInContacts}, {"hvAddress", toUtf8(hvAddress)}};
}

PelorinContact PelorinContact::fromJson(const Json& json) {
  constexpr std::string_view where = "PelorinContact";
  const JsonNode obj(json);
  PelorinContact c;
  c.id = requiredText(obj, where, "id");
  c.name = textOr(obj, where, "name");
  c.avatarUrl = textOr(obj, where, "avatarUrl");
  c.created = optionalDate(obj, where, "created").value_or(modelNow());
  // Must follow the read of created, which is its fallback: with neither date stored, both hold
  // the one modelNow() value.
  c.updated = optionalDate(obj, where, "updated").value_or(c.created);
  c.isFavorite = boolOr(obj, where, "isFavorite", false);
  c.hasApp = boolOr(obj, where, "hasApp", false);
  c.hasMeInContacts = boolOr(obj, where, "hasMeInContacts", false);
  c.hvAddress = textOr(obj, where, "hvAddress");
  return c;
}

Json PhoneContact::toJson() const {
  return Json{{"id", toUtf8(id)},
              {"name", toUtf8(name)},
              {"phoneOrAddress", toUtf8(phoneOrAddress)},
              {"channel", toUtf8(toName(channel))},
              {"createdAt", dateJson(createdAt)}};
}

PhoneContact PhoneContact::fromJson(const Json& json) {
  constexpr std::string_view where = "PhoneContact";
  const JsonNode obj(json);
  PhoneContact c;
  c.id = requiredText(obj, where, "id");
  c.name = textOr(obj, where, "name");
  // "email" and "application" are read back as written; anything else is sms.
  const QString channel = textOr(obj, where, "channel");
  c.channel = channel == u"email" ? InviteChannel::email
              : channel == u"application" ? InviteChannel::application
                                          : InviteChannel::sms;
  // The key "phone" is consulted only when "phoneOrAddress" has no value. Since toJson writes just
  // "phoneOrAddress", a record read from "phone" is saved under the other key.
  c.phoneOrAddress = hasValue(obj, "phoneOrAddress") ? textOr(obj, where, "phoneOrAddress")
                                                    : legacyText(obj, "phone").value_or(QString());
  c.createdAt = optionalDate(obj, where, "createdAt").value_or(modelNow());
  return c;
}

Json CallLog::toJson() const {
  return Json{{"id", toUtf8(id)},
              {"contactName", toUtf8(contactName)},
              {"at", dateJson(at)},
              {"isVideo", isVideo},
              {"direction", toUtf8(QString::fromUtf16(kDirections[size_t(direction)]))}};
}

CallLog CallLog::fromJson(const Json& json) {
  constexpr std::string_view where = "CallLog";
  const JsonNode obj(json);
  CallLog c;
  c.id = requiredText(obj, where, "id");
  c.contactName = requiredText(obj, where, "contactName");
  c.at = requiredDate(obj, where, "at");
  // Absent means video, matching the field's own default, unlike the contact flags, which default
  // to false.
  c.isVideo = boolOr(obj, where, "isVideo", true);
  // An unknown name, or a value that is no name at all, reads as incoming.
  const auto directionNode = obj.get("direction");
  const QString direction = directionNode && directionNode->isString() ? textOr(obj, where, "direction") : QString();
  for (size_t i = 0; i < kDirections.size(); ++i) {
    // "missed" matches at 2 and becomes CallDirection::missed; with no match the field keeps its
    // initial incoming.
    if (direction == QStringView(kDirections[i])) c.direction = CallDirection(i);
  }
  return c;
}

}  // namespace app
