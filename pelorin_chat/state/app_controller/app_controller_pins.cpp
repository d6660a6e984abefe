// AppController: pinned and starred messages (optimistic, undone on a
// refusal) and deletions (local only after the server accepted them: the
// message stays as a deleted placeholder until it is read or dismissed).

#include <algorithm>

#include "errors/api_error.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Sorts by ChatMessage::timelineLess, so a newly pinned message lands at its place in the timeline
// and not at the end of the list. The sort is stable: messages that compare equal keep their given
// order. The list is taken by value, so the caller's own copy keeps its order.
QList<ChatMessage> inTimeline(QList<ChatMessage> list) {
  std::stable_sort(list.begin(), list.end(), ChatMessage::timelineLess);
  return list;
}

// Compares ids position by position, so order counts: [a, b] and [b, a] differ, while two empty
// lists are the same. Nothing but the id is looked at.
bool sameIds(const QList<ChatMessage>& a, const QList<ChatMessage>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a.at(i)->id != b.at(i)->id) return false;
  }
  return true;
}

}  // namespace

// A chat that is not in the document gives an empty list, just like a chat without pins, so
// callers need no separate check.
QList<ChatMessage> AppController::pinsOf(const QString& chatId) const {
  const auto chat = findChatByIdLocal(chatId);
  return chat ? (*chat)->pinnedMessages : QList<ChatMessage>{};
}

// Shared by the pinned and the starred fetch. A reply without a list becomes an empty result and
// not an error.
QList<ChatMessage> AppController::mapServerMessages(const vcapp::MessageList& list, const QString& chatId) const {
  QList<ChatMessage> mapped;
  if (list) {
    for (const vcapp::ChatMessage& record : *list) mapped.append(messageFromApi(record, chatId));
  }
  return inTimeline(std::move(mapped));
}

// Edits a copy of the document and replaces the pins of the one matching chat. When no chat has
// this id, the loop runs out and nothing is committed.
QCoro::Task<> AppController::setPinnedMessagesLocal(QString chatId, QList<ChatMessage> pins) {
  AppData d = _state.data();
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    if (d.chats.at(i)->id != chatId) continue;
    // Spares a commit when the stored pins already match, as when the reload after an accepted pin
    // brings back what the optimistic step had stored.
    if (sameIds(d.chats.at(i)->pinnedMessages, pins)) co_return;
    d.chats[i] = d.chats.at(i).copyWith({.pinnedMessages = pins});
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    co_return;
  }
}

QCoro::Task<MessagesOrError> AppController::loadPinnedMessages(QString chatId) {
  if (chatId.isEmpty() || !_state.data().isLoggedIn) co_return MessagesOrError{};
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetPinnedChatMessagesResponse> call = _deps.api->getPinnedChatMessages(chatId);
    const vcapp::GetPinnedChatMessagesResponse reply = co_await std::move(call);
    // The fence is taken before the request and tested after it. Once it no longer holds, the
    // reply belongs to an earlier sign-in: it is dropped with neither messages nor error, and the
    // document stays untouched.
    if (!self) co_return MessagesOrError{};
    // Zero is the only result taken as success. With another code the stored pins stay as they are
    // and the caller gets the text.
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const QString error = co_await std::move(text);
      co_return MessagesOrError{.error = error};
    }
    QList<ChatMessage> pins = mapServerMessages(reply.list, chatId);
    QCoro::Task<> storing = setPinnedMessagesLocal(chatId, pins);
    co_await std::move(storing);
    co_return MessagesOrError{.messages = pins};
  } catch (...) {
    co_return MessagesOrError{.error = exceptionText()};
  }
}

