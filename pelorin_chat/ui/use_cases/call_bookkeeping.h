#pragma once
// The process-wide bookkeeping of calls: which room is live, which rooms are
// being joined, which room this device created and waits in, which rooms were
// answered elsewhere, answered busy or already consumed, and which
// incoming-call screen is on display. From that it tells whether another call
// blocks a new one. Room ids are integers; push payloads carry them as text,
// so the text-keyed sets are compared after parsing. Nothing is saved; tests
// reset the state.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <set>
#include <vector>

#include "app_ui_kit/feedback.h"
#include "services/calls/call_sounds.h"
#include "services/calls/video_room_records.h"
#include "ui/use_cases/pending_calls.h"

class QWidget;

namespace app {

class Clock;
class PreferenceStore;

// The pending incoming call in memory (at most one).
struct PendingIncomingCall {
  bool accepted = false;
  bool audioOnlyHint = false;
  bool isOwned = false;
  QString payloadJson;
  qint64 roomId = 0;
};

// The call room last reported cancelled by a push.
struct CallCancelledInfo {
  qint64 roomId = 0;
  QString title;
  std::optional<QString> text;
  std::optional<QString> iconUrl;
  QDateTime cancelledAt;
};

struct VideoRoomState {
  bool callInProgress = false;
  std::optional<CallCancelledInfo> callCancelled;
  std::optional<qint64> activeRoomId;
  std::optional<qint64> waitingForPeerRoomId;
  std::vector<qint64> joiningRoomIds;  // in insertion order
  std::set<qint64> consumedRoomIds;
  std::set<QString> handledElsewhereRoomIds;
  std::set<QString> busyRejectedRoomIds;
  std::map<QString, ExtendedRoomInfoModel> createdRoomInfoCache;
  std::optional<PendingIncomingCall> pendingIncoming;
  std::optional<QString> currentCallScreenRoomId;
  std::function<void()> currentCallScreenDismiss;
  bool currentCallScreenDismissed = false;
  bool creatingRoom = false;
};
VideoRoomState& videoRoomState();

// What the join flow calls beyond the bookkeeping.
struct VideoRoomJoinPorts {
  // The root navigator's current context; none without one.
  std::function<QWidget*()> navigatorContext;
  std::function<QCoro::Task<>(bool audioOnly, bool incomingSystemCall)> prepareCallAudio;
  std::function<QCoro::Task<>(QString roomId)> releaseCallAudio;
  std::function<std::unique_ptr<VideoRoomSetup>(QString accountId, QString roomId, std::optional<ExtendedRoomInfoModel> roomInfo,
                                                VideoRoomInitParams params)>
      newSetup;
  std::function<void(QWidget* context)> showLoadingOverlay;  // only when no call card is shown
  std::function<void()> hideLoadingOverlay;
  std::function<QCoro::Task<>(QWidget*, kit::MediaPermissionResult)> showPermissionDenied;
  std::function<QCoro::Task<>(QWidget*, QString method, QString message)> showJoinError;
  std::function<QCoro::Task<>()> refreshHistory;
  // The call presenter's room page; completes when the presented call is
  // finished. The ringback of the outgoing call (none for an answer) goes to the call session.
  std::function<QCoro::Task<>(QWidget*, VideoRoomSetup&, VideoRoomInitParams, bool replaceCurrentRoute,
                              std::shared_ptr<CallRingback>)>
      showRoom;
  std::function<QString()> joinTimeoutText;  // "Room join timed out"
};

// What the bookkeeping reaches outside itself: the registered preference
// store (none: the records do nothing), the clock, the room operations and
// the signed-in account id (none or empty: not signed in).
struct VideoRoomEnvironment {
  std::function<PreferenceStore*()> store;
  Clock* clock = nullptr;
  std::function<VideoRoomRepository*()> repository;
  std::function<std::optional<QString>()> accountId;
  VideoRoomJoinPorts join;
};
VideoRoomEnvironment& videoRoomEnvironment();

// Forgets all in-memory call state and the listeners (tests).
void resetVideoRoomState();

class VideoRoomBookkeeping {
 public:
  // Listeners run inside the operation that changes the value.
  static void onCallInProgressChanged(std::function<void(bool)> listener);
  // The id removes the listener again.
  static int onCallCancelledChanged(std::function<void(const std::optional<CallCancelledInfo>&)> listener);
  static void removeCallCancelledListener(int id);

