// AppController: the account's reaction on a message (optimistic, put back
// exactly on a refusal) and the chat's unread reactions of others.

#include <algorithm>

#include "errors/api_error.h"
#include "state/app_controller/app_controller_internal.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

// How long a viewed reaction is held back from reloaded lists, in the unit of nowMicros():
// 90,000,000 microseconds are 90 seconds.
constexpr qint64 kViewedWindowMicros = 90'000'000;

// The log object is built on the first call and not at program start, so it does not depend on the
// order in which static objects are initialized.
const LogAccessor& controllerLog() {
  static const LogAccessor log(QStringLiteral("AppController"));
  return log;
}

// The reactions of a server message; none when the message or its list is absent.
std::optional<QList<MessageReaction>> reactionsFromApiMessage(const std::optional<vcapp::ChatMessage>& message) {
  // Absent and empty differ for the callers: without a list they keep the reactions they have,
  // while an empty list clears them.
  if (!message || !message->reactions) return std::nullopt;
  QList<MessageReaction> list;
  for (const vcapp::ChatMessageReaction& record : *message->reactions) {
    // A record that fromApi cannot map is left out; the others are still used.
    if (auto reaction = MessageReaction::fromApi(record)) list.append(*reaction);
  }
  return list;
}

// The call's error text; a failure gives its text and a console line.
QCoro::Task<ErrorText> loggingFailure(QCoro::Task<ErrorText> call, QString prefix) {
  // Only an exception leads to the console line. A refusal that arrives as error text is passed on
  // without one.
  try {
    const ErrorText error = co_await std::move(call);
    co_return error;
  } catch (...) {
    const QString text = exceptionText();
    console(prefix + QStringLiteral(" error: ") + text);
    co_return text;
  }
}

}  // namespace

// The message is returned by value, so a caller can hold it across a co_await while the document
// is replaced.
std::optional<ChatMessage> AppController::findMessage(const QString& chatId, const QString& messageId) const {
  const MessageList& list = _state.data().messages.chat(chatId);
  const auto at = list.indexOfId(messageId);
  if (!at) return std::nullopt;
  return list.at(*at);
}

// No value means that the message is not cached, which is different from a cached message with an
// empty list. The setters stop on the former and go on with the latter.
std::optional<QList<MessageReaction>> AppController::captureReactions(const QString& chatId,
                                                                      const QString& messageId) const {
  const auto message = findMessage(chatId, messageId);
  if (!message) return std::nullopt;
  return (*message)->reactions;
}

QCoro::Task<> AppController::patchMessageReactionsLocal(QString chatId, QString messageId,
                                                        QList<MessageReaction> reactions) {
  // Looks the message up again at the time of the write, since callers come here after awaits
  // during which it may have gone. Equal reactions cause no update.
  const auto message = findMessage(chatId, messageId);
  if (!message || reactionsEqual((*message)->reactions, reactions)) co_return;
  QCoro::Task<bool> patching = updateMessagesLocal(chatId, {messageId}, [reactions](const ChatMessage& m) {
    return m.copyWith({.reactions = reactions});
  });
  co_await std::move(patching);
}

QCoro::Task<ErrorText> AppController::setMessageReaction(QString chatId, QString messageId, QString emoji) {
  const QString me = _state.data().accountQrId;
  const QString trimmed = emoji.trimmed();
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty() || trimmed.isEmpty() || me.isEmpty()) {
    co_return std::nullopt;
  }
  const auto before = captureReactions(chatId, messageId);
  if (!before) co_return std::nullopt;
  QString symbol = trimmed;
  QString name = trimmed;
  if (_deps.emoji) {
    // The input may be a symbol or a name: it is tried as a symbol first, then in lower case as a
    // name. Text that neither lookup knows serves as both symbol and name.
    std::optional<EmojiEntry> entry = _deps.emoji->bySymbol(trimmed);
    if (!entry) entry = _deps.emoji->byName(trimmed.toLower());
    if (entry) {
      symbol = entry->emoji;
      name = entry->name;
    }
  }
  QList<MessageReaction> next;
  // An account has one reaction per message, so its earlier one is left out before the new one is
  // appended. Others keep their order: [mine: heart, Y: smile] with "star" becomes [Y: smile,
  // mine: star].
  for (const MessageReaction& r : *before) {
    if (r.userId != me) next.append(r);
  }
  const DateTime now = DateTime::utc(_deps.clock->nowMicros());
  next.append(MessageReaction{.symbol = symbol, .name = name, .userId = me, .createdAt = now, .updatedAt = now});
  const SignInFence self = signInFence();
  QCoro::Task<> optimistic = patchMessageReactionsLocal(chatId, messageId, next);
  co_await std::move(optimistic);
  if (!self) co_return std::nullopt;
  ErrorText result;
  // What the message should show once the call is over: the old list after a refusal or exception,
  // the server's list after a success. It stays unset if the server accepted but sent no list, and
  // then the optimistic one remains.
  std::optional<QList<MessageReaction>> settled;
  try {
    QCoro::Task<vcapp::SetChatMessageReactionResponse> call =
        _deps.api->setChatMessageReaction(chatId, messageId, symbol, name);
    const vcapp::SetChatMessageReactionResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      settled = *before;
      QCoro::Task<QString> text = errorTextFor(reply.result);
      result = co_await std::move(text);
    } else {
      settled = reactionsFromApiMessage(reply.message);
    }
  } catch (...) {
    settled = *before;
    result = exceptionText();
  }
  // Tested again because fetching the error text also suspends; the patch below must not reach
  // another sign-in's document.
  if (!self) co_return result;
  if (settled) {
    QCoro::Task<> patching = patchMessageReactionsLocal(chatId, messageId, *settled);
    co_await std::move(patching);
  }
  co_return result;
}

