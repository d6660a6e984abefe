/*
 * Brings a chat to its resting place on opening by moving a centre message, animating the viewport
 * and waiting for frames in coroutines. A build with newer rows leads through onListBuilt and a
 * queued frame into the hold's settle, while the cached messages yield an unread anchor with its
 * own settle; the two meet where the anchor lies below the held message. Both work on the shared
 * screen fields, above all the centre id, the hold id and the anchor id. Offset 0 is the centre
 * message, or the tail when none is set, and newer rows lie at negative offsets. A wait can
 * outlast the screen, so the longer coroutines hold a guarded pointer to their object and test it,
 * the mounted state and the position before going on.
 */
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <cmath>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <qcorosignal.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/parts/chat_screen_log.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

namespace {

// A suspended coroutine resumed once: by its event, or, when the event's
// callback is dropped unrun (the screen went first), from the event loop
// once the screen is gone, so that it finds itself orphaned and ends instead
// of leaking its frame.
class ResumeOnce {
 public:
  explicit ResumeOnce(std::coroutine_handle<> handle) : _handle(handle) {}
  ResumeOnce(const ResumeOnce&) = delete;
  ResumeOnce& operator=(const ResumeOnce&) = delete;
  // Resuming inline would run coroutine code in the middle of whatever is destroying the callback,
  // so the resume is queued on the application object, which outlives the screen. Without an
  // application object there is no loop to resume from and the handle is let go.
  ~ResumeOnce() {
    const std::coroutine_handle<> h = std::exchange(_handle, {});
    if (h && QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
  void resume() {
    // The handle is cleared before the resume, because the coroutine may run to its end and drop
    // its frame inside this call. A second resume, or the destructor, then finds an empty handle
    // and does nothing.
    if (const std::coroutine_handle<> h = std::exchange(_handle, {})) h.resume();
  }
  bool over() const { return !_handle; }

 private:
  std::coroutine_handle<> _handle;
};

// Resumes the awaiting coroutine after the screen's next frame.
struct FrameAwaiter {
  ChatScreenCore& core;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // ResumeOnce cannot be copied, so the callback shares it. Once this function returns, the
    // callback holds the wait, and dropping the callback unrun is what triggers the destructor's
    // resume.
    auto wait = std::make_shared<ResumeOnce>(handle);
    core.afterNextFrame([wait] { wait->resume(); });
  }
  void await_resume() const noexcept {}
};

// Resumes at the end of the animation running when it suspends (completed or cut short).
// It listens only from then on, so the stop of an earlier animation that animateTo
// emits does not end the wait; and the queued call holds a shared state, not the
// awaiter, so a second emission queued before the first is delivered finds the wait
// over instead of a finished coroutine's frame. A view that goes first drops the
// connection, and with it the wait, which then resumes from the event loop.
struct AnimationEndAwaiter {
  QPointer<TimelineViewport> view;
  // With no view, or with an animation that is already over, no end signal would come, so the wait
  // is skipped altogether.
  bool await_ready() const noexcept { return !view || !view->isAnimating(); }
  void await_suspend(std::coroutine_handle<> handle) {
    auto wait = std::make_shared<ResumeOnce>(handle);
    // The slot needs the connection to cut itself off, yet connect returns it after the slot was
    // built. Both share this holder, and queued delivery makes sure it is filled before the slot
    // first runs.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        view.data(), &TimelineViewport::animationEnded, view.data(),
        [wait, connection](bool) {
          if (wait->over()) return;
          QObject::disconnect(*connection);
          wait->resume();
        },
        Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

bool isDeletedMessage(const ChatMessage& m) { return m->status == ChatMessageStatus::deleted; }
bool read(const ChatMessage& m) { return m->state == ChatMessageState::read; }

// The result points into the given list, so it holds as long as that list lives unchanged. Callers
// keep their own list in a local for that reason.
const ChatMessage* findById(const QList<ChatMessage>& messages, const QString& id) {
  for (const ChatMessage& m : messages) {
    if (m->id == id) return &m;
  }
  return nullptr;
}

QString yesNo(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

ChatEntryAnchoring::ChatEntryAnchoring(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock) {}

// The code below relies on timeline order, oldest first: last() is taken as the newest message,
// and the unread block runs from the anchor to the end of the list.
QList<ChatMessage> ChatEntryAnchoring::chatMessages() const {
  return _core.app().chatMessagesInTimeline(_core.fields().chatId);
}

// A viewport without height has not been laid out, and its offsets and extents say nothing yet.
// Callers test this again after waits, since the viewport can go in the meantime.
bool ChatEntryAnchoring::hasPosition() const {
  const TimelineViewport* v = _core.viewport();
  return v && v->height() > 0;
}

// In the chat with oneself the user's own messages count as incoming too, otherwise none of them
// could enter the unread block there.
bool ChatEntryAnchoring::incomingForReading(const ChatMessage& m) const {
  return !m->isMe || _core.app().chatIsSelf(_core.fields().chatId);
}

// The element carries a function, not a number: each call asks the view for the row's offset in
// the layout of that moment. It guards the view with a QPointer and gives no offset once the view
// is gone.
std::optional<ChatListElement> ChatEntryAnchoring::elementOf(const QString& rowKey) const {
  const TimelineViewport* v = _core.viewport();
  if (!v || !v->isBuilt(rowKey)) return std::nullopt;
  ChatListElement e;
  QPointer<const TimelineViewport> view(v);
  e.viewportReveal = [view, rowKey](double alignment) -> std::optional<double> {
    if (!view) return std::nullopt;
    return view->revealOffset(rowKey, alignment);
  };
  return e;
}

std::optional<ChatListElement> ChatEntryAnchoring::dividerElement() const {
  return elementOf(TimelineItemBuilder::kUnreadDividerKey);
}

QCoro::Task<> ChatEntryAnchoring::_afterNextFrame() {
  FrameAwaiter frame{_core};
  co_await frame;
}

// An animation that is cut short completes this task as well, and the task does not tell the two
// apart, so callers read the offset again afterwards. As an example of the clamp, a request for
// -400 with extents from -250 to 900 goes to -250.
QCoro::Task<> ChatEntryAnchoring::_animateListTo(std::chrono::milliseconds duration, qreal offset) {
  TimelineViewport* v = _core.viewport();
  if (!v) co_return;
  const qreal target = std::clamp(offset, v->minScrollExtent(), v->maxScrollExtent());
  if (std::abs(target - v->offset()) < 0.5) co_return;
  v->animateTo(target, duration, QEasingCurve(QEasingCurve::OutCubic));
  AnimationEndAwaiter ended{v};
  co_await ended;
}

// ---- the hold -------------------------------------------------------------------------

void ChatEntryAnchoring::_armEntryHold() {
  ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || f._centerMessageId || f._searchMode || !hasPosition()) return;
  if (std::abs(_core.viewport()->offset()) > 1) return;
  const QList<ChatMessage> messages = chatMessages();
  if (messages.isEmpty()) return;
  // The centre moves onto the newest message: nothing visible changes, so the epoch stays.
  f._entryHoldId = messages.last()->id;
  // Equal hold and centre ids are the sign that the hold is in force. Anything that moves the
  // centre elsewhere ends it without having to know about it, because the checks below compare the
  // two.
  f._centerMessageId = messages.last()->id;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Hold] arm chatId=" + f.chatId + " holdId=" + *f._entryHoldId;
  _core.rebuild();
}

void ChatEntryAnchoring::onListBuilt(bool newerLaidOut) {
  const ChatScreenFields& f = _core.fields();
  if (newerLaidOut && f._entryHoldId && f._centerMessageId == f._entryHoldId) _scheduleEntryHoldSettle();
}

void ChatEntryAnchoring::_scheduleEntryHoldSettle() {
  ChatScreenFields& f = _core.fields();
  if (!f._entryHoldId || f._entryHoldSettleScheduled) return;
  // Several builds before the next frame queue one settle between them. The flag drops before the
  // settle starts, so a build during a running settle can queue another callback, which then joins
  // that run or starts a new one.
  f._entryHoldSettleScheduled = true;
  QPointer<ChatEntryAnchoring> self(this);
  _core.afterNextFrame([self] {
    if (!self) return;
    self->_core.fields()._entryHoldSettleScheduled = false;
    if (self->_core.mounted()) fireAndForget(self->_settleEntryHold(), QStringLiteral("ChatDetail/settleEntryHold"));
  });
}

QCoro::Task<> ChatEntryAnchoring::_settleEntryHold() {
  QPointer<ChatEntryAnchoring> self(this);
  if (_settleRunning) {
    // A caller that joins waits for the end signal and returns normally, even if the run failed;
    // the exception goes to the caller that started the run.
    auto ended = qCoro(this, &ChatEntryAnchoring::entryHoldSettleEnded);
    co_await std::move(ended);
    co_return;
  }
  _settleRunning = true;
  ++_settleRuns;
  // The exception is kept until the flag is cleared and the signal sent. If it left at once,
  // _settleRunning would stay true and later callers would wait for a signal that no run would
  // send.
  std::exception_ptr thrown;
  try {
    QCoro::Task<> run = _runEntryHoldSettle();
    co_await std::move(run);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  // The flag drops before the signal, so that a waiter resumed by it can start a fresh settle
  // instead of waiting on a finished one.
  _settleRunning = false;
  emit entryHoldSettleEnded();
  if (thrown) std::rethrow_exception(thrown);
}

bool ChatEntryAnchoring::_entryHoldIsOurs(const QString& holdId) const {
  const ChatScreenFields& f = _core.fields();
  return f._entryHoldId == holdId && f._centerMessageId == holdId && hasPosition();
}

// True when the message sorts after the held one, so that it lies below the centre and the hold's
// glide will deal with it. The held message itself is not covered, and neither is a message the
// cache does not contain.
bool ChatEntryAnchoring::_entryHoldCovers(const QString& messageId) const {
  const ChatScreenFields& f = _core.fields();
  if (!f._entryHoldId || f._centerMessageId != f._entryHoldId) return false;
  const QList<ChatMessage> messages = chatMessages();
  const ChatMessage* hold = findById(messages, *f._entryHoldId);
  const ChatMessage* message = findById(messages, messageId);
  return hold && message && ChatMessage::compareTimeline(*message, *hold) > 0;
}

// Gives up the hold but leaves the centre where it is, so the visible rows do not move. The id is
// compared first, because another hold may have been armed during a wait; the scroll state is
// rechecked in either case.
void ChatEntryAnchoring::_leaveEntryHold(const QString& holdId) {
  ChatScreenFields& f = _core.fields();
  if (f._entryHoldId == holdId) f._entryHoldId.reset();
  if (recheckScrollState) recheckScrollState();
}

QCoro::Task<> ChatEntryAnchoring::_runEntryHoldSettle() {
  QPointer<ChatEntryAnchoring> self(this);
  ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || !f._entryHoldId) co_return;
  const QString h = *f._entryHoldId;
  if (!_entryHoldIsOurs(h)) {
    _leaveEntryHold(h);
    co_return;
  }
  // 2. Nothing newer than the hold is laid out.
  if (_core.viewport()->minScrollExtent() >= -0.5) {
    if (f._initialLoadDone) {
      f._entryHoldId.reset();
      f._centerMessageId.reset();
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Hold] end at the tail chatId=" + f.chatId;
      _core.rebuild();
    }
    co_return;
  }
  // 3. Newly loaded messages may give the divider its place.
  _syncUnreadDividerAnchorFromCache();
  QCoro::Task<> frame = _afterNextFrame();
  co_await std::move(frame);
  if (!self || !_core.mounted()) co_return;
  if (!_entryHoldIsOurs(h)) {
    _leaveEntryHold(h);
    co_return;
  }
  // 4. The user moved the list.
  TimelineViewport* v = _core.viewport();
  if (std::abs(v->offset()) > 1 || v->isScrolling()) {
    _leaveEntryHold(h);
    co_return;
  }
  // 5.
  const std::optional<ChatListElement> divider = dividerElement();
  const std::optional<double> reveal = chatRevealOffset(divider ? &*divider : nullptr, 1);
  const qreal smallest = v->minScrollExtent();
  const qreal target = chatEntryGlideTarget(reveal, smallest, v->offset());
  // With the offset at 0 and the smallest extent at -600, a target of -600 reaches the tail, as
  // -600 <= -599.5, and the list is anchored there after the glide. A target of -350, where the
  // divider stops the glide, does not, and the centre stays on the held message.
  const bool reachesTail = target <= smallest + 0.5;
  // 6.
  if (v->offset() - target > 0.5) {
    f._entryGliding = true;
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Hold] glide chatId=" + f.chatId + " to=" + QString::number(target, 'f', 1);
    std::exception_ptr thrown;
    try {
      v->animateTo(target, kGlide, QEasingCurve(QEasingCurve::OutCubic));
      AnimationEndAwaiter ended{v};
      co_await ended;
    } catch (...) {
      thrown = std::current_exception();
    }
    if (!self) co_return;
    // The gliding flag is cleared before a kept exception is thrown on and before the mounted
    // check, so no exit with a living object leaves it set.
    _core.fields()._entryGliding = false;
    if (thrown) std::rethrow_exception(thrown);
    if (!_core.mounted() || !hasPosition()) co_return;
  }
  // 7.
  v = _core.viewport();
  if (f._centerMessageId == h) {
    // The arrival is checked because the glide may have been cut short. With a target of -600 and
    // the list halted at -420, a jump to the tail would tear it away from the user, so the hold is
    // left instead.
    if (reachesTail && std::abs(v->offset() - target) <= 1) {
      // A QCoro task starts running when it is called, so the centre is already reset up to the
      // task's first wait. The test in step 8 depends on that; after _leaveEntryHold the centre is
      // still set and no new hold is armed.
      QCoro::Task<> tail = _reanchorToTail();
      fireAndForget(std::move(tail), QStringLiteral("ChatDetail/reanchorToTail"));
    } else {
      _leaveEntryHold(h);
    }
  }
  // 8. A new hold on the new newest message catches the rest of the first load.
  if (!f._centerMessageId && !f._initialLoadDone) {
    QCoro::Task<> next = _afterNextFrame();
    co_await std::move(next);
    if (!self || !_core.mounted()) co_return;
    if (!_core.fields()._initialLoadDone) _armEntryHold();
  }
}

// ---- re-anchoring ---------------------------------------------------------------------

QCoro::Task<> ChatEntryAnchoring::_anchorTo(QString messageId) {
  QPointer<ChatEntryAnchoring> self(this);
  if (!_core.mounted()) co_return;
  ChatScreenFields& f = _core.fields();
  f._reanchoring = true;
  f._entryHoldId.reset();
  if (TimelineViewport* v = _core.viewport()) v->jumpTo(0);
  f._centerMessageId = messageId;
  ++f._centerEpoch;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail] anchorTo " + messageId + " epoch=" + QString::number(f._centerEpoch);
  _core.rebuild();
  QCoro::Task<> first = _afterNextFrame();
  co_await std::move(first);
  if (!self) co_return;
  // The reanchoring flag covers two frames. If the screen is unmounted after the first, the second
  // is skipped, but the flag is still cleared, and the scroll state is rechecked only after that.
  if (_core.mounted()) {
    QCoro::Task<> second = _afterNextFrame();
    co_await std::move(second);
    if (!self) co_return;
  }
  _core.fields()._reanchoring = false;
  if (_core.mounted() && recheckScrollState) recheckScrollState();
}