  static bool callInProgress() { return videoRoomState().callInProgress; }
  static bool hasActiveRoom() { return videoRoomState().activeRoomId.has_value(); }
  static bool isActiveRoom(qint64 room) { return videoRoomState().activeRoomId == room; }
  static bool isWaitingForPeerInRoom(qint64 room) { return videoRoomState().waitingForPeerRoomId == room; }
  static void markActiveRoom(qint64 room);
  static void clearActiveRoom(qint64 room);
  static void clearWaitingForPeer(qint64 room);
  static void markWaitingForPeer(qint64 room);
  static bool isCallOrRoomActive(const QString& room);
  static bool isAcceptedOrActiveRoom(qint64 room);
  // "active=", "joining=" or "incoming=" with the blocking room; none when nothing else blocks.
  static std::optional<QString> otherCallInProgress(const QString& room);

  static void markRoomConsumed(qint64 room) { videoRoomState().consumedRoomIds.insert(room); }
  static bool isRoomConsumed(qint64 room) { return videoRoomState().consumedRoomIds.contains(room); }
  static void markHandledElsewhere(const QString& room) { videoRoomState().handledElsewhereRoomIds.insert(room); }
  static bool wasHandledElsewhere(const QString& room) { return videoRoomState().handledElsewhereRoomIds.contains(room); }
  static void markBusyRejected(const QString& room) { videoRoomState().busyRejectedRoomIds.insert(room); }
  static bool wasBusyRejected(const QString& room) { return videoRoomState().busyRejectedRoomIds.contains(room); }
  static bool isJoiningRoom(qint64 room);
  // Adds the room to the joins under way; false when it was there already.
  static bool markJoining(qint64 room);
  static void unmarkJoining(qint64 room);
  static bool isInitiatorWaitingForRoom(qint64 room);
  static void clearInitiatorWaiting(qint64 room);
  static void clearAllInitiatorWaiting();

  // The incoming-call screen on display.
  static void setCurrentCallScreen(const QString& room, std::function<void()> dismiss);
  static void markCurrentCallScreenDismissed(const QString& room);
  static void clearCurrentCallScreen(const QString& room);
  // Closes the registered screen (of that room, when one is given); false when there is none.
  static bool dismissCurrentCallScreen(const std::optional<QString>& room);

  static void markRoomCancelled(qint64 room, QString title, std::optional<QString> iconUrl, std::optional<QString> text);
  static void clearRoomCancelled();

  // Creates the room and invites the users (blank ids dropped); none while a
  // creation runs, without users or without an account. Server errors reach
  // the caller.
  static QCoro::Task<std::optional<QString>> createRoomForTargets(bool audioOnly, QStringList userIds);

  // Joins the room (the caller's own when isOwned, else an invitation's) and
  // presents it until the call is finished. Errors are shown, not passed on.
  // The ringback is stopped unless the call session took it over.
  struct AnswerOptions {
    bool audioPrepared = false;
    QWidget* context = nullptr;
    VideoRoomInitParams initParams;
    bool replaceCurrentRoute = false;
    std::shared_ptr<CallRingback> ringback;
  };
  static QCoro::Task<> answerToVideoCall(bool isOwned, qint64 roomId, AnswerOptions options);

  // callInProgress := a room is active, a screen is registered or a join runs;
  // the listeners run only on a change.
  static void syncCallInProgress();
};

}  // namespace app