QCoro::Task<ErrorText> AppController::clearMessageReaction(QString chatId, QString messageId) {
  const QString me = _state.data().accountQrId;
  if (!_state.data().isLoggedIn || chatId.isEmpty() || messageId.isEmpty() || me.isEmpty()) co_return std::nullopt;
  const auto before = captureReactions(chatId, messageId);
  if (!before) co_return std::nullopt;
  QList<MessageReaction> without = *before;
  // False when the cache holds no reaction of this account. The optimistic step is then skipped,
  // but the request is still sent.
  const bool removed = without.removeIf([&](const MessageReaction& r) { return r.userId == me; }) > 0;
  const SignInFence self = signInFence();
  if (removed) {
    QCoro::Task<> optimistic = patchMessageReactionsLocal(chatId, messageId, without);
    co_await std::move(optimistic);
    if (!self) co_return std::nullopt;
  }
  ErrorText result;
  std::optional<QList<MessageReaction>> settled;
  try {
    QCoro::Task<vcapp::DeleteChatMessageReactionResponse> call = _deps.api->deleteChatMessageReaction(chatId, messageId);
    const vcapp::DeleteChatMessageReactionResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      // Only a list that was really changed is put back. Without a removal, `before` is merely an
      // older snapshot and could undo changes that arrived during the call.
      if (removed) settled = *before;
      QCoro::Task<QString> text = errorTextFor(reply.result);
      result = co_await std::move(text);
    } else {
      settled = reactionsFromApiMessage(reply.message);
    }
  } catch (...) {
    if (removed) settled = *before;
    result = exceptionText();
  }
  if (!self) co_return result;
  if (settled) {
    QCoro::Task<> patching = patchMessageReactionsLocal(chatId, messageId, *settled);
    co_await std::move(patching);
  }
  co_return result;
}

QCoro::Task<ErrorText> AppController::toggleMessageReaction(QString chatId, QString messageId, QString emoji) {
  const QString me = _state.data().accountQrId;
  if (!_state.data().isLoggedIn || me.isEmpty()) co_return std::nullopt;
  const auto message = findMessage(chatId, messageId);
  if (!message) co_return std::nullopt;
  const auto mine = message->myReaction(me);
  // The same symbol a second time takes the reaction away; any other one goes to
  // setMessageReaction, which replaces the old reaction. Each of the two does its own undo.
  if (mine && mine->symbol == emoji) {
    QCoro::Task<ErrorText> clearing = clearMessageReaction(chatId, messageId);
    const auto outcome = co_await std::move(clearing);
    co_return outcome;
  }
  QCoro::Task<ErrorText> setting = setMessageReaction(chatId, messageId, emoji);
  const auto outcome = co_await std::move(setting);
  co_return outcome;
}

// ---- unread reactions -------------------------------------------------------------

void AppController::publishUnreadReactions(const QString& chatId, std::optional<QList<MessageReaction>> list,
                                           int countDelta, std::optional<int> count) {
  AppData d = _state.data();
  // Without a list the chat's entry is removed altogether, whereas an empty list stays as an
  // entry.
  if (list) {
    d.unreadReactionsByChat.insert(chatId, *list);
  } else {
    d.unreadReactionsByChat.remove(chatId);
  }
  for (qsizetype i = 0; i < d.chats.size(); ++i) {
    if (d.chats.at(i)->id != chatId) continue;
    const int now = d.chats.at(i)->unreadReactionCount;
    // A given count wins and countDelta is then ignored. Otherwise the delta is applied and held
    // at zero: a counter of 1 with a delta of -3 gives 0, not -2.
    const int next = count ? *count : std::max(0, now + countDelta);
    if (next != now) d.chats[i] = d.chats.at(i).copyWith({.unreadReactionCount = next});
    break;
  }
  publishData(std::move(d));
}

