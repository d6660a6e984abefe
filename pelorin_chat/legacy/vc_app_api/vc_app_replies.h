#pragma once
// The reply record of every messenger-service operation, named after the
// operation with "Response" appended. `result` is the operation's result code
// (always 0 once a record reaches its caller); the other fields follow the
// reply element's children.

#include "vc_app_api/vc_app_wallet_records.h"
#include "vc_app_api/vc_app_wizard_records.h"

namespace app::vcapp {

// A reply with only the result code.
#define VC_APP_REPLY0(Op)                                                  \
  struct Op##Response {                                                    \
    static constexpr QStringView kWireName = u"" #Op "Response";           \
    qint64 result = 0;                                                     \
  };                                                                       \
  constexpr auto recordFields(std::type_identity<Op##Response>) { return std::tuple{}; }

// A reply with one field after the result code.
#define VC_APP_REPLY1(Op, Type, member)                                    \
  struct Op##Response {                                                    \
    static constexpr QStringView kWireName = u"" #Op "Response";           \
    qint64 result = 0;                                                     \
    Type member;                                                           \
  };                                                                       \
  constexpr auto recordFields(std::type_identity<Op##Response>) {          \
    return std::tuple{field(u"" #member, &Op##Response::member)};          \
  }

using ChatInfoList = std::optional<QList<ChatInfo>>;
using MessageList = std::optional<QList<ChatMessage>>;
using OptionalText = std::optional<QString>;

// ---- chats ----
VC_APP_REPLY1(GetChatList, ChatInfoList, list)
VC_APP_REPLY1(GetChatItem, std::optional<ChatInfo>, info)
VC_APP_REPLY1(GetChatUpdatesAfterDate, std::optional<UpdatedChats>, response)
VC_APP_REPLY1(GetOrAddChat, std::optional<ChatInfo>, chat)
VC_APP_REPLY0(DeleteChat)
VC_APP_REPLY0(DeleteChats)
VC_APP_REPLY0(DeleteGroupChat)
VC_APP_REPLY0(LeaveGroupChat)
VC_APP_REPLY0(ClearChat)
VC_APP_REPLY1(CreateGroupChatWithMembers, std::optional<ChatInfo>, chat)
VC_APP_REPLY1(AddMembersToGroupChat, std::optional<ChatInfo>, chat)
VC_APP_REPLY1(DelMembersFromGroupChat, std::optional<ChatInfo>, chat)
VC_APP_REPLY1(RenameGroupChat, std::optional<ChatInfo>, chat)
VC_APP_REPLY1(SetChatAvatar, OptionalText, url)

// ---- messages ----
VC_APP_REPLY1(SendChatMessage, std::optional<ChatMessage>, message)
VC_APP_REPLY1(ReplyChatMessage, std::optional<ChatMessage>, message)
VC_APP_REPLY1(ForwardChatMessage, std::optional<ChatMessage>, message)
VC_APP_REPLY1(SendChatFile, std::optional<ChatMessage>, message)
VC_APP_REPLY1(SendChatLocationInfo, std::optional<ChatMessage>, message)
VC_APP_REPLY1(SendChatContact, std::optional<ChatMessage>, message)
VC_APP_REPLY1(UpdateChatMessage, std::optional<ChatMessage>, message)
VC_APP_REPLY0(DeleteChatMessage)
VC_APP_REPLY0(DeleteChatMessages)
VC_APP_REPLY0(SetChatMessagesState)
VC_APP_REPLY1(GetChatMessagesInfo, std::optional<QList<ChatMessageInfo>>, list)
VC_APP_REPLY1(GetChatMessageRecipientStates, std::optional<QList<ChatMessageRecipientState>>, list)
VC_APP_REPLY1(GetChatUnreadMessages, MessageList, list)
VC_APP_REPLY1(GetChatUnreadReactions, std::optional<QList<ChatMessageReaction>>, list)
VC_APP_REPLY1(SetChatMessageReaction, std::optional<ChatMessage>, message)
VC_APP_REPLY1(DeleteChatMessageReaction, std::optional<ChatMessage>, message)
VC_APP_REPLY0(MarkReactionAsRead)
VC_APP_REPLY0(MarkReactionsAsRead)
VC_APP_REPLY0(PinChatMessage)
VC_APP_REPLY0(UnpinChatMessage)
VC_APP_REPLY1(GetPinnedChatMessages, MessageList, list)
VC_APP_REPLY0(StarChatMessage)
VC_APP_REPLY0(UnstarChatMessage)
VC_APP_REPLY1(GetStarredChatMessages, MessageList, list)
VC_APP_REPLY1(GetChatMessages, MessageList, list)
VC_APP_REPLY1(GetLastChatMessages, MessageList, list)
VC_APP_REPLY1(GetChatMessagesAfterDate, MessageList, list)
VC_APP_REPLY1(GetChatMessagesBeforeDate, MessageList, list)
VC_APP_REPLY1(GetChatMessage, std::optional<ChatMessage>, message)
VC_APP_REPLY1(CreateUploadTicket, std::optional<FileUploadTicket>, ticket)
VC_APP_REPLY1(CreateDownloadTicket, std::optional<FileDownloadTicket>, ticket)

// ---- account ----
VC_APP_REPLY0(AuthenticateAppWithOptions)
VC_APP_REPLY0(AssignSessionLocale)
struct GetAccountInfoResponse {
  static constexpr QStringView kWireName = u"GetAccountInfoResponse";
  qint64 result = 0;
  std::optional<UserInfo> info;
  qint64 internalId = 0;
  std::optional<QStringList> roles;
};
constexpr auto recordFields(std::type_identity<GetAccountInfoResponse>) {
  using R = GetAccountInfoResponse;
  return std::tuple{field(u"info", &R::info), field(u"internalId", &R::internalId), field(u"roles", &R::roles)};
}
VC_APP_REPLY1(SetAccountMeta, std::optional<UserInfo>, info)
VC_APP_REPLY1(SetAccountName, std::optional<UserInfo>, info)
VC_APP_REPLY1(SetAccountAvatar, OptionalText, url)
VC_APP_REPLY0(DeleteAccountAvatar)

// The password replies: attemptsLeft and retryAfterSec must be present.
struct PasswordReply {
  qint64 result = 0;
  std::optional<UserInfo> info;
  qint64 attemptsLeft = 0;
  qint64 retryAfterSec = 0;
};
struct SetAccountPasswordResponse : PasswordReply {
  static constexpr QStringView kWireName = u"SetAccountPasswordResponse";
};
struct ResetAccountPasswordResponse : PasswordReply {
  static constexpr QStringView kWireName = u"ResetAccountPasswordResponse";
};
constexpr auto recordFields(std::type_identity<SetAccountPasswordResponse>) {
  using R = PasswordReply;
  return std::tuple{field(u"info", &R::info), field(u"attemptsLeft", &R::attemptsLeft),
                    field(u"retryAfterSec", &R::retryAfterSec)};
}
constexpr auto recordFields(std::type_identity<ResetAccountPasswordResponse>) {
  return recordFields(std::type_identity<SetAccountPasswordResponse>{});
}
struct CheckAccountPasswordResetResponse {
  static constexpr QStringView kWireName = u"CheckAccountPasswordResetResponse";
  qint64 result = 0;
  qint64 attemptsLeft = 0;
  qint64 retryAfterSec = 0;
};
constexpr auto recordFields(std::type_identity<CheckAccountPasswordResetResponse>) {
  using R = CheckAccountPasswordResetResponse;
  return std::tuple{field(u"attemptsLeft", &R::attemptsLeft), field(u"retryAfterSec", &R::retryAfterSec)};
}

// ---- contacts ----
VC_APP_REPLY1(GetContactList, std::optional<QList<ContactInfo>>, list)
VC_APP_REPLY1(GetContact, std::optional<ContactInfo>, info)
VC_APP_REPLY1(AddContact, std::optional<ContactInfo>, info)
VC_APP_REPLY0(DeleteContact)
VC_APP_REPLY1(RenameContact, std::optional<ContactInfo>, info)
VC_APP_REPLY1(StarContact, std::optional<ContactInfo>, info)
VC_APP_REPLY1(UnstarContact, std::optional<ContactInfo>, info)
VC_APP_REPLY0(ReorderStarredContacts)
VC_APP_REPLY1(BlockUser, std::optional<ResultMessage>, message)
VC_APP_REPLY1(UnblockUser, std::optional<ResultMessage>, message)
VC_APP_REPLY1(GetBlockedUserList, std::optional<QList<UserInfo>>, list)
VC_APP_REPLY1(ReportUser, std::optional<ResultMessage>, message)

// ---- users, push, links ----
// `info` is the reply as read; userAskedFor() gives it only when its id is
// the one searched for (trimmed, any letter case), so that a reply about
// some other user is never taken for the requested one.
struct FindUserResponse {
  static constexpr QStringView kWireName = u"FindUserResponse";
  qint64 result = 0;
  std::optional<UserInfo> info;
  QString requested;  // the search text sent
  std::optional<UserInfo> userAskedFor() const;
};
constexpr auto recordFields(std::type_identity<FindUserResponse>) {
  return std::tuple{field(u"info", &FindUserResponse::info)};
}
VC_APP_REPLY1(FindUserById, std::optional<UserInfo>, info)
VC_APP_REPLY1(DecodeUserInfo, std::optional<PublicUserInfo>, info)
VC_APP_REPLY1(GetUserIdByInternalId, OptionalText, userId)
struct GetLastActivityDateResponse {
  static constexpr QStringView kWireName = u"GetLastActivityDateResponse";
  qint64 result = 0;
  ApiDateTime date;
  bool isOnline = false;
};
constexpr auto recordFields(std::type_identity<GetLastActivityDateResponse>) {
  return std::tuple{field(u"date", &GetLastActivityDateResponse::date),
                    field(u"isOnline", &GetLastActivityDateResponse::isOnline)};
}
VC_APP_REPLY1(SubscribeWithMeta, std::optional<NameAndValueList>, settings)
VC_APP_REPLY0(Unsubscribe)
VC_APP_REPLY1(ProcessApplicationLink, std::optional<ApplicationLinkAction>, action)
VC_APP_REPLY1(UseQrCode, std::optional<ResultMessage>, message)

// ---- rooms, invites, call history ----
VC_APP_REPLY1(CreateRoom, OptionalText, roomId)
struct RoomAndOptionsReply {
  qint64 result = 0;
  std::optional<QString> roomId;
  std::optional<ConnectOptions> options;
};
struct CreateRoomAndInviteOneResponse : RoomAndOptionsReply {
  static constexpr QStringView kWireName = u"CreateRoomAndInviteOneResponse";
};
struct CreateRoomAndInviteManyResponse : RoomAndOptionsReply {
  static constexpr QStringView kWireName = u"CreateRoomAndInviteManyResponse";
};
constexpr auto roomAndOptionsFields() {
  using R = RoomAndOptionsReply;
  return std::tuple{field(u"roomId", &R::roomId), field(u"options", &R::options)};
}
constexpr auto recordFields(std::type_identity<CreateRoomAndInviteOneResponse>) { return roomAndOptionsFields(); }
constexpr auto recordFields(std::type_identity<CreateRoomAndInviteManyResponse>) { return roomAndOptionsFields(); }
VC_APP_REPLY1(JoinRoom, std::optional<ConnectOptions>, options)
VC_APP_REPLY0(ExitRoom)
VC_APP_REPLY0(InviteOne)
VC_APP_REPLY1(AcceptInvite, std::optional<ConnectOptions>, options)
VC_APP_REPLY0(DeclineInvite)
VC_APP_REPLY0(BusyInvite)
VC_APP_REPLY0(CancelInvite)
VC_APP_REPLY0(RejectInvite)
struct LinkReply {
  qint64 result = 0;
  std::optional<QString> link, subj, body;
};
struct GetLinkToRoomResponse : LinkReply {
  static constexpr QStringView kWireName = u"GetLinkToRoomResponse";
};
struct GetLinkToRoomWithInviteResponse : LinkReply {
  static constexpr QStringView kWireName = u"GetLinkToRoomWithInviteResponse";
};
constexpr auto linkReplyFields() {
  return std::tuple{field(u"link", &LinkReply::link), field(u"subj", &LinkReply::subj),
                    field(u"body", &LinkReply::body)};
}
constexpr auto recordFields(std::type_identity<GetLinkToRoomResponse>) { return linkReplyFields(); }
constexpr auto recordFields(std::type_identity<GetLinkToRoomWithInviteResponse>) { return linkReplyFields(); }
VC_APP_REPLY1(GetHistoryFirstPage, std::optional<QList<HistoryRecord>>, list)
VC_APP_REPLY1(GetHistoryNextPage, std::optional<QList<HistoryRecord>>, list)
VC_APP_REPLY0(DeleteCall)
VC_APP_REPLY0(DeleteInvite)
VC_APP_REPLY0(DeleteHistory)

// ---- wallet ----
VC_APP_REPLY1(GetPursesExt, std::optional<QList<PurseDescExt>>, purses)
VC_APP_REPLY1(GetPurseViewUiList, std::optional<QList<PurseViewUi>>, list)
VC_APP_REPLY1(GetCurrencyList, std::optional<QList<CurrencyDesc>>, items)
VC_APP_REPLY1(GetOperationListAfterId, std::optional<QList<OperationDescEx>>, operations)
VC_APP_REPLY1(GetOperationListBeforeId, std::optional<QList<OperationDescEx>>, operations)
VC_APP_REPLY0(MarkOperationAsRead)
VC_APP_REPLY1(GetUnpaidInvoiceList, std::optional<QList<InvoiceDescEx>>, invoices)
VC_APP_REPLY1(PayInvoice, qint64, tranId)
VC_APP_REPLY0(RejectInvoice)
VC_APP_REPLY1(SendInvoice, qint64, id)
VC_APP_REPLY0(SendFunds)
VC_APP_REPLY0(TopupPurseViaKestal)
VC_APP_REPLY1(GetCryptoPurseTopupInfoList, std::optional<QList<CryptoPurseTopupInfo>>, list)

// ---- form wizard ----
VC_APP_REPLY1(StartWizard, std::optional<StartOutput>, output)
VC_APP_REPLY1(UpdatePage, std::optional<UpdateOutput>, output)
VC_APP_REPLY1(SubmitPage, std::optional<SubmitOutput>, output)
VC_APP_REPLY1(FinishWizard, std::optional<FinishOutput>, output)

#undef VC_APP_REPLY0
#undef VC_APP_REPLY1

}  // namespace app::vcapp
