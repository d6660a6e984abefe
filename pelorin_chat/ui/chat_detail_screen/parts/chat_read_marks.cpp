/*
 * Decides which messages of the open chat are reported as read and sends those requests. A
 * spaced-out scan from the newest end and a check of the rows in view both offer messages to
 * _tryMarkIncomingRead, which tests app state, window focus and the suppression time. The flush
 * and the batch on entry skip those tests but record the same request keys, so the gate and the
 * flush do not repeat a revision already sent. Further methods work out where the unread run of
 * the opening starts and whether any of it is left, and the dismissal marks a freshly fetched
 * unread list, racing the fetch against a time-out. Continuations guard themselves with a
 * QPointer, since the object can be gone before a frame, timer or await comes back.
 */
#include "ui/chat_detail_screen/parts/chat_read_marks.h"

#include <QPointer>
#include <algorithm>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_core_kit/text_exception.h"
#include <coroutine>
#include <memory>
#include "domain/push/pel_message_push.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/parts/chat_screen_log.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

using namespace std::chrono_literals;

namespace {

// Tolerance at both edges: in a 600 px viewport a bubble from -3 to 603 still counts as full.
constexpr qreal kEdgeSlackPx = 4;

// Deletion is a status, separate from the state, so a deleted message passes the gate and the
// flush even when its state is read; the request key is what stops repeats.
bool isDeletedForReading(const ChatMessage& m) { return m->status == ChatMessageStatus::deleted; }

QString stateName(const ChatMessage& m) { return QString::number(int(m->state)); }

}  // namespace

// The top is measured from the viewport's upper edge. With a height of 600, a 40 px bubble at 580
// ends at 620 and is partial, while one at 600 is none. A bubble more than 8 px taller than the
// viewport can never be full.
BubbleVisibility bubbleVisibilityIn(qreal top, qreal height, qreal viewportHeight) {
  if (height <= 0 || viewportHeight <= 0) return BubbleVisibility::none;
  const qreal bottom = top + height;
  if (bottom <= 0 || top >= viewportHeight) return BubbleVisibility::none;
  if (top >= -kEdgeSlackPx && bottom <= viewportHeight + kEdgeSlackPx) return BubbleVisibility::full;
  return BubbleVisibility::partial;
}

// The update time is part of the key, so a message whose updatedAt moves can be requested again.
// Microseconds are cut to milliseconds: 1500999 gives 1500, and two changes within one millisecond
// share a key.
QString readKeyOf(const ChatMessage& message) {
  return message->id + QLatin1Char('#') + QString::number(message->updatedAt.microsecondsSinceEpoch() / 1000);
}

ChatReadMarks::ChatReadMarks(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock), _tailScanTimer(clock), _deferredScan(clock), _suppressionEnd(clock) {}

// The delay starts at the next frame, not at the call. Both callbacks check the pointer and the
// mounted state again, as the screen may close during either wait.
void ChatReadMarks::scheduleTailScan() {
  QPointer<ChatReadMarks> self(this);
  _core.afterNextFrame([self] {
    if (!self || !self->_core.mounted()) return;
    self->_tailScanTimer.start(std::chrono::milliseconds(kTailScanDelayMs), [self] {
      if (self && self->_core.mounted()) self->_scanTailForRead();
    });
  });
}

void ChatReadMarks::cancelTailScan() {
  _tailScanTimer.cancel();
  _deferredScan.cancel();
  _suppressionEnd.cancel();
}

// Own messages count just in the chat with oneself. Unlike the gate, this test ignores the unread
// block, so a block message already in state read does not qualify unless it is deleted.
bool ChatReadMarks::qualifiesAsUnreadIncoming(const ChatMessage& m) const {
  const ChatScreenFields& f = _core.fields();
  if (m->isMe && !_core.app().chatIsSelf(f.chatId)) return false;
  return m->state == ChatMessageState::created || m->state == ChatMessageState::delivered || isDeletedForReading(m);
}

