#pragma once
// Wire records of the messenger service's chats and messages. These live only
// while a reply is mapped; the application's own records are in models/.

#include "models/chat_enums.h"
#include "vc_app_api/vc_app_wire.h"

namespace app::vcapp {

using app::ChatMessageState;
using app::ChatMessageStatus;
using app::ChatType;

template <>
struct ChoiceTexts<ChatType> {
  static constexpr std::array<QStringView, 9> texts = {u"Unknown",        u"Personal",      u"P2P",
                                                       u"PrivateGroup",   u"PublicGroup",   u"PrivateChannel",
                                                       u"PublicChannel",  u"Service",       u"AiBot"};
};
template <>
struct ChoiceTexts<ChatMessageState> {
  static constexpr std::array<QStringView, 4> texts = {u"Undefined", u"Created", u"Delivered", u"Read"};
};
template <>
struct ChoiceTexts<ChatMessageStatus> {
  static constexpr std::array<QStringView, 3> texts = {u"Undefined", u"Updated", u"Deleted"};
};

// A named text with a numeric tag; the application writes Tag 0.
struct NameAndValue {
  static constexpr QStringView kWireName = u"NameAndValue";
  std::optional<QString> name;
  std::optional<QString> value;
  qint64 tag = 0;
  bool operator==(const NameAndValue&) const = default;
};
constexpr auto recordFields(std::type_identity<NameAndValue>) {
  return std::tuple{field(u"Name", &NameAndValue::name), field(u"Value", &NameAndValue::value),
                    field(u"Tag", &NameAndValue::tag)};
}
using NameAndValueList = QList<NameAndValue>;

struct ChatMessageReaction {
  static constexpr QStringView kWireName = u"ChatMessageReaction";
  std::optional<QString> id, messageId, symbol, name, userId;
  ApiDateTime created, updated;
};
constexpr auto recordFields(std::type_identity<ChatMessageReaction>) {
  using R = ChatMessageReaction;
  return std::tuple{field(u"Id", &R::id),         field(u"MessageId", &R::messageId), field(u"Symbol", &R::symbol),
                    field(u"Name", &R::name),     field(u"UserId", &R::userId),       field(u"Created", &R::created),
                    field(u"Updated", &R::updated)};
}

// A message as the server holds it; a forwarded message nests to any depth.
struct ChatMessage {
  static constexpr QStringView kWireName = u"ChatMessage";
  std::optional<QString> id, type, text, meta, userId;
  ChatMessageState state = ChatMessageState::undefined;
  ChatMessageStatus status = ChatMessageStatus::undefined;
  ApiDateTime created, updated;
  Nested<ChatMessage> forwardedMessage;
  std::optional<QList<ChatMessageReaction>> reactions;
  bool starred = false;
};
constexpr auto recordFields(std::type_identity<ChatMessage>) {
  using R = ChatMessage;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Type", &R::type),
                    field(u"Text", &R::text),
                    field(u"Meta", &R::meta),
                    field(u"UserId", &R::userId),
                    field(u"State", &R::state),
                    field(u"Status", &R::status),
                    field(u"Created", &R::created),
                    field(u"Updated", &R::updated),
                    field(u"ForwardedMessage", &R::forwardedMessage),
                    field(u"Reactions", &R::reactions),
                    field(u"Starred", &R::starred)};
}

struct ChatMessageInfo {
  static constexpr QStringView kWireName = u"ChatMessageInfo";
  std::optional<QString> id;
  ChatMessageState state = ChatMessageState::undefined;
  ChatMessageStatus status = ChatMessageStatus::undefined;
};
constexpr auto recordFields(std::type_identity<ChatMessageInfo>) {
  using R = ChatMessageInfo;
  return std::tuple{field(u"Id", &R::id), field(u"State", &R::state), field(u"Status", &R::status)};
}

struct ChatMessageRecipientState {
  static constexpr QStringView kWireName = u"ChatMessageRecipientState";
  std::optional<QString> userId;
  ChatMessageState state = ChatMessageState::undefined;
  ApiDateTime created;
};
constexpr auto recordFields(std::type_identity<ChatMessageRecipientState>) {
  using R = ChatMessageRecipientState;
  return std::tuple{field(u"UserId", &R::userId), field(u"State", &R::state), field(u"Created", &R::created)};
}

struct ChatUser {
  static constexpr QStringView kWireName = u"ChatUser";
  std::optional<QString> id;
  bool online = false;
};
constexpr auto recordFields(std::type_identity<ChatUser>) {
  return std::tuple{field(u"Id", &ChatUser::id), field(u"Online", &ChatUser::online)};
}

