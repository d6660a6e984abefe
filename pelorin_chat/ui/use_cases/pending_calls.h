#pragma once
// A call the user accepted while the application could not show it (from a
// notification, before the home existed): answered once the video rooms are
// initialised after the first home frame, and again on every return to the
// foreground. Also the notification permission asked once per process.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

// An incoming call as the calls subsystem keeps it while pending.
struct VideoRoomIncomingCallBrief {
  QString roomId;
  QString partnerId;
  std::optional<QString> partnerName;
  bool roomOwnedByMe = false;
  bool audioOnly = false;
  std::optional<QString> avatarUrl;
};

// The start parameters of a call page.
struct VideoRoomInitParams {
  bool videoOn = true;
  bool secondFlag = false;
  QString partnerName;
  QString avatarUrl;
};

// What these flows use of the calls subsystem.
class VideoRoomUseCases {
 public:
  virtual ~VideoRoomUseCases() = default;
  // Takes (consumes) the accepted pending incoming call.
  virtual QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> takePendingAcceptedAsync() = 0;
  // Takes the room id of a call that was busy while the application was away.
  virtual QCoro::Task<std::optional<QString>> takePendingBusyRoomIdAsync() = 0;
  // Sends BusyInvite for the room once; errors are only logged.
  virtual QCoro::Task<> reportBusyInvite(QString roomId) = 0;
  virtual QCoro::Task<> answerToVideoCall(bool roomOwnedByMe, qint64 roomId, QWidget* context, VideoRoomInitParams params) = 0;
};

class PendingCallFlows : public QObject {
  Q_OBJECT
 public:
  // navigatorContext: the root navigator's context, none before the root view.
  PendingCallFlows(VideoRoomUseCases& calls, std::function<QWidget*()> navigatorContext, QObject* parent = nullptr);

  // Nothing until initVideoRoomIfNeeded has run; then the accepted call, when
  // there is one, is answered (reason: for the log).
  QCoro::Task<> processPendingAcceptedCall(QString reason);
  // Once per instance: the busy call reported, the accepted call answered,
  // and the observer that answers on every return to the foreground.
  QCoro::Task<> initVideoRoomIfNeeded(QWidget* context);
  bool videoRoomInitialised() const { return _initialised; }

 private:
  QCoro::Task<> answer(VideoRoomIncomingCallBrief call, qint64 roomId, QWidget* context);

  VideoRoomUseCases& _calls;
  std::function<QWidget*()> _navigatorContext;
  bool _initialised = false;
  bool _observing = false;
};

// The program's instance, once installed.
PendingCallFlows*& pendingCallFlows();

// Sets the notification-permission-asked flag the first time; this desktop
// has nothing to ask (notifications need no permission here or on Windows).
QCoro::Task<> requestNotificationPermissionIfNeeded(QWidget* context);
bool notificationPermissionAsked();

}  // namespace app
