// AppController: the message cache. Server pages enter through one merge
// (which also swaps an optimistic local message for its server copy); pages
// are the tail, after a date, before a date and single messages.

#include <QFuture>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <qcorofuture.h>

#include "app_log_kit/app_log.h"
#include "data/message_mapping/chat_message_from_api.h"
#include "errors/api_error.h"
#include "models/same_text.h"
#include "models/wire_mapping.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

constexpr int kExtraPagesAfter = 10;
constexpr qint64 kTwinWindowMs = 5000;
constexpr qsizetype kScanMergeUpTo = 4;

ApiDateTime apiUtc(const DateTime& value) { return ApiDateTime::utc(value.microsecondsSinceEpoch()); }

QCoro::Task<> nothingToWait() { co_return; }

}  // namespace

bool reactionsEqual(const QList<MessageReaction>& a, const QList<MessageReaction>& b) {
  if (a.constData() == b.constData() && a.size() == b.size()) return true;
  if (a.size() != b.size()) return false;
  if (a.isEmpty()) return true;
  for (const MessageReaction& rb : b) {
    bool found = false;
    for (const MessageReaction& ra : a) {
      if (ra.name == rb.name && ra.userId == rb.userId) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

namespace {

bool sameContent(const ChatMessage& cached, const ChatMessage& fetched) {
  const ChatMessageFields& c = *cached;
  const ChatMessageFields& f = *fetched;
  return c.text == f.text && c.updatedAt == f.updatedAt && c.statusCode == f.statusCode &&
         c.statusDescription == f.statusDescription && c.type == f.type && c.state == f.state &&
         c.status == f.status && reactionsEqual(c.reactions, f.reactions) &&
         !(f.forwardedMessage && !c.forwardedMessage);
}

}  // namespace

ChatMessage AppController::messageFromApi(const vcapp::ChatMessage& record, const QString& chatId) const {
  const AppData& d = _state.data();
  return chatMessageFromApi(record, chatId, d.accountQrId, d.pelorinContacts);
}

QList<ChatMessage> AppController::chatMessagesInTimeline(const QString& chatId) const {
  QList<ChatMessage> list = _state.data().messages.chat(chatId).toList();
  std::stable_sort(list.begin(), list.end(), ChatMessage::timelineLess);
  return list;
}

namespace {

// Puts a chat's messages into the document; the chat (at `at` when the caller
// has found it, else looked up) takes its new preview, `newUnread` more
// unread messages, and moves to its place (through `positions` when given,
// which then follow it). Returns where the chat is now, or -1 when the list
// has no such chat.
qsizetype placeChatMessages(AppData& d, const QString& chatId, const MessageList& messages, qsizetype at, int newUnread = 0,
                            ChatPositions* positions = nullptr) {
  d.messages.setChat(chatId, messages);
  const qsizetype i = at >= 0 && at < d.chats.size() && sameText(d.chats.at(at)->id, chatId) ? at : indexOfChat(d.chats, chatId);
  if (i < 0) return -1;
  const ChatMessage* lastMessage = messages.lastInTimeline();
  Chat::Changes changes = lastMessagePreviewChanges(lastMessage ? std::optional<ChatMessage>(*lastMessage) : std::nullopt);
  if (newUnread > 0) changes.unreadCount = d.chats.at(i)->unreadCount + newUnread;
  const Chat after = d.chats.at(i).copyWith(changes);
  // The other chats stay in order: only this one moves to its new place,
  // before the first other chat with an older last message. A list held by
  // no other document changes in place.
  const qint64 last = after->lastMessageAt.microsecondsSinceEpoch();
  qsizetype to = 0;
  for (qsizetype j = 0; j < d.chats.size(); ++j) {
    if (j == i) continue;
    if (last > d.chats.at(j)->lastMessageAt.microsecondsSinceEpoch()) break;
    ++to;
  }
  d.chats[i] = after;  // detaches a list shared with another document
  moveChat(d.chats, i, to);
  if (positions) positions->moved(d.chats, i, to);
  return to;
}

}  // namespace

AppData AppController::withChatMessages(AppData d, const QString& chatId, const MessageList& messages) const {
  placeChatMessages(d, chatId, messages, -1);
  return d;
}

QCoro::Task<> AppController::commitChatMessages(QString chatId, MessageList messages) {
  AppData d = withChatMessages(_state.dataForChange(), chatId, messages);
  QCoro::Task<> writing = commit(std::move(d));
  co_await std::move(writing);
}

// The merge itself is done before the call returns (the document is published
// at once); the task waits for the save and then reconciles the unread count.
// Only that wait is a coroutine, so a burst of merges keeps little alive.
QCoro::Task<> AppController::mergeChatMessages(QString chatId, QList<ChatMessage> fetched,
                                               std::shared_ptr<HistorySyncTally> tally) {
  int newIncoming = 0;
  std::optional<QCoro::Task<>> writing = mergeIntoDocument(chatId, std::move(fetched), tally.get(), &newIncoming);
  if (!writing) return nothingToWait();
  return afterMergeCommit(std::move(chatId), newIncoming, std::move(*writing));
}

QCoro::Task<> AppController::afterMergeCommit(QString chatId, int newIncoming, QCoro::Task<> writing) {
  const SignInFence self = signInFence();
  co_await std::move(writing);
  if (self && newIncoming > 0) scheduleUnreadReconcile(chatId);
}

std::optional<QCoro::Task<>> AppController::mergeIntoDocument(const QString& chatId, QList<ChatMessage> fetched,
                                                              HistorySyncTally* tally, int* newIncomingOut) {
  const qsizetype chatAt = _chatPositions.find(_state.data().chats, chatId);
  const Chat* chat = chatAt >= 0 ? &_state.data().chats.at(chatAt) : nullptr;
  if (chat && (*chat)->clearedAt) {
    const qint64 boundary = (*chat)->clearedAt->microsecondsSinceEpoch();
    fetched.removeIf([&](const ChatMessage& m) { return !m.isLocal() && m.sentAt().microsecondsSinceEpoch() <= boundary; });
  }
  if (fetched.isEmpty()) return std::nullopt;
  // A document no one else holds (in a burst, after its first change) is
  // changed where it is rather than moved through a new state, and its list
  // of the chat is taken out meanwhile, so that an append changes the list's
  // chunks without copying them. Every way out puts the list back.
  AppData* own = _state.soleData();
  struct PutBack {
    AppData* own;
    const QString& chatId;
    MessageList& list;
    bool placed = false;
    ~PutBack() {
      if (own && !placed) own->messages.setChat(chatId, list);
    }
  };
  MessageList list = own ? own->messages.takeChat(chatId) : _state.data().messages.chat(chatId);
  PutBack putBack{own, chatId, list};
  // A page is matched through an index by id; a few messages (the realtime
  // intake's one) by a scan, which costs less than building the index, unless
  // the index of the chat's last page still holds for its list.
  const bool kept = _mergeIndex && _mergeIndex->chatId == chatId && _mergeIndex->list.sharesWith(list) &&
                    _mergeIndex->list.size() == list.size();
  const bool indexed = kept || fetched.size() > kScanMergeUpTo;
  // A fresh index first covers the list's newest messages, where a page of
  // the newest messages finds its ids; the older ones are added when an id
  // is not among them. The index maps an id to its last position.
  //
  // A page whose ids are all among the list's newest messages (a newest page,
  // changed messages of a delta) is matched by a backward search of their id
  // keys instead, which reads no message but the matching ones.
  QList<qsizetype> nearEnd;
  if (indexed && !kept && list.size() > 2 * fetched.size()) {
    const qsizetype from = list.size() - 2 * fetched.size();
    nearEnd.reserve(fetched.size());
    for (const ChatMessage& m : std::as_const(fetched)) {
      const std::optional<qsizetype> at = list.lastIndexOfId(m.id(), from);
      if (!at) {
        nearEnd.clear();
        break;
      }
      nearEnd.append(*at);
    }
  }
  const bool matchedNearEnd = !nearEnd.isEmpty();
  QHash<QString, qsizetype> index;
  qsizetype indexedFrom = 0;
  if (kept) {
    index = std::move(_mergeIndex->at);
  } else if (indexed && !matchedNearEnd) {
    indexedFrom = std::max<qsizetype>(0, list.size() - 2 * fetched.size());
    index.reserve(list.size() - indexedFrom + fetched.size());
    for (qsizetype i = indexedFrom; i < list.size(); ++i) index.insert(list.at(i)->id, i);
  }
  if (indexed) _mergeIndex.reset();
  auto indexOlder = [&] {
    index.reserve(index.size() + indexedFrom);
    for (qsizetype i = 0; i < indexedFrom; ++i) {
      if (!index.contains(list.at(i)->id)) index.insert(list.at(i)->id, i);
    }
    indexedFrom = 0;
  };
  bool twinMatched = false;
  auto cachedAt = [&](const QString& id) -> std::optional<qsizetype> {
    if (!indexed) return list.indexOfId(id);
    auto at = index.constFind(id);
    if (at == index.cend() && indexedFrom > 0) {
      indexOlder();
      at = index.constFind(id);
    }
    return at == index.cend() ? std::nullopt : std::optional<qsizetype>(*at);
  };
  const bool onScreen = _deps.realtime && _deps.realtime->isForegroundChat(chatId);
  int newIncoming = 0;
  bool changed = false;
  qsizetype ordinal = -1;
  for (const ChatMessage& m : fetched) {
    ++ordinal;
    const std::optional<qsizetype> at = matchedNearEnd ? std::optional<qsizetype>(nearEnd.at(ordinal)) : cachedAt(m.id());
    if (!at) {
      if (m->isMe && !m->text.isEmpty()) {
        // An optimistic twin: own, still local, same text, sent within 5 s. A local message reloaded after a
        // restart has lost its token but keeps its id, which was the send's token: it is matched all the same.
        qsizetype twin = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
          const ChatMessage& c = list.at(i);
          if (c.isMe() && c.isLocal() && c.chatId() == m.chatId() && c->text == m->text &&
              std::abs((c.sentAt().microsecondsSinceEpoch() - m.sentAt().microsecondsSinceEpoch()) / 1000) <= kTwinWindowMs) {
            twin = i;
            break;
          }
        }
        if (twin >= 0) {
          const ChatMessage& local = list.at(twin);
          const QString token = local->clientToken.value_or(local->id);
          console(QStringLiteral("[AppCtl/Merge] match optimistic→server chatId=%1 localId=%2 serverId=%3")
                      .arg(chatId, local->id, m.id()));
          if (indexed) {
            index.remove(local->id);
            index.insert(m.id(), twin);
          }
          list.replaceAt(twin, m.copyWith({.clientToken = token}));
          changed = true;
          twinMatched = true;
          continue;
        }
      }
      if (m->status == ChatMessageStatus::deleted && isPurgedReadDeletedSuppressed(chatId, m.id())) continue;
      if (!m->isMe && !onScreen && m->status != ChatMessageStatus::deleted && m->state != ChatMessageState::read) {
        ++newIncoming;
      }
      if (tally && m->status != ChatMessageStatus::deleted) ++tally->messagesAdded;
      if (indexed) index.insert(m.id(), list.size());
      list.append(m);
      changed = true;
      continue;
    }
    const ChatMessage& cached = list.at(*at);
    if (sameContent(cached, m)) continue;
    ChatMessageChanges keep;
    if (!m->forwardedMessage && cached->forwardedMessage) keep.forwardedMessage = *cached->forwardedMessage;
    if (!m->clientToken && cached->clientToken) keep.clientToken = cached->clientToken;
    const bool wasDeleted = cached->status == ChatMessageStatus::deleted;
    list.replaceAt(*at, m.copyWith(keep));
    changed = true;
    if (tally) {
      if (!wasDeleted && m->status == ChatMessageStatus::deleted) {
        ++tally->removedByChat[chatId];
      } else {
        ++tally->messagesChanged;
      }
    }
  }
  // The whole index goes on with the merged list (a matched twin may leave
  // the local id elsewhere in it, so that one is built again).
  if (indexed && !matchedNearEnd && !twinMatched && indexedFrom == 0) _mergeIndex = MergeIndex{chatId, list, std::move(index)};
  if (!changed) return std::nullopt;
  *newIncomingOut = newIncoming;
  auto place = [&](AppData& d) { placeChatMessages(d, chatId, list, chatAt, newIncoming, &_chatPositions); };
  if (own) {
    putBack.placed = true;
    place(*own);
    return commitChangedInPlace();
  }
  AppData d = _state.dataForChange();
  place(d);
  return commit(std::move(d));
}

QCoro::Task<bool> AppController::removeMessagesFromCache(QString chatId, QSet<QString> ids) {
  if (ids.isEmpty()) co_return false;
  const MessageList& list = _state.data().messages.chat(chatId);
  const MessageList kept = list.filtered([&](const ChatMessage& m) { return !ids.contains(m.id()); });
  const qsizetype removed = list.size() - kept.size();
  QStringList idList(ids.begin(), ids.end());
  console(QStringLiteral("[AppCtl/CachePurge] chatId=%1 requested=%2 removed=%3 remaining=%4 ids=%5")
              .arg(chatId)
              .arg(ids.size())
              .arg(removed)
              .arg(_state.data().messages.size() - removed)
              .arg(idList.join(QLatin1Char(','))));
  if (removed == 0) co_return false;
  for (const QString& id : ids) _readDispatcher.clearReadGuardsForMessage(chatId, id);
  QCoro::Task<> writing = commitChatMessages(chatId, kept);
  co_await std::move(writing);
  co_return true;
}

template <typename Reply>
QCoro::Task<ErrorText> AppController::requestPage(QCoro::Task<Reply> call, QString chatId, PageFacts* facts) {
  const SignInFence self = signInFence();
  const Reply reply = co_await std::move(call);
  if (!self) co_return std::nullopt;
  QCoro::Task<ErrorText> checking = errorTextUnlessOk(reply.result);
  const ErrorText error = co_await std::move(checking);
  if (error || !self) co_return error;
  QList<ChatMessage> mapped;
  if (reply.list) {
    for (const vcapp::ChatMessage& record : *reply.list) mapped.append(messageFromApi(record, chatId));
  }
  facts->count = int(mapped.size());
  for (const ChatMessage& m : mapped) {
    if (!facts->latest || m.sentAt().isAfter(*facts->latest)) facts->latest = m.sentAt();
  }
  QCoro::Task<> merging = mergeChatMessages(chatId, mapped);
  co_await std::move(merging);
  co_return std::nullopt;
}

QCoro::Task<> AppController::afterPageLoad(QString chatId) {
  const SignInFence self = signInFence();
  QCoro::Task<> delivered = markIncomingDelivered(chatId);
  co_await std::move(delivered);
  if (self) startBackground(refreshChatMessagesInfo(chatId), QStringLiteral("refreshChatMessagesInfo"));
}

QCoro::Task<ErrorText> AppController::loadChatTail(QString chatId) {
  const SignInFence self = signInFence();
  QCoro::Task<bool> guard = hasBackgroundActivation();
  const bool activated = co_await std::move(guard);
  if (!self || !activated) co_return std::nullopt;
  try {
    QCoro::Task<ServerTail> loading = loadServerTail(chatId, QStringLiteral("tail"), nullptr, true);
    const ServerTail tail = co_await std::move(loading);
    if (!self) co_return std::nullopt;
    if (tail.error) {
      const QString error = *tail.error;
      co_return error;
    }
    QCoro::Task<> after = afterPageLoad(chatId);
    co_await std::move(after);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

QCoro::Task<ErrorText> AppController::loadChatMessagesAfter(QString chatId, DateTime date) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  // A request of the chat in flight: one whose date is not after ours brings
  // what ours would, so its result is ours; else ours follows it.
  for (auto running = _afterDateRuns.constFind(chatId); running != _afterDateRuns.cend();
       running = _afterDateRuns.constFind(chatId)) {
    const bool covers = !running->date.isAfter(date);
    const std::shared_ptr<ErrorText> result = running->result;
    QFuture<void> joined = running->run->done.future();
    co_await joined;
    if (!self) co_return std::nullopt;
    if (covers) {
      const ErrorText answer = *result;
      co_return answer;
    }
  }
  AfterDateRun mine{date, std::make_shared<PendingRun>(), std::make_shared<ErrorText>()};
  _afterDateRuns.insert(chatId, mine);
  QPointer<AppController> alive(this);
  std::exception_ptr thrown;
  ErrorText error;
  try {
    QCoro::Task<ErrorText> request = requestMessagesAfter(chatId, date);
    error = co_await std::move(request);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (alive) {
    const auto entry = _afterDateRuns.constFind(chatId);
    if (entry != _afterDateRuns.cend() && entry->run == mine.run) _afterDateRuns.remove(chatId);
  }
  *mine.result = error;
  mine.run->done.finish();
  if (thrown) std::rethrow_exception(thrown);
  co_return error;
}

QCoro::Task<ErrorText> AppController::requestMessagesAfter(QString chatId, DateTime date) {
  const SignInFence self = signInFence();
  try {
    PageFacts first;
    QCoro::Task<ErrorText> page = requestPage(_deps.api->getChatMessagesAfterDate(chatId, apiUtc(date)), chatId, &first);
    const ErrorText error = co_await std::move(page);
    if (error || !self) co_return error;
    std::optional<DateTime> cursor = first.latest;
    if (first.count == kPageSize && cursor) {
      int requests = 0;
      int fetched = 0;
      while (requests < kExtraPagesAfter) {
        ++requests;
        PageFacts facts;
        QCoro::Task<ErrorText> more =
            requestPage(_deps.api->getChatMessagesAfterDate(chatId, apiUtc(*cursor)), chatId, &facts);
        const ErrorText failed = co_await std::move(more);
        if (!self) co_return std::nullopt;
        if (failed || facts.count == 0) break;  // the extra pages stop silently
        fetched += facts.count;
        if (facts.count < kPageSize || !facts.latest || !facts.latest->isAfter(*cursor)) break;
        cursor = facts.latest;
      }
      if (fetched > 0) {
        appLog(LogLabel::app, QStringLiteral("gap-fill-after-forward"),
               QStringLiteral("chatId=%1 pages=%2 fetched=%3").arg(chatId).arg(requests).arg(fetched));
      }
    }
    QCoro::Task<> after = afterPageLoad(chatId);
    co_await std::move(after);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

QCoro::Task<ErrorText> AppController::loadChatMessagesBefore(QString chatId, DateTime date) {
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    PageFacts facts;
    QCoro::Task<ErrorText> page =
        requestPage(_deps.api->getChatMessagesBeforeDate(chatId, apiUtc(date)), chatId, &facts);
    const ErrorText error = co_await std::move(page);
    if (error || !self) co_return error;
    QCoro::Task<> after = afterPageLoad(chatId);
    co_await std::move(after);
    co_return std::nullopt;
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
}

QCoro::Task<> AppController::refreshNewestMessagesForChat(QString chatId) {
  if (!_state.data().isLoggedIn || chatId.isEmpty()) co_return;
  if (const ChatMessage* last = _state.data().messages.chat(chatId).lastInTimeline()) {
    QCoro::Task<ErrorText> loading = loadChatMessagesAfter(chatId, (*last)->sentAt);
    co_await std::move(loading);
  } else {
    QCoro::Task<ErrorText> loading = loadChatTail(chatId);
    co_await std::move(loading);
  }
}

QCoro::Task<std::optional<ChatMessage>> AppController::loadChatMessageById(QString chatId, QString messageId) {
  const QString id = messageId.trimmed();
  if (!_state.data().isLoggedIn || id.isEmpty()) co_return std::nullopt;
  const SignInFence self = signInFence();
  try {
    QCoro::Task<vcapp::GetChatMessageResponse> call = _deps.api->getChatMessage(chatId, id);
    const vcapp::GetChatMessageResponse reply = co_await std::move(call);
    if (!self) co_return std::nullopt;
    if (reply.result != 0) {
      console(QStringLiteral("[AppCtl/loadChatMessageById] api error result=%1 chatId=%2 id=%3")
                  .arg(reply.result)
                  .arg(chatId, id));
      co_return std::nullopt;
    }
    if (!reply.message) {
      console(QStringLiteral("[AppCtl/loadChatMessageById] empty message chatId=%1 id=%2").arg(chatId, id));
      co_return std::nullopt;
    }
    const ChatMessage mapped = messageFromApi(*reply.message, chatId);
    QCoro::Task<> merging = mergeChatMessages(chatId, {mapped});
    co_await std::move(merging);
    co_return mapped;
  } catch (...) {
    console(QStringLiteral("[AppCtl/loadChatMessageById] exception: ") + errorTextForm(std::current_exception()));
    co_return std::nullopt;
  }
}

}  // namespace app
