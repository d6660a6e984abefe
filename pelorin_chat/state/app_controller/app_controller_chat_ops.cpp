// AppController: deleting, leaving and clearing chats, creating groups and
// changing their members and names. Not optimistic: the local list changes
// only after the server accepted, and a group takes the server's record.

#include "data/file_transfer/file_uploader.h"
#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Keeps order and duplicates and drops empty ids. Callers check the filtered list, so a list of
// nothing but empty ids leads to no request.
QStringList nonEmpty(const QStringList& ids) {
  QStringList kept;
  for (const QString& id : ids) {
    if (!id.isEmpty()) kept << id;
  }
  return kept;
}

}  // namespace

// Decides which delete call the server gets: deleteGroupChat for a group or channel the user
// created, deleteChat or deleteChats for the rest. An unknown chat counts as not owned.
bool AppController::isOwnGroupChat(const QString& chatId) const {
  const auto chat = findChatByIdLocal(chatId);
  if (!chat) return false;
  const ChatType type = (*chat)->type;
  const bool group = type == ChatType::privateGroup || type == ChatType::publicGroup ||
                     type == ChatType::privateChannel || type == ChatType::publicChannel;
  const QString creator = (*chat)->creator.trimmed();
  // The creator must be non-empty, or a group without a known creator would match an own id that
  // is missing too.
  return group && !creator.isEmpty() && creator == _state.data().accountQrId.trimmed();
}

// Deletes on the server first and locally after that. When signed out there is no server call and
// the chat is removed locally at once.
QCoro::Task<ErrorText> AppController::deleteChat(QString chatId) {
  if (chatId.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    if (_state.data().isLoggedIn) {
      ErrorText error;
      if (isOwnGroupChat(chatId)) {
        QCoro::Task<vcapp::DeleteGroupChatResponse> call = _deps.api->deleteGroupChat(chatId);
        QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
        error = co_await std::move(checked);
      } else {
        QCoro::Task<vcapp::DeleteChatResponse> call = _deps.api->deleteChat(chatId);
        QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
        error = co_await std::move(checked);
      }
      // If the fence no longer holds, the local removal is skipped; error may be unset then, and
      // the caller sees no error although nothing was removed here.
      if (!self || error) co_return error;
    }
    QCoro::Task<> removing = removeChatsLocal({chatId});
    co_await std::move(removing);
    co_return std::nullopt;
  } catch (...) {
    co_return exceptionText();
  }
}

// Splits the chats because owned groups need a call of their own. With owned G1 and G2 and others
// P and Q there are two single deletions, then one request for P and Q together. An error stops
// the run but undoes nothing: if G2 fails, G1 is already gone while P and Q are untouched.
QCoro::Task<ErrorText> AppController::deleteChats(QSet<QString> chatIds) {
  chatIds.remove(QString());
  if (chatIds.isEmpty()) co_return std::nullopt;
  QStringList owned;
  QStringList rest;
  // The conditional picks one of the two lists by reference, and the id is appended to the picked
  // one.
  for (const QString& id : std::as_const(chatIds)) (isOwnGroupChat(id) ? owned : rest) << id;
  const SignInFence self = signInFence();
  for (const QString& id : std::as_const(owned)) {
    QCoro::Task<ErrorText> deleting = deleteChat(id);
    const ErrorText error = co_await std::move(deleting);
    if (!self || error) co_return error;
  }
  if (rest.isEmpty()) co_return std::nullopt;
  try {
    if (_state.data().isLoggedIn) {
      QCoro::Task<vcapp::DeleteChatsResponse> call = _deps.api->deleteChats(rest);
      QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
      const ErrorText error = co_await std::move(checked);
      if (!self || error) co_return error;
    }
    // Covers just the rest, because deleteChat has already removed each owned chat locally.
    QCoro::Task<> removing = removeChatsLocal(QSet<QString>(rest.begin(), rest.end()));
    co_await std::move(removing);
    co_return std::nullopt;
  } catch (...) {
    co_return exceptionText();
  }
}