QCoro::Task<ErrorText> AppController::loadChatUnreadReactions(QString chatId) {
  if (chatId.isEmpty() || !_state.data().isLoggedIn) co_return std::nullopt;
  // Remembered before the request so that a reaction viewed during the call can be noticed: both
  // mark methods raise this number. A chat without an entry counts as 0.
  const int epoch = _unreadReactionsEpoch.value(chatId, 0);
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetChatUnreadReactionsResponse> call = _deps.api->getChatUnreadReactions(chatId);
    const vcapp::GetChatUnreadReactionsResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const auto outcome = co_await std::move(text);
      co_return outcome;
    }
    const QList<vcapp::ChatMessageReaction> records = reply.list.value_or(QList<vcapp::ChatMessageReaction>{});
    QList<MessageReaction> list;
    for (const vcapp::ChatMessageReaction& record : records) {
      auto reaction = MessageReaction::fromApi(record);
      // Reactions without an id are dropped here. The filter further down relies on it when it
      // dereferences r.id.
      if (reaction && reaction->id && !reaction->id->isEmpty()) list.append(*reaction);
    }
    // Oldest first. nextUnreadReactionFor takes the front of this list, so the order decides which
    // reaction comes next.
    std::stable_sort(list.begin(), list.end(), [](const MessageReaction& a, const MessageReaction& b) {
      return a.createdAt.isBefore(b.createdAt);
    });
    // Reactions without a message id are only reported; they stay in the list and in the count.
    const auto withoutMessage = std::count_if(list.cbegin(), list.cend(), [](const MessageReaction& r) {
      return !r.messageId || r.messageId->isEmpty();
    });
    if (withoutMessage > 0) {
      controllerLog().log(LogLevel::error,
                          QStringLiteral("[AppCtl/loadChatUnreadReactions] %1 server contract violated: %2/%3 "
                                         "reactions are missing <MessageId>. See #75557.")
                              .arg(chatId)
                              .arg(withoutMessage)
                              .arg(list.size()));
      for (const MessageReaction& r : std::as_const(list)) {
        if (r.messageId && !r.messageId->isEmpty()) continue;
        console(QStringLiteral("[AppCtl/loadChatUnreadReactions] %1 no message id: id=%2 symbol=%3 name=%4 user=%5 "
                               "created=%6")
                    .arg(chatId, r.id.value_or(QString()), r.symbol, r.name, r.userId, r.createdAt.toIso8601()));
      }
    }
    // A reply requested before a viewing may still hold the viewed reaction. If the number was 2
    // at the request and is 3 now, the whole list is dropped. No co_await follows before the
    // publish, so the check stays valid until then.
    if (_unreadReactionsEpoch.value(chatId, 0) != epoch) {
      console(QStringLiteral("[AppCtl/loadChatUnreadReactions] %1 stale response (epoch changed) → drop").arg(chatId));
      co_return std::nullopt;
    }
    const qint64 now = _deps.clock->nowMicros();
    // Holds back reactions viewed a short while ago that the server still lists as unread. One
    // viewed at second 10 is removed from a list loaded at second 70, but stays in one loaded at
    // second 101, since 91 seconds exceed the window.
    list.removeIf([&](const MessageReaction& r) {
      const auto viewed = _reactionViewedAtMicros.constFind(*r.id);
      if (viewed == _reactionViewedAtMicros.cend() || now - *viewed > kViewedWindowMicros) return false;
      console(QStringLiteral("[AppCtl/loadChatUnreadReactions] %1 suppress recently viewed reaction id=%2")
                  .arg(chatId, *r.id));
      return true;
    });
    // The chat's counter is set to the length of the filtered list, so badge and list agree; the
    // delta of 0 has no effect beside a given count.
    publishUnreadReactions(chatId, list, 0, int(list.size()));
    co_return std::nullopt;
  } catch (...) {
    const QString text = exceptionText();
    console(QStringLiteral("[AppCtl/loadChatUnreadReactions] %1 error: %2").arg(chatId, text));
    co_return text;
  }
}

// Called before new viewings are noted, which keeps the hash from growing without end. Entries
// past the window no longer hold anything back in loadChatUnreadReactions, so dropping them
// changes no result.
void AppController::forgetViewedReactionsOlderThanWindow() {
  const qint64 now = _deps.clock->nowMicros();
  _reactionViewedAtMicros.removeIf([now](const QHash<QString, qint64>::iterator it) {
    return now - it.value() > kViewedWindowMicros;
  });
}