QCoro::Task<> ChatEntryAnchoring::_reanchorToTail() {
  QPointer<ChatEntryAnchoring> self(this);
  if (!_core.mounted()) co_return;
  if (clearReplyJumps) clearReplyJumps();
  ChatScreenFields& f = _core.fields();
  f._reanchoring = true;
  f._entryHoldId.reset();
  if (TimelineViewport* v = _core.viewport()) v->jumpTo(0);
  f._centerMessageId.reset();
  ++f._centerEpoch;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail] reanchorToTail epoch=" + QString::number(f._centerEpoch);
  _core.rebuild();
  QCoro::Task<> frame = _afterNextFrame();
  co_await std::move(frame);
  if (!self) co_return;
  if (_core.mounted()) {
    TimelineViewport* v = _core.viewport();
    // The layout of the awaited frame can leave the list off its origin, so it is put back to 0
    // while the reanchoring flag is still set.
    if (v && v->offset() != 0) v->jumpTo(0);
  }
  _core.fields()._reanchoring = false;
  if (_core.mounted() && recheckScrollState) recheckScrollState();
}

// ---- the unread anchor ----------------------------------------------------------------

void ChatEntryAnchoring::_syncUnreadDividerAnchorFromCache() {
  if (!_core.mounted()) return;
  ChatScreenFields& f = _core.fields();
  const QList<ChatMessage> messages = chatMessages();
  const bool tailLoaded = _core.app().isChatTailLoaded(f.chatId);
  if ((!f._initialLoadDone && !tailLoaded && messages.isEmpty()) || f._ownMessageSentHere) return;
  if (f._unreadAnchorId) {
    moveAnchorToEarlierUnread(messages);
    return;
  }
  const std::optional<QString> a = firstIncomingNonReadMessageId ? firstIncomingNonReadMessageId(messages) : std::nullopt;
  if (!a) return;
  f._unreadAnchorId = a;
  // Without the loaded tail the cache may not show the true first unread message, so the anchor is
  // marked for one recalculation after the first load.
  f._unreadAnchorTentative = !tailLoaded;
  // The block is collected before the read batch goes out, because messages already read are left
  // out of it and the block would otherwise come out empty.
  _rebuildUnreadBlockIdsForAnchor(*a, messages);
  _core.rebuild();
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] anchor from cache chatId=" + f.chatId + " firstUnreadId=" + *a +
                                         " block=" + QString::number(f._unreadBlockIds.size()) +
                                         " tentative=" + yesNo(f._unreadAnchorTentative);
  if (markUnreadBlockReadOnEnter) markUnreadBlockReadOnEnter(messages);
  _settleUnreadAnchorOnEnter(*a);
}

