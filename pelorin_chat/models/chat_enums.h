#pragma once
// The enumerations of the chat records. ChatType, ChatMessageState and
// ChatMessageStatus are stored by their service texts ("P2P", "Delivered",
// "Updated"); LocalSendStatus by member name.

#include <QString>
#include <QStringView>
#include <optional>

namespace app {

enum class ChatType { unknown, personal, p2P, privateGroup, publicGroup, privateChannel, publicChannel, service, aiBot };
enum class ChatMessageState { undefined, created, delivered, read };
enum class ChatMessageStatus { undefined, updated, deleted };
enum class LocalSendStatus { none, sending, failed };

// Service text forms: "P2P", "Delivered", "Deleted".
QString toXmlValue(ChatType type);
QString toXmlValue(ChatMessageState state);
QString toXmlValue(ChatMessageStatus status);
// Member names ("sending", "failed", "none").
QString toName(LocalSendStatus status);

// Debug texts: "ChatMessageState.read".
QString debugText(ChatType type);
QString debugText(ChatMessageState state);
QString debugText(ChatMessageStatus status);
QString debugText(LocalSendStatus status);

// Exact (case-sensitive) text forms; anything else gives unknown / undefined.
ChatType chatTypeFromXmlValue(QStringView text);
ChatMessageState chatMessageStateFromXmlValue(QStringView text);
ChatMessageStatus chatMessageStatusFromXmlValue(QStringView text);

// Realtime and push payloads: trimmed, any letter case, member names; none
// for the empty text or a word that names no member.
std::optional<ChatMessageState> chatMessageStateFromAny(QStringView text);
std::optional<ChatMessageStatus> chatMessageStatusFromAny(QStringView text);

bool isOneToOne(ChatType type);
bool isMultiUser(ChatType type);

}  // namespace app