struct ChatInfo {
  static constexpr QStringView kWireName = u"ChatInfo";
  std::optional<QString> id, creator;
  ChatType type = ChatType::unknown;
  std::optional<QString> name, icon;
  bool readonly = false;
  std::optional<QList<ChatUser>> users;
  std::optional<ChatMessage> lastMessage;
  qint64 unreadCount = 0;
  qint64 unreadReactionCount = 0;
  std::optional<ApiDateTime> clearedAt;
};
constexpr auto recordFields(std::type_identity<ChatInfo>) {
  using R = ChatInfo;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Creator", &R::creator),
                    field(u"Type", &R::type),
                    field(u"Name", &R::name),
                    field(u"Icon", &R::icon),
                    field(u"Readonly", &R::readonly),
                    field(u"Users", &R::users),
                    field(u"LastMessage", &R::lastMessage),
                    field(u"UnreadCount", &R::unreadCount),
                    field(u"UnreadReactionCount", &R::unreadReactionCount),
                    nillable(u"ClearedAt", &R::clearedAt)};
}

struct UpdatedChat {
  static constexpr QStringView kWireName = u"UpdatedChat";
  std::optional<QString> id;
  std::optional<QStringList> messageIds;
  std::optional<ApiDateTime> clearedAt, deletedAt;
};
constexpr auto recordFields(std::type_identity<UpdatedChat>) {
  using R = UpdatedChat;
  return std::tuple{field(u"Id", &R::id), field(u"MessageIds", &R::messageIds),
                    nillable(u"ClearedAt", &R::clearedAt), nillable(u"DeletedAt", &R::deletedAt)};
}

struct UpdatedChats {
  static constexpr QStringView kWireName = u"UpdatedChats";
  qint64 limit = 0;
  ApiDateTime since;
  std::optional<QList<UpdatedChat>> chats;
  bool hasMore = false;
};
constexpr auto recordFields(std::type_identity<UpdatedChats>) {
  using R = UpdatedChats;
  return std::tuple{field(u"Limit", &R::limit), field(u"Since", &R::since), field(u"Chats", &R::chats),
                    field(u"HasMore", &R::hasMore)};
}

// Request record of a file message.
struct UploadInfo {
  static constexpr QStringView kWireName = u"UploadInfo";
  qint64 id = 0;
  std::optional<QString> url, name, type;
  qint64 size = 0;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<UploadInfo>) {
  using R = UploadInfo;
  return std::tuple{field(u"Id", &R::id),     field(u"Url", &R::url),   field(u"Name", &R::name),
                    field(u"Type", &R::type), field(u"Size", &R::size), field(u"Meta", &R::meta)};
}

// Request record of a shared location.
struct LocationInfo {
  static constexpr QStringView kWireName = u"LocationInfo";
  double longitude = 0, latitude = 0, accuracy = 0;
  std::optional<QString> name;
};
constexpr auto recordFields(std::type_identity<LocationInfo>) {
  using R = LocationInfo;
  return std::tuple{field(u"Longitude", &R::longitude), field(u"Latitude", &R::latitude),
                    field(u"Accuracy", &R::accuracy), field(u"Name", &R::name)};
}

struct FileUploadResponseMapping {
  static constexpr QStringView kWireName = u"FileUploadResponseMapping";
  std::optional<QString> fileId, uploadId, url, originalFilename, contentType, byteSize;
};
constexpr auto recordFields(std::type_identity<FileUploadResponseMapping>) {
  using R = FileUploadResponseMapping;
  return std::tuple{field(u"FileId", &R::fileId),
                    field(u"UploadId", &R::uploadId),
                    field(u"Url", &R::url),
                    field(u"OriginalFilename", &R::originalFilename),
                    field(u"ContentType", &R::contentType),
                    field(u"ByteSize", &R::byteSize)};
}

struct FileUploadTicket {
  static constexpr QStringView kWireName = u"FileUploadTicket";
  std::optional<QString> url, method, fieldName;
  qint64 maxBytes = 0;
  std::optional<NameAndValueList> headers, fields;
  std::optional<FileUploadResponseMapping> responseMapping;
};
constexpr auto recordFields(std::type_identity<FileUploadTicket>) {
  using R = FileUploadTicket;
  return std::tuple{field(u"Url", &R::url),         field(u"Method", &R::method),
                    field(u"FieldName", &R::fieldName), field(u"MaxBytes", &R::maxBytes),
                    field(u"Headers", &R::headers), field(u"Fields", &R::fields),
                    field(u"ResponseMapping", &R::responseMapping)};
}

struct FileDownloadTicket {
  static constexpr QStringView kWireName = u"FileDownloadTicket";
  std::optional<QString> url, method;
  std::optional<NameAndValueList> headers;
};
constexpr auto recordFields(std::type_identity<FileDownloadTicket>) {
  using R = FileDownloadTicket;
  return std::tuple{field(u"Url", &R::url), field(u"Method", &R::method), field(u"Headers", &R::headers)};
}

}  // namespace app::vcapp