void ChatEntryAnchoring::moveAnchorToEarlierUnread(const QList<ChatMessage>& messages) {
  ChatScreenFields& f = _core.fields();
  // Moves are allowed while the entry settle or the first load is still running. Once both are
  // over, the divider keeps its place under the reader.
  if (_entrySettleOver && f._initialLoadDone) return;
  const std::optional<QString> a = firstIncomingNonReadMessageId ? firstIncomingNonReadMessageId(messages) : std::nullopt;
  if (!a || *a == *f._unreadAnchorId) return;
  const ChatMessage* now = findById(messages, *a);
  const ChatMessage* was = findById(messages, *f._unreadAnchorId);
  // With the anchor on the 40th message, an unread 35th moves it and an unread 45th does not. An
  // anchor no longer found in the cache gives way to whichever unread message is first.
  if (!now || (was && ChatMessage::compareTimeline(*now, *was) >= 0)) return;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] anchor moves to an earlier unread chatId=" + f.chatId +
                                         " was=" + *f._unreadAnchorId + " now=" + *a;
  // The former block stays in: its messages were unread at opening, read by its batch since.
  const QSet<QString> former = f._unreadBlockIds;
  f._unreadAnchorId = a;
  _rebuildUnreadBlockIdsForAnchor(*a, messages);
  f._unreadBlockIds = f._unreadBlockIds + former;
  _core.rebuild();
  if (markUnreadBlockReadOnEnter) markUnreadBlockReadOnEnter(messages);
  if (!f._unreadSettleScheduled) return;  // the settle to come takes the new anchor
  // The settle of the former anchor gives up; the new one is brought into view.
  ++_entrySettleSeq;
  _entrySettleOver = false;
  QPointer<ChatEntryAnchoring> self(this);
  const QString anchorId = *a;
  _core.afterNextFrame([self, anchorId] {
    if (!self || !self->_core.mounted()) return;
    if (self->_unreadPillInView()) {
      self->endEntrySettle(self->_entrySettleSeq);
    } else {
      self->_bringUnreadAnchorIntoViewOnEnter(anchorId);
    }
  });
}

