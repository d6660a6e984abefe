/*
 * Runs one call as a state machine fed by the controller's hooks, the bookkeeping's cancellation
 * listener and timers on the session's clock. start() wires these up and then reads the controller
 * once. Each ending records a reason, runs its own leaving steps and leads to _close(), which
 * calls onClosed once. Closing frees nothing: dispose() stops the timers, detaches the hooks,
 * clears the bookkeeping and schedules a last audio release. Flags such as _ended,
 * _cancelledHandled and _closed keep endings that overlap across awaits from repeating each
 * other's work.
 */
#include "ui/video_chat/call_session.h"

#include <QStringList>
#include <algorithm>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_wakelock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/pending_calls.h"
#include "utils/log_accessor.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using namespace std::chrono_literals;
using B = VideoRoomBookkeeping;

const LogAccessor& sessionLog() {
  static const LogAccessor log(QStringLiteral("VideoRoom"));
  return log;
}

void sessionLine(const QString& text) { printConsoleLine(QStringLiteral("[CallSession] ") + text); }

void routeLog(const QString& text) { appLog(LogLabel::audioRoute, text); }

// A session's identity for its wake-lock tag, unique for the process.
quint64 nextSessionNumber() {
  // Plain counter without locking, so sessions have to be made on one thread. The first session
  // gets 1 and the tag "video-room-1".
  static quint64 next = 0;
  return ++next;
}

}  // namespace

