/*
 * Loads a chat's history: the first load, older pages when the list nears its oldest end, and
 * newer messages on a pull past the newest end or on resume. Scroll events come in through the
 * on... methods, which start coroutines; these ask the AppController for messages and raise busy
 * flags in the shared screen fields, so that a second load of the same kind turns back. After a
 * wait the coroutines check a QPointer to this object before touching members, and exceptions are
 * held back until the flags are lowered, then rethrown.
 */
#include "ui/chat_detail_screen/parts/chat_paging.h"

#include <QPointer>
#include <cmath>
#include <exception>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/parts/chat_screen_log.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

namespace {

using namespace std::chrono_literals;
// Marks an end whose pull has already started. Adding a finite amount to minus infinity leaves it
// minus infinity, so further dragging cannot reach kPullPx again until onScrollEnded sets the sum
// back to 0.
constexpr qreal kBlocked = -std::numeric_limits<qreal>::infinity();

void historyLog(const QString& text) { appLog(LogLabel::app, QStringLiteral("history"), text); }

}  // namespace

ChatPaging::ChatPaging(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock), _scan400(clock), _scan1400(clock), _scan3200(clock) {}

bool ChatPaging::hasPosition() const { return _core.viewport() != nullptr; }

// The smallest scroll offset is the newest end and the largest the oldest. The result is 0 at the
// newest end and negative while the list is dragged past it. The viewport must exist, so callers
// ask hasPosition first.
qreal ChatPaging::_distToTail() const {
  const TimelineViewport* v = _core.viewport();
  return v->offset() - v->minScrollExtent();
}

qreal ChatPaging::_distToHead() const {
  const TimelineViewport* v = _core.viewport();
  return v->maxScrollExtent() - v->offset();
}

void ChatPaging::setBusy(bool& flag, bool on) {
  // The flag changes even when the screen is no longer mounted, so it cannot stay raised; it is
  // set before the rebuild so that the rebuild sees the new value.
  flag = on;
  if (_core.mounted()) _core.rebuild();
}

// ---- the first load ------------------------------------------------------

void ChatPaging::_initialLoad() {
  ChatScreenFields& f = _core.fields();
  if (f._initialLoadStarted || !_core.mounted()) return;
  // Set before anything else runs, so a repeated call returns above and the first load starts once
  // for these fields.
  f._initialLoadStarted = true;
  ++_initialLoads;
  if (beforeFirstLoad) beforeFirstLoad();
  fireAndForget(runInitialLoad(), QStringLiteral("ChatDetail/initialLoad"));
}

