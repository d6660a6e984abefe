#pragma once
// Wire records of accounts, contacts, users, links, call rooms and the call
// history.

#include "vc_app_api/vc_app_chat_records.h"

namespace app::vcapp {

// ---- rooms ---------------------------------------------------------------------

struct WssServer {
  static constexpr QStringView kWireName = u"WssServer";
  std::optional<QString> url, token;
};
constexpr auto recordFields(std::type_identity<WssServer>) {
  return std::tuple{field(u"Url", &WssServer::url), field(u"Token", &WssServer::token)};
}

struct IceServer {
  static constexpr QStringView kWireName = u"IceServer";
  std::optional<QString> url, userName, credential;
};
constexpr auto recordFields(std::type_identity<IceServer>) {
  return std::tuple{field(u"Url", &IceServer::url), field(u"UserName", &IceServer::userName),
                    field(u"Credential", &IceServer::credential)};
}

struct ConnectOptions {
  static constexpr QStringView kWireName = u"ConnectOptions";
  std::optional<WssServer> wssServer;
  std::optional<QList<IceServer>> iceServers;
  qint64 callTimeout = 0;
};
constexpr auto recordFields(std::type_identity<ConnectOptions>) {
  using R = ConnectOptions;
  return std::tuple{field(u"WssServer", &R::wssServer), field(u"IceServers", &R::iceServers),
                    field(u"CallTimeout", &R::callTimeout)};
}

struct CallMember {
  static constexpr QStringView kWireName = u"CallMember";
  std::optional<QString> id, name, avatar;
};
constexpr auto recordFields(std::type_identity<CallMember>) {
  return std::tuple{field(u"Id", &CallMember::id), field(u"Name", &CallMember::name),
                    field(u"Avatar", &CallMember::avatar)};
}

struct Call {
  static constexpr QStringView kWireName = u"Call";
  std::optional<QString> roomId, media;
  bool incoming = false;
  ApiDateTime created, updated;
  std::optional<CallMember> contact;
  std::optional<QList<CallMember>> members;
};
constexpr auto recordFields(std::type_identity<Call>) {
  using R = Call;
  return std::tuple{field(u"RoomId", &R::roomId),   field(u"Media", &R::media),     field(u"Incoming", &R::incoming),
                    field(u"Created", &R::created), field(u"Updated", &R::updated), field(u"Contact", &R::contact),
                    field(u"Members", &R::members)};
}

enum class InviteTransport { unknown, sms, email, contact, application };
template <>
struct ChoiceTexts<InviteTransport> {
  static constexpr std::array<QStringView, 5> texts = {u"Unknown", u"Sms", u"Email", u"Contact", u"Application"};
};

struct Invite {
  static constexpr QStringView kWireName = u"Invite";
  std::optional<QString> id, roomId, address, name;
  InviteTransport transport = InviteTransport::unknown;
  // "Pending", "Accepted", "Expired" or "Deleted"; any text is accepted.
  QString state;
  ApiDateTime created, updated;
};
constexpr auto recordFields(std::type_identity<Invite>) {
  using R = Invite;
  return std::tuple{field(u"Id", &R::id),           field(u"RoomId", &R::roomId),   field(u"Address", &R::address),
                    field(u"Name", &R::name),       field(u"Transport", &R::transport), field(u"State", &R::state),
                    field(u"Created", &R::created), field(u"Updated", &R::updated)};
}

// Any text other than "Call" is an invite entry.
enum class HistoryRecordKind { invite, call };
template <>
struct ChoiceTexts<HistoryRecordKind> {
  static constexpr std::array<QStringView, 2> texts = {u"Invite", u"Call"};
};

struct HistoryRecord {
  static constexpr QStringView kWireName = u"HistoryRecord";
  HistoryRecordKind kind = HistoryRecordKind::invite;
  std::optional<QString> text, hint, icon;
  ApiDateTime date;
  std::optional<Call> call;
  std::optional<Invite> invite;
};
constexpr auto recordFields(std::type_identity<HistoryRecord>) {
  using R = HistoryRecord;
  return std::tuple{field(u"Kind", &R::kind), field(u"Text", &R::text), field(u"Hint", &R::hint),
                    field(u"Icon", &R::icon), field(u"Date", &R::date), field(u"Call", &R::call),
                    field(u"Invite", &R::invite)};
}

// ---- users and contacts -----------------------------------------------------------

struct UserInfo {
  static constexpr QStringView kWireName = u"UserInfo";
  std::optional<QString> id, name, avatar;
  bool hasApp = false, hasMeInContacts = false, isTester = false;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<UserInfo>) {
  using R = UserInfo;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Name", &R::name),
                    field(u"Avatar", &R::avatar),
                    field(u"HasApp", &R::hasApp),
                    field(u"HasMeInContacts", &R::hasMeInContacts),
                    field(u"IsTester", &R::isTester),
                    field(u"Meta", &R::meta)};
}