QString callEndReasonName(CallEndReason reason) {
  switch (reason) {
    case CallEndReason::user:
      return QStringLiteral("user");
    case CallEndReason::remote:
      return QStringLiteral("remote");
    case CallEndReason::declined:
      return QStringLiteral("declined");
    case CallEndReason::timeout:
      return QStringLiteral("timeout");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so the compiler
  // can warn when a new reason lacks a case.
  return QStringLiteral("user");
}

// _speakerOn reads the member _initParams, not the moved-from parameter, which works because
// _initParams is declared first. A video call therefore begins with the speaker flag on, an
// audio-only call with it off.
CallSession::CallSession(std::shared_ptr<IVideoRoomController> controller, VideoRoomInitParams initParams,
                         std::shared_ptr<CallRingback> ringback, CallSessionPlatform platform)
    : _controller(std::move(controller)),
      _initParams(std::move(initParams)),
      _platform(std::move(platform)),
      _ringback(std::move(ringback)),
      _speakerOn(_initParams.video),
      _wakelockTag(QStringLiteral("video-room-") + QString::number(nextSessionNumber())) {}

CallSession::~CallSession() = default;

Clock& CallSession::clock() const { return _platform.clock ? *_platform.clock : LegacyServiceLocator::get<Clock>(); }

void CallSession::_notify() {
  if (!_disposed) emit changed();
}

// Zero means no timer. The id is zeroed as it is cancelled, so a repeated call does nothing;
// callbacks of stored timers zero their own id for the same reason.
void CallSession::_cancelTimer(TimerId& id) {
  if (id) clock().cancelTimer(std::exchange(id, 0));
}

// The first reason wins. After a hangup the controller may report joined=false, which asks for
// remote here, but the reason stays user and so no farewell begins.
void CallSession::_setReason(CallEndReason reason) {
  if (!_endReason) _endReason = reason;
}

void CallSession::_stopRingback() {
  if (_ringback) _ringback->stop();
}

// ---- start ----

QCoro::Task<> CallSession::start(const AppLocalizations& l10n) {
  // A second start would register a second cancellation listener and overwrite the id that
  // dispose() needs to remove the first.
  if (_started) co_return;
  _started = true;
  // Only the address is kept, so the localizations must outlive the session;
  // _onLocalVideoStalled() reads them much later.
  _l10n = &l10n;
  // Timers and listeners hold the session weakly, so a pending callback neither keeps it alive nor
  // touches a destroyed one.
  std::weak_ptr<CallSession> weak = weak_from_this();
  fireAndForget(CallWakelock::acquire(_wakelockTag), QStringLiteral("CallSession/wakelock"));
  CallForegroundService::start(l10n.callServiceChannelName(), l10n.callOngoingTitle(), l10n.callOngoingBody(), _initParams.video);
  B::markActiveRoom(room());
  if (_initParams.waitingForPeer) {
    B::markWaitingForPeer(room());
    sessionLine(QStringLiteral("start: waitingForPeer=true roomId=") + roomText());
  }
  _installHooks();
  _cancelListener = B::onCallCancelledChanged([weak](const std::optional<CallCancelledInfo>&) {
    if (auto self = weak.lock()) self->_onCallCancelled();
  });
  // A cancellation published before this session existed is seen too.
  clock().startTimer(0ms, [weak] {
    if (auto self = weak.lock()) self->_onCallCancelled();
  });
  if (!_initParams.video && _platform.createAudioRouter) {
    _audioRouter = _platform.createAudioRouter();
    if (_audioRouter) {
      fireAndForget(_initAudioRoute(), QStringLiteral("CallSession/initAudioRoute"));
      // Acts as the off switch for the listener below: dispose() clears it, and later device
      // changes are ignored even if the router outlives the call by the length of the end tone.
      _devicesSubscribed = true;
      _audioRouter->listenForChanges([weak] {
        auto self = weak.lock();
        if (self && self->_devicesSubscribed) {
          fireAndForget(self->_onAudioDevicesChanged(), QStringLiteral("CallSession/devicesChanged"));
        }
      });
    }
  }
  if (_initParams.waitingForPeer) {
    if (_platform.requestHistoryRefresh) fireAndForget(_platform.requestHistoryRefresh(), QStringLiteral("CallSession/history"));
    _waitingTimer = clock().startTimer(kWaitLimit, [weak] {
      if (auto self = weak.lock()) {
        // The timer has fired, so its id is dropped before anything can try to cancel it.
        self->_waitingTimer = 0;
        self->_onWaitingTimeout();
      }
    });
    // A ringback handed to the constructor may already be sounding. It is carried on as it is, and
    // a new one is made only when none was given.
    if (!_ringback && _platform.createRingback) _ringback = _platform.createRingback();
    if (_ringback && !_ringback->started()) fireAndForget(_ringback->play(), QStringLiteral("CallSession/ringback"));
    // Prepared before any connection because cancelWaiting() plays the tone for a call nobody
    // answered.
    _prepareEndTone();
  }
  // Catches up with what happened before the hooks were installed: a feed already present connects
  // the call now, and a room no longer joined ends it.
  _onControllerState();
}

void CallSession::_installHooks() {
  // The controller stores these closures and the session owns the controller, so a strong pointer
  // here would form a cycle that keeps both alive.
  std::weak_ptr<CallSession> weak = weak_from_this();
  _controller->onStateChanged = [weak](std::function<void()> change) {
    // The change is applied first, even when the session is gone, so the controller's own state
    // never misses an update and the session reads the new values.
    if (change) change();
    if (auto self = weak.lock()) {
      self->_onControllerState();
      self->_notify();
    }
  };
  _controller->onMessage = [weak](const QString& message) {
    if (auto self = weak.lock()) self->_snack(message);
  };
  _controller->onEveryoneLeft = [weak] {
    if (auto self = weak.lock()) self->_onEveryoneLeft();
  };
  _controller->onLocalVideoStalled = [weak] {
    if (auto self = weak.lock()) self->_onLocalVideoStalled();
  };
}

void CallSession::_detachHooks() {
  _controller->onStateChanged = nullptr;
  _controller->onMessage = nullptr;
  _controller->onEveryoneLeft = nullptr;
  _controller->onLocalVideoStalled = nullptr;
}

// ---- controller state ----

void CallSession::_onControllerState() {
  // Turns plain state into events by comparing it with the flags: feeds while not yet connected
  // mean an answer, no feeds after connecting mean the peer left, and joined=false means the room
  // is gone. An empty feed list before connecting is just waiting.
  if (_disposed) return;
  if (_controller->joined() && !_ended) {
    const QList<RemoteFeedPtr> feeds = _controller->remoteFeeds();
    if (!feeds.isEmpty()) {
      // Runs once per call, so it has to come before _connected is set below.
      if (!_connected) {
        _stopRingback();
        if (_initParams.waitingForPeer) _vibrateAttention();
        _connectedAt = clock().now();
        _prepareEndTone();
        routeLog(QStringLiteral("first remote feed appeared, audioOnly=") + flagText(!_initParams.video) +
                 QStringLiteral(" _speakerOn=") + flagText(_speakerOn));
        // The ticks change no state; they emit changed() each second so that views can show a
        // running time.
        if (!_initParams.video) _startTicker();
      }
      _connected = true;
      // Refreshed on each state that has a feed and left alone afterwards, so the last known
      // identity is still there once the feed list is empty.
      _shownName = displayName();
      _shownAvatarUrl = displayAvatarUrl();
      _shownFromFeed = usesFeedIdentity();
      B::clearWaitingForPeer(room());
      if (_initParams.waitingForPeer) _cancelTimer(_waitingTimer);
    } else if (_connected) {
      // The onEveryoneLeft hook may report the same departure. Whichever comes first sets _ended,
      // and the other returns at once.
      sessionLine(QStringLiteral("EXIT by PEER_LEFT roomId=") + roomText());
      _onEveryoneLeft();
    }
    return;
  }
  // Also reached when leaving the room ourselves turns joined off. _cancelledHandled is shared
  // with _onCallCancelled(), so a cancelled call is not handled again as a destroyed room.
  if (!_controller->joined() && !_cancelledHandled) {
    sessionLine(QStringLiteral("EXIT by ROOM_DESTROYED (joined=false) roomId=") + roomText());
    // Must precede _beginFarewell(), which goes ahead only for the reason remote.
    _setReason(CallEndReason::remote);
    _cancelledHandled = true;
    _cancelTimer(_waitingTimer);
    _stopRingback();
    _signalCallEnded();
    _beginFarewell();
    B::clearWaitingForPeer(room());
    if (_platform.markHistoryRefreshNeeded) _platform.markHistoryRefreshNeeded();
    _closeAfterFarewell();
  }
}

void CallSession::_startTicker() {
  // Drops a tick still pending, so only one chain of one-shot timers runs.
  _cancelTimer(_ticker);
  std::weak_ptr<CallSession> weak = weak_from_this();
  _ticker = clock().startTimer(kTick, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->_ticker = 0;
    self->_notify();
    self->_startTicker();
  });
}

