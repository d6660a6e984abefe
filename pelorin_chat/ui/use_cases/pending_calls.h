#pragma once
// A call the user accepted while the application could not show it (from a
// notification, before the home existed): answered once the video rooms are
// initialised after the first home frame, and again on every return to the
// foreground. Also the notification permission asked once per process.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

#include "services/calls/video_room_records.h"

namespace app {

// "true" or "false", as the call log lines write flags.
inline QString flagText(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// An incoming call as the calls subsystem keeps it while pending.
struct VideoRoomIncomingCallBrief {
  QString roomId;
  QString partnerId;
  std::optional<QString> partnerName;
  bool roomOwnedByMe = false;
  QDateTime dateTime;  // when the brief was made
  bool audioOnly = false;
  std::optional<QString> avatarUrl;

  // The fields a copyWith replaces; the rest stay.
  struct Changes {
    std::optional<QString> roomId, partnerId;
    std::optional<std::optional<QString>> partnerName, avatarUrl;
    std::optional<bool> roomOwnedByMe, audioOnly;
    std::optional<QDateTime> dateTime;
  };
  VideoRoomIncomingCallBrief copyWith(const Changes& changes) const;
  // "partnerName" and "avatarUrl" only when present; "dateTime" as local ISO-8601 text.
  nlohmann::ordered_json toJson() const;
  // From the data of an incoming-call push; the caller's name and picture
  // from the title and icon or the app contacts. now: the brief's time.
  static VideoRoomIncomingCallBrief fromPushPayload(const nlohmann::json& data, bool isOwned, const QDateTime& now);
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
