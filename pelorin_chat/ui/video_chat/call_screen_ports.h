#pragma once
// What the incoming and outgoing call screens reach outside themselves: the
// room operations, the permission check and its sheet, the error sheet and
// the snack bar, the History refresh, the call audio, the ringtone player,
// the bookkeeping's room creation and join, the camera through the call
// engine, and whether the window produces frames. The program installs its
// own (`CallScreenPorts::program()`); tests install fakes. Every member is
// set in the program's ports; a screen treats an empty one as "nothing to do".

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "services/webrtc/webrtc_engine.h"
#include "ui/use_cases/call_bookkeeping.h"

class QWidget;

namespace kit {
enum class MediaPermissionResult;
}

namespace app {

class Clock;
class MediaPlayer;

struct CallScreenPorts {
  Clock* clock = nullptr;  // none: the registry's

  // Room operations (RejectInvite, DeclineInvite, CancelInvite); failures reach the caller.
  std::function<QCoro::Task<>(QString roomId)> rejectInvite;
  std::function<QCoro::Task<>(QString roomId)> declineInvite;
  std::function<QCoro::Task<>(QString roomId)> cancelInvite;
  // Reads the consents (the camera's only when asked for).
  std::function<QCoro::Task<kit::MediaPermissionResult>(bool requireCamera)> checkPermission;
  std::function<QCoro::Task<>(QWidget* context, kit::MediaPermissionResult result)> showPermissionDenied;
  std::function<QCoro::Task<>(QWidget* context, QString methodName, QString error)> showApiError;
  std::function<void(QWidget* context, QString text)> showSnackBar;
  std::function<QCoro::Task<>()> requestHistoryRefresh;

  // The incoming screen's call audio and ringtone.
  std::function<QCoro::Task<>(bool audioOnly)> prepareCallAudio;
  std::function<QCoro::Task<>(QString roomId)> releaseCallAudio;
  std::function<std::shared_ptr<MediaPlayer>(QString asset)> createRingtonePlayer;

  // The bookkeeping (Part of the call use cases).
  std::function<QCoro::Task<std::optional<QString>>(bool audioOnly, QStringList targets)> createRoomForTargets;
  std::function<QCoro::Task<>(bool isOwned, qint64 roomId, VideoRoomBookkeeping::AnswerOptions options)> answerToVideoCall;

  // The camera of the outgoing video call's preview.
  std::function<webrtc::RendererPtr()> createRenderer;
  std::function<QCoro::Task<webrtc::StreamPtr>(webrtc::MediaConstraints constraints)> getUserMedia;

  // The application produces frames (its window is shown).
  std::function<bool()> producingFrames;

  // The registry's room service and repository, the kit's sheets, the
  // program's call audio, players and engine.
  static CallScreenPorts program();
};

// The installed ports (empty until the program or a test installs some).
CallScreenPorts& callScreenPorts();
Clock& callScreenClock();

}  // namespace app