// ---- endings ----

void CallSession::_onEveryoneLeft() {
  if (_ended) return;
  _ended = true;
  // Reason, end tone and farewell are settled before the leaving steps start, because leaveRoom()
  // may change the feeds and the joined state.
  _setReason(CallEndReason::remote);
  _signalCallEnded();
  _beginFarewell();
  _notify();
  B::markRoomConsumed(room());
  // The shared pointer goes into the coroutine's frame and keeps the session alive through its
  // awaits, even if the presenter lets go of it.
  fireAndForget(_everyoneLeftSteps(shared_from_this()), QStringLiteral("CallSession/everyoneLeft"));
}

QCoro::Task<> CallSession::_everyoneLeftSteps(std::shared_ptr<CallSession> self) {
  // If leaveRoom() throws, exitRoom is skipped; the audio release and the close still follow.
  try {
    QCoro::Task<> leaving = self->_controller->leaveRoom();
    co_await std::move(leaving);
    QCoro::Task<> exiting = self->_platform.exitRoom(self->room());
    co_await std::move(exiting);
  } catch (...) {
    sessionLog().log(LogLevel::error, QStringLiteral("everyone-left: leaveRoom/exit failed"),
                     {.errorObject = describeException(std::current_exception()), .appendStackTrace = true});
  }
  co_await self->clock().sleep(kReleaseDelay);
  QCoro::Task<> releasing = self->_releaseAudio(self->roomText());
  co_await std::move(releasing);
  if (self->_platform.markHistoryRefreshNeeded) self->_platform.markHistoryRefreshNeeded();
  // Closes only if no farewell began. With one running, its timer closes 1100 ms after the peer
  // left: if leaving took 200 ms, this line is reached at about 800 ms and leaves the close to the
  // timer.
  self->_closeAfterFarewell();
}