// Returns true when a request was sent by this very call. The tests for app state, focus and
// suppression come before the key is recorded, so a message refused by them stays eligible for a
// later attempt.
bool ChatReadMarks::_tryMarkIncomingRead(const ChatMessage& m, const QString& reason) {
  ChatScreenFields& f = _core.fields();
  const auto skip = [&](const QString& cause) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] skip " + m->id + " reason=" + reason + " cause=" + cause;
    return false;
  };
  if (!_core.mounted()) return skip(QStringLiteral("!mounted"));
  // With no lifecycle port, or no state reported yet, the app is treated as resumed.
  if (const AppLifecycleEvents* lifecycle = _core.ports().lifecycle) {
    const std::optional<QString>& state = lifecycle->state();
    if (state && *state != QLatin1String("resumed")) return skip(QStringLiteral("notResumed(") + *state + ')');
  }
  if (_core.ports().push && !_core.ports().push->desktopWindowFocused.value()) return skip(QStringLiteral("windowUnfocused"));
  // A refusal here would otherwise wait for the next scroll or scan, so a recheck of the visible
  // rows is armed for the end of the suppression.
  if (_clock.now() < f._suppressAutoReadUntil) {
    recheckWhenSuppressionEnds();
    return skip(QStringLiteral("suppressUntil"));
  }
  if (m->isMe && !_core.app().chatIsSelf(f.chatId)) return false;
  // Block members pass whatever their state, because the batch on entry may already have turned
  // them to read.
  const bool inBlock = f._unreadBlockIds.contains(m->id);
  if (isDeletedForReading(m)) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] deleted candidate id=" + m->id + " reason=" + reason +
                                           " state=" + stateName(m) + " inUnreadBlock=" + (inBlock ? "true" : "false");
  }
  const bool unread = m->state == ChatMessageState::created || m->state == ChatMessageState::delivered;
  if (!inBlock && !unread && !isDeletedForReading(m)) return skip(QStringLiteral("state=") + stateName(m));
  const QString key = readKeyOf(m);
  if (_requestedReadKeys.contains(key)) return skip(QStringLiteral("alreadyRequested"));
  // Recorded before the request starts, so scans and frames that come while it is running do not
  // send the same revision twice.
  _requestedReadKeys.insert(key);
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] dispatch " + m->id + " reason=" + reason + " state=" + stateName(m) +
                                         " status=" + QString::number(int(m->status)) +
                                         " revisionMs=" + QString::number(m->updatedAt.microsecondsSinceEpoch() / 1000);
  fireAndForget(_core.app().markMessageRead(f.chatId, m->id), QStringLiteral("ChatDetail/markMessageRead"));
  return true;
}

// Several rows can be refused in one pass; the first arms the timer and the rest find it active.
// If the suppression has just run out, the negative remainder is clamped to 0.
void ChatReadMarks::recheckWhenSuppressionEnds() {
  if (_suppressionEnd.active()) return;
  const qint64 left = _clock.now().msecsTo(_core.fields()._suppressAutoReadUntil);
  QPointer<ChatReadMarks> self(this);
  _suppressionEnd.start(std::chrono::milliseconds(std::max<qint64>(0, left)), [self] {
    if (self && self->_core.mounted() && self->recheckVisibleRows) self->recheckVisibleRows();
  });
}

