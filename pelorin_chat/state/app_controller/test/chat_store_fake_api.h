/*
 * Stands in for the chat server in controller tests: each operation is a public member that a test
 * scripts, and the override of the same name in lower case passes the controller's call to it. A
 * test sets the member's answer, may hold the call before starting the work, then releases it to
 * let the reply arrive late. Replies, held calls and recorded calls live in those members, not in
 * the overrides, so a test and the controller must share one object. The overrides add no checks
 * or defaults of their own.
 */
#pragma once
// The scripted operations of the chat store's reactions, pins, stars and
// deletions (the base of the controller fake).

#include "fake_vc_app_api.h"

namespace app::test {

class ChatStoreFakeApi : public vcapp::test::FakeVcAppApi {
 public:
  // Reply is what the Task yields, and Args are the request's parameters in the order of the
  // override. A scripted answer takes the same list, so Op<R, QString, QStringList> needs a
  // callable that accepts an id and a list of ids. Changing an override's signature means changing
  // its Op and every answer written for it.
  template <class Reply, class... Args>
  using Op = vcapp::test::FakeOperation<Reply, Args...>;
  // The members start with a capital because a class cannot have a data member and a method of the
  // same name. The four strings are chat id, message id, symbol and name; swapping two of them
  // still compiles.
  Op<vcapp::SetChatMessageReactionResponse, QString, QString, QString, QString> SetChatMessageReaction;
  Op<vcapp::DeleteChatMessageReactionResponse, QString, QString> DeleteChatMessageReaction;
  // The sign-in fence test answers this with one "+" reaction by u1 on m1 and holds it across the
  // sign-out, then checks that no unread reactions appear in the next account's state.
  Op<vcapp::GetChatUnreadReactionsResponse, QString> GetChatUnreadReactions;
  Op<vcapp::MarkReactionsAsReadResponse, QString, QStringList> MarkReactionsAsRead;
  Op<vcapp::MarkReactionAsReadResponse, QString, QString> MarkReactionAsRead;
  Op<vcapp::GetPinnedChatMessagesResponse, QString> GetPinnedChatMessages;
  // Pin, unpin, star and unstar are keyed by message id alone, so an answer for them is not told
  // the chat. The two list queries beside them take a chat id instead.
  Op<vcapp::PinChatMessageResponse, QString, bool> PinChatMessage;
  Op<vcapp::UnpinChatMessageResponse, QString> UnpinChatMessage;
  Op<vcapp::StarChatMessageResponse, QString> StarChatMessage;
  Op<vcapp::UnstarChatMessageResponse, QString> UnstarChatMessage;
  Op<vcapp::GetStarredChatMessagesResponse, QString> GetStarredChatMessages;
  Op<vcapp::DeleteChatMessagesResponse, QString, QStringList> DeleteChatMessages;
  Op<vcapp::DeleteChatMessageResponse, QString, QString> DeleteChatMessage;
  // Arguments are chat id, message id and new text. For an edit of m0 in c1, the fence test's
  // answer ignores "c1" and builds its reply from "m0" and the edited text.
  Op<vcapp::UpdateChatMessageResponse, QString, QString, QString> UpdateChatMessage;
  // Takes a point in time rather than a chat id, so one reply can cover several chats. The fence
  // test first stores a cursor one second before the clock's now, then answers with a changed chat
  // a1.
  Op<vcapp::GetChatUpdatesAfterDateResponse, ApiDateTime> GetChatUpdatesAfterDate;
  Op<vcapp::GetChatMessagesResponse, QString, QStringList> GetChatMessages;
  Op<vcapp::GetChatMessagesInfoResponse, QString, QStringList> GetChatMessagesInfo;
  // The optional text lets an answer tell a missing caption (nullopt) from an empty one. The two
  // strings after it are the user id and the uid, in that order.
  Op<vcapp::SendChatContactResponse, QString, std::optional<QString>, QString, QString> SendChatContact;
  Op<vcapp::DeleteChatsResponse, QStringList> DeleteChats;
  Op<vcapp::DeleteChatResponse, QString> DeleteChat;
  Op<vcapp::DeleteGroupChatResponse, QString> DeleteGroupChat;
  Op<vcapp::LeaveGroupChatResponse, QString> LeaveGroupChat;
  Op<vcapp::ClearChatResponse, QString> ClearChat;
  Op<vcapp::CreateGroupChatWithMembersResponse, QString, QStringList> CreateGroupChatWithMembers;
  Op<vcapp::AddMembersToGroupChatResponse, QString, QStringList> AddMembersToGroupChat;
  Op<vcapp::DelMembersFromGroupChatResponse, QString, QStringList> DelMembersFromGroupChat;
  Op<vcapp::RenameGroupChatResponse, QString, QString> RenameGroupChat;
  Op<vcapp::SendChatFileResponse, QString, std::optional<QString>, vcapp::UploadInfo, QString> SendChatFile;
  Op<vcapp::SendChatLocationInfoResponse, QString, std::optional<QString>, vcapp::LocationInfo, QString> SendChatLocationInfo;
  // Source chat, message and target chat come first as three plain strings, so an answer that
  // mixes up the two chats still compiles.
  Op<vcapp::ForwardChatMessageResponse, QString, QString, QString, std::optional<QString>, QString> ForwardChatMessage;
  Op<vcapp::CreateUploadTicketResponse, QString, QString, qint64, std::optional<QString>> CreateUploadTicket;
  // The number is an upload id, while the qint64 in CreateUploadTicket is a size in bytes; the
  // types alone do not tell them apart.
  Op<vcapp::SetChatAvatarResponse, QString, qint64> SetChatAvatar;
  Op<vcapp::GetLastActivityDateResponse, QString> GetLastActivityDate;
  Op<vcapp::SetAccountMetaResponse, QString> SetAccountMeta;