QCoro::Task<> CallSession::hangup() {
  if (_ended) co_return;
  std::shared_ptr<CallSession> self = shared_from_this();
  // Set before the first await, so feeds that vanish while leaving are not taken for a departing
  // peer.
  _ended = true;
  _setReason(CallEndReason::user);
  _signalCallEnded();
  _notify();
  try {
    QCoro::Task<> leaving = _controller->leaveRoom();
    co_await std::move(leaving);
    QCoro::Task<> exiting = _platform.exitRoom(room());
    co_await std::move(exiting);
  } catch (...) {
    sessionLog().log(LogLevel::error, QStringLiteral("hangup: leaveRoom/exit failed"),
                     {.errorObject = describeException(std::current_exception()), .appendStackTrace = true});
  }
  co_await clock().sleep(kReleaseDelay);
  QCoro::Task<> releasing = _releaseAudio(roomText());
  co_await std::move(releasing);
  if (_platform.clearPendingForRoom) {
    QCoro::Task<> clearing = _platform.clearPendingForRoom(room());
    co_await std::move(clearing);
  }
  if (_platform.markHistoryRefreshNeeded) _platform.markHistoryRefreshNeeded();
  // Does nothing if joined=false arrived during leaveRoom() and already closed the session.
  _close();
}

QCoro::Task<> CallSession::cancelWaiting() {
  std::shared_ptr<CallSession> self = shared_from_this();
  sessionLine(QStringLiteral("EXIT by USER_CANCEL roomId=") + roomText());
  _setReason(CallEndReason::user);
  _cancelTimer(_waitingTimer);
  _stopRingback();
  _waitingEnded = true;
  // The end tone plays although the call never connected.
  _playEndTone();
  _notify();
  B::clearInitiatorWaiting(room());
  try {
    QCoro::Task<> leaving = _controller->leaveRoom();
    co_await std::move(leaving);
    // Withdraws the invitation, where hangup() exits the room and a time-out declines it. It is
    // skipped when leaveRoom() throws, and the session closes all the same.
    QCoro::Task<> cancelling = _platform.cancelInvite(room());
    co_await std::move(cancelling);
  } catch (...) {
    sessionLine(QStringLiteral("waitingCancel error: ") + describeException(std::current_exception()));
  }
  // No kReleaseDelay here. Once the end tone has been started this only queues the release, so the
  // screen closes without waiting for the sound.
  QCoro::Task<> releasing = _releaseAudio(roomText());
  co_await std::move(releasing);
  if (_platform.markHistoryRefreshNeeded) _platform.markHistoryRefreshNeeded();
  _close();
}

void CallSession::_onWaitingTimeout() {
  if (_disposed) return;
  sessionLine(QStringLiteral("EXIT by TIMEOUT roomId=") + roomText());
  _setReason(CallEndReason::timeout);
  _stopRingback();
  _waitingEnded = true;
  // Emitted before the network steps, so views see the end of waiting without waiting for the
  // gateway.
  _notify();
  fireAndForget(_waitingTimeoutSteps(shared_from_this()), QStringLiteral("CallSession/waitingTimeout"));
}

QCoro::Task<> CallSession::_waitingTimeoutSteps(std::shared_ptr<CallSession> self) {
  B::clearInitiatorWaiting(self->room());
  try {
    QCoro::Task<> leaving = self->_controller->leaveRoom();
    co_await std::move(leaving);
    QCoro::Task<> declining = self->_platform.declineInvite(self->room());
    co_await std::move(declining);
  } catch (...) {
    sessionLine(QStringLiteral("waitingTimeout error: ") + describeException(std::current_exception()));
  }
  // No end tone after a time-out.
  QCoro::Task<> releasing = self->_platform.releaseCallAudio(self->roomText());
  co_await std::move(releasing);
  if (self->_platform.markHistoryRefreshNeeded) self->_platform.markHistoryRefreshNeeded();
  self->_close();
}