void ChatEntryAnchoring::endEntrySettle(int seq) {
  // A settle started under number 0 that finishes after the anchor moved, when the number is 1,
  // must not declare the new anchor's settle over.
  if (seq != _entrySettleSeq) return;
  _entrySettleOver = true;
  _markInitialUnreadSettled();
}

// The block runs from the anchor to the newest message and skips deleted, read and outgoing ones.
// An anchor missing from the list gives an empty block.
void ChatEntryAnchoring::_rebuildUnreadBlockIdsForAnchor(const QString& anchorId, const QList<ChatMessage>& messages) {
  QSet<QString> block;
  qsizetype from = -1;
  for (qsizetype i = 0; i < messages.size(); ++i) {
    if (messages[i]->id == anchorId) {
      from = i;
      break;
    }
  }
  if (from >= 0) {
    for (qsizetype i = from; i < messages.size(); ++i) {
      const ChatMessage& m = messages[i];
      if (!isDeletedMessage(m) && !read(m) && incomingForReading(m)) block.insert(m->id);
    }
  }
  _core.fields()._unreadBlockIds = block;
}

void ChatEntryAnchoring::_settleUnreadAnchorOnEnter(const QString& anchorId) {
  ChatScreenFields& f = _core.fields();
  // The flag is not cleared in this class, so the entry settle is queued once per object.
  // moveAnchorToEarlierUnread also reads it to learn whether it must queue a settle of its own.
  if (f._unreadSettleScheduled) return;
  f._unreadSettleScheduled = true;
  QPointer<ChatEntryAnchoring> self(this);
  const int seq = _entrySettleSeq;
  _core.afterNextFrame([self, anchorId, seq] {
    if (!self || !self->_core.mounted() || seq != self->_entrySettleSeq) return;
    if (self->_unreadPillInView()) {
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] unread block fits the screen — skip auto-scroll chatId=" +
                                             self->_core.fields().chatId;
      self->endEntrySettle(self->_entrySettleSeq);
    } else {
      self->_bringUnreadAnchorIntoViewOnEnter(anchorId);
    }
  });
}

