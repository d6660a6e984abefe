// AppController: the chat list, chat items, the one-to-one chat lookup and
// the removal of chats with everything that hangs on them.

#include <algorithm>

#include "app_log_kit/app_log.h"
#include "auth/auth_repository.h"
#include "data/app_repository/app_repository.h"
#include "data/message_mapping/chat_message_from_api.h"
#include "errors/api_error.h"
#include "models/message_meta.h"
#include "models/model_texts.h"
#include "models/same_text.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/history_pruning.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

namespace {

// Upper bound on how many last-message ids reconcileMissingLastMessages remembers. When it is
// reached, the oldest id goes out before a new one comes in, so the list stays at 300 and a
// forgotten id may start a refresh again.
constexpr int kReconciledIdsLimit = 300;

// Sorts the ids first, because a QSet has no fixed iteration order and the same set would
// otherwise log differently from run to run.
QString setText(const QSet<QString>& ids) {
  QStringList list(ids.begin(), ids.end());
  list.sort();
  return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

// The list with the chat of that id replaced at its place, or appended; sorted.
static QList<Chat> withChat(QList<Chat> chats, const Chat& chat) {
  // Ids are compared exactly and the first match wins. The sort at the end is needed even after a
  // replacement, because the new record may carry a later lastMessageAt and has to move up.
  bool replaced = false;
  for (qsizetype i = 0; i < chats.size(); ++i) {
    if (chats.at(i)->id == chat->id) {
      chats[i] = chat;
      replaced = true;
      break;
    }
  }
  if (!replaced) chats.append(chat);
  return AppController::sortChats(std::move(chats));
}

// Answers whether background work may go on, and signs the state out when the auth store says
// there is no activation. A false answer can also mean that the user was already signed out, or
// that the fence no longer held after the await. loadChatList treats all these cases alike and
// stops without an error.
QCoro::Task<bool> AppController::hasBackgroundActivation() {
  if (!_state.data().isLoggedIn) co_return false;
  const SignInFence self = signInFence();
  bool activated = true;
  try {
    QCoro::Task<bool> asking = _deps.auth->hasActivation();
    activated = co_await std::move(asking);
  } catch (...) {
    // An unreadable key store never signs the user out.
    activated = true;
  }
  if (!self) co_return false;
  if (activated) co_return true;
  appLog(LogLabel::activation, QStringLiteral("background activation guard"),
         QStringLiteral("isLoggedIn=true but hasActivation=false → set isLoggedIn=false"));
  // The state is read again here, because the await above gave other code the chance to change it.
  // A copy taken before the await would overwrite those changes.
  if (_state.data().isLoggedIn) {
    AppData d = _state.data();
    d.isLoggedIn = false;
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
  }
  co_return false;
}

// Newest chat first, compared in microseconds. The sort is stable, so chats with equal times keep
// their order and do not swap places between refreshes. Chats without a last message carry time 0
// from chatFromChatInfo and sink below dated ones.
QList<Chat> AppController::sortChats(QList<Chat> chats) {
  const auto newerFirst = [](const Chat& a, const Chat& b) {
    return a->lastMessageAt.microsecondsSinceEpoch() > b->lastMessageAt.microsecondsSinceEpoch();
  };
  // A list already in order (one chat replaced in place) stays as it is.
  if (!std::is_sorted(std::as_const(chats).begin(), std::as_const(chats).end(), newerFirst)) {
    std::stable_sort(chats.begin(), chats.end(), newerFirst);
  }
  return chats;
}

// A linear scan that yields the first match, or nullopt for an unknown id. The result is a copy of
// the list entry, so it stays usable after the state is replaced, but it does not follow later
// changes.
std::optional<Chat> AppController::findChatByIdLocal(const QString& chatId) const {
  for (const Chat& chat : _state.data().chats) {
    if (sameText(chat->id, chatId)) return chat;
  }
  return std::nullopt;
}

bool AppController::chatIsSelf(const QString& chatId) const {
  const QString own = _state.data().accountQrId;
  // Without this check a missing own id would be passed on to isSelfChatFor as an empty string.
  if (chatId.isEmpty() || own.isEmpty()) return false;
  const auto chat = findChatByIdLocal(chatId);
  return chat && chat->isSelfChatFor(own);
}

// Chooses the icon of a one-to-one chat from the local contacts, with serverIcon as the fallback
// for other chat types, for a chat without a peer, for a peer who is not a contact and for a
// contact with a blank avatar. recomputeChatIcons passes the chat's current icon as serverIcon, so
// there the fallback means "leave it as it is".
QString AppController::oneToOneChatIconUrl(const QList<QString>& participantIds, const QString& serverIcon,
                                           ChatType type) const {
  if (type != ChatType::personal && type != ChatType::p2P) return serverIcon;
  const QString own = _state.data().accountQrId.trimmed();
  QString peer;
  for (const QString& id : participantIds) {
    // The peer is the first participant that is neither empty nor the own id. With own id "A" and
    // participants "", "A", "B" the peer is "B"; with "A" alone there is no peer.
    if (!id.isEmpty() && id != own) {
      peer = id;
      break;
    }
  }
  if (peer.isEmpty()) return serverIcon;
  for (const PelorinContact& c : _state.data().pelorinContacts) {
    if (c.id == peer) {
      const QString avatar = c.avatarUrl.trimmed();
      return avatar.isEmpty() ? serverIcon : avatar;
    }
  }
  return serverIcon;
}

// Builds the local chat from the service's record without changing the state. Two things survive
// from the cached chat of the same id: its pinned messages, which are not read from the record
// here, and its clear boundary. Callers still have to prune messages by that boundary and put the
// chat into the list.
Chat AppController::chatFromChatInfo(const vcapp::ChatInfo& info, std::optional<DateTime> clearedAt) const {
  ChatFields f;
  f.id = info.id.value_or(QString());
  const auto cached = findChatByIdLocal(f.id);
  const QString name = info.name.value_or(QString()).trimmed();
  f.title = name.isEmpty() ? f.id : name;
  if (info.users) {
    for (const vcapp::ChatUser& user : *info.users) {
      const QString id = user.id.value_or(QString());
      // Users without an id are skipped, so neither participant collection holds an empty id and
      // later peer searches do not trip over one.
      if (id.isEmpty()) continue;
      f.participantIds.append(id);
      if (user.online) f.onlineParticipantIds.insert(id);
    }
  }
  if (info.lastMessage) {
    const vcapp::ChatMessage& last = *info.lastMessage;
    const vcapp::ChatMessage* source = &last;
    // A forward without its own text previews its forwarded copy, whatever type the service gave it.
    if (last.text.value_or(QString()).isEmpty() && last.forwardedMessage) {
      source = &*last.forwardedMessage;
    }
    // Type, meta and text come from the forwarded copy when there is one. Status, time, sender,
    // state and id are taken from the outer message, since that is the message which stands in
    // this chat.
    f.lastMessageType = source->type.value_or(QString()).trimmed();
    f.lastMessageMeta = source->meta.value_or(QString()).trimmed();
    // Tested before the content kind, so a deleted message without text shows the deleted notice
    // and not an empty preview.
    if (last.status == ChatMessageStatus::deleted) {
      f.lastMessage = localizedTextOr(u"messageDeleted", QStringLiteral("Message deleted"));
    } else if (isNonTextMessageContent(f.lastMessageMeta, f.lastMessageType)) {
      // The preview text stays empty on purpose of the branch: lastMessageType and
      // lastMessageMeta, set above, are what remains to describe such a message.
      f.lastMessage = QString();
    } else {
      f.lastMessage = source->text.value_or(QString());
    }
    f.lastMessageAt = dateTimeFromApi(last.created);
    const QString sender = last.userId.value_or(QString()).trimmed();
    const QString own = _state.data().accountQrId;
    // Both ids must be present. Otherwise a message without a sender would equal a missing own id,
    // and would count as sent by the user.
    f.lastMessageIsMe = !sender.isEmpty() && !own.isEmpty() && sender == own;
    f.lastMessageState = last.state;
    f.lastMessageId = last.id.value_or(QString()).trimmed();
  } else {
    f.lastMessageAt = DateTime::local(0);
  }
  f.iconUrl = oneToOneChatIconUrl(f.participantIds, info.icon.value_or(QString()).trimmed(), info.type);
  f.unreadCount = int(info.unreadCount);
  f.unreadReactionCount = int(info.unreadReactionCount);
  f.type = info.type;
  f.readonly = info.readonly;
  f.creator = info.creator.value_or(QString()).trimmed();
  if (cached) f.pinnedMessages = (*cached)->pinnedMessages;
  // The boundary is combined from three sources: the record, the caller's argument and the cached
  // chat. Leaving out the cached one would let a record without clearedAt wipe a boundary that is
  // already known here.
  std::optional<DateTime> boundary;
  if (info.clearedAt) boundary = dateTimeFromApi(*info.clearedAt);
  boundary = laterClearBoundary(boundary, clearedAt);
  if (cached) boundary = laterClearBoundary(boundary, (*cached)->clearedAt);
  f.clearedAt = boundary;
  return Chat(std::move(f));
}

// Replaces the whole chat list with the server's and then starts the follow-up work. The order
// matters: convert, prune, settle unread counts against the local ones, commit, clean up vanished
// chats, then refresh, mark delivered and join rooms. After nearly every await the sign-in fence
// is tested, and a stale run ends quietly with no error. A returned text means that the request,
// the conversion or a later awaited step failed.
QCoro::Task<ErrorText> AppController::loadChatList() {
  const SignInFence self = signInFence();
  QCoro::Task<bool> guard = hasBackgroundActivation();
  const bool activated = co_await std::move(guard);
  if (!self || !activated) co_return std::nullopt;
  try {
    // Remembers which chats were known before the request, so that those which appear while it
    // runs can be told apart from those the server has dropped.
    QSet<QString> before;
    for (const Chat& chat : _state.data().chats) before.insert(chat->id);
    QCoro::Task<vcapp::GetChatListResponse> call = _deps.api->getChatList();
    const vcapp::GetChatListResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const QString message = co_await std::move(text);
      console(QStringLiteral("[AppCtl/loadChatList] api error result=%1 message=\"%2\"").arg(reply.result).arg(message));
      co_return message;
    }
    QList<Chat> converted;
    if (reply.list) {
      for (const vcapp::ChatInfo& info : *reply.list) converted.append(chatFromChatInfo(info));
    }
    QCoro::Task<> pruning = pruneBelowClearBoundary(converted);
    co_await std::move(pruning);
    if (!self) co_return std::nullopt;

    // Clock and local unread counts are read after the awaits, so a chat that was read while the
    // request ran counts with its new value.
    const qint64 now = _deps.clock->nowMicros();
    QHash<QString, int> local;
    for (const Chat& chat : _state.data().chats) local.insert(chat->id, chat->unreadCount);
    QList<Chat> result;
    result.reserve(converted.size());
    for (const Chat& chat : converted) {
      const int server = chat->unreadCount;
      const int cachedCount = local.value(chat->id, 0);
      const auto pin = _readPinnedUntilMicros.constFind(chat->id);
      // A pin holds the local read state until its time has passed. While it holds, the lower
      // count wins: server 3 and local 0 give 0, server 2 and local 5 give 2. Without a valid pin
      // the server's count is taken as it is.
      const bool pinned = pin != _readPinnedUntilMicros.cend() && now < *pin;
      if (server > 0 && cachedCount == 0) {
        appLog(LogLabel::app, QStringLiteral("read-sync"),
               QStringLiteral("GetChatList unread resurrect chatId=%1 server=%2 local=0 pinned=%3")
                   .arg(chat->id)
                   .arg(server)
                   .arg(boolText(pinned)));
      }
      if (!pinned) {
        // Drops an expired pin so the hash does not keep growing; for a chat without a pin this
        // does nothing.
        _readPinnedUntilMicros.remove(chat->id);
        result.append(chat);
      } else if (cachedCount < server) {
        result.append(chat.copyWith({.unreadCount = cachedCount}));
      } else {
        result.append(chat);
      }
    }
    // Has to run before the commit below, which replaces the chats. If the list was {A, B} at the
    // start and is {A, B, C} now, added is {C}.
    QSet<QString> added;
    for (const Chat& chat : _state.data().chats) {
      if (!before.contains(chat->id)) added.insert(chat->id);
    }
    // Starts from the current state, not from one taken before the request, so the other fields
    // keep what changed in the meantime.
    AppData d = _state.data();
    d.chats = sortChats(result);
    QCoro::Task<> writing = commit(std::move(d));
    co_await std::move(writing);
    if (!self) co_return std::nullopt;
    QSet<QString> listed;
    for (const Chat& chat : result) listed.insert(chat->id);
    QCoro::Task<> cleaning = removeChatsGoneFromList(added, listed);
    co_await std::move(cleaning);
    if (!self) co_return std::nullopt;
    reconcileMissingLastMessages(result);
    for (const Chat& chat : result) {
      if (!chat->id.isEmpty() && chat->unreadCount >= 1) {
        startBackground(markIncomingDelivered(chat->id), QStringLiteral("markIncomingDelivered"));
      }
    }
    kickHistoryReverify();
    // The realtime connection is optional. Rooms are joined for the chats of the new list, after
    // vanished chats have been removed and their rooms left.
    if (_deps.realtime) {
      QStringList ids;
      for (const Chat& chat : result) {
        if (!chat->id.isEmpty()) ids << chat->id;
      }
      _deps.realtime->joinChats(ids);
    }
    QCoro::Task<> seeding = seedChatUpdatesCursor();
    co_await std::move(seeding);
    co_return std::nullopt;
  } catch (...) {
    console(QStringLiteral("[AppCtl/loadChatList] exception: ") + errorTextForm(std::current_exception()));
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

// Compares the listed ids, the ids added during the fetch and the cached messages, and removes
// what orphanedMessageChatIds names. The sets are taken by value because a coroutine may outlive
// the caller's variables.
QCoro::Task<> AppController::removeChatsGoneFromList(QSet<QString> addedDuringFetch, QSet<QString> listed) {
  const QSet<QString> gone = orphanedMessageChatIds(listed, addedDuringFetch, _state.data().messages);
  if (gone.isEmpty()) co_return;
  appLog(LogLabel::app, QStringLiteral("chat-list"),
         QStringLiteral("chats gone from GetChatList=%1 → cache cleanup %2").arg(gone.size()).arg(setText(gone)));
  QCoro::Task<> removing = removeChatsLocal(gone);
  co_await std::move(removing);
}

// Looks for chats whose last message, by the server's word, is absent from the cached history, and
// starts a background refresh of their newest messages. A chat with no cached messages at all is
// passed over.
void AppController::reconcileMissingLastMessages(const QList<Chat>& chats) {
  const MessageCache& cache = _state.data().messages;
  for (const Chat& chat : chats) {
    const QString& id = chat->id;
    const QString& mid = chat->lastMessageId;
    if (id.isEmpty() || mid.isEmpty()) continue;
    const MessageList& messages = cache.chat(id);
    if (messages.isEmpty()) continue;
    if (_reconciledLastMessageIds.contains(mid)) continue;
    if (messages.indexOfId(mid)) continue;
    // Makes room first and appends after, so the limit is not exceeded. The id is recorded before
    // the refresh starts; a second pass with the same last message therefore does not start
    // another one, even if the first is still running or has failed.
    if (_reconciledLastMessageIds.size() >= kReconciledIdsLimit) _reconciledLastMessageIds.removeFirst();
    _reconciledLastMessageIds.append(mid);
    appLog(LogLabel::app, QStringLiteral("reconcile-last-msg"),
           QStringLiteral("chatId=%1 lastMessageId=%2 not in local cache → refresh").arg(id, mid));
    console(QStringLiteral("[Realtime/Ctl] reconcile-last-msg chatId=%1 lastId=%2").arg(id, mid));
    startBackground(refreshNewestMessagesForChat(id), QStringLiteral("refreshNewestMessagesForChat"));
  }
}

// Refreshes one chat and falls back to loading the whole list when the call throws, returns an
// error code or has no info. In those cases the caller gets the result of loadChatList, not the
// first error. The clearedAt argument lets a caller supply a boundary that the record may lack.
QCoro::Task<ErrorText> AppController::refreshChatItem(QString chatId, std::optional<DateTime> clearedAt) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  // The fallback is noted in a flag and run after the try block, because C++ does not allow
  // co_await inside a catch handler.
  bool fallback = false;
  try {
    QCoro::Task<vcapp::GetChatItemResponse> call = _deps.api->getChatItem(chatId);
    const vcapp::GetChatItemResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const QString message = co_await std::move(text);
      console(QStringLiteral("[AppCtl/refreshChatItem] api error chatId=%1 result=%2 message=\"%3\" → fallback "
                             "loadChatList")
                  .arg(chatId)
                  .arg(reply.result)
                  .arg(message));
      fallback = true;
    } else if (!reply.info) {
      console(QStringLiteral("[AppCtl/refreshChatItem] empty info chatId=%1 → fallback loadChatList").arg(chatId));
      fallback = true;
    } else {
      Chat chat = chatFromChatInfo(*reply.info, clearedAt);
      QCoro::Task<> pruning = pruneBelowClearBoundary({chat});
      co_await std::move(pruning);
      if (!self) co_return std::nullopt;
      const auto cached = findChatByIdLocal(chatId);
      const int server = chat->unreadCount;
      // A chat not yet in the list takes the server's count as its local one, so it neither logs a
      // mismatch nor has its count lowered by a pin.
      const int local = cached ? (*cached)->unreadCount : server;
      const qint64 now = _deps.clock->nowMicros();
      // The iterator is used up before the next await. Keeping it across one would be unsound,
      // since other code may change the hash in between.
      const auto pin = _readPinnedUntilMicros.constFind(chatId);
      const bool pinned = pin != _readPinnedUntilMicros.cend() && *pin > now;
      if (local < server) {
        appLog(LogLabel::app, QStringLiteral("read-sync"),
               QStringLiteral("GetChatItem unread mismatch chatId=%1 server=%2 local=%3 pinned=%4")
                   .arg(chatId)
                   .arg(server)
                   .arg(local)
                   .arg(boolText(pinned)));
      }
      if (pinned) {
        if (local < server) chat = chat.copyWith({.unreadCount = local});
      } else if (pin != _readPinnedUntilMicros.cend()) {
        _readPinnedUntilMicros.remove(chatId);
      }
      AppData d = _state.dataForChange();
      d.chats = withChat(std::move(d.chats), chat);
      QCoro::Task<> writing = commit(std::move(d));
      co_await std::move(writing);
      if (!self) co_return std::nullopt;
      reconcileMissingLastMessages({chat});
      if (_deps.realtime) _deps.realtime->joinChats({chatId});
      co_return std::nullopt;
    }
  } catch (...) {
    console(QStringLiteral("[AppCtl/refreshChatItem] exception chatId=%1: %2 → fallback loadChatList")
                .arg(chatId, errorTextForm(std::current_exception())));
    fallback = true;
  }
  if (!fallback || !self) co_return std::nullopt;
  QCoro::Task<ErrorText> loading = loadChatList();
  const ErrorText result = co_await std::move(loading);
  co_return result;
}

// Finds the one-to-one chat with a user locally and asks the server only if there is none. An
// empty result, with neither id nor error, means that nothing was asked, that the fence no longer
// held, or that the reply had no usable chat.
QCoro::Task<ChatIdOrError> AppController::getOrAddChat(QString userId) {
  if (userId.isEmpty() || !_state.data().isLoggedIn) co_return ChatIdOrError{};
  const QString own = _state.data().accountQrId.trimmed();
  for (const Chat& chat : _state.data().chats) {
    if (chat->type != ChatType::personal && chat->type != ChatType::p2P) continue;
    QStringList others;
    for (const QString& id : chat->participantIds) {
      if (!id.isEmpty() && id != own) others << id;
    }
    // Exactly one other participant is required: own and X match a search for X, while own, X and
    // Y do not. Searching for the own id finds nothing here, since it was filtered out, and goes
    // to the server.
    if (others.size() == 1 && others.first() == userId) co_return ChatIdOrError{chat->id, std::nullopt};
  }
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetOrAddChatResponse> call = _deps.api->getOrAddChat(userId);
    const vcapp::GetOrAddChatResponse reply = co_await std::move(call);
    if (!self) co_return ChatIdOrError{};
    if (reply.result != 0) {
      QCoro::Task<QString> text = errorTextFor(reply.result);
      const QString message = co_await std::move(text);
      co_return ChatIdOrError{std::nullopt, message};
    }
    QCoro::Task<std::optional<QString>> merging = mergeChatInfo(reply.chat);
    const std::optional<QString> id = co_await std::move(merging);
    co_return ChatIdOrError{id, std::nullopt};
  } catch (...) {
    co_return ChatIdOrError{std::nullopt, getApiErrorMessageFromException(std::current_exception())};
  }
}