QCoro::Task<ErrorText> AppController::leaveGroupChat(QString chatId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::LeaveGroupChatResponse> call = _deps.api->leaveGroupChat(chatId);
    QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
    const ErrorText error = co_await std::move(checked);
    if (!self || error) co_return error;
    // Removing the chat also leaves its socket room.
    QCoro::Task<> removing = removeChatsLocal({chatId});
    co_await std::move(removing);
    co_return std::nullopt;
  } catch (...) {
    co_return exceptionText();
  }
}

QCoro::Task<ErrorText> AppController::clearChat(QString chatId) {
  if (chatId.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::ClearChatResponse> call = _deps.api->clearChat(chatId);
    QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
    const ErrorText error = co_await std::move(checked);
    if (!self || error) co_return error;
    clearChatHistoryLocal(chatId);
    co_return std::nullopt;
  } catch (...) {
    co_return exceptionText();
  }
}

// Empties the history but keeps the chat in the list. Fields not named in copyWith stay as they
// were, among them lastMessageAt, so the chat holds its place and no new sort is needed.
void AppController::clearChatHistoryLocal(const QString& chatId) {
  AppData d = _state.data();
  d.unreadReactionsByChat.remove(chatId);
  d.messages = d.messages.withChat(chatId, MessageList());
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    if (d.chats.at(i)->id != chatId) continue;
    d.chats[i] = d.chats.at(i).copyWith({.lastMessage = QString(),
                                         .unreadCount = 0,
                                         .lastMessageIsMe = false,
                                         .lastMessageState = ChatMessageState::undefined,
                                         .lastMessageId = QString(),
                                         .lastMessageType = QString(),
                                         .lastMessageMeta = QString(),
                                         .unreadReactionCount = 0});
    break;
  }
  // Published before the side tables are reset and before the background save, so the change shows
  // without waiting for the disk. The save takes d by move, which is why it has to be the last
  // use.
  publishData(d);
  _tailLoadedChatIds.remove(chatId);
  _messageInfoRefreshedAtMicros.remove(chatId);
  cancelUnreadReconcile(chatId);
  _readDispatcher.clearDeliveredAndReadWithPrefix(chatId + QStringLiteral("::"));
  startBackground(saveData(std::move(d)), QStringLiteral("clearChat save"));
}

// A blank name or a member list without a usable id ends in an empty result before any request. On
// success the id comes from the server's record, merged into the list; a reply without a usable
// chat yields neither id nor error.
QCoro::Task<ChatIdOrError> AppController::createGroupChat(QStringList memberIds, QString name) {
  if (!_state.data().isLoggedIn) co_return ChatIdOrError{};
  const QString trimmed = name.trimmed();
  const QStringList members = nonEmpty(memberIds);
  if (trimmed.isEmpty() || members.isEmpty()) co_return ChatIdOrError{};
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::CreateGroupChatWithMembersResponse> call = _deps.api->createGroupChatWithMembers(trimmed, members);
    const vcapp::CreateGroupChatWithMembersResponse reply = co_await std::move(call);
    if (!self) co_return ChatIdOrError{};
    if (reply.result != 0) {
      QCoro::Task<QString> lookUp = errorTextFor(reply.result);
      const QString text = co_await std::move(lookUp);
      co_return ChatIdOrError{std::nullopt, text};
    }
    QCoro::Task<std::optional<QString>> merging = mergeChatInfo(reply.chat);
    const std::optional<QString> id = co_await std::move(merging);
    co_return ChatIdOrError{id, std::nullopt};
  } catch (...) {
    co_return ChatIdOrError{std::nullopt, exceptionText()};
  }
}

// A group change whose reply carries the chat: merged on success.
template <typename Reply>
QCoro::Task<ErrorText> AppController::groupChange(QCoro::Task<Reply> call) {
  // QCoro tasks start running when they are created, so the request is already under way when it
  // arrives here. The fence is still taken before this function first waits for it.
  const SignInFence self = signInFence();
  try {
    const Reply reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> lookUp = errorTextFor(reply.result);
      const QString text = co_await std::move(lookUp);
      co_return text;
    }
    // The merged id is not needed by the callers. A successful reply without a chat counts as
    // success and leaves the local list unchanged.
    QCoro::Task<std::optional<QString>> merging = mergeChatInfo(reply.chat);
    co_await std::move(merging);
    co_return std::nullopt;
  } catch (...) {
    co_return exceptionText();
  }
}

