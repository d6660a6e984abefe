/*
 * Translates the chat enumerations to texts and back through constant tables in which an
 * enumerator's number is its index. Writing indexes a table directly; reading searches it and
 * casts the found index back. There are two ways to read: the FromXmlValue functions want the
 * exact spelling and fall back to the first enumerator, while the FromAny functions forgive blanks
 * and letter case and report an unmatched word as no value. Both rely on each table having the
 * order and length of its enumeration.
 */
#include "models/chat_enums.h"

#include <array>
#include <string>

namespace app {

namespace {

// ChatType::p2P has the number 2 and "P2P" sits at index 2. A new enumerator must go into this
// table and the names table at the same position, or later types are read and written under the
// wrong text.
constexpr std::array<const char16_t*, 9> kChatTypeTexts = {u"Unknown",      u"Personal",      u"P2P",
                                                           u"PrivateGroup", u"PublicGroup",   u"PrivateChannel",
                                                           u"PublicChannel", u"Service",      u"AiBot"};
constexpr std::array<const char16_t*, 9> kChatTypeNames = {u"unknown",        u"personal",      u"p2P",
                                                           u"privateGroup",   u"publicGroup",   u"privateChannel",
                                                           u"publicChannel",  u"service",       u"aiBot"};
constexpr std::array<const char16_t*, 4> kStateTexts = {u"Undefined", u"Created", u"Delivered", u"Read"};
constexpr std::array<const char16_t*, 4> kStateNames = {u"undefined", u"created", u"delivered", u"read"};
constexpr std::array<const char16_t*, 3> kStatusTexts = {u"Undefined", u"Updated", u"Deleted"};
constexpr std::array<const char16_t*, 3> kStatusNames = {u"undefined", u"updated", u"deleted"};
// This enumeration has no service texts, so toName and debugText share the one table.
constexpr std::array<const char16_t*, 3> kSendNames = {u"none", u"sending", u"failed"};

template <size_t N>
int indexOf(const std::array<const char16_t*, N>& texts, QStringView text, Qt::CaseSensitivity cs) {
  for (size_t i = 0; i < N; ++i) {
    const QStringView candidate(texts[i]);
    // Comparing lengths first rules out most candidates without looking at their letters.
    if (candidate.size() == text.size() && text.compare(candidate, cs) == 0) return int(i);
  }
  return -1;
}

// A name in any case; the wire's own spelling is tried first, being the
// common one and the cheaper comparison (the tables list the same members).
template <size_t N>
int indexOfAnyCase(const std::array<const char16_t*, N>& wireTexts, const std::array<const char16_t*, N>& names, QStringView text) {
  // For example, " DELIVERED " is trimmed, misses the exact search and then matches the name
  // "delivered" at index 2. An empty text finds nothing, as no table entry is empty.
  const QStringView trimmed = text.trimmed();
  const int i = indexOf(wireTexts, trimmed, Qt::CaseSensitive);
  return i >= 0 ? i : indexOf(names, trimmed, Qt::CaseInsensitive);
}

QString debug(const char16_t* enumName, const char16_t* member) {
  return QString::fromUtf16(enumName) + u'.' + QString::fromUtf16(member);
}

// A text of the tables above without copying it (they live as long as the program).
QString tableText(const char16_t* text) {
  // The QString only points at the characters, so pass nothing but text with static lifetime. A
  // caller that modifies its result gets its own copy first, and the table stays unchanged.
  return QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(std::char_traits<char16_t>::length(text)));
}

}  // namespace

// The index is not checked here or in the functions below: the value must be a declared
// enumerator.
QString toXmlValue(ChatType type) { return tableText(kChatTypeTexts[size_t(type)]); }
QString toXmlValue(ChatMessageState state) { return tableText(kStateTexts[size_t(state)]); }
QString toXmlValue(ChatMessageStatus status) { return tableText(kStatusTexts[size_t(status)]); }
QString toName(LocalSendStatus status) { return tableText(kSendNames[size_t(status)]); }

QString debugText(ChatType type) { return debug(u"ChatType", kChatTypeNames[size_t(type)]); }
QString debugText(ChatMessageState state) { return debug(u"ChatMessageState", kStateNames[size_t(state)]); }
QString debugText(ChatMessageStatus status) { return debug(u"ChatMessageStatus", kStatusNames[size_t(status)]); }
QString debugText(LocalSendStatus status) { return debug(u"LocalSendStatus", kSendNames[size_t(status)]); }

ChatType chatTypeFromXmlValue(QStringView text) {
  const int i = indexOf(kChatTypeTexts, text, Qt::CaseSensitive);
  // There is no trimming on this path, so " P2P " gives unknown.
  return i < 0 ? ChatType::unknown : ChatType(i);
}

ChatMessageState chatMessageStateFromXmlValue(QStringView text) {
  const int i = indexOf(kStateTexts, text, Qt::CaseSensitive);
  return i < 0 ? ChatMessageState::undefined : ChatMessageState(i);
}

ChatMessageStatus chatMessageStatusFromXmlValue(QStringView text) {
  const int i = indexOf(kStatusTexts, text, Qt::CaseSensitive);
  return i < 0 ? ChatMessageStatus::undefined : ChatMessageStatus(i);
}

// Keeps two cases apart that the exact form merges: "undefined" gives the undefined state, while a
// word outside the tables gives no value.
std::optional<ChatMessageState> chatMessageStateFromAny(QStringView text) {
  const int i = indexOfAnyCase(kStateTexts, kStateNames, text);
  if (i < 0) return std::nullopt;
  return ChatMessageState(i);
}

std::optional<ChatMessageStatus> chatMessageStatusFromAny(QStringView text) {
  const int i = indexOfAnyCase(kStatusTexts, kStatusNames, text);
  if (i < 0) return std::nullopt;
  return ChatMessageStatus(i);
}

// An AI bot chat is not one-to-one here, and isMultiUser refuses it too, so neither test is the
// negation of the other.
bool isOneToOne(ChatType type) { return type == ChatType::personal || type == ChatType::p2P; }

bool isMultiUser(ChatType type) {
  switch (type) {
    case ChatType::privateGroup:
    case ChatType::publicGroup:
    case ChatType::privateChannel:
    case ChatType::publicChannel:
    case ChatType::service:
      return true;
    default:
      return false;
  }
}

}  // namespace app