void ChatEntryAnchoring::_bringUnreadAnchorIntoViewOnEnter(const QString& anchorId) {
  // An anchor below the held message is left to the hold's glide, which takes the divider into
  // account. Running the other settle as well would set two animations on the same list against
  // each other.
  if (_entryHoldCovers(anchorId)) {
    fireAndForget(settleHoldThenMarkSettled(), QStringLiteral("ChatDetail/settleEntryHold"));
  } else {
    fireAndForget(_settleAnchorOnEnter(anchorId), QStringLiteral("ChatDetail/settleAnchorOnEnter"));
  }
}

QCoro::Task<> ChatEntryAnchoring::settleHoldThenMarkSettled() {
  QPointer<ChatEntryAnchoring> self(this);
  const int seq = _entrySettleSeq;
  std::exception_ptr thrown;
  try {
    QCoro::Task<> settle = _settleEntryHold();
    co_await std::move(settle);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  // The end is marked even when the hold's settle threw, and under the number taken before the
  // wait, so an anchor that moved meanwhile is left to its own settle.
  endEntrySettle(seq);
  if (thrown) std::rethrow_exception(thrown);
}

bool ChatEntryAnchoring::_unreadPillInView() const {
  if (!hasPosition()) return false;
  const std::optional<ChatListElement> divider = dividerElement();
  return chatFullyInView(divider ? &*divider : nullptr, _core.viewport()->offset());
}

// The divider gives the exact place. While its row is not built, the bubble of the anchor message,
// right below it, serves instead; with neither built there is no offset and the caller must cope.
std::optional<qreal> ChatEntryAnchoring::_unreadPillOffset(const QString& anchorId) const {
  const std::optional<ChatListElement> divider = dividerElement();
  if (const std::optional<double> p = chatRevealOffset(divider ? &*divider : nullptr, 1)) return *p;
  const std::optional<QString> key = bubbleKeyOf ? bubbleKeyOf(anchorId) : std::nullopt;
  if (!key) return std::nullopt;
  const std::optional<ChatListElement> bubble = elementOf(*key);
  if (const std::optional<double> p = chatRevealOffset(bubble ? &*bubble : nullptr, 1)) return *p;
  return std::nullopt;
}

void ChatEntryAnchoring::_markInitialUnreadSettled() {
  ChatScreenFields& f = _core.fields();
  if (f._initialUnreadSettled || !_core.mounted()) return;
  f._initialUnreadSettled = true;
  _core.rebuild();
}

QCoro::Task<bool> ChatEntryAnchoring::_settleUnreadPillIntoView(QString anchorId) {
  QPointer<ChatEntryAnchoring> self(this);
  if (!hasPosition()) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] pill settle skipped: no scroll position";
    co_return false;
  }
  const std::optional<QString> key = bubbleKeyOf ? bubbleKeyOf(anchorId) : std::nullopt;
  // A row far from the viewport is not built and has no offset to animate to. Centring the list on
  // the message gets it built, after which the offset can be read.
  if (!key || !_core.viewport()->isBuilt(*key)) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] pill settle: no ctx → anchorTo";
    QCoro::Task<> anchor = _anchorTo(anchorId);
    co_await std::move(anchor);
    if (!self || !_core.mounted() || !hasPosition()) co_return false;
  }
  const std::optional<qreal> p = _unreadPillOffset(anchorId);
  if (!p) {
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] pill settle: anchor not built → give up";
    co_return false;
  }
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] pill settle → pillBuilt=" + yesNo(dividerElement().has_value());
  QCoro::Task<> first = _animateListTo(kPillFirst, *p);
  co_await std::move(first);
  if (!self || !_core.mounted() || !hasPosition()) co_return false;
  // Rows built during the first animation can move the divider.
  if (const std::optional<qreal> p2 = _unreadPillOffset(anchorId)) {
    QCoro::Task<> second = _animateListTo(kPillSecond, *p2);
    co_await std::move(second);
    if (!self) co_return false;
  }
  // True means that the animations were run and the screen is still there, not that the divider
  // has been measured at its place; the correction rounds check that.
  const bool shown = _core.mounted();
  co_return shown;
}