void ChatReadMarks::_scanTailForRead() {
  ++_scans;
  if (!_core.mounted()) return;
  const qint64 nowMs = _clock.monotonicMs();
  // Calls inside the spacing collapse into one postponed run. If the last run was 100 ms ago, the
  // timer waits for the spacing less 100 ms, so the final call of a burst still leads to a scan.
  if (_lastTailScanAtMs && nowMs - *_lastTailScanAtMs < kTailScanSpacingMs) {
    if (!_deferredScan.active()) {
      QPointer<ChatReadMarks> self(this);
      _deferredScan.start(std::chrono::milliseconds(kTailScanSpacingMs - (nowMs - *_lastTailScanAtMs)), [self] {
        if (self) self->_scanTailForRead();
      });
    }
    return;
  }
  // This run covers what a postponed one would have done.
  _deferredScan.cancel();
  _lastTailScanAtMs = nowMs;
  ++_scanRuns;
  const ChatScreenFields& f = _core.fields();
  // The walks below rely on the newest message being last, whichever source supplies the list.
  const QList<ChatMessage> messages = chatMessages ? chatMessages() : _core.app().chatMessagesInTimeline(f.chatId);
  if (messages.isEmpty()) return;
  // The candidates lie at the tail: the walk goes back from the newest and
  // stops once it has them (the block's ids, or the newest 12 qualifying).
  const bool self = _core.app().chatIsSelf(f.chatId);
  const QSet<QString>& block = f._unreadBlockIds;
  QList<ChatMessage> candidates;
  for (qsizetype i = messages.size() - 1; i >= 0; --i) {
    const ChatMessage& m = messages[i];
    // While the block has ids, the scan offers just those messages. If one of them is not in the
    // list, the sizes never match and the walk goes on to the oldest message.
    if (!block.isEmpty()) {
      if (block.contains(m->id)) candidates.append(m);
      if (candidates.size() == block.size()) break;
    } else if ((!m->isMe || self) && (m->state == ChatMessageState::created || m->state == ChatMessageState::delivered ||
                                      isDeletedForReading(m))) {
      candidates.append(m);
      if (candidates.size() == kTailCandidates) break;
    }
  }
  // Collected newest first; turned round so the requests go out in timeline order and last() is
  // the newest candidate.
  std::reverse(candidates.begin(), candidates.end());
  QStringList deletedIds;
  for (const ChatMessage& m : std::as_const(candidates)) {
    if (isDeletedForReading(m)) deletedIds << m->id;
  }
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] _scanTailForRead chatId=" + f.chatId +
                                         " block=" + QString::number(block.size()) +
                                         " candidates=" + QString::number(candidates.size()) +
                                         " deletedAmongThem=" + QString::number(deletedIds.size()) + " last=" +
                                         (candidates.isEmpty() ? QStringLiteral("-") : candidates.last()->id);
  if (!deletedIds.isEmpty()) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] _scanTailForRead deleted ids=" + deletedIds.join(QLatin1Char(','));
  }
  for (const ChatMessage& m : std::as_const(candidates)) _tryMarkIncomingRead(m, QStringLiteral("tailScan"));
  // The newest 30 own messages; those already read are final (the refresh
  // would drop them), so only the others are asked about.
  QStringList own;
  // Messages already read use up places too: with 30 own messages of which 28 are read, two ids
  // are asked about and the walk goes no further back.
  int ownSeen = 0;
  for (qsizetype i = messages.size() - 1; i >= 0 && ownSeen < kOwnInfoRefresh; --i) {
    const ChatMessage& m = messages[i];
    if (!m->isMe || m->id.isEmpty()) continue;
    ++ownSeen;
    if (m->state != ChatMessageState::read) own.prepend(m->id);
  }
  // Tests the messages seen, not the ids: when the own messages are all read, the call still runs
  // to dismiss their placeholders.
  if (ownSeen == 0) return;
  fireAndForget(refreshOwnInfo(f.chatId, own), QStringLiteral("ChatDetail/refreshChatMessagesInfo"));
}