// Stores `after`, runs the call and stores `before` again when it is refused
// or fails; a success reloads the server's pins in the background.
QCoro::Task<ErrorText> AppController::pinChange(QString chatId, QList<ChatMessage> before, QList<ChatMessage> after,
                                                std::function<QCoro::Task<ErrorText>()> send) {
  const SignInFence self = signInFence();
  // The new pins are stored before the request starts, so the change shows at once and the undo
  // below has something to replace.
  QCoro::Task<> optimistic = setPinnedMessagesLocal(chatId, after);
  co_await std::move(optimistic);
  // If the sign-in ended while the pins were being stored, the request is never sent.
  if (!self) co_return std::nullopt;
  ErrorText error;
  try {
    QCoro::Task<ErrorText> call = send();
    // send() is called inside the try, so an exception thrown while the request is being set up is
    // handled like one thrown while it is awaited.
    error = co_await std::move(call);
  } catch (...) {
    // The handler only records the text. C++ allows no co_await inside a catch block, so the undo
    // has to wait until after it.
    error = exceptionText();
  }
  // Past this point the pins are written again. With the sign-in gone, the caller still gets the
  // call's outcome, but `before` must not be put into another session's document.
  if (!self) co_return error;
  if (error) {
    QCoro::Task<> restoring = setPinnedMessagesLocal(chatId, before);
    co_await std::move(restoring);
  } else {
    startBackground(discardResult(loadPinnedMessages(chatId)), QStringLiteral("loadPinnedMessages"));
  }
  co_return error;
}

