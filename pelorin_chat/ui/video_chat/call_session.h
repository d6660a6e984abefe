#pragma once
// One live call from the joined room until it closes: when it counts as
// connected, when and why it ends (the first reason stays), the end tone and
// the farewell that may follow, leaving the room on the gateway and on the
// server, and releasing the call audio after the end tone. It keeps the call
// bookkeeping current, rings back while a caller waits (60 s at most), and
// routes the output of audio-only calls. The views read its state and call
// its commands; every change they show ends in changed(). Made with
// std::make_shared: its endings run on after close and keep it alive.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_sounds.h"
#include "services/calls/video_room_controller.h"
#include "services/calls/video_room_records.h"

class QWidget;

namespace app {

class AppLocalizations;
class Clock;
struct CallCancelledInfo;

enum class CallEndReason { user, remote, declined, timeout };
QString callEndReasonName(CallEndReason reason);

// What the session reaches outside itself: the room operations and the sound
// and routing objects it makes, and the screens' ports.
struct CallSessionPlatform {
  std::function<QCoro::Task<>(qint64 room)> exitRoom;       // ExitRoom
  std::function<QCoro::Task<>(qint64 room)> declineInvite;  // DeclineInvite
  std::function<QCoro::Task<>(qint64 room)> cancelInvite;   // CancelInvite
  std::function<std::shared_ptr<CallAudioRouter>()> createAudioRouter;
  std::function<std::shared_ptr<CallEndTone>(bool audioOnly)> createEndTone;
  std::function<std::shared_ptr<CallRingback>()> createRingback;

  Clock* clock = nullptr;
  std::function<QCoro::Task<>(QString roomId)> releaseCallAudio;
  std::function<QCoro::Task<>(qint64 room)> clearPendingForRoom;
  std::function<QCoro::Task<>()> requestHistoryRefresh;
  std::function<void()> markHistoryRefreshNeeded;
  // The root navigator's context; none while there is none.
  std::function<QWidget*()> navigatorContext;
  std::function<void(QWidget*, QString text, std::chrono::milliseconds duration)> showSnack;
  std::function<QCoro::Task<>(QWidget*, kit::MediaPermissionResult)> showMediaPermissionDenied;
  std::function<void(QWidget*, std::optional<QString> iconUrl, std::optional<QString> text, QString title)>
      showCallCancelledSheet;
  std::function<QCoro::Task<std::optional<CallAudioDevice>>(QWidget*, QList<CallAudioDevice>, std::optional<CallAudioDevice>)>
      showAudioOutputSheet;
  // One haptic tap; none on a desktop without haptics.
  std::function<void()> vibrate;

  // Over the registered room service and repository, the engine, the
  // program's audio session and history, and the kit's permission sheet.
  static CallSessionPlatform standard();
};

class CallSession : public QObject, public std::enable_shared_from_this<CallSession> {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kWaitLimit{60000};
  static constexpr std::chrono::milliseconds kFarewell{1100};
  static constexpr std::chrono::milliseconds kEndSignalLimit{4000};
  static constexpr std::chrono::milliseconds kReleaseDelay{600};
  static constexpr std::chrono::milliseconds kSwitchDelay{300};
  static constexpr std::chrono::milliseconds kTick{1000};
  static constexpr std::chrono::milliseconds kVibrationPause{350};
  static constexpr std::chrono::milliseconds kSnack{900};

  CallSession(std::shared_ptr<IVideoRoomController> controller, VideoRoomInitParams initParams,
              std::shared_ptr<CallRingback> ringback, CallSessionPlatform platform);
  ~CallSession() override;

  // Set by the presenter.
  std::function<void()> onClosed;
  std::function<bool()> farewellAllowed;

  QCoro::Task<> start(const AppLocalizations& l10n);
  QCoro::Task<> hangup();
  QCoro::Task<> cancelWaiting();
  void skipFarewell();
  QCoro::Task<> toggleCamera();
  QCoro::Task<> toggleMicrophone();
  QCoro::Task<> toggleSpeaker();
  QCoro::Task<> pickAudioOutput(QWidget* context);
  QCoro::Task<> selectOutput(CallAudioDevice device);
  void dispose();

