/*
 * Turns each typed chat operation into one request: the method builds a body, puts its parameters
 * there under their own names, and hands it to call, whose template argument is the response type
 * to await. The methods are not coroutines themselves; the body is complete before call is
 * entered, and the caller gets call's task back unchanged. They keep no state between calls and do
 * no checking, so empty ids or lists go on as given. Values the caller may not choose, such as
 * page limits, are added with fixed. Besides the requests, the code lists the operation names and
 * matches a found user against the id asked for.
 */
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp {

using QCoro::Task;

QStringList vcAppOperationNames() {
// VC_APP_OPERATIONS applies this macro to its entries, and #Op turns the operation's name into
// text, so a new entry appears in the result by itself. The method and params arguments are
// ignored here, and the comma after the last name is allowed in a braced list.
#define VC_APP_NAME(Op, method, params) QStringLiteral(#Op),
  return {VC_APP_OPERATIONS(VC_APP_NAME)};
#undef VC_APP_NAME
}

// Gives the user only when the reply's id equals the requested one, ignoring outer spaces and
// letter case: " AB12 " accepts "ab12". A reply without info or id gives nullopt, so callers need
// not tell "nobody" from "somebody else".
std::optional<UserInfo> FindUserResponse::userAskedFor() const {
  if (!info || !info->id) return std::nullopt;
  const QString wanted = requested.trimmed();
  // Without the isEmpty test a blank request would match a reply whose id is blank too.
  if (wanted.isEmpty() || info->id->trimmed().compare(wanted, Qt::CaseInsensitive) != 0) return std::nullopt;
  return info;
}

// ---- chats ----

Task<GetChatListResponse> SoapVcAppApi::getChatList() { return call<GetChatListResponse>(body()); }
Task<GetChatItemResponse> SoapVcAppApi::getChatItem(QString chatId) {
  return call<GetChatItemResponse>(body().put(u"chatId", chatId));
}
Task<GetChatUpdatesAfterDateResponse> SoapVcAppApi::getChatUpdatesAfterDate(ApiDateTime date) {
  // The limit is constant and the signature has no parameter for it, so a caller that wants
  // further updates can vary just the date.
  return call<GetChatUpdatesAfterDateResponse>(body().put(u"date", date).fixed(u"limit", u"100"));
}
// Takes a user's id, not a chat's, unlike the chat operations below; the chat has to be read from
// the response.
Task<GetOrAddChatResponse> SoapVcAppApi::getOrAddChat(QString userId) {
  return call<GetOrAddChatResponse>(body().put(u"userId", userId));
}
Task<DeleteChatResponse> SoapVcAppApi::deleteChat(QString chatId) {
  return call<DeleteChatResponse>(body().put(u"chatId", chatId));
}
Task<DeleteChatsResponse> SoapVcAppApi::deleteChats(QStringList chatIds) {
  // The whole list travels in one request, so there is one response for all the chats and not one
  // for each.
  return call<DeleteChatsResponse>(body().put(u"chatIds", chatIds));
}
Task<DeleteGroupChatResponse> SoapVcAppApi::deleteGroupChat(QString chatId) {
  return call<DeleteGroupChatResponse>(body().put(u"chatId", chatId));
}
Task<LeaveGroupChatResponse> SoapVcAppApi::leaveGroupChat(QString chatId) {
  return call<LeaveGroupChatResponse>(body().put(u"chatId", chatId));
}
Task<ClearChatResponse> SoapVcAppApi::clearChat(QString chatId) {
  return call<ClearChatResponse>(body().put(u"chatId", chatId));
}
// Groups made through this method are requested as private: isPrivate is a constant, and a caller
// has no way to ask for another kind.
Task<CreateGroupChatWithMembersResponse> SoapVcAppApi::createGroupChatWithMembers(QString name, QStringList userIds) {
  return call<CreateGroupChatWithMembersResponse>(
      body().put(u"name", name).fixed(u"isPrivate", u"true").put(u"userIds", userIds));
}
Task<AddMembersToGroupChatResponse> SoapVcAppApi::addMembersToGroupChat(QString chatId, QStringList userIds) {
  return call<AddMembersToGroupChatResponse>(body().put(u"chatId", chatId).put(u"userIds", userIds));
}
// Mirrors addMembersToGroupChat with the same two keys. To take the current user out there is the
// separate leaveGroupChat, which needs no user id.
Task<DelMembersFromGroupChatResponse> SoapVcAppApi::delMembersFromGroupChat(QString chatId, QStringList userIds) {
  return call<DelMembersFromGroupChatResponse>(body().put(u"chatId", chatId).put(u"userIds", userIds));
}
Task<RenameGroupChatResponse> SoapVcAppApi::renameGroupChat(QString chatId, QString name) {
  return call<RenameGroupChatResponse>(body().put(u"chatId", chatId).put(u"name", name));
}
// Refers to the picture by its upload number, so the upload must exist before this call.
Task<SetChatAvatarResponse> SoapVcAppApi::setChatAvatar(QString chatId, qint64 uploadId) {
  return call<SetChatAvatarResponse>(body().put(u"chatId", chatId).put(u"uploadId", uploadId));
}

// ---- sending and changing messages ----

Task<SendChatMessageResponse> SoapVcAppApi::sendChatMessage(QString chatId, QString text, QString uid) {
  return call<SendChatMessageResponse>(body().put(u"chatId", chatId).put(u"text", text).put(u"uid", uid));
}
Task<ReplyChatMessageResponse> SoapVcAppApi::replyChatMessage(QString chatId, QString messageId, QString text,
                                                              QString uid) {
  return call<ReplyChatMessageResponse>(
      body().put(u"chatId", chatId).put(u"messageId", messageId).put(u"text", text).put(u"uid", uid));
}
// Two chats are involved: chatId goes with messageId and names the source, targetChatId is the
// destination. Both are plain strings, so swapping them would compile without complaint. The text
// is optional, as the forwarded message can go without one.
Task<ForwardChatMessageResponse> SoapVcAppApi::forwardChatMessage(QString chatId, QString messageId,
                                                                  QString targetChatId, std::optional<QString> text,
                                                                  QString uid) {
  return call<ForwardChatMessageResponse>(body()
                                              .put(u"chatId", chatId)
                                              .put(u"messageId", messageId)
                                              .put(u"targetChatId", targetChatId)
                                              .put(u"text", text)
                                              .put(u"uid", uid));
}
// The file's content is not a parameter: uploadInfo describes it, and the upload itself is handled
// outside this call. The text is an optional companion to the file.
Task<SendChatFileResponse> SoapVcAppApi::sendChatFile(QString chatId, std::optional<QString> text,
                                                      UploadInfo uploadInfo, QString uid) {
  return call<SendChatFileResponse>(
      body().put(u"chatId", chatId).put(u"text", text).put(u"uploadInfo", uploadInfo).put(u"uid", uid));
}
Task<SendChatLocationInfoResponse> SoapVcAppApi::sendChatLocationInfo(QString chatId, std::optional<QString> text,
                                                                      LocationInfo locationInfo, QString uid) {
  return call<SendChatLocationInfoResponse>(
      body().put(u"chatId", chatId).put(u"text", text).put(u"locationInfo", locationInfo).put(u"uid", uid));
}
// Here userId is the person whose contact is being sent, while chatId says where it goes.
Task<SendChatContactResponse> SoapVcAppApi::sendChatContact(QString chatId, std::optional<QString> text,
                                                            QString userId, QString uid) {
  return call<SendChatContactResponse>(
      body().put(u"chatId", chatId).put(u"text", text).put(u"userId", userId).put(u"uid", uid));
}
// Addresses an existing message by messageId and so takes no uid. The text is required here,
// unlike in the file, location and contact sends.
Task<UpdateChatMessageResponse> SoapVcAppApi::updateChatMessage(QString chatId, QString messageId, QString text) {
  return call<UpdateChatMessageResponse>(
      body().put(u"chatId", chatId).put(u"messageId", messageId).put(u"text", text));
}
Task<DeleteChatMessageResponse> SoapVcAppApi::deleteChatMessage(QString chatId, QString messageId) {
  return call<DeleteChatMessageResponse>(body().put(u"chatId", chatId).put(u"messageId", messageId));
}
Task<DeleteChatMessagesResponse> SoapVcAppApi::deleteChatMessages(QString chatId, QStringList messageIds) {
  return call<DeleteChatMessagesResponse>(body().put(u"chatId", chatId).put(u"messageIds", messageIds));
}

// ---- states, reactions, pins and stars ----

Task<SetChatMessagesStateResponse> SoapVcAppApi::setChatMessagesState(QStringList messageIds,
                                                                      ChatMessageState state) {
  // One state applies to all the listed messages, so messages that need different states take
  // separate calls. No chat id is sent; the message ids have to suffice.
  return call<SetChatMessagesStateResponse>(body().put(u"messageIds", messageIds).put(u"state", state));
}
Task<GetChatMessagesInfoResponse> SoapVcAppApi::getChatMessagesInfo(QString chatId, QStringList messageIds) {
  return call<GetChatMessagesInfoResponse>(body().put(u"chatId", chatId).put(u"messageIds", messageIds));
}
Task<GetChatMessageRecipientStatesResponse> SoapVcAppApi::getChatMessageRecipientStates(QString messageId) {
  return call<GetChatMessageRecipientStatesResponse>(body().put(u"messageId", messageId));
}
Task<GetChatUnreadMessagesResponse> SoapVcAppApi::getChatUnreadMessages(QString chatId) {
  return call<GetChatUnreadMessagesResponse>(body().put(u"chatId", chatId));
}
Task<GetChatUnreadReactionsResponse> SoapVcAppApi::getChatUnreadReactions(QString chatId) {
  return call<GetChatUnreadReactionsResponse>(body().put(u"chatId", chatId));
}
Task<SetChatMessageReactionResponse> SoapVcAppApi::setChatMessageReaction(QString chatId, QString messageId,
                                                                          QString symbol, QString name) {
  // A reaction is sent as two values, symbol and name. Both are QString, so their order at the
  // call site matters.
  return call<SetChatMessageReactionResponse>(
      body().put(u"chatId", chatId).put(u"messageId", messageId).put(u"symbol", symbol).put(u"name", name));
}
// Names the message but not a reaction, so the request cannot say which one to remove. The
// mark-as-read calls differ: they address reactions by their own ids.
Task<DeleteChatMessageReactionResponse> SoapVcAppApi::deleteChatMessageReaction(QString chatId, QString messageId) {
  return call<DeleteChatMessageReactionResponse>(body().put(u"chatId", chatId).put(u"messageId", messageId));
}
Task<MarkReactionAsReadResponse> SoapVcAppApi::markReactionAsRead(QString chatId, QString reactionId) {
  return call<MarkReactionAsReadResponse>(body().put(u"chatId", chatId).put(u"reactionId", reactionId));
}
Task<MarkReactionsAsReadResponse> SoapVcAppApi::markReactionsAsRead(QString chatId, QStringList reactionIds) {
  return call<MarkReactionsAsReadResponse>(body().put(u"chatId", chatId).put(u"reactionIds", reactionIds));
}
// The forAll choice exists on pinning alone; unpinChatMessage sends just the message id.
Task<PinChatMessageResponse> SoapVcAppApi::pinChatMessage(QString messageId, bool forAll) {
  return call<PinChatMessageResponse>(body().put(u"messageId", messageId).put(u"forAll", forAll));
}
Task<UnpinChatMessageResponse> SoapVcAppApi::unpinChatMessage(QString messageId) {
  return call<UnpinChatMessageResponse>(body().put(u"messageId", messageId));
}
Task<GetPinnedChatMessagesResponse> SoapVcAppApi::getPinnedChatMessages(QString chatId) {
  return call<GetPinnedChatMessagesResponse>(body().put(u"chatId", chatId));
}
Task<StarChatMessageResponse> SoapVcAppApi::starChatMessage(QString messageId) {
  return call<StarChatMessageResponse>(body().put(u"messageId", messageId));
}
Task<UnstarChatMessageResponse> SoapVcAppApi::unstarChatMessage(QString messageId) {
  return call<UnstarChatMessageResponse>(body().put(u"messageId", messageId));
}
Task<GetStarredChatMessagesResponse> SoapVcAppApi::getStarredChatMessages(QString chatId) {
  return call<GetStarredChatMessagesResponse>(body().put(u"chatId", chatId));
}

// ---- message pages and file tickets ----

Task<GetChatMessagesResponse> SoapVcAppApi::getChatMessages(QString chatId, QStringList messageIds) {
  return call<GetChatMessagesResponse>(body().put(u"chatId", chatId).put(u"messageIds", messageIds));
}
Task<GetLastChatMessagesResponse> SoapVcAppApi::getLastChatMessages(QString chatId) {
  // Page size is 30 here and in the two date-based methods below. They are separate literals, so
  // changing the page size means changing all three.
  return call<GetLastChatMessagesResponse>(body().put(u"chatId", chatId).fixed(u"limit", u"30"));
}
Task<GetChatMessagesAfterDateResponse> SoapVcAppApi::getChatMessagesAfterDate(QString chatId, ApiDateTime date) {
  // Together with getChatMessagesBeforeDate this pages in both directions from a date. Whether a
  // message at exactly that date is included is not decided here, so callers should be ready for a
  // repeated one.
  return call<GetChatMessagesAfterDateResponse>(
      body().put(u"chatId", chatId).put(u"date", date).fixed(u"limit", u"30"));
}
Task<GetChatMessagesBeforeDateResponse> SoapVcAppApi::getChatMessagesBeforeDate(QString chatId, ApiDateTime date) {
  return call<GetChatMessagesBeforeDateResponse>(
      body().put(u"chatId", chatId).put(u"date", date).fixed(u"limit", u"30"));
}
Task<GetChatMessageResponse> SoapVcAppApi::getChatMessage(QString chatId, QString messageId) {
  return call<GetChatMessageResponse>(body().put(u"chatId", chatId).put(u"messageId", messageId));
}
// Asks for a ticket from the file's description alone; no content is sent. The size is 64-bit, so
// files beyond 2 GiB can be described, and chatId may be left unset for an upload that belongs to
// no chat.
Task<CreateUploadTicketResponse> SoapVcAppApi::createUploadTicket(QString fileName, QString contentType,
                                                                  qint64 byteSize, std::optional<QString> chatId) {
  return call<CreateUploadTicketResponse>(body()
                                              .put(u"fileName", fileName)
                                              .put(u"contentType", contentType)
                                              .put(u"byteSize", byteSize)
                                              .put(u"chatId", chatId));
}
// Needs the numeric upload id, the same kind of value setChatAvatar takes, not a message or chat
// id.
Task<CreateDownloadTicketResponse> SoapVcAppApi::createDownloadTicket(qint64 uploadId) {
  return call<CreateDownloadTicketResponse>(body().put(u"uploadId", uploadId));
}

}  // namespace app::vcapp
