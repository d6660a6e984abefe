/*
 * Keeps the process-wide record of calls, tells listeners about changes, creates rooms and carries
 * an answered call through to the shown room. The record lives in function-local statics reached
 * through videoRoomState and listeners, while videoRoomEnvironment supplies the clock, the
 * repository and the ports to the user interface. A call counts as in progress while a room is
 * active, a call screen is registered or a room is being joined, and syncCallInProgress derives
 * that flag after such changes. answerToVideoCall wraps joinFlow, which marks the room as joining,
 * sets it up, marks it active and clears it once the room has been presented. No lock guards the
 * record, so its users must share one thread.
 */
#include "ui/use_cases/call_bookkeeping.h"

#include <algorithm>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_log_kit/app_log.h"
#include "ui/use_cases/call_records.h"
#include "ui/use_cases/join_helpers.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include <QPointer>
#include <QWidget>

namespace app {

namespace {

// Listeners for cancelled calls carry an id so that they can be removed one by one; those for
// callInProgress have none and stay until resetVideoRoomState.
struct Listeners {
  std::vector<std::function<void(bool)>> callInProgress;
  std::vector<std::pair<int, std::function<void(const std::optional<CallCancelledInfo>&)>>> callCancelled;
  int lastCancelledId = 0;
};

Listeners& listeners() {
  static Listeners all;
  return all;
}

// Room ids are text in some places and numbers in others. "12" gives 12, while "12a" or a number
// too large for qint64 gives nothing.
std::optional<qint64> decimalRoom(const QString& room) {
  bool ok = false;
  const qint64 id = room.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString optionalNumber(const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("null"); }

void publishCancelled() {
  // The value is copied before the loop, so each listener of this round gets the same one even if
  // an earlier listener changes the state.
  const std::optional<CallCancelledInfo> value = videoRoomState().callCancelled;
  // The loop runs over a copy of the list, because a listener may add or remove listeners. One
  // removed during the round is still called in it.
  for (const auto& [id, listener] : std::vector(listeners().callCancelled)) listener(value);
}

}  // namespace

VideoRoomState& videoRoomState() {
  static VideoRoomState state;
  return state;
}

VideoRoomEnvironment& videoRoomEnvironment() {
  static VideoRoomEnvironment env;
  return env;
}

// Drops the listeners without telling them and leaves the environment as it is. Listener ids start
// again from 1, so an id kept from before the reset must not be used afterwards.
void resetVideoRoomState() {
  videoRoomState() = VideoRoomState{};
  listeners() = Listeners{};
}

void VideoRoomBookkeeping::onCallInProgressChanged(std::function<void(bool)> listener) {
  listeners().callInProgress.push_back(std::move(listener));
}

int VideoRoomBookkeeping::onCallCancelledChanged(std::function<void(const std::optional<CallCancelledInfo>&)> listener) {
  const int id = ++listeners().lastCancelledId;
  listeners().callCancelled.emplace_back(id, std::move(listener));
  return id;
}

void VideoRoomBookkeeping::removeCallCancelledListener(int id) {
  std::erase_if(listeners().callCancelled, [id](const auto& entry) { return entry.first == id; });
}

void VideoRoomBookkeeping::syncCallInProgress() {
  VideoRoomState& s = videoRoomState();
  // A call screen counts here even when marked dismissed; it stops counting only when
  // clearCurrentCallScreen removes it.
  const bool live = s.activeRoomId || s.currentCallScreenRoomId || !s.joiningRoomIds.empty();
  // Listeners hear changes only, so this may be called after any step, needed or not.
  if (live == s.callInProgress) return;
  s.callInProgress = live;
  for (const auto& listener : std::vector(listeners().callInProgress)) listener(live);
}

void VideoRoomBookkeeping::markActiveRoom(qint64 room) {
  videoRoomState().activeRoomId = room;
  syncCallInProgress();
}

void VideoRoomBookkeeping::clearActiveRoom(qint64 room) {
  // The late end of room 5 must not clear room 7, which has become active in the meantime.
  if (videoRoomState().activeRoomId != room) return;
  videoRoomState().activeRoomId.reset();
  syncCallInProgress();
}

void VideoRoomBookkeeping::clearWaitingForPeer(qint64 room) {
  if (videoRoomState().waitingForPeerRoomId == room) videoRoomState().waitingForPeerRoomId.reset();
}

void VideoRoomBookkeeping::markWaitingForPeer(qint64 room) {
  videoRoomState().waitingForPeerRoomId = room;
  printConsoleLine(QStringLiteral("[VideoRoomUseCases] markWaitingForPeer roomId=%1").arg(room));
}

// The call screen is compared as text, so it also matches ids that are not decimal; the active
// room is compared as a number.
bool VideoRoomBookkeeping::isCallOrRoomActive(const QString& room) {
  const VideoRoomState& s = videoRoomState();
  if (s.currentCallScreenRoomId == room) return true;
  const std::optional<qint64> id = decimalRoom(room);
  // The test of id is needed because two empty optionals compare equal: without it a non-decimal
  // room would count as active whenever no room is.
  return id && s.activeRoomId == id;
}

// True from the moment the pending call is accepted, through the join, until the room is no longer
// active.
bool VideoRoomBookkeeping::isAcceptedOrActiveRoom(qint64 room) {
  const VideoRoomState& s = videoRoomState();
  if (s.pendingIncoming && s.pendingIncoming->roomId == room && s.pendingIncoming->accepted) return true;
  return s.activeRoomId == room || isJoiningRoom(room);
}

// Names the first call found that is not the given room, in the order active, joining, call
// screen. With room 7 active, "9" gives "active=7" and "7" goes on to the next test. A non-decimal
// room has no number, so it differs from every active or joining one.
std::optional<QString> VideoRoomBookkeeping::otherCallInProgress(const QString& room) {
  const VideoRoomState& s = videoRoomState();
  const std::optional<qint64> id = decimalRoom(room);
  if (s.activeRoomId && s.activeRoomId != id) return QStringLiteral("active=%1").arg(*s.activeRoomId);
  for (const qint64 joining : s.joiningRoomIds) {
    if (joining != id) return QStringLiteral("joining=%1").arg(joining);
  }
  // A dismissed screen may stay registered for a while, but it no longer stands in the way of
  // another call.
  if (s.currentCallScreenRoomId && *s.currentCallScreenRoomId != room && !s.currentCallScreenDismissed) {
    return QStringLiteral("incoming=") + *s.currentCallScreenRoomId;
  }
  return std::nullopt;
}

bool VideoRoomBookkeeping::isJoiningRoom(qint64 room) {
  const auto& joining = videoRoomState().joiningRoomIds;
  return std::find(joining.begin(), joining.end(), room) != joining.end();
}

// Returns false when the room is already in the list, which makes the first caller the only one to
// go on. It does not update callInProgress; the caller follows it with syncCallInProgress.
bool VideoRoomBookkeeping::markJoining(qint64 room) {
  if (isJoiningRoom(room)) return false;
  videoRoomState().joiningRoomIds.push_back(room);
  return true;
}

void VideoRoomBookkeeping::unmarkJoining(qint64 room) {
  auto& joining = videoRoomState().joiningRoomIds;
  joining.erase(std::remove(joining.begin(), joining.end(), room), joining.end());
  syncCallInProgress();
}

// A created room waits in the cache under its decimal text until joinFlow takes it out or it is
// cleared.
bool VideoRoomBookkeeping::isInitiatorWaitingForRoom(qint64 room) {
  return videoRoomState().createdRoomInfoCache.contains(QString::number(room));
}

void VideoRoomBookkeeping::clearInitiatorWaiting(qint64 room) { videoRoomState().createdRoomInfoCache.erase(QString::number(room)); }

void VideoRoomBookkeeping::clearAllInitiatorWaiting() { videoRoomState().createdRoomInfoCache.clear(); }

// Replaces an earlier registration without calling its dismiss callback, and the new screen starts
// as not dismissed.
void VideoRoomBookkeeping::setCurrentCallScreen(const QString& room, std::function<void()> dismiss) {
  VideoRoomState& s = videoRoomState();
  s.currentCallScreenRoomId = room;
  s.currentCallScreenDismiss = std::move(dismiss);
  s.currentCallScreenDismissed = false;
  syncCallInProgress();
}

void VideoRoomBookkeeping::markCurrentCallScreenDismissed(const QString& room) {
  VideoRoomState& s = videoRoomState();
  if (s.currentCallScreenRoomId == room) s.currentCallScreenDismissed = true;
}

void VideoRoomBookkeeping::clearCurrentCallScreen(const QString& room) {
  VideoRoomState& s = videoRoomState();
  if (s.currentCallScreenRoomId == room) {
    s.currentCallScreenRoomId.reset();
    s.currentCallScreenDismiss = nullptr;
    s.currentCallScreenDismissed = false;
  }
  syncCallInProgress();
}

// Without a room it applies to whichever screen is registered, otherwise only to a matching one.
// True means that a screen matched, even if it was registered with no callback. The registration
// itself is left for the callback or clearCurrentCallScreen to remove.
bool VideoRoomBookkeeping::dismissCurrentCallScreen(const std::optional<QString>& room) {
  const VideoRoomState& s = videoRoomState();
  if (!s.currentCallScreenRoomId) return false;
  if (room && *room != *s.currentCallScreenRoomId) return false;
  // A copy: the callback may clear the registration.
  const std::function<void()> dismiss = s.currentCallScreenDismiss;
  if (dismiss) dismiss();
  return true;
}

void VideoRoomBookkeeping::markRoomCancelled(qint64 room, QString title, std::optional<QString> iconUrl, std::optional<QString> text) {
  VideoRoomState& s = videoRoomState();
  printConsoleLine(QStringLiteral("[VideoRoomUseCases] markRoomCancelled roomId=%1 title=%2 _waitingForPeerRoomId=%3 _activeRoomId=%4")
                       .arg(room)
                       .arg(title, optionalNumber(s.waitingForPeerRoomId), optionalNumber(s.activeRoomId)));
  // The clock is optional here; without one the system time is used. The title is printed above
  // before it is moved into the record.
  Clock* clock = videoRoomEnvironment().clock;
  s.callCancelled = CallCancelledInfo{room, std::move(title), std::move(text), std::move(iconUrl),
                                      clock ? clock->now() : QDateTime::currentDateTime()};
  publishCancelled();
  printConsoleLine(QStringLiteral("[VideoRoomUseCases] markRoomCancelled: notifier listeners will fire, value.roomId=%1").arg(room));
}

void VideoRoomBookkeeping::clearRoomCancelled() {
  // Listeners are called with an empty optional, which tells them that the cancellation has been
  // withdrawn.
  videoRoomState().callCancelled.reset();
  publishCancelled();
}

QCoro::Task<std::optional<QString>> VideoRoomBookkeeping::createRoomForTargets(bool audioOnly, QStringList userIds) {
  VideoRoomState& s = videoRoomState();
  // One creation at a time: a second request during the wait for the repository gets no room. The
  // flag is set only after the input and environment checks, so their early returns have nothing
  // to undo.
  if (s.creatingRoom) co_return std::nullopt;
  QStringList targets;
  // Blank ids are dropped before the count is taken, so "a" and " " together make a call to one
  // person, not a group call.
  for (const QString& id : userIds) {
    if (!id.trimmed().isEmpty()) targets << id.trimmed();
  }
  if (targets.isEmpty()) co_return std::nullopt;
  const VideoRoomEnvironment& env = videoRoomEnvironment();
  const std::optional<QString> account = env.accountId ? env.accountId() : std::nullopt;
  VideoRoomRepository* repository = env.repository ? env.repository() : nullptr;
  if (!account || account->isEmpty() || !repository) co_return std::nullopt;
  s.creatingRoom = true;
  ExtendedRoomInfoModel room;
  std::exception_ptr failure;
  try {
    if (targets.size() == 1) {
      QCoro::Task<ExtendedRoomInfoModel> creating = repository->createRoomAndInviteOne(audioOnly, targets.front());
      room = co_await std::move(creating);
      appLog(LogLabel::push, QStringLiteral("OutgoingCall"),
             QStringLiteral("waiting for pel_vcj roomId=%1 audioOnly=%2").arg(room.roomId, flagText(audioOnly)));
    } else {
      QCoro::Task<ExtendedRoomInfoModel> creating = repository->createRoomAndInviteMany(audioOnly, targets);
      room = co_await std::move(creating);
      appLog(LogLabel::push, QStringLiteral("OutgoingGroupCall"),
             QStringLiteral("roomId=%1 invitees=%2 audioOnly=%3").arg(room.roomId).arg(targets.size()).arg(flagText(audioOnly)));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag must fall before the exception goes on, or no further room could be created.
  if (failure) {
    videoRoomState().creatingRoom = false;
    std::rethrow_exception(failure);
  }
  VideoRoomState& after = videoRoomState();
  // Emptied first, so only the newest created room is left waiting for its initiator.
  after.createdRoomInfoCache.clear();
  after.createdRoomInfoCache.emplace(room.roomId, room);
  // A room whose id is not decimal is still cached and returned, but waitingForPeerRoomId cannot
  // hold it.
  if (const std::optional<qint64> id = decimalRoom(room.roomId)) markWaitingForPeer(*id);
  after.creatingRoom = false;
  co_return room.roomId;
}

}  // namespace app

namespace app {

using namespace std::chrono_literals;

void joinLine(const QString& text) { printConsoleLine(QStringLiteral("[VideoRoomUseCases] ") + text); }

// An empty id counts as signed out, just like a missing one.
bool joinSignedIn() {
  const auto& env = videoRoomEnvironment();
  const std::optional<QString> id = env.accountId ? env.accountId() : std::nullopt;
  return id && !id->isEmpty();
}

// Polls every 100 ms, at most `times` times, until the condition holds.
QCoro::Task<bool> pollFor(std::function<bool()> condition, int times) {
  Clock& clock = *videoRoomEnvironment().clock;
  // The condition is tested before each sleep, so one that already holds costs no wait. With 80
  // times the sleeps add up to 8 s, and the return tests once more after the last of them.
  for (int i = 0; i < times && !condition(); ++i) {
    auto sleeping = clock.sleep(100ms);
    co_await std::move(sleeping);
  }
  co_return condition();
}

// The History refresh after a join; a failure is only printed.
QCoro::Task<> refreshHistoryQuietly(std::function<QCoro::Task<>()> refresh) {
  std::exception_ptr error;
  try {
    QCoro::Task<> refreshing = refresh();
    co_await std::move(refreshing);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) joinLine(QStringLiteral("historyAndContactsProvider.refresh: ") + describeException(error));
}

namespace {

// The ringback of one answer: stopped once, unless the call session took it.
struct RingbackHandover {
  std::shared_ptr<CallRingback> ringback;
  bool handedOver = false;
  bool stopped = false;
  void stop() {
    // After a hand-over the ringback belongs to the room page, so later calls leave it ringing.
    // The stopped flag lets each exit call this without stopping twice.
    if (handedOver || stopped || !ringback) return;
    stopped = true;
    ringback->stop();
  }
  std::shared_ptr<CallRingback> takeOver() {
    handedOver = true;
    return ringback;
  }
};

void hideOverlay() {
  const auto& ports = videoRoomEnvironment().join;
  if (ports.hideLoadingOverlay) ports.hideLoadingOverlay();
}

// A join that ends without a room to present gives back the call audio it
// prepared itself (a caller that prepared it releases it too).
QCoro::Task<> releaseAudioPreparedHere(bool preparedHere, QString roomText) {
  const auto& ports = videoRoomEnvironment().join;
  if (!preparedHere || !ports.releaseCallAudio) co_return;
  QCoro::Task<> releasing = ports.releaseCallAudio(std::move(roomText));
  co_await std::move(releasing);
}

// Takes one answer through its stages: duplicate checks, sign-in, a widget to show on, audio,
// set-up, the controller's join and the presentation. Each exit after markJoining must call
// unmarkJoining, or later answers to this room would be skipped. The ringback is a reference into
// answerToVideoCall's frame, which awaits this coroutine to its end.
QCoro::Task<> joinFlow(bool isOwned, qint64 roomId, VideoRoomBookkeeping::AnswerOptions options, RingbackHandover& ringback) {
  const VideoRoomEnvironment& env = videoRoomEnvironment();
  const VideoRoomJoinPorts& ports = env.join;
  const QString roomText = QString::number(roomId);
  if (videoRoomState().activeRoomId == roomId) {
    QCoro::Task<> clearing = CallRecords::clearPendingForRoom(roomId);
    co_await std::move(clearing);
    joinLine(QStringLiteral("answerToVideoCall: already in room %1 (duplicate pel_vcj?), skip").arg(roomId));
    co_return;
  }
  if (!VideoRoomBookkeeping::markJoining(roomId)) {
    // No unmarkJoining here: the entry belongs to the join that is still running.
    joinLine(QStringLiteral("answerToVideoCall: already joining room %1, skip").arg(roomId));
    co_return;
  }
  // Announces the call before the first wait, as markJoining only changes the list.
  VideoRoomBookkeeping::syncCallInProgress();
  QCoro::Task<bool> waitingForAccount = pollFor(joinSignedIn, 80);
  const bool hasAccount = co_await std::move(waitingForAccount);
  if (!hasAccount) {
    VideoRoomBookkeeping::unmarkJoining(roomId);
    joinLine(QStringLiteral("answerToVideoCall: no accountId after wait"));
    co_return;
  }
  QPointer<QWidget> context(options.context);
  const auto findContext = [&context, &ports] {
    if (!context && ports.navigatorContext) context = ports.navigatorContext();
    return !context.isNull();
  };
  // Waits up to 5 s (50 times 100 ms) for a widget. The caller's own widget is used while it
  // lives, otherwise the navigator's is asked for on each try.
  QCoro::Task<bool> waitingForNavigator = pollFor(findContext, 50);
  const bool hasNavigator = co_await std::move(waitingForNavigator);
  if (!hasNavigator) {
    VideoRoomBookkeeping::unmarkJoining(roomId);
    // The answer is not lost: it is stored as accepted so that it can be taken up once a widget
    // exists.
    QCoro::Task<> marking = CallRecords::markPendingAccepted(!options.initParams.video, isOwned, roomId);
    co_await std::move(marking);
    joinLine(QStringLiteral("answerToVideoCall: null context after wait, pending for initVideoRoom"));
    co_return;
  }
  // Remembers who prepared the audio, because releaseAudioPreparedHere gives back only what this
  // join took.
  const bool audioPreparedHere = !options.audioPrepared && ports.prepareCallAudio;
  if (audioPreparedHere) {
    QCoro::Task<> preparing = ports.prepareCallAudio(!options.initParams.video, !isOwned);
    co_await std::move(preparing);
  }
  // Preparing the audio was a wait, so the widget may have gone since it was found.
  if (!context) {
    VideoRoomBookkeeping::unmarkJoining(roomId);
    hideOverlay();
    QCoro::Task<> releasing = releaseAudioPreparedHere(audioPreparedHere, roomText);
    co_await std::move(releasing);
    co_return;
  }
  if (ports.showLoadingOverlay) ports.showLoadingOverlay(context);

  std::unique_ptr<VideoRoomSetup> setup;
  std::exception_ptr failure;
  bool ended = false;  // a failure exit already handled
  try {
    std::optional<ExtendedRoomInfoModel> roomInfo;
    if (isOwned) {
      auto& cache = videoRoomState().createdRoomInfoCache;
      // The creator of a room already has its information and needs no joinRoom request. The entry
      // is erased on use, so isInitiatorWaitingForRoom turns false from here on.
      if (auto it = cache.find(roomText); it != cache.end()) {
        roomInfo = it->second;
        cache.erase(it);
      }
      VideoRoomRepository* repository = env.repository ? env.repository() : nullptr;
      if (!roomInfo) {
        if (!repository) throw TextError(QStringLiteral("no video-room repository"));
        QCoro::Task<ExtendedRoomInfoModel> joining = repository->joinRoom(roomText);
        roomInfo = co_await std::move(joining);
      }
    }
    // accountId can be called without a test, since joinSignedIn held above and that requires it
    // to be set.
    const QString account = env.accountId().value_or(QString());
    setup = ports.newSetup(account, roomText, roomInfo, options.initParams);
    QCoro::Task<VideoRoomSetupResult> settingUp = setup->setupVideoRoom();
    const VideoRoomSetupResult result = co_await std::move(settingUp);
    if (!result.permissionGranted || result.error) {
      // This exit cleans up inside the try block and sets the flag, so the failure path below does
      // not run for it.
      ended = true;
      ringback.stop();
      hideOverlay();
      QCoro::Task<> abandoning = setup->abandon();
      co_await std::move(abandoning);
      QCoro::Task<> releasing = releaseAudioPreparedHere(audioPreparedHere, roomText);
      co_await std::move(releasing);
      if (context) {
        if (!result.permissionGranted && result.permissionResult && ports.showPermissionDenied) {
          QCoro::Task<> telling = ports.showPermissionDenied(context, *result.permissionResult);
          co_await std::move(telling);
        } else if (result.permissionGranted && ports.showJoinError) {
          // Permission was granted in this branch, so only an error can have led here and the
          // dereference holds.
          QCoro::Task<> telling = ports.showJoinError(context, QStringLiteral("JoinRoom"), *result.error);
          co_await std::move(telling);
        }
      }
      VideoRoomBookkeeping::unmarkJoining(roomId);
      co_return;
    }
    // The deadline counts from the end of the set-up.
    Clock& clock = *env.clock;
    // Monotonic time is not moved by changes of the system clock. A set-up that ends at 12000 has
    // until 42000 for the controller to join.
    const qint64 deadline = clock.monotonicMs() + 30000;
    while (!setup->controllerJoined()) {
      if (clock.monotonicMs() >= deadline) {
        throw TextError(ports.joinTimeoutText ? ports.joinTimeoutText() : QStringLiteral("Room join timed out"));
      }
      auto sleeping = clock.sleep(100ms);
      co_await std::move(sleeping);
    }
    // The room becomes active before it leaves the joining list further down, so callInProgress
    // stays true in between and listeners see no gap.
    VideoRoomBookkeeping::markActiveRoom(roomId);
    VideoRoomBookkeeping::markRoomConsumed(roomId);
    videoRoomState().pendingIncoming.reset();
    CallRecords::clearPersistedPending();
  } catch (...) {
    // The exception is only stored here, because C++ does not allow co_await inside a catch
    // handler and the clean-up below has to wait.
    failure = std::current_exception();
  }
  if (ended) co_return;
  if (failure) {
    appLogError(LogLabel::push, QStringLiteral("answerToVideoCall_ERROR"), failure);
    joinLine(QStringLiteral("answerToVideoCall error! ") + describeException(failure));
    ringback.stop();
    hideOverlay();
    // The exception may have come before the set-up object existed, for example from joinRoom.
    if (setup) {
      QCoro::Task<> abandoning = setup->abandon();
      co_await std::move(abandoning);
    }
    if (ports.releaseCallAudio) {
      QCoro::Task<> releasing = ports.releaseCallAudio(roomText);
      co_await std::move(releasing);
    }
    if (context && ports.showJoinError) {
      QCoro::Task<> telling = ports.showJoinError(context, QStringLiteral("JoinRoom"), describeException(failure));
      co_await std::move(telling);
    }
    VideoRoomBookkeeping::unmarkJoining(roomId);
    co_return;
  }
  VideoRoomBookkeeping::unmarkJoining(roomId);
  hideOverlay();
  if (!context) {
    // Joined, but nothing is left to present it: leave instead of keeping a
    // controller with the camera and microphone that no page shows.
    QCoro::Task<> abandoning = setup->abandon();
    co_await std::move(abandoning);
    QCoro::Task<> releasing = releaseAudioPreparedHere(audioPreparedHere, roomText);
    co_await std::move(releasing);
  } else if (setup->hasController()) {
    // Runs detached, so a slow history request does not hold up the room.
    if (ports.refreshHistory) fireAndForget(refreshHistoryQuietly(ports.refreshHistory), QStringLiteral("VideoRoomUseCases/refreshHistory"));
    if (ports.showRoom) {
      // takeOver hands the ringback to the page, and from then on stop does nothing. Without a
      // showRoom port it is never handed over, and answerToVideoCall stops it.
      QCoro::Task<> presenting = ports.showRoom(context, *setup, options.initParams, options.replaceCurrentRoute, ringback.takeOver());
      co_await std::move(presenting);
    }
  }
  // The ways out after a successful join meet here, presented or not. Listeners then hear false,
  // unless a call screen or another join still counts as a call.
  auto& active = videoRoomState().activeRoomId;
  active.reset();
  VideoRoomBookkeeping::syncCallInProgress();
}

}  // namespace

QCoro::Task<> VideoRoomBookkeeping::answerToVideoCall(bool isOwned, qint64 roomId, AnswerOptions options) {
  // Copies the ringback pointer before options is moved into joinFlow; the other way round it
  // could be empty.
  RingbackHandover ringback{options.ringback};
  std::exception_ptr failure;
  try {
    QCoro::Task<> joining = joinFlow(isOwned, roomId, std::move(options), ringback);
    co_await std::move(joining);
  } catch (...) {
    failure = std::current_exception();
  }
  // Covers the early returns of joinFlow that do not stop the ringback themselves, and exceptions
  // as well. The failure is thrown on only after that.
  ringback.stop();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
