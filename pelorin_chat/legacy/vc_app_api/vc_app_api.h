/*
 * Turns a table of operations into an abstract class by macro expansion. A row gives an operation
 * name, a method name and a parenthesised parameter list; the group macros hold the rows,
 * VC_APP_OPERATIONS joins the groups, and the macro passed as X decides what a row becomes. The
 * class below passes VC_APP_PURE_METHOD, which makes a row a pure virtual method returning a task
 * of the type named after the operation plus Response. That type must therefore exist for each
 * row, and an edited row changes the interface and the classes that expand the table.
 */
#pragma once
// VcAppApi: the client of the messenger service, one asynchronous method per
// SOAP operation, named after it. The interface lets the chat store run
// against an in-memory fake; SoapVcAppApi is the one that talks to the server.
//
// The operation table below is the single list of operations and their
// arguments; the interface and every implementation are declared from it.

#include <qcorotask.h>

#include "vc_app_api/vc_app_replies.h"

namespace app::vcapp {

// X(Operation, method, (arguments))
#define VC_APP_CHAT_OPERATIONS(X)                                                                   \
  X(GetChatList, getChatList, ())                                                                   \
  X(GetChatItem, getChatItem, (QString chatId))                                                     \
  X(GetChatUpdatesAfterDate, getChatUpdatesAfterDate, (ApiDateTime date))                           \
  X(GetOrAddChat, getOrAddChat, (QString userId))                                                   \
  X(DeleteChat, deleteChat, (QString chatId))                                                       \
  X(DeleteChats, deleteChats, (QStringList chatIds))                                                \
  X(DeleteGroupChat, deleteGroupChat, (QString chatId))                                             \
  X(LeaveGroupChat, leaveGroupChat, (QString chatId))                                               \
  X(ClearChat, clearChat, (QString chatId))                                                         \
  X(CreateGroupChatWithMembers, createGroupChatWithMembers, (QString name, QStringList userIds))    \
  X(AddMembersToGroupChat, addMembersToGroupChat, (QString chatId, QStringList userIds))            \
  X(DelMembersFromGroupChat, delMembersFromGroupChat, (QString chatId, QStringList userIds))        \
  X(RenameGroupChat, renameGroupChat, (QString chatId, QString name))                               \
  X(SetChatAvatar, setChatAvatar, (QString chatId, qint64 uploadId))

// The parentheses keep a parameter list with commas together as one macro argument. Parameters are
// values, so a coroutine implementing a method owns its copies; a reference could dangle once the
// caller's temporary is gone. Several rows take a run of QStrings, four in replyChatMessage, and
// the compiler cannot notice two of them swapped. Not each row names the chat:
// setChatMessagesState and pinChatMessage, for instance, work from message ids alone. Do not put a
// line comment inside a table: the backslashes join its lines first, so the comment would swallow
// the rows after it.
#define VC_APP_MESSAGE_OPERATIONS(X)                                                                          \
  X(SendChatMessage, sendChatMessage, (QString chatId, QString text, QString uid))                            \
  X(ReplyChatMessage, replyChatMessage, (QString chatId, QString messageId, QString text, QString uid))        \
  X(ForwardChatMessage, forwardChatMessage,                                                                   \
    (QString chatId, QString messageId, QString targetChatId, std::optional<QString> text, QString uid))      \
  X(SendChatFile, sendChatFile, (QString chatId, std::optional<QString> text, UploadInfo uploadInfo, QString uid)) \
  X(SendChatLocationInfo, sendChatLocationInfo,                                                               \
    (QString chatId, std::optional<QString> text, LocationInfo locationInfo, QString uid))                    \
  X(SendChatContact, sendChatContact, (QString chatId, std::optional<QString> text, QString userId, QString uid)) \
  X(UpdateChatMessage, updateChatMessage, (QString chatId, QString messageId, QString text))                  \
  X(DeleteChatMessage, deleteChatMessage, (QString chatId, QString messageId))                                \
  X(DeleteChatMessages, deleteChatMessages, (QString chatId, QStringList messageIds))                         \
  X(SetChatMessagesState, setChatMessagesState, (QStringList messageIds, ChatMessageState state))             \
  X(GetChatMessagesInfo, getChatMessagesInfo, (QString chatId, QStringList messageIds))                       \
  X(GetChatMessageRecipientStates, getChatMessageRecipientStates, (QString messageId))                        \
  X(GetChatUnreadMessages, getChatUnreadMessages, (QString chatId))                                           \
  X(GetChatUnreadReactions, getChatUnreadReactions, (QString chatId))                                         \
  X(SetChatMessageReaction, setChatMessageReaction, (QString chatId, QString messageId, QString symbol, QString name)) \
  X(DeleteChatMessageReaction, deleteChatMessageReaction, (QString chatId, QString messageId))                \
  X(MarkReactionAsRead, markReactionAsRead, (QString chatId, QString reactionId))                             \
  X(MarkReactionsAsRead, markReactionsAsRead, (QString chatId, QStringList reactionIds))                      \
  X(PinChatMessage, pinChatMessage, (QString messageId, bool forAll))                                         \
  X(UnpinChatMessage, unpinChatMessage, (QString messageId))                                                  \
  X(GetPinnedChatMessages, getPinnedChatMessages, (QString chatId))                                           \
  X(StarChatMessage, starChatMessage, (QString messageId))                                                    \
  X(UnstarChatMessage, unstarChatMessage, (QString messageId))                                                \
  X(GetStarredChatMessages, getStarredChatMessages, (QString chatId))                                         \
  X(GetChatMessages, getChatMessages, (QString chatId, QStringList messageIds))                               \
  X(GetLastChatMessages, getLastChatMessages, (QString chatId))                                               \
  X(GetChatMessagesAfterDate, getChatMessagesAfterDate, (QString chatId, ApiDateTime date))                   \
  X(GetChatMessagesBeforeDate, getChatMessagesBeforeDate, (QString chatId, ApiDateTime date))                 \
  X(GetChatMessage, getChatMessage, (QString chatId, QString messageId))                                      \
  X(CreateUploadTicket, createUploadTicket,                                                                   \
    (QString fileName, QString contentType, qint64 byteSize, std::optional<QString> chatId))                  \
  X(CreateDownloadTicket, createDownloadTicket, (qint64 uploadId))

// The table cannot give defaults, so an optional argument is still passed, as std::nullopt when
// there is none. The replies of the three password operations, from SetAccountPassword to
// CheckAccountPasswordReset, need attemptsLeft and retryAfterSec, so a scripted reply must supply
// them. FindUser may return another user than the one searched for; its reply's userAskedFor is
// empty in that case, while info is still filled. User ids are strings in most of these rows, but
// findUserById takes a number.
#define VC_APP_PEOPLE_OPERATIONS(X)                                                                            \
  X(AuthenticateAppWithOptions, authenticateAppWithOptions,                                                    \
    (QString appId, QString appSessionId, QString login, QString authHash, ApiSessionOptions options))         \
  X(AssignSessionLocale, assignSessionLocale, (qint64 lcid))                                                   \
  X(GetAccountInfo, getAccountInfo, ())                                                                        \
  X(SetAccountMeta, setAccountMeta, (QString value))                                                           \
  X(SetAccountName, setAccountName, (QString name))                                                            \
  X(SetAccountAvatar, setAccountAvatar, (qint64 uploadId))                                                     \
  X(DeleteAccountAvatar, deleteAccountAvatar, ())                                                              \
  X(SetAccountPassword, setAccountPassword, (std::optional<QString> oldPassword, QString newPassword))         \
  X(ResetAccountPassword, resetAccountPassword, (QString taskId, QString newPassword))                         \
  X(CheckAccountPasswordReset, checkAccountPasswordReset, (std::optional<QString> taskId))                     \
  X(GetContactList, getContactList, ())                                                                        \
  X(GetContact, getContact, (QString userId))                                                                  \
  X(AddContact, addContact, (QString userId, QString name))                                                    \
  X(DeleteContact, deleteContact, (QString userId))                                                            \
  X(RenameContact, renameContact, (QString userId, QString name))                                              \
  X(StarContact, starContact, (QString userId))                                                                \
  X(UnstarContact, unstarContact, (QString userId))                                                            \
  X(ReorderStarredContacts, reorderStarredContacts, (QList<ContactPosition> list))                             \
  X(BlockUser, blockUser, (QString userId))                                                                    \
  X(UnblockUser, unblockUser, (QString userId))                                                                \
  X(GetBlockedUserList, getBlockedUserList, ())                                                                \
  X(ReportUser, reportUser, (QString userId, QString email, QString report))                                   \
  X(FindUser, findUser, (QString search))                                                                      \
  X(FindUserById, findUserById, (qint64 userId))                                                               \
  X(DecodeUserInfo, decodeUserInfo, (QString encoded))                                                         \
  X(GetUserIdByInternalId, getUserIdByInternalId, (qint64 internalId))                                         \
  X(GetLastActivityDate, getLastActivityDate, (QString userId))                                                \
  X(SubscribeWithMeta, subscribeWithMeta, (QString pushServiceUserId, qint64 locale, NameAndValueList meta))   \
  X(Unsubscribe, unsubscribe, (QString pushServiceUserId))                                                     \
  X(ProcessApplicationLink, processApplicationLink, (QString link))                                            \
  X(UseQrCode, useQrCode, (QString uri))

// The calls that answer or withdraw an invite, such as acceptInvite and cancelInvite, name the
// room, while deleteInvite takes the id of the invite itself. History is read in pages:
// getHistoryFirstPage takes nothing, and getHistoryNextPage continues from a date. In
// getLinkToRoomWithInvite the room is optional, but the transport, address and name after it are
// three plain strings whose order the compiler cannot check. The options in a JoinRoom reply may
// be absent, so test them before use.
#define VC_APP_ROOM_OPERATIONS(X)                                                                              \
  X(CreateRoom, createRoom, ())                                                                                \
  X(CreateRoomAndInviteOne, createRoomAndInviteOne, (QString userId, std::optional<QString> media))            \
  X(CreateRoomAndInviteMany, createRoomAndInviteMany, (QStringList userIds, std::optional<QString> media))     \
  X(JoinRoom, joinRoom, (QString roomId))                                                                      \
  X(ExitRoom, exitRoom, (QString roomId))                                                                      \
  X(InviteOne, inviteOne, (QString roomId, QString userId))                                                    \
  X(AcceptInvite, acceptInvite, (QString roomId))                                                              \
  X(DeclineInvite, declineInvite, (QString roomId))                                                            \
  X(BusyInvite, busyInvite, (QString roomId))                                                                  \
  X(CancelInvite, cancelInvite, (QString roomId))                                                              \
  X(RejectInvite, rejectInvite, (QString roomId))                                                              \
  X(GetLinkToRoom, getLinkToRoom, (QString roomId))                                                            \
  X(GetLinkToRoomWithInvite, getLinkToRoomWithInvite,                                                          \
    (std::optional<QString> roomId, QString transport, QString address, QString name))                         \
  X(GetHistoryFirstPage, getHistoryFirstPage, ())                                                              \
  X(GetHistoryNextPage, getHistoryNextPage, (ApiDateTime dateFrom))                                            \
  X(DeleteCall, deleteCall, (std::optional<QString> roomId))                                                   \
  X(DeleteInvite, deleteInvite, (std::optional<QString> inviteId))                                             \
  X(DeleteHistory, deleteHistory, ())

// Operations are paged by id. Against the devserver, getOperationListBeforeId(0) starts from the
// newest; with four operations, asking before the second newest returns the two older ones, and
// asking after the third newest returns the two newer ones, newest first. An invoice that is paid
// or rejected is no longer open, and paying it again gives result 131 and moves nothing. A purse
// of std::nullopt leaves the choice to the service. Nothing in a row marks it as moving money, so
// a new row that does must also be known to isMoneyMovingOperation.
#define VC_APP_WALLET_OPERATIONS(X)                                                                            \
  X(GetPursesExt, getPursesExt, ())                                                                            \
  X(GetPurseViewUiList, getPurseViewUiList, ())                                                                \
  X(GetCurrencyList, getCurrencyList, ())                                                                      \
  X(GetOperationListAfterId, getOperationListAfterId, (qint64 id))                                             \
  X(GetOperationListBeforeId, getOperationListBeforeId, (qint64 id))                                           \
  X(MarkOperationAsRead, markOperationAsRead, (qint64 id))                                                     \
  X(GetUnpaidInvoiceList, getUnpaidInvoiceList, ())                                                            \
  X(PayInvoice, payInvoice, (qint64 id))                                                                       \
  X(RejectInvoice, rejectInvoice, (qint64 id))                                                                 \
  X(SendInvoice, sendInvoice,                                                                                  \
    (QString userId, double amount, std::optional<QString> purseFor, std::optional<QString> description))      \
  X(SendFunds, sendFunds,                                                                                      \
    (QString userId, double amount, std::optional<QString> purseFrom, std::optional<QString> description))     \
  X(TopupPurseViaKestal, topupPurseViaKestal, (QString kestalNumber, QString kestalCode))                      \
  X(GetCryptoPurseTopupInfoList, getCryptoPurseTopupInfoList, (FxCurrencyType currency))

// The calls form a sequence. StartWizard returns the wizardId that the other three carry;
// UpdatePage reports a changed field that has causesUpdate set and returns the page anew;
// SubmitPage moves on, or returns the same page with an error; FinishWizard ends it, after which
// the id is no longer found. A wizard of one page goes straight from start to finish. Each method
// takes one input record, so a new input field leaves the signatures of the methods as they are.
#define VC_APP_WIZARD_OPERATIONS(X)                                   \
  X(StartWizard, startWizard, (StartInput input))                     \
  X(UpdatePage, updatePage, (UpdateInput input))                      \
  X(SubmitPage, submitPage, (SubmitInput input))                      \
  X(FinishWizard, finishWizard, (FinishInput input))

// Passes the same X to each group, in the order that the declarations then follow. A new group
// must be added here, or its operations are silently left out of the interface. An operation
// belongs in one group only, since a second row with the same method and parameters would declare
// the method twice and not compile.
#define VC_APP_OPERATIONS(X)    \
  VC_APP_CHAT_OPERATIONS(X)     \
  VC_APP_MESSAGE_OPERATIONS(X)  \
  VC_APP_PEOPLE_OPERATIONS(X)   \
  VC_APP_ROOM_OPERATIONS(X)     \
  VC_APP_WALLET_OPERATIONS(X)   \
  VC_APP_WIZARD_OPERATIONS(X)

// Declares one method per operation; suffix is "= 0" or "override".
#define VC_APP_DECLARE_METHOD(Op, method, params, suffix) virtual QCoro::Task<Op##Response> method params suffix;
// For example, the DeleteChat row becomes "virtual QCoro::Task<DeleteChatResponse> deleteChat
// (QString chatId) = 0;". The parameter list brings its own parentheses, so it simply follows the
// method name. The operation name is macro-expanded on its way through here, before Response is
// pasted on, so it must not also be the name of a macro.
#define VC_APP_PURE_METHOD(Op, method, params) VC_APP_DECLARE_METHOD(Op, method, params, = 0)
// For the body of a class derived from VcAppApi, as VC_APP_OPERATIONS(VC_APP_OVERRIDE_METHOD) in
// its public part. It only declares the methods: each still needs a definition whose parameters
// match the row, so changing a row's types makes the old definition fail to compile.
#define VC_APP_OVERRIDE_METHOD(Op, method, params) VC_APP_DECLARE_METHOD(Op, method, params, override)

// A class derived from this one stays abstract until it overrides the method of each row. The
// result arrives through the returned task, and so do errors: with SoapVcAppApi, a reply whose
// required element is missing or malformed throws to whoever awaits the task, while an absent
// optional record is just an empty optional in the response. Callers therefore handle both.
class VcAppApi {
 public:
  // Virtual, so that an implementation can be destroyed through a pointer to the interface.
  virtual ~VcAppApi() = default;
  VC_APP_OPERATIONS(VC_APP_PURE_METHOD)
};

// SendFunds, SendInvoice, PayInvoice, RejectInvoice and TopupPurseViaKestal
// move money: the web-service base sends them once (isMoneyMovingOperation),
// and a transport failure is MoneyOutcomeUnknownError, after which the caller
// refreshes.

// Names of every operation in table order.
QStringList vcAppOperationNames();

}  // namespace app::vcapp