void CallSession::_onCallCancelled() {
  sessionLine(QStringLiteral("_onCallCancelled: _cancelledHandled=") + flagText(_cancelledHandled) + QStringLiteral(" disposed=") +
              flagText(_disposed));
  // Called for each published change as well as by the timer in start(), so repeats and calls
  // after dispose() are normal and stop here.
  if (_cancelledHandled || _disposed) return;
  // Reads the shared state instead of the listener's argument, so both callers take the same path.
  // It is a copy and survives clearRoomCancelled() below.
  const std::optional<CallCancelledInfo> info = videoRoomState().callCancelled;
  sessionLine(QStringLiteral("_onCallCancelled: info=") + (info ? QString::number(info->roomId) : QStringLiteral("null")) +
              QStringLiteral(" myRoom=") + roomText());
  if (!info || info->roomId != room()) return;
  // Set before leaveRoom() and clearRoomCancelled(), since either may lead back into this class.
  _cancelledHandled = true;
  _setReason(CallEndReason::declined);
  // Used for the log only: a signal stamped 250 ms ago gives 250, and one without a valid time
  // gives 0.
  const qint64 sinceSignal = info->cancelledAt.isValid() ? info->cancelledAt.msecsTo(clock().now()) : 0;
  sessionLine(QStringLiteral("EXIT by PUSH_pel_vcr roomId=") + roomText() + QStringLiteral(" title=") + info->title +
              QStringLiteral(" (signal→exit=%1ms)").arg(sinceSignal));
  _cancelTimer(_waitingTimer);
  _stopRingback();
  B::clearWaitingForPeer(room());
  B::clearRoomCancelled();
  // Not awaited, so a slow gateway does not hold up the close.
  fireAndForget(_controller->leaveRoom(), QStringLiteral("CallSession/cancelledLeave"));
  if (_platform.markHistoryRefreshNeeded) _platform.markHistoryRefreshNeeded();
  _close();
  // The sheet after the next frame, the attention after the one after.
  std::weak_ptr<CallSession> weak = weak_from_this();
  const CallCancelledInfo shown = *info;
  // If the session is gone by then, sheet and vibration are dropped. When the close leads to
  // dispose(), _releaseLater() holds the session for another 600 ms, enough for both 0 ms timers.
  clock().startTimer(0ms, [weak, shown] {
    auto self = weak.lock();
    if (!self) return;
    QWidget* context = self->_platform.navigatorContext ? self->_platform.navigatorContext() : nullptr;
    if (self->_platform.showCallCancelledSheet) self->_platform.showCallCancelledSheet(context, shown.iconUrl, shown.text, shown.title);
    self->clock().startTimer(0ms, [weak] {
      if (auto again = weak.lock()) again->_vibrateAttention();
    });
  });
}

// ---- end tone, farewell, close ----

void CallSession::_signalCallEnded() {
  // A call that never connected has no end to signal. cancelWaiting() calls _playEndTone()
  // directly for that reason.
  if (!_connected) return;
  if (!_endedAt) _endedAt = clock().now();
  _playEndTone();
}

void CallSession::_prepareEndTone() {
  // Called at the start of waiting and again on connecting: the tone is created once, while
  // prepare() runs each time.
  if (!_endTone && _platform.createEndTone) _endTone = _platform.createEndTone(!_initParams.video);
  if (_endTone) _endTone->prepare();
}

void CallSession::_playEndTone() {
  // An existing _endSignal means the tone was started, so overlapping endings play it once.
  if (_endSignal || !_endTone) return;
  std::shared_ptr<DoneSignal> playing = _endTone->play();
  // Waiters get this second signal instead of the tone's own, which might never come. A tone
  // ending after 1200 ms signals it then, and the timer at 4000 ms finds it done; a silent tone is
  // given up at 4000 ms and a late end is ignored.
  auto limited = std::make_shared<DoneSignal>();
  _endSignal = limited;
  clock().startTimer(kEndSignalLimit, [limited] {
    if (limited->done()) return;
    routeLog(QStringLiteral("call end signal: no answer, give up"));
    limited->signal();
  });
  fireAndForget(_forwardEndSignal(playing, limited), QStringLiteral("CallSession/endSignal"));
}