QCoro::Task<ErrorText> AppController::markReactionsAsViewed(QString chatId, QStringList reactionIds) {
  if (chatId.isEmpty() || reactionIds.isEmpty()) co_return std::nullopt;
  // Comes first, before anything can suspend, so that a load already under way will drop its
  // reply. operator[] creates a missing entry as 0, which makes the first value 1.
  _unreadReactionsEpoch[chatId] += 1;
  const auto held = _state.data().unreadReactionsByChat.constFind(chatId);
  if (held != _state.data().unreadReactionsByChat.cend() && !held->isEmpty()) {
    // Works on a copy, because publishing replaces the document that `held` points into.
    QList<MessageReaction> list = *held;
    const QSet<QString> ids(reactionIds.begin(), reactionIds.end());
    const auto removed =
        list.removeIf([&](const MessageReaction& r) { return r.id && ids.contains(*r.id); });
    // The counter falls by the number of reactions really found: of three ids with two cached it
    // drops by 2. The local update comes before the sign-in check; only the server call needs a
    // sign-in.
    if (removed > 0) publishUnreadReactions(chatId, list, -int(removed), std::nullopt);
  }
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  forgetViewedReactionsOlderThanWindow();
  const qint64 now = _deps.clock->nowMicros();
  // Noted before the request is sent, so a load that ends while the marking is still under way
  // already leaves these reactions out.
  for (const QString& id : std::as_const(reactionIds)) _reactionViewedAtMicros.insert(id, now);
  QCoro::Task<vcapp::MarkReactionsAsReadResponse> call = _deps.api->markReactionsAsRead(chatId, reactionIds);
  QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
  QCoro::Task<ErrorText> marking =
      loggingFailure(std::move(checked), QStringLiteral("[AppCtl/markReactionsAsViewed] ") + chatId);
  // A failure is logged and returned, but the reactions are not put back into the cache.
  const ErrorText error = co_await std::move(marking);
  co_return error;
}

QCoro::Task<ErrorText> AppController::markReactionAsViewed(QString chatId, QString reactionId) {
  if (chatId.isEmpty() || reactionId.isEmpty()) co_return std::nullopt;
  _unreadReactionsEpoch[chatId] += 1;
  bool hasMessageId = false;
  const auto held = _state.data().unreadReactionsByChat.constFind(chatId);
  if (held != _state.data().unreadReactionsByChat.cend()) {
    QList<MessageReaction> list = *held;
    const auto at = std::find_if(list.cbegin(), list.cend(), [&](const MessageReaction& r) { return r.id == reactionId; });
    if (at != list.cend()) {
      // Has to be read before removeAt, which invalidates the iterator.
      hasMessageId = at->messageId && !at->messageId->isEmpty();
      list.removeAt(at - list.cbegin());
      publishUnreadReactions(chatId, list, -1, std::nullopt);
    }
  }
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  // Still false too when the reaction was not in the cache at all. In both cases there is no
  // request and no viewed time is noted, while the raised epoch and the local removal remain.
  if (!hasMessageId) {
    console(QStringLiteral("[AppCtl/markReactionAsViewed] %1/%2 skip API: messageId is missing in unread cache "
                           "(server bug)")
                .arg(chatId, reactionId));
    co_return std::nullopt;
  }
  forgetViewedReactionsOlderThanWindow();
  _reactionViewedAtMicros.insert(reactionId, _deps.clock->nowMicros());
  QCoro::Task<vcapp::MarkReactionAsReadResponse> call = _deps.api->markReactionAsRead(chatId, reactionId);
  QCoro::Task<ErrorText> checked = replyErrorText(std::move(call), _deps.errorTextForCode);
  QCoro::Task<ErrorText> marking =
      loggingFailure(std::move(checked), QStringLiteral("[AppCtl/markReactionAsViewed] %1/%2").arg(chatId, reactionId));
  const ErrorText error = co_await std::move(marking);
  co_return error;
}

std::optional<MessageReaction> AppController::nextUnreadReactionFor(const QString& chatId) const {
  const auto held = _state.data().unreadReactionsByChat.constFind(chatId);
  // A missing entry and an empty list both mean that nothing is unread; the front element is read
  // only after this check.
  if (held == _state.data().unreadReactionsByChat.cend() || held->isEmpty()) return std::nullopt;
  return held->first();
}

// Removes just the cached list; the chat's unread counter is left alone, unlike in
// publishUnreadReactions. Without an entry nothing is published.
void AppController::clearUnreadReactionsCache(const QString& chatId) {
  if (chatId.isEmpty() || !_state.data().unreadReactionsByChat.contains(chatId)) return;
  AppData d = _state.data();
  d.unreadReactionsByChat.remove(chatId);
  publishData(std::move(d));
}

}  // namespace app