  // Like the other overrides, this is a plain function and not a coroutine: it returns the Task
  // made by call. Its by-value parameters end with the function, even while a held Task is still
  // waiting, so nothing that outlives the call may refer to them.
  QCoro::Task<vcapp::SetChatMessageReactionResponse> setChatMessageReaction(QString chatId, QString messageId,
                                                                            QString symbol, QString name) override {
    // The first argument repeats the member's name as text. The compiler cannot check that the two
    // agree, so a renamed or copied override needs both changed.
    return SetChatMessageReaction.call("SetChatMessageReaction", chatId, messageId, symbol, name);
  }
  QCoro::Task<vcapp::DeleteChatMessageReactionResponse> deleteChatMessageReaction(QString chatId,
                                                                                  QString messageId) override {
    return DeleteChatMessageReaction.call("DeleteChatMessageReaction", chatId, messageId);
  }
  QCoro::Task<vcapp::GetChatUnreadReactionsResponse> getChatUnreadReactions(QString chatId) override {
    return GetChatUnreadReactions.call("GetChatUnreadReactions", chatId);
  }
  // The plural form passes its whole list in one call, so a script sees one request for several
  // ids, while the singular form below makes one per reaction.
  QCoro::Task<vcapp::MarkReactionsAsReadResponse> markReactionsAsRead(QString chatId, QStringList ids) override {
    return MarkReactionsAsRead.call("MarkReactionsAsRead", chatId, ids);
  }
  QCoro::Task<vcapp::MarkReactionAsReadResponse> markReactionAsRead(QString chatId, QString reactionId) override {
    return MarkReactionAsRead.call("MarkReactionAsRead", chatId, reactionId);
  }
  QCoro::Task<vcapp::GetLastActivityDateResponse> getLastActivityDate(QString userId) override {
    return GetLastActivityDate.call("GetLastActivityDate", userId);
  }
  QCoro::Task<vcapp::GetPinnedChatMessagesResponse> getPinnedChatMessages(QString chatId) override {
    return GetPinnedChatMessages.call("GetPinnedChatMessages", chatId);
  }
  QCoro::Task<vcapp::PinChatMessageResponse> pinChatMessage(QString messageId, bool forAll) override {
    return PinChatMessage.call("PinChatMessage", messageId, forAll);
  }
  QCoro::Task<vcapp::UnpinChatMessageResponse> unpinChatMessage(QString messageId) override {
    return UnpinChatMessage.call("UnpinChatMessage", messageId);
  }
  QCoro::Task<vcapp::StarChatMessageResponse> starChatMessage(QString messageId) override {
    return StarChatMessage.call("StarChatMessage", messageId);
  }
  QCoro::Task<vcapp::UnstarChatMessageResponse> unstarChatMessage(QString messageId) override {
    return UnstarChatMessage.call("UnstarChatMessage", messageId);
  }
  QCoro::Task<vcapp::GetStarredChatMessagesResponse> getStarredChatMessages(QString chatId) override {
    return GetStarredChatMessages.call("GetStarredChatMessages", chatId);
  }
  QCoro::Task<vcapp::DeleteChatMessagesResponse> deleteChatMessages(QString chatId, QStringList ids) override {
    return DeleteChatMessages.call("DeleteChatMessages", chatId, ids);
  }
  QCoro::Task<vcapp::DeleteChatMessageResponse> deleteChatMessage(QString chatId, QString messageId) override {
    return DeleteChatMessage.call("DeleteChatMessage", chatId, messageId);
  }
  QCoro::Task<vcapp::UpdateChatMessageResponse> updateChatMessage(QString chatId, QString messageId,
                                                                  QString text) override {
    return UpdateChatMessage.call("UpdateChatMessage", chatId, messageId, text);
  }
  // The date reaches the script unchanged, which lets a test check the cursor the controller asked
  // from.
  QCoro::Task<vcapp::GetChatUpdatesAfterDateResponse> getChatUpdatesAfterDate(ApiDateTime date) override {
    return GetChatUpdatesAfterDate.call("GetChatUpdatesAfterDate", date);
  }
  QCoro::Task<vcapp::GetChatMessagesResponse> getChatMessages(QString chatId, QStringList ids) override {
    return GetChatMessages.call("GetChatMessages", chatId, ids);
  }
  // Deleting several chats, one chat or a group chat, leaving a group and clearing a chat are
  // separate operations. Scripting one leaves the others untouched, so a test must script the one
  // its path really calls.
  QCoro::Task<vcapp::DeleteChatsResponse> deleteChats(QStringList ids) override { return DeleteChats.call("DeleteChats", ids); }
  QCoro::Task<vcapp::DeleteChatResponse> deleteChat(QString chatId) override { return DeleteChat.call("DeleteChat", chatId); }
  QCoro::Task<vcapp::DeleteGroupChatResponse> deleteGroupChat(QString chatId) override { return DeleteGroupChat.call("DeleteGroupChat", chatId); }
  QCoro::Task<vcapp::LeaveGroupChatResponse> leaveGroupChat(QString chatId) override { return LeaveGroupChat.call("LeaveGroupChat", chatId); }
  QCoro::Task<vcapp::ClearChatResponse> clearChat(QString chatId) override { return ClearChat.call("ClearChat", chatId); }
  QCoro::Task<vcapp::CreateGroupChatWithMembersResponse> createGroupChatWithMembers(QString name, QStringList userIds) override {
    return CreateGroupChatWithMembers.call("CreateGroupChatWithMembers", name, userIds);
  }
  QCoro::Task<vcapp::AddMembersToGroupChatResponse> addMembersToGroupChat(QString chatId, QStringList userIds) override {
    return AddMembersToGroupChat.call("AddMembersToGroupChat", chatId, userIds);
  }
  QCoro::Task<vcapp::DelMembersFromGroupChatResponse> delMembersFromGroupChat(QString chatId, QStringList userIds) override {
    return DelMembersFromGroupChat.call("DelMembersFromGroupChat", chatId, userIds);
  }
  QCoro::Task<vcapp::RenameGroupChatResponse> renameGroupChat(QString chatId, QString name) override {
    return RenameGroupChat.call("RenameGroupChat", chatId, name);
  }
  QCoro::Task<vcapp::SendChatFileResponse> sendChatFile(QString chatId, std::optional<QString> text,
                                                        vcapp::UploadInfo info, QString uid) override {
    return SendChatFile.call("SendChatFile", chatId, text, info, uid);
  }
  QCoro::Task<vcapp::SendChatLocationInfoResponse> sendChatLocationInfo(QString chatId, std::optional<QString> text,
                                                                        vcapp::LocationInfo info, QString uid) override {
    return SendChatLocationInfo.call("SendChatLocationInfo", chatId, text, info, uid);
  }
  // override makes a mismatch with the base signature a compile error, which matters here as a
  // near miss in five parameters would otherwise just add an overload that the controller never
  // reaches.
  QCoro::Task<vcapp::ForwardChatMessageResponse> forwardChatMessage(QString chatId, QString messageId,
                                                                    QString targetChatId, std::optional<QString> text,
                                                                    QString uid) override {
    return ForwardChatMessage.call("ForwardChatMessage", chatId, messageId, targetChatId, text, uid);
  }
  // The chat id is last and optional, so a ticket can be requested without naming a chat.
  QCoro::Task<vcapp::CreateUploadTicketResponse> createUploadTicket(QString fileName, QString contentType,
                                                                    qint64 byteSize,
                                                                    std::optional<QString> chatId) override {
    return CreateUploadTicket.call("CreateUploadTicket", fileName, contentType, byteSize, chatId);
  }
  QCoro::Task<vcapp::SetChatAvatarResponse> setChatAvatar(QString chatId, qint64 uploadId) override {
    return SetChatAvatar.call("SetChatAvatar", chatId, uploadId);
  }
  // Takes the same arguments as getChatMessages but has its own member and reply type, so the two
  // are scripted and held apart.
  QCoro::Task<vcapp::GetChatMessagesInfoResponse> getChatMessagesInfo(QString chatId, QStringList ids) override {
    return GetChatMessagesInfo.call("GetChatMessagesInfo", chatId, ids);
  }
  QCoro::Task<vcapp::SendChatContactResponse> sendChatContact(QString chatId, std::optional<QString> text,
                                                              QString userId, QString uid) override {
    return SendChatContact.call("SendChatContact", chatId, text, userId, uid);
  }
  QCoro::Task<vcapp::SetAccountMetaResponse> setAccountMeta(QString value) override {
    return SetAccountMeta.call("SetAccountMeta", value);
  }
};

}  // namespace app::test
