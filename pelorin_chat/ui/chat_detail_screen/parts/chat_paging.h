#pragma once
// History paging of the chat screen: the first load when the screen opens,
// older pages when the list nears its oldest end (one at a time, starts at
// least 300 ms apart, busy for at least 600 ms), topping up a list too short
// to scroll, the two pull gestures past the ends (60 px, once per gesture),
// the newer load of Ctrl+R and of a resume, and the scroll listener that
// hands each position change to the read scan and the older paging.
//
// The list is reversed: offset 0 is the newest end, larger offsets go back
// in time.

#include <QObject>
#include <functional>
#include <limits>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

struct TimelineScrollStart;

// What the pull spinner of the title shows: the pulled distance, or busy.
struct PullState {
  qreal drag = 0;
  bool busy = false;
  friend bool operator==(const PullState&, const PullState&) = default;
};

class ChatPaging : public QObject {
  Q_OBJECT
 public:
  static constexpr qreal kPullPx = 60;
  static constexpr qreal kNearEndPx = 200;
  static constexpr qreal kTailScanPx = 220;
  static constexpr qint64 kMinBusyMs = 600;
  static constexpr qint64 kOlderSpacingMs = 300;

  ChatPaging(ChatScreenCore& core, Clock& clock, QObject* parent);

  // Set by the screen: the read scan, whether the chat's route is on top, and
  // the error sheet of a failed load.
  std::function<void()> scanTailForRead;
  std::function<bool()> routeIsTopmost;
  std::function<void(const QString& message)> showLoadError;
  // The entry anchoring's steps around the first load and the older pages:
  // the hold and the unread anchor before the load, the steps after the
  // frame that follows it, the anchor sync after an older page, and the
  // re-anchoring at the tail when a scroll ends there.
  std::function<void()> beforeFirstLoad;
  std::function<void()> afterFirstLoadFrame;
  std::function<void()> syncUnreadAnchor;
  // The unread run at opening reaches past the oldest cached message: the
  // first unread message is older than the cache holds.
  std::function<bool()> firstUnreadBeyondCache;
  std::function<void()> reanchorToTail;
  // The floating buttons' and the back-to-reply stack's steps of every
  // position change, and the search's reaction to a scroll start.
  std::function<void()> onScrollButtons;
  std::function<void(const TimelineScrollStart&)> onScrollStart;

  void _initialLoad();
  QCoro::Task<> _loadBefore();
  void _maybeFillViewportWithHistory();
  void _onScroll();
  void _recheckScrollState();
  // The list's scroll notifications (the viewport's own, never a nested list's).
  void onScrollStarted(const TimelineScrollStart& details);
  void onScrollEnded();
  void onScrollUpdated();
  void onOverscrolled(qreal amount);
  void _triggerPullBefore();
  void _triggerPullAfter();
  QCoro::Task<> _pullToRefreshBefore();
  QCoro::Task<> _pullToRefreshAfter();
  void _maybeAutoRefreshOnResume();

  qreal _distToTail() const;
  qreal _distToHead() const;
  bool _atTail() const { return _distToTail() <= 0.5; }

  const PullState& pullState() const { return _pull; }
  qreal tailOverscroll() const { return _tailOverscroll; }
  qreal headOverscroll() const { return _headOverscroll; }
  int initialLoads() const { return _initialLoads; }
  int olderLoads() const { return _olderLoads; }

 signals:
  void pullStateChanged();

 private:
  QCoro::Task<> runInitialLoad();
  // A fired pull's load; the spinner turns idle when it ends.
  QCoro::Task<> runPull(bool newer);
  void afterInitialLoad();
  // After the first load: older pages until the cache holds the first unread
  // message, at most as many as the unread count at opening fills.
  QCoro::Task<> pageBackToFirstUnread();
  void setPull(PullState state);
  void _syncPullSpinnerDrag();
  void addOverscroll(qreal& gathered, qreal amount, bool tail);
  void setBusy(bool& flag, bool on);
  bool hasPosition() const;

  ChatScreenCore& _core;
  Clock& _clock;
  PullState _pull;
  qreal _tailOverscroll = 0;
  qreal _headOverscroll = 0;
  std::optional<qint64> _lastLoadOlderAtMs;
  ScopedTimer _scan400, _scan1400, _scan3200;
  int _initialLoads = 0;
  int _olderLoads = 0;
  int _firstUnreadPagesLeft = -1;  // -1: not counted yet
};

}  // namespace app