// The arguments are taken by value because the coroutine can outlast the caller's strings and
// list. An empty id list skips the request but not the dismissal.
QCoro::Task<> ChatReadMarks::refreshOwnInfo(QString chatId, QStringList ids) {
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/MsgInfo] _scanTailForRead → refreshChatMessagesInfo chatId=" + chatId +
                                         " ids=" + QString::number(ids.size());
  QPointer<ChatReadMarks> self(this);
  if (!ids.isEmpty()) {
    QCoro::Task<> refresh = _core.app().refreshChatMessagesInfo(chatId, ids);
    co_await std::move(refresh);
  }
  if (!self || !_core.mounted() || !dismissOwnReadPlaceholder) co_return;
  // Taken afresh after the await, since the refresh may have changed the states.
  const QList<ChatMessage> messages = chatMessages ? chatMessages() : _core.app().chatMessagesInTimeline(chatId);
  // Covers the newest 30 messages of either side, not 30 own ones, so the callback also receives
  // incoming messages. With 100 messages it visits indexes 70 to 99; with 12 it starts at 0.
  for (qsizetype i = std::max<qsizetype>(0, messages.size() - kOwnInfoRefresh); i < messages.size(); ++i) {
    dismissOwnReadPlaceholder(messages[i]);
  }
}

// Sends what qualifies without asking for focus, resumed state or the end of a suppression. The
// pending count in the log includes messages whose key was already requested.
void ChatReadMarks::_flushPendingIncomingReads() {
  const QString chatId = _core.fields().chatId;
  int pending = 0;
  for (const ChatMessage& m : _core.app().chatMessagesInTimeline(chatId)) {
    if (!qualifiesAsUnreadIncoming(m)) continue;
    ++pending;
    const QString key = readKeyOf(m);
    if (_requestedReadKeys.contains(key)) continue;
    _requestedReadKeys.insert(key);
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] dispatch " + m->id + " reason=flush";
    fireAndForget(_core.app().markMessageRead(chatId, m->id), QStringLiteral("ChatDetail/markMessageRead"));
  }
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] _flushPendingIncomingReads chatId=" + chatId +
                                         " pending=" + QString::number(pending);
}

// Sends the block as one request. Ids missing from the given list are left out, and the recorded
// keys keep the later tail scan from sending the same revisions one by one.
void ChatReadMarks::_markUnreadBlockReadOnEnter(const QList<ChatMessage>& messages) {
  const ChatScreenFields& f = _core.fields();
  if (f._unreadBlockIds.isEmpty()) return;
  const QSet<QString> block = f._unreadBlockIds;
  QStringList ids;
  for (const ChatMessage& m : messages) {
    if (!block.contains(m->id)) continue;
    _requestedReadKeys.insert(readKeyOf(m));
    ids << m->id;
  }
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Read] enter-chat batch mark chatId=" + f.chatId +
                                         " ids=" + QString::number(ids.size());
  if (ids.isEmpty()) return;
  fireAndForget(_core.app().markMessagesRead(f.chatId, ids), QStringLiteral("ChatDetail/markMessagesRead"));
}

// Counts back from the newest until the unread count of the opening is reached. With unread m5, m7
// and m9, a count of 2 gives m7; a count of 5 runs out and gives m5, the oldest found. No match
// gives nullopt.
std::optional<QString> ChatReadMarks::_firstIncomingNonReadMessageId(const QList<ChatMessage>& messages) const {
  const ChatScreenFields& f = _core.fields();
  if (f._initialUnreadCount < 1) return std::nullopt;
  const bool self = _core.app().chatIsSelf(f.chatId);
  std::optional<QString> oldest;
  int counted = 0;
  for (qsizetype i = messages.size() - 1; i >= 0; --i) {
    const ChatMessage& m = messages[i];
    // A message of the block was unread at opening, whatever its batch did since.
    if ((m->isMe && !self) || isDeletedForReading(m) || (m->state == ChatMessageState::read && !f._unreadBlockIds.contains(m->id))) {
      continue;
    }
    oldest = m->id;
    if (++counted == f._initialUnreadCount) return oldest;
  }
  return oldest;
}

