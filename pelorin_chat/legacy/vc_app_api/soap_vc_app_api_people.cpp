// Accounts, contacts, users, links, rooms, invites and the call history.
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp {

using QCoro::Task;

// ---- application session and account ----

Task<AuthenticateAppWithOptionsResponse> SoapVcAppApi::authenticateAppWithOptions(QString appId,
                                                                                  QString appSessionId,
                                                                                  QString login, QString authHash,
                                                                                  ApiSessionOptions options) {
  // The only request in this file written with BodyWriter(false) instead of body(), because this
  // call presents the credentials itself rather than running inside a session already opened.
  // Switching it to body() would bind the login to a session.
  return call<AuthenticateAppWithOptionsResponse>(BodyWriter(false)
                                                      .put(u"appId", appId)
                                                      .put(u"appSessionId", appSessionId)
                                                      .put(u"login", login)
                                                      .put(u"authHash", authHash)
                                                      .put(u"options", options));
}
// Like nearly all methods here, this is a plain function and not a coroutine. The body is written
// in full before call() starts, and call() takes the writer by value into its own frame, so the
// parameters may die as soon as the method returns. An exception thrown while the body is being
// written therefore leaves the method directly instead of arriving through the task.
Task<AssignSessionLocaleResponse> SoapVcAppApi::assignSessionLocale(qint64 lcid) {
  return call<AssignSessionLocaleResponse>(body().put(u"lcid", lcid));
}
Task<GetAccountInfoResponse> SoapVcAppApi::getAccountInfo() { return call<GetAccountInfoResponse>(body()); }
Task<SetAccountMetaResponse> SoapVcAppApi::setAccountMeta(QString value) {
  // The entry name is fixed, so callers choose only the value and no other account entry can be
  // written through this method.
  return call<SetAccountMetaResponse>(body().fixed(u"name", u"hv.address").put(u"value", value));
}
Task<SetAccountNameResponse> SoapVcAppApi::setAccountName(QString name) {
  return call<SetAccountNameResponse>(body().put(u"name", name));
}
Task<SetAccountAvatarResponse> SoapVcAppApi::setAccountAvatar(qint64 uploadId) {
  // Only the numeric id of an upload travels here, not the picture itself, so the caller must
  // already hold that id.
  return call<SetAccountAvatarResponse>(body().put(u"uploadId", uploadId));
}
Task<DeleteAccountAvatarResponse> SoapVcAppApi::deleteAccountAvatar() {
  return call<DeleteAccountAvatarResponse>(body());
}
Task<SetAccountPasswordResponse> SoapVcAppApi::setAccountPassword(std::optional<QString> oldPassword,
                                                                  QString newPassword) {
  // The old password is handed over still wrapped in its optional, which keeps "none given"
  // distinct from an empty string up to BodyWriter. Unwrapping it here with a default would lose
  // that difference.
  return call<SetAccountPasswordResponse>(body().put(u"oldPassword", oldPassword).put(u"newPassword", newPassword));
}
Task<ResetAccountPasswordResponse> SoapVcAppApi::resetAccountPassword(QString taskId, QString newPassword) {
  // Needs a definite task id, whereas checkAccountPasswordReset also accepts none. No old password
  // takes part; the task id stands in its place.
  return call<ResetAccountPasswordResponse>(body().put(u"taskId", taskId).put(u"newPassword", newPassword));
}
Task<CheckAccountPasswordResetResponse> SoapVcAppApi::checkAccountPasswordReset(std::optional<QString> taskId) {
  return call<CheckAccountPasswordResetResponse>(body().put(u"taskId", taskId));
}

// ---- contacts, blocking and reporting ----

Task<GetContactListResponse> SoapVcAppApi::getContactList() { return call<GetContactListResponse>(body()); }
Task<GetContactResponse> SoapVcAppApi::getContact(QString userId) {
  return call<GetContactResponse>(body().put(u"userId", userId));
}
Task<AddContactResponse> SoapVcAppApi::addContact(QString userId, QString name) {
  return call<AddContactResponse>(body().put(u"userId", userId).put(u"name", name));
}
Task<DeleteContactResponse> SoapVcAppApi::deleteContact(QString userId) {
  return call<DeleteContactResponse>(body().put(u"userId", userId));
}
Task<RenameContactResponse> SoapVcAppApi::renameContact(QString userId, QString name) {
  // The body is the same as addContact's; the reply type alone makes this a rename. The template
  // argument must agree with the declared return type, or the return does not compile.
  return call<RenameContactResponse>(body().put(u"userId", userId).put(u"name", name));
}
Task<StarContactResponse> SoapVcAppApi::starContact(QString userId) {
  return call<StarContactResponse>(body().put(u"userId", userId));
}
Task<UnstarContactResponse> SoapVcAppApi::unstarContact(QString userId) {
  return call<UnstarContactResponse>(body().put(u"userId", userId));
}
Task<ReorderStarredContactsResponse> SoapVcAppApi::reorderStarredContacts(QList<ContactPosition> list) {
  // The positions go out in the order and with the contents the caller gave. Nothing here sorts
  // them, drops duplicates or turns away an empty list.
  return call<ReorderStarredContactsResponse>(body().put(u"list", list));
}
Task<BlockUserResponse> SoapVcAppApi::blockUser(QString userId) {
  return call<BlockUserResponse>(body().put(u"userId", userId));
}
Task<UnblockUserResponse> SoapVcAppApi::unblockUser(QString userId) {
  return call<UnblockUserResponse>(body().put(u"userId", userId));
}
Task<GetBlockedUserListResponse> SoapVcAppApi::getBlockedUserList() {
  return call<GetBlockedUserListResponse>(body());
}
Task<ReportUserResponse> SoapVcAppApi::reportUser(QString userId, QString email, QString report) {
  return call<ReportUserResponse>(body().put(u"userId", userId).put(u"email", email).put(u"report", report));
}

// ---- users, activity, push subscription, links ----

namespace {
// Fills in `requested`, which call() does not set from the search text. The task and the text are
// taken by value because a coroutine keeps its parameters in its frame; a reference to findUser's
// local would dangle once findUser returns. If the awaited call throws, the exception passes
// through and no reply is produced.
QCoro::Task<FindUserResponse> withRequest(QCoro::Task<FindUserResponse> reply, QString search) {
  FindUserResponse out = co_await std::move(reply);
  out.requested = search;
  co_return out;
}
}  // namespace

Task<FindUserResponse> SoapVcAppApi::findUser(QString search) {
  // The text is copied into both arguments on purpose. The order in which function arguments are
  // evaluated is unspecified, so moving it into one could leave the other reading an emptied
  // string. QCoro tasks start eagerly, so the request is already under way when withRequest begins
  // to await it.
  return withRequest(call<FindUserResponse>(body().put(u"search", search)), search);
}
Task<FindUserByIdResponse> SoapVcAppApi::findUserById(qint64 userId) {
  // Takes the id as a number, although the contact methods above write an element of the same name
  // from a string. The reply comes straight from call(), with no search text added.
  return call<FindUserByIdResponse>(body().put(u"userId", userId));
}
Task<DecodeUserInfoResponse> SoapVcAppApi::decodeUserInfo(QString encoded) {
  return call<DecodeUserInfoResponse>(body().put(u"encoded", encoded));
}
Task<GetUserIdByInternalIdResponse> SoapVcAppApi::getUserIdByInternalId(qint64 internalId) {
  return call<GetUserIdByInternalIdResponse>(body().put(u"internalId", internalId));
}
Task<GetLastActivityDateResponse> SoapVcAppApi::getLastActivityDate(QString userId) {
  return call<GetLastActivityDateResponse>(body().put(u"userId", userId));
}
Task<SubscribeWithMetaResponse> SoapVcAppApi::subscribeWithMeta(QString pushServiceUserId, qint64 locale,
                                                                NameAndValueList meta) {
  // Provider, tag and version are constants of this client, while the caller supplies the push id,
  // locale and metadata. The provider text is repeated in unsubscribe, so change the two together
  // or a subscription would be removed under a different provider than it was made with.
  return call<SubscribeWithMetaResponse>(body()
                                             .fixed(u"provider", u"Undefined")
                                             .put(u"pushServiceUserId", pushServiceUserId)
                                             .fixed(u"tag", u"5")
                                             .put(u"locale", locale)
                                             .fixed(u"version", u"3")
                                             .put(u"meta", meta));
}
Task<UnsubscribeResponse> SoapVcAppApi::unsubscribe(QString pushServiceUserId) {
  return call<UnsubscribeResponse>(
      body().fixed(u"provider", u"Undefined").put(u"pushServiceUserId", pushServiceUserId));
}
Task<ProcessApplicationLinkResponse> SoapVcAppApi::processApplicationLink(QString link) {
  return call<ProcessApplicationLinkResponse>(body().put(u"link", link));
}
Task<UseQrCodeResponse> SoapVcAppApi::useQrCode(QString uri) {
  return call<UseQrCodeResponse>(body().put(u"uri", uri));
}

// ---- rooms and invites ----

Task<CreateRoomResponse> SoapVcAppApi::createRoom() { return call<CreateRoomResponse>(body()); }
Task<CreateRoomAndInviteOneResponse> SoapVcAppApi::createRoomAndInviteOne(QString userId,
                                                                          std::optional<QString> media) {
  return call<CreateRoomAndInviteOneResponse>(body().put(u"userId", userId).put(u"media", media));
}
Task<CreateRoomAndInviteManyResponse> SoapVcAppApi::createRoomAndInviteMany(QStringList userIds,
                                                                            std::optional<QString> media) {
  // The element is `userIds`, not the `userId` of the single-user variant. An empty list is not
  // stopped here and would still be sent.
  return call<CreateRoomAndInviteManyResponse>(body().put(u"userIds", userIds).put(u"media", media));
}
Task<JoinRoomResponse> SoapVcAppApi::joinRoom(QString roomId) {
  return call<JoinRoomResponse>(body().put(u"roomId", roomId));
}
Task<ExitRoomResponse> SoapVcAppApi::exitRoom(QString roomId) {
  return call<ExitRoomResponse>(body().put(u"roomId", roomId));
}
Task<InviteOneResponse> SoapVcAppApi::inviteOne(QString roomId, QString userId) {
  return call<InviteOneResponse>(body().put(u"roomId", roomId).put(u"userId", userId));
}
Task<AcceptInviteResponse> SoapVcAppApi::acceptInvite(QString roomId) {
  return call<AcceptInviteResponse>(body().put(u"roomId", roomId));
}
Task<DeclineInviteResponse> SoapVcAppApi::declineInvite(QString roomId) {
  return call<DeclineInviteResponse>(body().put(u"roomId", roomId));
}
Task<BusyInviteResponse> SoapVcAppApi::busyInvite(QString roomId) {
  // Accepting, declining, busy, cancelling and rejecting send identical bodies, so the reply type
  // decides what happens to the invite. With a kWireName of "BusyInviteResponse", call() chops the
  // last 8 characters and submits "BusyInvite", then reads the result code from
  // "BusyInviteResult". When copying one of these methods, change the type in the signature and in
  // the call.
  return call<BusyInviteResponse>(body().put(u"roomId", roomId));
}
Task<CancelInviteResponse> SoapVcAppApi::cancelInvite(QString roomId) {
  return call<CancelInviteResponse>(body().put(u"roomId", roomId));
}
Task<RejectInviteResponse> SoapVcAppApi::rejectInvite(QString roomId) {
  return call<RejectInviteResponse>(body().put(u"roomId", roomId));
}
Task<GetLinkToRoomResponse> SoapVcAppApi::getLinkToRoom(QString roomId) {
  return call<GetLinkToRoomResponse>(body().put(u"roomId", roomId));
}
Task<GetLinkToRoomWithInviteResponse> SoapVcAppApi::getLinkToRoomWithInvite(std::optional<QString> roomId,
                                                                            QString transport, QString address,
                                                                            QString name) {
  // The room id may be absent here, unlike in getLinkToRoom, which needs one. The other three
  // values are plain strings and are passed on unchecked, even when empty.
  return call<GetLinkToRoomWithInviteResponse>(
      body().put(u"roomId", roomId).put(u"transport", transport).put(u"address", address).put(u"name", name));
}

// ---- call history ----

Task<GetHistoryFirstPageResponse> SoapVcAppApi::getHistoryFirstPage() {
  // The page size of 20 is written here and again in getHistoryNextPage; keep the two equal so
  // that pages stay the same length.
  return call<GetHistoryFirstPageResponse>(body().fixed(u"count", u"20"));
}
Task<GetHistoryNextPageResponse> SoapVcAppApi::getHistoryNextPage(ApiDateTime dateFrom) {
  // No paging position is remembered between calls, so the caller supplies the date to continue
  // from each time.
  return call<GetHistoryNextPageResponse>(body().put(u"dateFrom", dateFrom).fixed(u"count", u"20"));
}
Task<DeleteCallResponse> SoapVcAppApi::deleteCall(std::optional<QString> roomId) {
  // A missing id is not refused here: the request still goes out, and BodyWriter decides how the
  // absent value is written. The same holds for deleteInvite.
  return call<DeleteCallResponse>(body().put(u"roomId", roomId));
}
Task<DeleteInviteResponse> SoapVcAppApi::deleteInvite(std::optional<QString> inviteId) {
  return call<DeleteInviteResponse>(body().put(u"inviteId", inviteId));
}
Task<DeleteHistoryResponse> SoapVcAppApi::deleteHistory() { return call<DeleteHistoryResponse>(body()); }

}  // namespace app::vcapp