QCoro::Task<> ChatPaging::runInitialLoad() {
  QPointer<ChatPaging> self(this);
  AppController& app = _core.app();
  const QString chatId = _core.fields().chatId;
  const QList<ChatMessage> messages = app.chatMessagesInTimeline(chatId);
  // An exception from the load is kept here so that afterInitialLoad still runs for a mounted
  // screen; it is rethrown at the very end.
  std::exception_ptr thrown;
  ErrorText error;
  try {
    // With the tail already cached, asking for what came after the newest cached message is
    // enough. A tail that is loaded but empty has no such message to start from and takes the full
    // tail load.
    if (app.isChatTailLoaded(chatId) && !messages.isEmpty()) {
      const DateTime newest = messages.last()->sentAt;
      historyLog(QStringLiteral("initialLoad cached=%1 → loadChatMessagesAfter(%2) chatId=%3")
                     .arg(messages.size())
                     .arg(newest.toIso8601(), chatId));
      QCoro::Task<ErrorText> load = app.loadChatMessagesAfter(chatId, newest);
      error = co_await std::move(load);
    } else {
      historyLog(app.isChatTailLoaded(chatId) ? QStringLiteral("initialLoad cached empty → loadChatTail chatId=") + chatId
                                              : QStringLiteral("initialLoad → loadChatTail chatId=") + chatId);
      QCoro::Task<ErrorText> load = app.loadChatTail(chatId);
      error = co_await std::move(load);
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  // The object may have been destroyed during the wait, and _core is a member, so this check has
  // to come before any use of it.
  if (!self) co_return;
  if (!error && !thrown && _core.mounted()) {
    QCoro::Task<> back = pageBackToFirstUnread();
    co_await std::move(back);
    if (!self) co_return;
  }
  if (error && _core.mounted() && showLoadError) showLoadError(*error);
  if (_core.mounted()) afterInitialLoad();
  if (thrown) std::rethrow_exception(thrown);
}

// Loads older pages one by one until the first unread message is in the cache, the page budget is
// spent, or the history ends. The budget outlives the call, so a run cut short by another older
// load can go on later with the pages that are left.
QCoro::Task<> ChatPaging::pageBackToFirstUnread() {
  QPointer<ChatPaging> self(this);
  AppController& app = _core.app();
  const QString chatId = _core.fields().chatId;
  // A negative budget means not yet worked out. The division rounds up: if a page held 50
  // messages, 120 unread would give (120 + 49) / 50 = 3 pages, and 0 unread gives 0, which skips
  // the loop.
  if (_firstUnreadPagesLeft < 0) {
    const int unread = std::max(0, _core.fields()._initialUnreadCount);
    _firstUnreadPagesLeft = (unread + AppController::kPageSize - 1) / AppController::kPageSize;
  }
  while (_firstUnreadPagesLeft > 0 && _core.mounted() && firstUnreadBeyondCache && firstUnreadBeyondCache()) {
    ChatScreenFields& f = _core.fields();
    // A scroll's older load runs: its end comes back here.
    if (f._loadingOlder || f._reachedOldest) co_return;
    const QList<ChatMessage> before = app.chatMessagesInTimeline(chatId);
    if (before.isEmpty()) co_return;
    --_firstUnreadPagesLeft;
    if (!f._initialLoadDone) f._readsHeldForFirstUnread = true;
    // Recorded here too, because _loadBefore measures its spacing from this time whichever of the
    // two routines started the last page.
    _lastLoadOlderAtMs = _clock.monotonicMs();
    ++_olderLoads;
    setBusy(f._loadingOlder, true);
    const DateTime wasOldest = before.first()->sentAt;
    // The cursor lies 1000 microseconds, one millisecond, before the oldest cached message:
    // 5,000,000 becomes 4,999,000.
    const DateTime cursor = DateTime::utc(wasOldest.microsecondsSinceEpoch() - 1000);
    historyLog(QStringLiteral("first unread beyond the cache → loadChatMessagesBefore(%1) chatId=%2 cached=%3")
                   .arg(cursor.toIso8601(), chatId)
                   .arg(before.size()));
    std::exception_ptr thrown;
    ErrorText error;
    try {
      QCoro::Task<ErrorText> load = app.loadChatMessagesBefore(chatId, cursor);
      error = co_await std::move(load);
    } catch (...) {
      thrown = std::current_exception();
    }
    if (!self) co_return;
    // Lowered before the rethrow; a flag left raised would turn away every later older load.
    setBusy(_core.fields()._loadingOlder, false);
    if (thrown) std::rethrow_exception(thrown);
    const QList<ChatMessage> after = app.chatMessagesInTimeline(chatId);
    // An unchanged count without an error means there is nothing older. After an error the end
    // stays unmarked, so a later scroll can try again.
    if (error || after.size() == before.size()) {
      if (!error) _core.fields()._reachedOldest = true;
      co_return;
    }
    // After the first load the anchor sync places the divider; later, it moves it.
    if (_core.fields()._initialLoadDone && syncUnreadAnchor) syncUnreadAnchor();
  }
}

void ChatPaging::afterInitialLoad() {
  ChatScreenFields& f = _core.fields();
  // Raised before the rebuild and the callbacks below; _maybeAutoRefreshOnResume does nothing
  // until it is set.
  f._initialLoadDone = true;
  _core.rebuild();
  QPointer<ChatPaging> self(this);
  _core.afterNextFrame([self] {
    if (self && self->_core.mounted() && self->afterFirstLoadFrame) self->afterFirstLoadFrame();
  });
  qCDebug(lcChatDetail).noquote() << "[ChatDetail/Unread] initialLoad finished chatId=" + f.chatId;
  // Runs at three growing delays after the load. The guarded pointer and the mounted check make a
  // late run do nothing once the screen is gone.
  const auto scan = [self] {
    if (self && self->_core.mounted() && self->scanTailForRead) self->scanTailForRead();
  };
  _scan400.start(400ms, scan);
  _scan1400.start(1400ms, scan);
  _scan3200.start(3200ms, scan);
  _maybeFillViewportWithHistory();
}

// ---- older history -------------------------------------------------------

QCoro::Task<> ChatPaging::_loadBefore() {
  // Fetches one older page, keeps the busy flag up for at least kMinBusyMs, then decides whether
  // another page is needed.
  ChatScreenFields& f = _core.fields();
  const qint64 startMs = _clock.monotonicMs();
  if (f._loadingOlder || f._reachedOldest) co_return;
  // The spacing counts from the start of the previous page, not its end, and limits how quickly a
  // burst of scroll events can ask for pages.
  if (_lastLoadOlderAtMs && startMs - *_lastLoadOlderAtMs < kOlderSpacingMs) co_return;
  QPointer<ChatPaging> self(this);
  _lastLoadOlderAtMs = startMs;
  ++_olderLoads;
  setBusy(f._loadingOlder, true);
  AppController& app = _core.app();
  const QString chatId = f.chatId;
  std::exception_ptr thrown;
  try {
    const QList<ChatMessage> before = app.chatMessagesInTimeline(chatId);
    if (!before.isEmpty()) {
      const DateTime wasOldest = before.first()->sentAt;
      const DateTime cursor = DateTime::utc(wasOldest.microsecondsSinceEpoch() - 1000);
      historyLog(QStringLiteral("_loadBefore → loadChatMessagesBefore(%1) chatId=%2 cached=%3")
                     .arg(cursor.toIso8601(), chatId)
                     .arg(before.size()));
      QCoro::Task<ErrorText> load = app.loadChatMessagesBefore(chatId, cursor);
      const ErrorText error = co_await std::move(load);
      if (!self) co_return;
      if (!error) {
        _core.afterNextFrame([self] {
          if (self && self->_core.mounted() && self->syncUnreadAnchor) self->syncUnreadAnchor();
        });
        const QList<ChatMessage> after = app.chatMessagesInTimeline(chatId);
        const std::optional<DateTime> oldest =
            after.isEmpty() ? std::nullopt : std::optional<DateTime>(after.first()->sentAt);
        // The end is reached when the count stayed the same and the oldest message is no earlier
        // than before. With 80 messages before and after but an earlier first one, the page still
        // moved back, so paging goes on.
        if (after.size() == before.size() && (!oldest || !oldest->isBefore(wasOldest))) {
          f._reachedOldest = true;
          historyLog(QStringLiteral("_loadBefore reached end chatId=") + chatId);
        } else {
          historyLog(QStringLiteral("_loadBefore added=%1 oldest=%2 wasOldest=%3 chatId=%4")
                         .arg(after.size() - before.size())
                         .arg(isoOrNull(oldest), wasOldest.toIso8601(), chatId));
        }
      }
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  // The wait fills up what the load did not use: with a minimum of 500 ms, a load of 120 ms would
  // wait 380 more. It applies after an exception and for an empty cache as well.
  const qint64 left = kMinBusyMs - (_clock.monotonicMs() - startMs);
  if (left > 0) {
    Clock::SleepAwaiter busy = _clock.sleep(std::chrono::milliseconds(left));
    co_await busy;
    if (!self) co_return;
  }
  // Has to come before the checks below, since each of them turns back while an older load is
  // marked as running.
  setBusy(_core.fields()._loadingOlder, false);
  if (_core.mounted()) _maybeFillViewportWithHistory();
  // A steady scroll can reach the oldest end while the page comes; standing
  // there it moves no more and reports nothing, so the next page is asked for now.
  if (_core.mounted() && hasPosition() && !_core.fields()._reachedOldest && _distToHead() <= kNearEndPx) {
    fireAndForget(_loadBefore(), QStringLiteral("ChatDetail/loadBefore"));
  }
  // Takes up the search for the first unread that gave way to this load. If the call above has
  // just started another page, the flag is already up again, the search returns at once, and the
  // end of that page comes back here.
  if (_core.mounted() && _core.fields()._initialLoadDone && _firstUnreadPagesLeft > 0) {
    fireAndForget(pageBackToFirstUnread(), QStringLiteral("ChatDetail/pageBackToFirstUnread"));
  }
  if (thrown) std::rethrow_exception(thrown);
}

// Fetches history while the messages are too few to scroll properly. A finished _loadBefore calls
// this again, so short pages can follow one another until the range exceeds kNearEndPx or the
// oldest end is reached.
void ChatPaging::_maybeFillViewportWithHistory() {
  const ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || f._loadingOlder || f._reachedOldest || !hasPosition()) return;
  QPointer<ChatPaging> self(this);
  // The scroll extents are read after the next frame, when the list has been laid out with the
  // messages just loaded.
  _core.afterNextFrame([self] {
    if (!self || !self->_core.mounted() || !self->hasPosition()) return;
    const TimelineViewport* v = self->_core.viewport();
    if (v->maxScrollExtent() - v->minScrollExtent() <= kNearEndPx) {
      fireAndForget(self->_loadBefore(), QStringLiteral("ChatDetail/loadBefore"));
    }
  });
}

// ---- scrolling -----------------------------------------------------------

void ChatPaging::_onScroll() {
  if (!hasPosition()) return;
  if (_distToTail() <= kTailScanPx && scanTailForRead) scanTailForRead();
  if (onScrollButtons) onScrollButtons();
  const ChatScreenFields& f = _core.fields();
  // _loadBefore checks these flags itself; testing them here saves starting a coroutine for each
  // scroll event near the oldest end.
  if (!f._loadingOlder && !f._reachedOldest && _distToHead() <= kNearEndPx) {
    fireAndForget(_loadBefore(), QStringLiteral("ChatDetail/loadBefore"));
  }
}

void ChatPaging::_recheckScrollState() {
  if (_core.mounted() && hasPosition()) _onScroll();
}

void ChatPaging::onScrollStarted(const TimelineScrollStart& details) {
  if (onScrollStart) onScrollStart(details);
}

void ChatPaging::onScrollEnded() {
  // Ends the block a started pull put on its end, so the next drag can pull again.
  _tailOverscroll = 0;
  _headOverscroll = 0;
  _syncPullSpinnerDrag();
  // A list scrolled down to its newest end while centred on a message is anchored at the tail again.
  const ChatScreenFields& f = _core.fields();
  if (f._centerMessageId && !f._reanchoring && hasPosition() && _distToTail() <= 0.5 && reanchorToTail) reanchorToTail();
}

void ChatPaging::onScrollUpdated() {
  if (!hasPosition()) return;
  const TimelineViewport* v = _core.viewport();
  // Covers lists whose offset really moves past the end. The offset is already the whole distance,
  // so the largest value is kept rather than a sum: an offset 30 and then 20 beyond the end leaves
  // 30.
  const qreal tailPart = std::max<qreal>(0, v->minScrollExtent() - v->offset());
  const qreal headPart = std::max<qreal>(0, v->offset() - v->maxScrollExtent());
  if (tailPart > 0) {
    // Any distance is greater than minus infinity, so without the finite test a blocked end would
    // be overwritten here and the same drag would start a second pull.
    if (std::isfinite(_tailOverscroll) && tailPart > _tailOverscroll) {
      _tailOverscroll = tailPart;
      _syncPullSpinnerDrag();
      if (_tailOverscroll >= kPullPx) _triggerPullAfter();
    }
  } else if (headPart > 0) {
    if (std::isfinite(_headOverscroll) && headPart > _headOverscroll) {
      _headOverscroll = headPart;
      _syncPullSpinnerDrag();
      if (_headOverscroll >= kPullPx) _triggerPullBefore();
    }
  }
}

void ChatPaging::onOverscrolled(qreal amount) {
  if (!hasPosition()) return;
  const TimelineViewport* v = _core.viewport();
  // Covers lists that stop at the end and report the excess in steps, negative towards the newest
  // messages. The steps are summed: -10 and then -15 make 25.
  if (amount < 0 && v->offset() <= v->minScrollExtent()) {
    addOverscroll(_tailOverscroll, -amount, true);
  } else if (amount > 0 && v->offset() >= v->maxScrollExtent()) {
    addOverscroll(_headOverscroll, amount, false);
  }
}

void ChatPaging::addOverscroll(qreal& gathered, qreal amount, bool tail) {
  gathered += amount;  // minus infinity stays so
  _syncPullSpinnerDrag();
  if (gathered >= kPullPx) tail ? _triggerPullAfter() : _triggerPullBefore();
}

void ChatPaging::setPull(PullState state) {
  if (state == _pull) return;
  _pull = state;
  emit pullStateChanged();
}

void ChatPaging::_syncPullSpinnerDrag() {
  if (_pull.busy) return;
  // The spinner follows the end dragged further. Blocked ends count as 0, so minus infinity is not
  // passed on to the view; while a pull is busy its state is left alone.
  qreal v = std::max(_tailOverscroll, _headOverscroll);
  if (!std::isfinite(v) || v <= 0) v = 0;
  if (v != _pull.drag) setPull({v, false});
}

void ChatPaging::_triggerPullAfter() {
  // Blocked before the load starts, so the rest of this drag cannot trigger it again.
  _tailOverscroll = kBlocked;
  setPull({0, true});
  historyLog(QStringLiteral("overscroll@start (pull-up from bottom) → loadAfter chatId=") + _core.fields().chatId);
  fireAndForget(runPull(true), QStringLiteral("ChatDetail/pullAfter"));
}

void ChatPaging::_triggerPullBefore() {
  _headOverscroll = kBlocked;
  setPull({0, true});
  historyLog(QStringLiteral("overscroll@end (pull-down from top) → loadBefore chatId=") + _core.fields().chatId);
  fireAndForget(runPull(false), QStringLiteral("ChatDetail/pullBefore"));
}

QCoro::Task<> ChatPaging::runPull(bool newer) {
  QPointer<ChatPaging> self(this);
  std::exception_ptr thrown;
  try {
    QCoro::Task<> load = newer ? _pullToRefreshAfter() : _pullToRefreshBefore();
    co_await std::move(load);
  } catch (...) {
    thrown = std::current_exception();
  }
  // Reached after an exception too, and when the load turned back at once because one was already
  // running, so the spinner does not stay busy.
  if (self && _core.mounted()) setPull({0, false});
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> ChatPaging::_pullToRefreshBefore() {
  // Lets a pull ask again after the oldest end was found; otherwise _loadBefore would return at
  // its first check. The spacing rule still applies.
  _core.fields()._reachedOldest = false;
  QCoro::Task<> load = _loadBefore();
  co_await std::move(load);
}

// ---- newer history -------------------------------------------------------

QCoro::Task<> ChatPaging::_pullToRefreshAfter() {
  ChatScreenFields& f = _core.fields();
  // A newer load that is already running is left to finish, and this pull ends without a second
  // request.
  if (f._loadingNewer) co_return;
  QPointer<ChatPaging> self(this);
  const qint64 startMs = _clock.monotonicMs();
  setBusy(f._loadingNewer, true);
  AppController& app = _core.app();
  const QString chatId = f.chatId;
  std::exception_ptr thrown;
  ErrorText error;
  try {
    const QList<ChatMessage> messages = app.chatMessagesInTimeline(chatId);
    if (!messages.isEmpty()) {
      const DateTime newest = messages.last()->sentAt;
      historyLog(QStringLiteral("_pullToRefreshAfter → loadChatMessagesAfter(%1) chatId=%2").arg(newest.toIso8601(), chatId));
      QCoro::Task<ErrorText> after = app.loadChatMessagesAfter(chatId, newest);
      error = co_await std::move(after);
      if (!self) co_return;
      // The tail is loaded as a second step, and only when the first succeeded, so one failure
      // leads to one error notice.
      if (!error) {
        QCoro::Task<ErrorText> tail = app.loadChatTail(chatId);
        error = co_await std::move(tail);
      }
    } else {
      historyLog(QStringLiteral("_pullToRefreshAfter empty → loadChatTail chatId=") + chatId);
      QCoro::Task<ErrorText> tail = app.loadChatTail(chatId);
      error = co_await std::move(tail);
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!self) co_return;
  if (error && _core.mounted() && showLoadError) showLoadError(*error);
  const qint64 left = kMinBusyMs - (_clock.monotonicMs() - startMs);
  if (left > 0) {
    Clock::SleepAwaiter busy = _clock.sleep(std::chrono::milliseconds(left));
    co_await busy;
    if (!self) co_return;
  }
  setBusy(_core.fields()._loadingNewer, false);
  if (thrown) std::rethrow_exception(thrown);
}

void ChatPaging::_maybeAutoRefreshOnResume() {
  const ChatScreenFields& f = _core.fields();
  if (!_core.mounted() || f._deactivated) return;
  if (routeIsTopmost && !routeIsTopmost()) return;
  // Resume uses the same path as a pull by hand, spinner included, so it stays out while the first
  // load is unfinished or any pull or page is under way.
  if (!f._initialLoadDone || _pull.busy || f._loadingNewer || f._loadingOlder) return;
  _triggerPullAfter();
}

}  // namespace app