// True when the oldest cached incoming message is itself unread and the cache holds fewer unread
// ones than the opening count. With a count of 5 and 3 cached, older pages are needed; if the
// oldest is read, the run begins inside the cache. An empty list gives false.
bool ChatReadMarks::_firstUnreadBeyondCache(const QList<ChatMessage>& messages) const {
  const ChatScreenFields& f = _core.fields();
  if (f._initialUnreadCount < 1 || f._ownMessageSentHere) return false;
  const bool self = _core.app().chatIsSelf(f.chatId);
  const ChatMessage* oldestIncoming = nullptr;
  int unread = 0;
  for (const ChatMessage& m : messages) {
    if ((m->isMe && !self) || isDeletedForReading(m)) continue;
    const bool unreadAtOpening = m->state != ChatMessageState::read || f._unreadBlockIds.contains(m->id);
    if (!oldestIncoming) oldestIncoming = &m;
    if (unreadAtOpening) ++unread;
    // The pointer comparison limits this test to the oldest incoming message; read ones further on
    // do not end the count.
    if (oldestIncoming == &m && !unreadAtOpening) return false;  // a read message ends the run
  }
  return oldestIncoming && unread < f._initialUnreadCount;
}

// Both run on every scroll while the unread pill may show: they read the
// chat's cached list as it is stored (the order does not matter), not a
// sorted copy of it.
bool ChatReadMarks::_unreadBlockStillUnread() const {
  const ChatScreenFields& f = _core.fields();
  if (f._unreadBlockIds.isEmpty()) return false;
  bool found = false;
  _core.app().data().messages.chat(f.chatId).forEach([&](const ChatMessage& m) {
    // Once one is found, the remaining messages skip the set lookup.
    found = found || (f._unreadBlockIds.contains(m->id) && !isDeletedForReading(m) && m->state != ChatMessageState::read);
  });
  return found;
}

// Not limited to the block, so messages that arrived after the opening count too. Deleted ones do
// not, although the gate would still request them.
bool ChatReadMarks::_hasLocalUnreadIncoming() const {
  const ChatScreenFields& f = _core.fields();
  const bool self = _core.app().chatIsSelf(f.chatId);
  bool found = false;
  _core.app().data().messages.chat(f.chatId).forEach([&](const ChatMessage& m) {
    found = found || ((!m->isMe || self) && !isDeletedForReading(m) && m->state != ChatMessageState::read);
  });
  return found;
}