// Nothing to add, a missing chat id or a signed-out state returns no error, so a caller cannot
// tell this from success. The reply's record then brings the new member list through groupChange.
QCoro::Task<ErrorText> AppController::addMembersToGroupChat(QString chatId, QStringList userIds) {
  const QStringList ids = nonEmpty(userIds);
  if (!_state.data().isLoggedIn || chatId.isEmpty() || ids.isEmpty()) co_return std::nullopt;
  QCoro::Task<vcapp::AddMembersToGroupChatResponse> call = _deps.api->addMembersToGroupChat(chatId, ids);
  QCoro::Task<ErrorText> changing = groupChange(std::move(call));
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

QCoro::Task<ErrorText> AppController::removeMembersFromGroupChat(QString chatId, QStringList userIds) {
  const QStringList ids = nonEmpty(userIds);
  if (!_state.data().isLoggedIn || chatId.isEmpty() || ids.isEmpty()) co_return std::nullopt;
  QCoro::Task<vcapp::DelMembersFromGroupChatResponse> call = _deps.api->delMembersFromGroupChat(chatId, ids);
  QCoro::Task<ErrorText> changing = groupChange(std::move(call));
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

// The trimmed name is what gets sent. The local title is taken from the reply, so it shows the
// name as the server stored it.
QCoro::Task<ErrorText> AppController::renameGroupChat(QString chatId, QString name) {
  const QString trimmed = name.trimmed();
  if (!_state.data().isLoggedIn || chatId.isEmpty() || trimmed.isEmpty()) co_return std::nullopt;
  QCoro::Task<vcapp::RenameGroupChatResponse> call = _deps.api->renameGroupChat(chatId, trimmed);
  QCoro::Task<ErrorText> changing = groupChange(std::move(call));
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

// Runs in three dependent steps: upload the file, set the avatar by the numeric id of the upload,
// then write the returned address into the local chat. A failure at any step leaves the icon in
// the list as it was.
QCoro::Task<ErrorText> AppController::setChatAvatar(QString chatId, QString path) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    // Thrown and caught within this function: the handler below turns it into its message, so a
    // missing uploader is reported the same way as a failed upload.
    if (!_deps.uploader) throw FileTransferException(-1, QStringLiteral("Upload service unavailable"));
    QCoro::Task<UploadedFile> uploading = _deps.uploader->uploadFile(path, chatId, std::nullopt, nullptr);
    const UploadedFile uploaded = co_await std::move(uploading);
    if (!self) co_return std::nullopt;
    const std::optional<qint64> uploadId = uploaded.uploadIdAsInt();
    if (!uploadId) co_return QStringLiteral("Upload returned non-numeric uploadId");
    QCoro::Task<vcapp::SetChatAvatarResponse> call = _deps.api->setChatAvatar(chatId, *uploadId);
    const vcapp::SetChatAvatarResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> lookUp = errorTextFor(reply.result);
      const QString text = co_await std::move(lookUp);
      co_return text;
    }
    const QString url = reply.url.value_or(QString()).trimmed();
    // The server accepted the change but gave no address, so the old icon stays and no error is
    // reported.
    if (url.isEmpty()) co_return std::nullopt;
    // The list is copied only now, after the upload and the request. A copy from the start would
    // undo whatever changed during a long upload.
    AppData d = _state.data();
    for (qsizetype i = 0; i < d.chats.size(); ++i) {
      if (d.chats.at(i)->id == chatId) d.chats[i] = d.chats.at(i).copyWith({.iconUrl = url});
    }
    QCoro::Task<ErrorText> writing = commitOrErrorText(std::move(d));
    const ErrorText error = co_await std::move(writing);
    co_return error;
  } catch (const FileTransferException& error) {
    co_return error.message();
  } catch (...) {
    co_return getApiErrorMessageFromException(std::current_exception());
  }
}

}  // namespace app