QCoro::Task<> ChatEntryAnchoring::_settleAnchorOnEnter(QString anchorId) {
  QPointer<ChatEntryAnchoring> self(this);
  if (!_core.mounted()) co_return;
  const int seq = _entrySettleSeq;
  QCoro::Task<bool> pill = _settleUnreadPillIntoView(anchorId);
  const bool ok = co_await std::move(pill);
  // A former settle leaves here, before the guard below exists, so it neither marks anything nor
  // ends the new one.
  if (!self || seq != _entrySettleSeq) co_return;
  _markInitialUnreadSettled();
  // Each exit from here on, including those inside the rounds, must end the entry settle,
  // otherwise the anchor would stay movable. The guard does it once, and skips it if the object
  // has gone.
  const auto over = qScopeGuard([self, seq] {
    if (self) self->endEntrySettle(seq);
  });
  const QString chatId = _core.fields().chatId;
  if (!ok) {
    qCDebug(lcChatDetail).noquote()
        << "[ChatDetail/Unread] auto-scroll on enter: anchor not reached, keep user at bottom chatId=" + chatId;
    co_return;
  }
  if (!_core.mounted() || !hasPosition()) co_return;
  qreal base = _core.viewport()->offset();
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] auto-scroll on enter chatId=" + chatId +
                                         " initialPixels=" + QString::number(base, 'f', 0);
  // The waits follow one another, so the checks fall at about 300, 1100 and 2600 ms, later by the
  // length of any correction in between.
  for (const std::chrono::milliseconds wait : kRoundWaits) {
    Clock::SleepAwaiter pause = _clock.sleep(wait);
    co_await pause;
    if (!self || !_core.mounted() || !hasPosition() || seq != _entrySettleSeq) co_return;
    const qreal cur = _core.viewport()->offset();
    // With a base of -1200, an offset of -1260 differs by 60 and counts as the user's scroll,
    // which ends the rounds. At -1230 the difference of 30 is let pass; a divider at -1300 is then
    // 70 away and is corrected, one at -1250 is 20 away and is not.
    if (std::abs(cur - base) > kUserScrolledPx) {
      qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] user scrolled (delta=" +
                                             QString::number(std::abs(cur - base), 'f', 1) + ") — stop auto-settle";
      co_return;
    }
    const std::optional<qreal> target = _unreadPillOffset(anchorId);
    if (!target) continue;
    if (std::abs(*target - cur) < kDriftPx) {
      base = cur;
      continue;
    }
    qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] auto-settle correct yDelta=" +
                                           QString::number(std::abs(*target - cur), 'f', 1) + " → animate to the pill";
    ++_corrections;
    QCoro::Task<> correct = _animateListTo(kCorrection, *target);
    co_await std::move(correct);
    if (!self || !_core.mounted() || !hasPosition()) co_return;
    // The base is read anew after a correction. Measured from the old one, a correction of more
    // than 50 px would look like the user's scroll in the next round.
    base = _core.viewport()->offset();
  }
}

