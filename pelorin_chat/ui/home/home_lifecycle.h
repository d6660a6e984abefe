#pragma once
// What the home does around the application's lifecycle: the chat list's
// catch-up when the application resumes after a pause (at most once in 3 s,
// with the title spinner shown for at least 600 ms), the steps after the
// home's first frame, the history-sync report once the home is on top, and
// the test for a change of typing or unread counts that makes the home
// redraw its rows and badges at once.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "app_ui_kit/sheet_parts.h"
#include "state/app_state.h"

namespace app::home {

class PullToTitleController;

struct HomeLifecycleServices {
  Clock* clock = nullptr;
  // The catch-up after the application was away, with its reason; none: nothing runs.
  std::function<QCoro::Task<>(QString reason)> resync;
  // Runs the history refresh that was asked for while none could run.
  std::function<QCoro::Task<>()> flushPendingHistoryRefresh;
  // The store's flag of a history re-verification that announces itself,
  // and the report sheet shown for it (completes when the sheet closes);
  // without both no announcement is shown.
  Observable<bool>* historySyncAnnounce = nullptr;
  std::function<QCoro::Task<>()> showSyncReport;
  // True while the home page is the topmost page of its navigator.
  std::function<bool()> homeOnTop;
  // The application's lifecycle state (none: unknown).
  std::function<kit::LifecycleState()> lifecycleState;
};

// True when the chats in which someone types, or any chat's unread count or
// place in the list, differ between the two states.
bool typingOrUnreadChanged(const AppState& before, const AppState& after);

class HomeLifecycle : public QObject {
  Q_OBJECT
 public:
  HomeLifecycle(HomeLifecycleServices services, PullToTitleController* pull, QObject* parent = nullptr);
  ~HomeLifecycle() override;

  // A lifecycle report: a pause is remembered, a resume runs the history
  // refresh that waited and the resume refresh.
  void onLifecycleState(kit::LifecycleState state);
  // After the home's first frame: the history refresh that waited, then
  // the home is ready for announcements (the account offers and the
  // notification question that come between have no screens here yet).
  QCoro::Task<> afterFirstFrame();
  // The chat list's catch-up after a pause (ends quietly on a failure).
  QCoro::Task<> refreshChatListOnResume();
  bool readyForAnnouncements() const { return _readyForAnnouncements; }

 private:
  // On every change of the announcement flag: one waiting loop at a time.
  void onHistorySyncAnnounce();
  // While the flag is up: once the home is ready, resumed and on top, lower
  // the flag and show the report; else look again after 400 ms.
  QCoro::Task<> showHistorySyncWhenHomeIsOnTop();

  HomeLifecycleServices _services;
  QPointer<PullToTitleController> _pull;
  std::optional<qint64> _pausedAt;             // monotonic ms of the last pause
  std::optional<qint64> _lastResumeRefreshAt;  // monotonic ms of the last resume refresh
  bool _readyForAnnouncements = false;
  bool _historySyncWaiting = false;
  int _announceListener = 0;
};

}  // namespace app::home