// Puts a chat record from a reply into the list and returns its id. Pruning comes before the
// commit, as in loadChatList, and the state is copied after it so that changes made during the
// wait are kept. A record without an id leaves the list alone.
QCoro::Task<std::optional<QString>> AppController::mergeChatInfo(std::optional<vcapp::ChatInfo> info) {
  if (!info || info->id.value_or(QString()).isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  const Chat chat = chatFromChatInfo(*info);
  QCoro::Task<> pruning = pruneBelowClearBoundary({chat});
  co_await std::move(pruning);
  if (!self) co_return std::nullopt;
  AppData d = _state.data();
  d.chats = withChat(d.chats, chat);
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
  const QString id = chat->id;
  co_return id;
}

// Removes the chats with their drafts, messages, typing marks, call exclusions and read
// bookkeeping. The new state is built in full and published once, so no listener sees a chat gone
// while its messages remain. Saving runs in the background: when this returns, the memory is up to
// date but the disk may not be. An id that is not in the list does no harm.
QCoro::Task<> AppController::removeChatsLocal(QSet<QString> chatIds) {
  if (chatIds.isEmpty()) co_return;
  const AppState& cur = _state;
  AppData d = cur.data();
  bool draftsChanged = false;
  if (!d.drafts.isEmpty()) {
    // The compound assignment evaluates remove for each id. A short-circuiting "or" would stop
    // removing after the first hit.
    for (const QString& id : chatIds) draftsChanged |= d.drafts.remove(id) > 0;
  }
  for (const QString& id : chatIds) d.groupCallExcludedMembers.remove(id);
  if (!d.recentForwardChatIds.isEmpty()) {
    d.recentForwardChatIds.removeIf([&](const QString& id) { return chatIds.contains(id); });
  }
  d.chats.removeIf([&](const Chat& chat) { return chatIds.contains(chat->id); });
  for (const QString& id : chatIds) d.messages = d.messages.withChat(id, MessageList());
  AppState::Changes changes;
  TypingByChat typing = cur.typingByChat();
  TypingByChat longTyping = cur.longTypingByChat();
  bool typingChanged = false;
  bool longTypingChanged = false;
  for (const QString& id : chatIds) {
    typingChanged |= typing.remove(id) > 0;
    longTypingChanged |= longTyping.remove(id) > 0;
  }
  changes.data = d;
  // The typing maps go into the change set only if something was removed from them.
  if (typingChanged) changes.typingByChat = typing;
  if (longTypingChanged) changes.longTypingByChat = longTyping;
  publish(_state.copyWith(changes));
  for (const QString& id : chatIds) {
    _tailLoadedChatIds.remove(id);
    _messageInfoRefreshedAtMicros.remove(id);
    cancelUnreadReconcile(id);
    // The separator belongs to the prefix: clearing chat "12" with "12::" leaves keys that begin
    // with "123::" alone.
    _readDispatcher.clearDeliveredAndReadWithPrefix(id + QStringLiteral("::"));
    if (_deps.realtime) _deps.realtime->leaveChat(id);
  }
  startBackground(saveData(d), QStringLiteral("removeChatsLocal save"));
  if (draftsChanged) startBackground(_deps.repository->saveDrafts(d.drafts), QStringLiteral("removeChatsLocal drafts"));
}

}  // namespace app