// ---- after the first load -------------------------------------------------------------

void ChatEntryAnchoring::_reconcileUnreadAnchorAfterTail() {
  ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || !f._unreadAnchorTentative) return;
  // Cleared before anything else is decided, so the recalculation happens once. Unlike the move to
  // an earlier message, it accepts a later anchor too and does not keep the former block.
  f._unreadAnchorTentative = false;
  if (!f._unreadAnchorId) return;
  const QList<ChatMessage> messages = chatMessages();
  const std::optional<QString> a = firstIncomingNonReadMessageId ? firstIncomingNonReadMessageId(messages) : std::nullopt;
  if (!a || *a == *f._unreadAnchorId) return;
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] reconcile anchor chatId=" + f.chatId + " was=" +
                                         *f._unreadAnchorId + " now=" + *a;
  f._unreadAnchorId = a;
  _rebuildUnreadBlockIdsForAnchor(*a, messages);
  _core.rebuild();
  if (markUnreadBlockReadOnEnter) markUnreadBlockReadOnEnter(messages);
  QPointer<ChatEntryAnchoring> self(this);
  const QString anchorId = *a;
  _core.afterNextFrame([self, anchorId] {
    if (self && self->_core.mounted() && !self->_unreadPillInView()) self->_bringUnreadAnchorIntoViewOnEnter(anchorId);
  });
}