QCoro::Task<ErrorText> AppController::setMessagePinned(ChatMessage message, bool forAll) {
  const QString chatId = message->chatId;
  const QString id = message->id;
  if (chatId.isEmpty() || id.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  const QList<ChatMessage> before = pinsOf(chatId);
  // A message that is already pinned ends here without a request and without an error.
  if (std::any_of(before.cbegin(), before.cend(), [&](const ChatMessage& m) { return m->id == id; })) {
    co_return std::nullopt;
  }
  // The change is made on a second list because pinChange needs the untouched `before` for the
  // undo.
  QList<ChatMessage> after = before;
  after.append(message);
  // Runs only when pinChange calls it, after the optimistic store. The values are captured by
  // copy; the controller is captured by pointer and has to live until then.
  QCoro::Task<ErrorText> changing = pinChange(chatId, before, inTimeline(std::move(after)), [this, id, forAll] {
    QCoro::Task<vcapp::PinChatMessageResponse> call = _deps.api->pinChatMessage(id, forAll);
    return replyErrorText(std::move(call), _deps.errorTextForCode);
  });
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

QCoro::Task<ErrorText> AppController::unpinMessage(QString chatId, QString messageId) {
  if (chatId.isEmpty() || messageId.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  const QList<ChatMessage> before = pinsOf(chatId);
  QList<ChatMessage> after = before;
  // Nothing removed means the message was not among the cached pins, so no request is made.
  // Removal keeps the order of the rest, so the list is not sorted again.
  if (after.removeIf([&](const ChatMessage& m) { return m->id == messageId; }) == 0) co_return std::nullopt;
  QCoro::Task<ErrorText> changing = pinChange(chatId, before, after, [this, messageId] {
    QCoro::Task<vcapp::UnpinChatMessageResponse> call = _deps.api->unpinChatMessage(messageId);
    return replyErrorText(std::move(call), _deps.errorTextForCode);
  });
  const ErrorText error = co_await std::move(changing);
  co_return error;
}

QCoro::Task<ErrorText> AppController::setMessageStarred(QString chatId, QString messageId, bool starred) {
  if (chatId.isEmpty() || messageId.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  // A failure puts back the flag the message had, whatever was asked.
  const auto cachedBefore = findMessage(chatId, messageId);
  // False when the message is not cached. That value is never written back, because the undo below
  // runs only if cachedBefore holds a message.
  const bool wasStarred = cachedBefore && (*cachedBefore)->starred;
  const SignInFence self = signInFence();
  QCoro::Task<bool> optimistic = updateMessagesLocal(chatId, {messageId}, [starred](const ChatMessage& m) {
    return m.copyWith({.starred = starred});
  });
  co_await std::move(optimistic);
  if (!self) co_return std::nullopt;
  ErrorText error;
  try {
    if (starred) {
      QCoro::Task<vcapp::StarChatMessageResponse> request = _deps.api->starChatMessage(messageId);
      QCoro::Task<ErrorText> call = replyErrorText(std::move(request), _deps.errorTextForCode);
      error = co_await std::move(call);
    } else {
      QCoro::Task<vcapp::UnstarChatMessageResponse> request = _deps.api->unstarChatMessage(messageId);
      QCoro::Task<ErrorText> call = replyErrorText(std::move(request), _deps.errorTextForCode);
      error = co_await std::move(call);
    }
  } catch (...) {
    error = exceptionText();
  }
  // Success and a lost sign-in both leave here; only a failure within the same sign-in goes on to
  // the undo.
  if (!self || !error) co_return error;
  if (cachedBefore) {
    QCoro::Task<bool> restoring = updateMessagesLocal(chatId, {messageId}, [wasStarred](const ChatMessage& m) {
      return m.copyWith({.starred = wasStarred});
    });
    co_await std::move(restoring);
  }
  co_return error;
}

// Follows loadPinnedMessages up to the reply, but hands the sorted list to the caller and stores
// nothing in the document.
QCoro::Task<MessagesOrError> AppController::fetchStarredMessages(QString chatId) {
  if (chatId.isEmpty() || !_state.data().isLoggedIn) co_return MessagesOrError{};
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetStarredChatMessagesResponse> call = _deps.api->getStarredChatMessages(chatId);
    const vcapp::GetStarredChatMessagesResponse reply = co_await std::move(call);
    if (!self) co_return MessagesOrError{};
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const QString error = co_await std::move(text);
      co_return MessagesOrError{.error = error};
    }
    co_return MessagesOrError{.messages = mapServerMessages(reply.list, chatId)};
  } catch (...) {
    co_return MessagesOrError{.error = exceptionText()};
  }
}

QCoro::Task<ErrorText> AppController::deleteMessages(QString chatId, QSet<QString> messageIds) {
  if (chatId.isEmpty()) co_return std::nullopt;
  // QString() compares equal to an empty string, so this drops a blank id. A set holding nothing
  // else then counts as empty and no request is made.
  messageIds.remove(QString());
  if (messageIds.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  QStringList ids(messageIds.begin(), messageIds.end());
  // A QSet has no fixed order; sorting makes the same set of ids give the same request.
  ids.sort();
  const SignInFence self = signInFence();
  ErrorText error;
  try {
    QCoro::Task<vcapp::DeleteChatMessagesResponse> request = _deps.api->deleteChatMessages(chatId, ids);
    QCoro::Task<ErrorText> call = replyErrorText(std::move(request), _deps.errorTextForCode);
    error = co_await std::move(call);
  } catch (...) {
    error = exceptionText();
  }
  // Nothing local has changed yet, so a refusal needs no undo.
  if (!self || error) co_return error;
  QCoro::Task<> deleting = softDeleteMessagesLocal(chatId, messageIds);
  co_await std::move(deleting);
  co_return std::nullopt;
}

// The single-message form with its own server call. As in deleteMessages, the local deletion comes
// after the server's consent.
QCoro::Task<ErrorText> AppController::deleteMessage(QString chatId, QString messageId) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  ErrorText error;
  try {
    QCoro::Task<vcapp::DeleteChatMessageResponse> request = _deps.api->deleteChatMessage(chatId, messageId);
    QCoro::Task<ErrorText> call = replyErrorText(std::move(request), _deps.errorTextForCode);
    error = co_await std::move(call);
  } catch (...) {
    error = exceptionText();
  }
  if (!self || error) co_return error;
  QCoro::Task<> deleting = softDeleteMessagesLocal(chatId, {messageId});
  co_await std::move(deleting);
  co_return std::nullopt;
}

// Brings three places into line with a deletion: the cached messages, the read guards held by
// _readDispatcher and the chat's pins.
QCoro::Task<> AppController::softDeleteMessagesLocal(QString chatId, QSet<QString> messageIds) {
  const SignInFence self = signInFence();
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, messageIds, [](const ChatMessage& m) {
    return reduceMessage(m, SoftDeleted{});
  });
  co_await std::move(patching);
  if (!self) co_return;
  for (const QString& id : std::as_const(messageIds)) {
    if (!id.isEmpty()) _readDispatcher.clearReadGuardsForMessage(chatId, id);
  }
  // The pins are read after the await above, so a change made to them meanwhile is kept. They are
  // written only if one of the deleted messages was pinned.
  QList<ChatMessage> pins = pinsOf(chatId);
  if (pins.removeIf([&](const ChatMessage& m) { return messageIds.contains(m->id); }) > 0) {
    QCoro::Task<> storing = setPinnedMessagesLocal(chatId, pins);
    co_await std::move(storing);
  }
}

}  // namespace app