namespace {

// The unread list's answer or the time-out, whichever comes first.
struct UnreadListRace {
  // Set by the side that ends first; the other side sees it and leaves the result alone.
  bool done = false;
  bool timedOut = false;
  std::optional<QList<ChatMessage>> list;
  std::optional<QString> error;
  // Stays empty until the caller suspends. If the fetch ends before that, finish() resumes nothing
  // and await_ready lets the caller run straight on.
  std::coroutine_handle<> waiter;
  // The result must be stored before this call, because resume() runs the waiting coroutine from
  // inside it. Clearing the handle first ensures it is resumed at most once.
  void finish() {
    done = true;
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

struct UnreadListAwaiter {
  std::shared_ptr<UnreadListRace> race;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

QCoro::Task<> fetchUnreadList(std::shared_ptr<UnreadListRace> race, QPointer<AppController> app, QString chatId) {
  std::optional<QList<ChatMessage>> list;
  std::optional<QString> error;
  try {
    QCoro::Task<std::optional<QList<ChatMessage>>> fetch = app->fetchChatUnreadMessages(chatId);
    list = co_await std::move(fetch);
  } catch (...) {
    // Kept as text so that a failure travels through the race like an answer and the waiting side
    // decides what to do with it.
    error = describeException(std::current_exception());
  }
  if (race->done) co_return;  // timed out
  race->list = std::move(list);
  race->error = std::move(error);
  race->finish();
}

}  // namespace

// A time-out does not cancel the fetch; it runs on and drops its late answer. That is why the race
// is shared rather than a local of this coroutine. The answer carries a time-out flag, a list or
// an error text.
QCoro::Task<UnreadListAnswer> fetchChatUnreadMessagesWithin(Clock& clock, QPointer<AppController> app, QString chatId,
                                                            std::chrono::milliseconds timeout) {
  auto race = std::make_shared<UnreadListRace>();
  ScopedTimer timer(clock);
  timer.start(timeout, [race] {
    if (race->done) return;
    race->timedOut = true;
    race->finish();
  });
  fireAndForget(fetchUnreadList(race, app, chatId), QStringLiteral("ChatDetail/fetchChatUnreadMessages"));
  UnreadListAwaiter answered{race};
  co_await answered;
  timer.cancel();
  UnreadListAnswer answer{race->timedOut, race->list, race->error};
  co_return answer;
}

// The busy flag turns away a second dismissal while the first is waiting. If the object is gone
// after an await, the coroutine leaves without touching any member.
QCoro::Task<> ChatReadMarks::_dismissUnreadMessages() {
  ChatScreenFields& f = _core.fields();
  if (f._unreadFabBusy || !_core.mounted()) co_return;
  QPointer<ChatReadMarks> self(this);
  const QString chatId = f.chatId;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] dismiss chatId=" + chatId;
  f._unreadFabBusy = true;
  _core.rebuild();
  try {
    QCoro::Task<UnreadListAnswer> fetch = fetchChatUnreadMessagesWithin(_clock, &_core.app(), chatId, kUnreadListTimeout);
    const UnreadListAnswer answered = co_await std::move(fetch);
    if (!self) co_return;
    const UnreadListAnswer* race = &answered;
    // Thrown to reach the handler below, which logs it; the unread count then keeps its value.
    if (race->error) throw TextError(*race->error);
    if (_core.mounted()) {
      // Cleared before the marking request, and after a time-out as well, which is not treated as
      // an error. Marking itself needs a list with messages in it.
      _core.fields()._initialUnreadCount = 0;
      _core.rebuild();
      if (race->list && !race->list->isEmpty()) {
        QStringList ids;
        for (const ChatMessage& m : *race->list) ids << m->id;
        qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] dismiss markRead count=" + QString::number(ids.size());
        QCoro::Task<> mark = _core.app().markIncomingReadByIds(chatId, ids);
        co_await std::move(mark);
        if (!self) co_return;
      }
    }
  } catch (...) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread/FAB] dismiss ERROR " +
                                           describeException(std::current_exception()) + "\n" + currentStackTrace();
  }
  if (!self) co_return;
  if (_core.mounted()) {
    // Reached after success, time-out and a caught error alike; left set, the flag would block
    // each later dismissal.
    _core.fields()._unreadFabBusy = false;
    _core.rebuild();
  }
}

void ChatReadMarks::_onReadWatchedRowsVisible(const QList<ReadWatchedRow>& rows) {
  const TimelineViewport* view = _core.viewport();
  if (!view || !_core.mounted() || rows.isEmpty()) return;
  // While the first load pages back to the first unread, the rows in view
  // wait: marked now, they would be read before the unread block exists and
  // fall out of it. The block taken after the load holds them, and the frames
  // after it look at them again.
  if (_core.fields()._readsHeldForFirstUnread) return;
  for (const ReadWatchedRow& row : rows) {
    // Either measure is enough. The height test serves bubbles taller than the viewport, whose
    // visible fraction may stay small: 300 px of a 2000 px bubble is just 0.15. Rows seen again on
    // later frames stop at the request key.
    const auto [fraction, height] = view->visibility(row.rowKey);
    if (fraction > kVisibleFraction || height > kVisiblePx) _tryMarkIncomingRead(row.message, QStringLiteral("viewport"));
  }
}

// Without a viewport the answer is full, whereas a row the viewport has no rectangle for is none.
// The caller passes the bare key; the row prefix is added here.
BubbleVisibility ChatReadMarks::_bubbleVisibility(const QString& key) const {
  const TimelineViewport* view = _core.viewport();
  if (!view) return BubbleVisibility::full;
  const std::optional<QRectF> rect = view->rowRect(QStringLiteral("msg-") + key);
  if (!rect) return BubbleVisibility::none;
  return bubbleVisibilityIn(rect->top(), rect->height(), view->height());
}

}  // namespace app