void ChatEntryAnchoring::_reconcileServerUnreadIfStuck() {
  const ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || f._initialUnreadCount <= 0) return;
  // An unread block taken at entry explains the count; its batch has just read it.
  if (f._unreadAnchorId) return;
  const QList<ChatMessage> messages = chatMessages();
  bool incoming = false;
  for (const ChatMessage& m : messages) {
    if (!incomingForReading(m) || m->id.isEmpty()) continue;
    // A local unread message explains the count: nothing is stuck.
    if (!isDeletedMessage(m) && !read(m)) return;
    // Reached by read or deleted incoming messages. With none of them in the cache there is
    // nothing to set against the server's count, and no request is made.
    incoming = true;
  }
  if (!incoming) return;
  fireAndForget(healStuckUnread(), QStringLiteral("ChatDetail/stuckUnreadHeal"));
}

QCoro::Task<> ChatEntryAnchoring::healStuckUnread() {
  QPointer<ChatEntryAnchoring> self(this);
  // The id and the count are copied and the controller is guarded, because the answer can arrive
  // after the screen or the controller has gone.
  const QString chatId = _core.fields().chatId;
  const int serverUnread = _core.fields()._initialUnreadCount;
  QPointer<AppController> app(&_core.app());
  // What the server counts unread lies older than the cache: its own list names them.
  QCoro::Task<UnreadListAnswer> fetch = fetchChatUnreadMessagesWithin(_clock, app, chatId, ChatReadMarks::kUnreadListTimeout);
  const UnreadListAnswer answer = co_await std::move(fetch);
  if (!self || !app || !answer.list || answer.list->isEmpty()) co_return;
  QStringList ids;
  for (const ChatMessage& m : *answer.list) ids << m->id;
  // The local count is written as a plain 0 because the caller returns as soon as it meets an
  // unread incoming message in the cache.
  appLog(LogLabel::app, QStringLiteral("read-sync"),
         QStringLiteral("stuck unread heal chatId=%1 serverUnread=%2 localUnread=0 serverIds=%3")
             .arg(chatId)
             .arg(serverUnread)
             .arg(ids.join(QLatin1Char(','))));
  QCoro::Task<> mark = app->markIncomingReadByIds(chatId, ids);
  co_await std::move(mark);
  if (!self || !app) co_return;
  // The messages were not cached, so marking them lowered no local count.
  QCoro::Task<> cleared = app->markChatRead(chatId);
  co_await std::move(cleared);
}

void ChatEntryAnchoring::afterFirstLoadFrame() {
  if (!_core.mounted()) return;
  // The order matters. The first unread message is sought while the reads are still held, since
  // that search passes over read ones; the stuck check comes after it because an anchor explains
  // the count; the settle comes last so that it can find the divider.
  _syncUnreadDividerAnchorFromCache();
  _core.fields()._readsHeldForFirstUnread = false;
  _reconcileUnreadAnchorAfterTail();
  _reconcileServerUnreadIfStuck();
  fireAndForget(_settleEntryHold(), QStringLiteral("ChatDetail/settleEntryHold"));
}

}  // namespace app