  // Read by the views.
  const std::shared_ptr<IVideoRoomController>& controller() const { return _controller; }
  const VideoRoomInitParams& initParams() const { return _initParams; }
  bool started() const { return _started; }
  bool disposed() const { return _disposed; }
  bool closed() const { return _closed; }
  bool ended() const { return _ended; }
  const std::optional<CallEndReason>& endReason() const { return _endReason; }
  const std::optional<QDateTime>& connectedAt() const { return _connectedAt; }
  bool inFarewell() const { return _inFarewell; }
  bool joined() const { return _controller->joined(); }
  bool microphoneEnabled() const { return _controller->isMicrophoneEnabled(); }
  bool waitingForAnswer() const;
  std::chrono::milliseconds callDuration() const;
  QString displayName() const;
  QString displayAvatarUrl() const;
  bool usesFeedIdentity() const;
  QList<RemoteFeedPtr> tileFeeds() const;
  QList<DepartingFeed<RemoteFeedPtr>> departures() const;
  std::optional<DepartingFeed<RemoteFeedPtr>> departureOf(const RemoteFeedPtr& feed) const;
  std::optional<DepartingFeed<RemoteFeedPtr>> farewellVideo() const;
  bool canToggleSpeaker() const;
  const QString& shownName() const { return _shownName; }
  const QString& shownAvatarUrl() const { return _shownAvatarUrl; }
  bool shownFromFeed() const { return _shownFromFeed; }
  const QList<CallAudioDevice>& outputs() const { return _outputs; }
  const std::optional<CallAudioDevice>& activeOutput() const { return _activeOutput; }
  const std::optional<CallAudioDevice>& pendingOutput() const { return _pendingOutput; }
  const QString& wakelockTag() const { return _wakelockTag; }
  // The end tone's running playback (none before it plays).
  const std::shared_ptr<DoneSignal>& endSignal() const { return _endSignal; }

 signals:
  void changed();

 private:
  qint64 room() const { return _controller->roomNumber(); }
  QString roomText() const { return QString::number(room()); }
  Clock& clock() const;
  void _notify();
  void _installHooks();
  void _detachHooks();
  void _onControllerState();
  void _onEveryoneLeft();
  void _onWaitingTimeout();
  void _onCallCancelled();
  void _setReason(CallEndReason reason);
  void _stopRingback();
  void _cancelTimer(TimerId& id);
  void _signalCallEnded();
  void _prepareEndTone();
  void _playEndTone();
  QCoro::Task<> _releaseAudio(QString roomId);
  void _beginFarewell();
  void _closeAfterFarewell();
  void _close();
  void _snack(const QString& message);
  void _onLocalVideoStalled();
  void _vibrateAttention();
  void _startTicker();
  std::optional<RemoteFeedPtr> _singleResolvedFeed() const;
  QCoro::Task<> _refreshAudioOutputs(std::optional<CallAudioDevice> device);
  QCoro::Task<> _initAudioRoute();
  QCoro::Task<> _onAudioDevicesChanged();

  static QCoro::Task<> _everyoneLeftSteps(std::shared_ptr<CallSession> self);
  static QCoro::Task<> _waitingTimeoutSteps(std::shared_ptr<CallSession> self);
  static QCoro::Task<> _releaseAfterEndSignal(std::shared_ptr<DoneSignal> signal, std::function<QCoro::Task<>(QString)> release,
                                              QString roomId);
  static QCoro::Task<> _forwardEndSignal(std::shared_ptr<DoneSignal> playing, std::shared_ptr<DoneSignal> limited);
  static QCoro::Task<> _disposeRouterAfter(std::shared_ptr<DoneSignal> signal, std::shared_ptr<CallAudioRouter> router);
  static QCoro::Task<> _releaseLater(std::shared_ptr<CallSession> self, QString roomId);
  static QCoro::Task<> _vibrateTwice(std::shared_ptr<CallSession> self);
  static QCoro::Task<> _showSnack(std::shared_ptr<CallSession> self, QString message);

  std::shared_ptr<IVideoRoomController> _controller;
  VideoRoomInitParams _initParams;
  CallSessionPlatform _platform;
  const AppLocalizations* _l10n = nullptr;
  bool _started = false;
  bool _disposed = false;
  bool _closed = false;
  bool _connected = false;
  bool _ended = false;
  bool _cancelledHandled = false;
  std::optional<CallEndReason> _endReason;
  TimerId _waitingTimer = 0;
  bool _waitingEnded = false;
  std::shared_ptr<CallRingback> _ringback;
  std::shared_ptr<CallEndTone> _endTone;
  std::shared_ptr<DoneSignal> _endSignal;
  std::optional<QDateTime> _connectedAt;
  std::optional<QDateTime> _endedAt;
  bool _inFarewell = false;
  TimerId _farewellTimer = 0;
  std::optional<QList<DepartingFeed<RemoteFeedPtr>>> _farewellDepartures;
  QString _shownName;
  QString _shownAvatarUrl;
  bool _shownFromFeed = false;
  TimerId _ticker = 0;
  bool _speakerOn;
  std::shared_ptr<CallAudioRouter> _audioRouter;
  bool _devicesSubscribed = false;
  QString _wakelockTag;
  QList<CallAudioDevice> _outputs;
  std::optional<CallAudioDevice> _activeOutput;
  std::optional<CallAudioDevice> _pendingOutput;
  int _cancelListener = 0;
};

}  // namespace app