struct ContactInfo {
  static constexpr QStringView kWireName = u"ContactInfo";
  std::optional<QString> id, name;
  ApiDateTime created, updated;
  bool isFavorite = false;
  std::optional<QString> avatar;
  bool hasApp = false, hasMeInContacts = false;
  qint64 position = 0;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<ContactInfo>) {
  using R = ContactInfo;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Name", &R::name),
                    field(u"Created", &R::created),
                    field(u"Updated", &R::updated),
                    field(u"IsFavorite", &R::isFavorite),
                    field(u"Avatar", &R::avatar),
                    field(u"HasApp", &R::hasApp),
                    field(u"HasMeInContacts", &R::hasMeInContacts),
                    field(u"Position", &R::position),
                    field(u"Meta", &R::meta)};
}

// Request record: one favourite's place.
struct ContactPosition {
  static constexpr QStringView kWireName = u"ContactPosition";
  QString id;
  qint64 value = 0;
};
constexpr auto recordFields(std::type_identity<ContactPosition>) {
  return std::tuple{field(u"Id", &ContactPosition::id), field(u"Value", &ContactPosition::value)};
}

struct PublicUserInfo {
  static constexpr QStringView kWireName = u"PublicUserInfo";
  qint64 id = 0;
  std::optional<QString> name, nick, icon;
};
constexpr auto recordFields(std::type_identity<PublicUserInfo>) {
  using R = PublicUserInfo;
  return std::tuple{field(u"Id", &R::id), field(u"Name", &R::name), field(u"Nick", &R::nick),
                    field(u"Icon", &R::icon)};
}

struct ResultMessage {
  static constexpr QStringView kWireName = u"ResultMessage";
  std::optional<QString> title, text, iconUrl, infoUrl;
  bool modal = false;
  std::optional<QString> tag;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<ResultMessage>) {
  using R = ResultMessage;
  return std::tuple{field(u"Title", &R::title),     field(u"Text", &R::text), field(u"IconUrl", &R::iconUrl),
                    field(u"InfoUrl", &R::infoUrl), field(u"Modal", &R::modal), field(u"Tag", &R::tag),
                    field(u"Meta", &R::meta)};
}

enum class ApplicationLinkKind { unknown, joinRoom, showUser, showMessage };
template <>
struct ChoiceTexts<ApplicationLinkKind> {
  static constexpr std::array<QStringView, 4> texts = {u"Unknown", u"JoinRoom", u"ShowUser", u"ShowMessage"};
};

struct ApplicationLinkAction {
  static constexpr QStringView kWireName = u"ApplicationLinkAction";
  ApplicationLinkKind kind = ApplicationLinkKind::unknown;
  std::optional<QString> roomId, userId;
  std::optional<ResultMessage> message;
  std::optional<ConnectOptions> options;
};
constexpr auto recordFields(std::type_identity<ApplicationLinkAction>) {
  using R = ApplicationLinkAction;
  return std::tuple{field(u"Kind", &R::kind), field(u"RoomId", &R::roomId), field(u"UserId", &R::userId),
                    field(u"Message", &R::message), field(u"Options", &R::options)};
}

enum class ApiSessionReason { signIn };
template <>
struct ChoiceTexts<ApiSessionReason> {
  static constexpr std::array<QStringView, 1> texts = {u"SignIn"};
};

// Request record of AuthenticateAppWithOptions; every element is written.
struct ApiSessionOptions {
  static constexpr QStringView kWireName = u"ApiSessionOptions";
  qint64 locale = 0;
  qint64 version = 0;
  ApiSessionReason reason = ApiSessionReason::signIn;
  QString deviceId;
  QString tag;
  NameAndValueList meta;
};
constexpr auto recordFields(std::type_identity<ApiSessionOptions>) {
  using R = ApiSessionOptions;
  return std::tuple{field(u"Locale", &R::locale),     field(u"Version", &R::version), field(u"Reason", &R::reason),
                    field(u"DeviceId", &R::deviceId), field(u"Tag", &R::tag),         field(u"Meta", &R::meta)};
}

}  // namespace app::vcapp