QCoro::Task<> CallSession::_forwardEndSignal(std::shared_ptr<DoneSignal> playing, std::shared_ptr<DoneSignal> limited) {
  DoneSignal::Awaiter ended{playing};
  co_await ended;
  if (!limited->done()) limited->signal();
}

// Static and given copies of all it needs, so the release still happens if the session is
// destroyed while the tone plays.
QCoro::Task<> CallSession::_releaseAfterEndSignal(std::shared_ptr<DoneSignal> signal, std::function<QCoro::Task<>(QString)> release,
                                                  QString roomId) {
  DoneSignal::Awaiter ended{signal};
  co_await ended;
  try {
    QCoro::Task<> releasing = release(roomId);
    co_await std::move(releasing);
  } catch (...) {
    routeLog(QStringLiteral("releaseAudio after end signal: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> CallSession::_releaseAudio(QString roomId) {
  // Without an end tone the caller waits for the release itself. With one, this returns at once
  // and the audio stays held until the tone ends or its limit passes.
  if (!_endSignal) {
    QCoro::Task<> releasing = _platform.releaseCallAudio(roomId);
    co_await std::move(releasing);
    co_return;
  }
  // The release waits for the end tone in the background.
  fireAndForget(_releaseAfterEndSignal(_endSignal, _platform.releaseCallAudio, roomId), QStringLiteral("CallSession/release"));
}

void CallSession::_beginFarewell() {
  // A farewell needs a call that connected and that the other side ended, and it runs at most
  // once, before the close.
  if (_inFarewell || _closed || !_connected || _endReason != CallEndReason::remote) return;
  // No callback counts as a refusal, so without a presenter's consent the call closes directly.
  if (!farewellAllowed || !farewellAllowed()) return;
  _inFarewell = true;
  // Snapshot taken before leaveRoom() runs in _everyoneLeftSteps(), so the views keep the feeds
  // that were departing at this moment.
  _farewellDepartures = _controller->departingFeeds();
  std::weak_ptr<CallSession> weak = weak_from_this();
  _farewellTimer = clock().startTimer(kFarewell, [weak] {
    if (auto self = weak.lock()) {
      self->_farewellTimer = 0;
      self->_close();
    }
  });
  _notify();
}

void CallSession::_closeAfterFarewell() {
  if (!_inFarewell) _close();
}

void CallSession::skipFarewell() {
  if (_inFarewell) _close();
}

void CallSession::_close() {
  if (_closed) return;
  // Set before onClosed runs, so a presenter that calls back into the session cannot close it
  // twice.
  _closed = true;
  // Needed when skipFarewell() closes early, while the farewell timer is still pending.
  _cancelTimer(_farewellTimer);
  if (onClosed) onClosed();
}

// ---- commands ----

QCoro::Task<> CallSession::toggleCamera() {
  // Keeps the session alive across the await; if it was disposed meanwhile, _notify() stays
  // silent.
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<> switching = _controller->setCameraEnabled(!_controller->isCameraEnabled());
  co_await std::move(switching);
  _notify();
}

QCoro::Task<> CallSession::toggleMicrophone() {
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<> switching = _controller->setMicrophoneEnabled(!_controller->isMicrophoneEnabled());
  co_await std::move(switching);
  _notify();
}

// ---- messages ----

void CallSession::_snack(const QString& message) {
  // Logged before the checks, so a message arriving after dispose() or without a window still
  // leaves a trace.
  sessionLog().log(LogLevel::info, message);
  if (_disposed) return;
  QWidget* context = _platform.navigatorContext ? _platform.navigatorContext() : nullptr;
  if (!context) return;
  // A message that stands for a denied permission opens the permission sheet in place of the snack
  // bar, never both.
  if (const std::optional<kit::MediaPermissionResult> denied = kit::mediaPermissionDeniedFromError(message, message)) {
    if (_platform.showMediaPermissionDenied) {
      fireAndForget(_platform.showMediaPermissionDenied(context, *denied), QStringLiteral("CallSession/permission"));
    }
    return;
  }
  if (_platform.showSnack) _platform.showSnack(context, message, kSnack);
}

void CallSession::_onLocalVideoStalled() {
  // _l10n is null until start() has run, and the text comes from it.
  if (_disposed || !_l10n) return;
  QWidget* context = _platform.navigatorContext ? _platform.navigatorContext() : nullptr;
  if (context && _platform.showSnack) _platform.showSnack(context, _l10n->localCameraNoFrames(), kSnack);
}

void CallSession::_vibrateAttention() {
  if (_platform.vibrate) fireAndForget(_vibrateTwice(shared_from_this()), QStringLiteral("CallSession/vibrate"));
}

QCoro::Task<> CallSession::_vibrateTwice(std::shared_ptr<CallSession> self) {
  self->_platform.vibrate();
  co_await self->clock().sleep(kVibrationPause);
  self->_platform.vibrate();
}

// ---- dispose ----

void CallSession::dispose() {
  if (_disposed) return;
  // Set first, so whatever the teardown below triggers finds the session disposed and emits
  // nothing.
  _disposed = true;
  if (_started) {
    _devicesSubscribed = false;
    // Tone and router are disposed now only if no tone is sounding; otherwise disposing them would
    // cut it off.
    if (!_endSignal || _endSignal->done()) {
      if (_endTone) _endTone->dispose();
      if (_audioRouter) _audioRouter->dispose();
    } else if (_audioRouter) {
      // The playing tone releases itself; the router goes after it.
      fireAndForget(_disposeRouterAfter(_endSignal, _audioRouter), QStringLiteral("CallSession/router"));
    }
    _cancelTimer(_waitingTimer);
    _cancelTimer(_farewellTimer);
    _cancelTimer(_ticker);
    _stopRingback();
    B::removeCallCancelledListener(std::exchange(_cancelListener, 0));
    B::clearRoomCancelled();
    B::clearWaitingForPeer(room());
    B::clearActiveRoom(room());
    B::markRoomConsumed(room());
    fireAndForget(CallWakelock::release(_wakelockTag), QStringLiteral("CallSession/wakelock"));
    CallForegroundService::stop();
    // Detached before the controller is disposed, so its teardown cannot be reported as a peer
    // leaving or a lost room.
    _detachHooks();
    _controller->dispose();
    // Covers endings that released nothing themselves, such as a cancelled call or a destroyed
    // room. After a hangup it is a second release for the same room, so releaseCallAudio has to
    // accept repeats. shared_from_this() also means dispose() cannot be called from the
    // destructor.
    fireAndForget(_releaseLater(shared_from_this(), roomText()), QStringLiteral("CallSession/disposeRelease"));
  } else {
    // Nothing else was acquired before start(), but a ringback given to the constructor may be
    // sounding.
    _stopRingback();
  }
  // Listeners are dropped.
  disconnect(this, &CallSession::changed, nullptr, nullptr);
}

// Holds the router by shared pointer, so it lives until the tone's signal even if the session does
// not.
QCoro::Task<> CallSession::_disposeRouterAfter(std::shared_ptr<DoneSignal> signal, std::shared_ptr<CallAudioRouter> router) {
  DoneSignal::Awaiter ended{signal};
  co_await ended;
  router->dispose();
}

QCoro::Task<> CallSession::_releaseLater(std::shared_ptr<CallSession> self, QString roomId) {
  co_await self->clock().sleep(kReleaseDelay);
  // Decided after the delay, so an end tone started by then is still waited for.
  QCoro::Task<> releasing = self->_releaseAudio(roomId);
  co_await std::move(releasing);
}

}  // namespace app
