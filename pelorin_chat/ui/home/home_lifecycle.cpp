/*
 * Turns lifecycle reports and one observable flag into short-lived coroutines owned by nobody, so
 * a QPointer to the object tells each of them after a wait whether its members may still be
 * touched. A pause only leaves a time stamp; a resume starts the waiting history refresh and the
 * chat list's catch-up side by side, neither waiting for the other. The sync report takes its own
 * path: a listener on the flag starts a polling loop, which holds back until afterFirstFrame() has
 * marked the home ready.
 */
#include "ui/home/home_lifecycle.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "ui/home/chat_list_view.h"

namespace app::home {

namespace {
constexpr qint64 kResumeRefreshGapMs = 3000;
constexpr qint64 kSpinnerMinimumMs = 600;
}  // namespace

// Compares the lists position by position, so two chats that swapped places count as a change even
// with equal unread counts. Other differences in a record, such as a new title, give false.
bool typingOrUnreadChanged(const AppState& before, const AppState& after) {
  if (before.chatIdsWithAnyTyping() != after.chatIdsWithAnyTyping()) return true;
  const QList<Chat>& a = before.data().chats;
  const QList<Chat>& b = after.data().chats;
  if (a.size() != b.size()) return true;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a.at(i) == b.at(i)) continue;  // the same record
    if (a.at(i)->id != b.at(i)->id || a.at(i)->unreadCount != b.at(i)->unreadCount) return true;
  }
  return false;
}

HomeLifecycle::HomeLifecycle(HomeLifecycleServices services, PullToTitleController* pull, QObject* parent)
    : QObject(parent), _services(std::move(services)), _pull(pull) {
  if (_services.historySyncAnnounce) {
    _announceListener = _services.historySyncAnnounce->listen([this](const bool&) { onHistorySyncAnnounce(); });
  }
}

HomeLifecycle::~HomeLifecycle() {
  // The listener captures this, so it has to go before the object does; the observable must
  // therefore outlive this object.
  if (_services.historySyncAnnounce) _services.historySyncAnnounce->unlisten(_announceListener);
}

void HomeLifecycle::onLifecycleState(kit::LifecycleState state) {
  if (state == kit::LifecycleState::paused) {
    _pausedAt = _services.clock->monotonicMs();
    return;
  }
  if (state != kit::LifecycleState::resumed) return;
  if (_services.flushPendingHistoryRefresh) {
    fireAndForget(_services.flushPendingHistoryRefresh(), QStringLiteral("Home/resume history refresh"));
  }
  fireAndForget(refreshChatListOnResume(), QStringLiteral("Home/resume refresh"));
}

QCoro::Task<> HomeLifecycle::afterFirstFrame() {
  QPointer<HomeLifecycle> self(this);
  if (_services.flushPendingHistoryRefresh) {
    auto flushing = _services.flushPendingHistoryRefresh();
    co_await flushing;
    if (!self) co_return;
  }
  // Set before the call below, which picks up a flag raised earlier. If a loop is already polling,
  // that call returns at once and the loop sees the new value on its next round.
  _readyForAnnouncements = true;
  onHistorySyncAnnounce();
}

void HomeLifecycle::onHistorySyncAnnounce() {
  if (_historySyncWaiting || !_services.historySyncAnnounce || !_services.showSyncReport) return;
  if (!_services.historySyncAnnounce->value()) return;
  _historySyncWaiting = true;
  fireAndForget(showHistorySyncWhenHomeIsOnTop(), QStringLiteral("Home/history sync report"));
}

QCoro::Task<> HomeLifecycle::showHistorySyncWhenHomeIsOnTop() {
  QPointer<HomeLifecycle> self(this);
  Observable<bool>* announce = _services.historySyncAnnounce;
  while (self && announce->value()) {
    const kit::LifecycleState state =
        _services.lifecycleState ? _services.lifecycleState() : kit::LifecycleState::unknown;
    const bool resumed = state == kit::LifecycleState::resumed || state == kit::LifecycleState::unknown;
    if (_readyForAnnouncements && resumed && (!_services.homeOnTop || _services.homeOnTop())) {
      // Lowered before the sheet opens, so the flag is not still up while the report shows.
      // _historySyncWaiting stays true until the sheet closes, which keeps a second loop from
      // starting meanwhile.
      announce->set(false);
      auto showing = _services.showSyncReport();
      co_await showing;
      break;
    }
    auto waiting = _services.clock->sleep(std::chrono::milliseconds(400));
    co_await waiting;
  }
  if (self) _historySyncWaiting = false;
}

QCoro::Task<> HomeLifecycle::refreshChatListOnResume() {
  // Only after a pause since the home started, and at most once in 3 s.
  if (!_pausedAt) co_return;
  Clock& clock = *_services.clock;
  const qint64 started = clock.monotonicMs();
  // The gap counts from the start of the last refresh: one begun at 8000 ms turns away a resume at
  // 10000 ms and lets one at 11000 ms through.
  if (_lastResumeRefreshAt && started - *_lastResumeRefreshAt < kResumeRefreshGapMs) co_return;
  _lastResumeRefreshAt = started;
  qInfo().noquote() << "[HomeScreen] resume → loadChatList";
  qInfo().noquote() << "[Realtime/UI] resume refresh";
  QPointer<HomeLifecycle> self(this);
  // The title spinner turns while the catch-up runs, unless a pull already
  // turns it (then that pull also ends it).
  const bool spinnerSetHere = _pull && !_pull->refreshing();
  if (spinnerSetHere) {
    _pull->setPullDistance(0);
    _pull->setRefreshing(true);
  }
  if (_services.resync) {
    // A failure ends here in the log, so the code below still runs and takes the spinner down.
    try {
      auto resyncing = _services.resync(QStringLiteral("home-resume"));
      co_await resyncing;
    } catch (...) {
      qInfo().noquote() << "[HomeScreen] resume refresh failed:" << describeException(std::current_exception());
    }
  }
  if (!self) co_return;
  // A catch-up of 250 ms leaves 350 ms to wait; one of 600 ms or more leaves nothing.
  const qint64 left = kSpinnerMinimumMs - (clock.monotonicMs() - started);
  if (left > 0) {
    auto waiting = clock.sleep(std::chrono::milliseconds(left));
    co_await waiting;
    if (!self) co_return;
  }
  if (spinnerSetHere && _pull) _pull->setRefreshing(false);
}

}  // namespace app::home
