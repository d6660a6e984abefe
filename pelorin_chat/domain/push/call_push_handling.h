#pragma once
// The seven call push types ("pel_vci" invitation, "pel_vcj" join, "pel_vcr"
// rejection, "pel_vcb" busy, "pel_vcc" cancellation, "pel_vce" end,
// "pel_vca" answered elsewhere): from the call bookkeeping they decide
// whether a push starts an incoming call, is the user's own action echoed
// back, cancels the room the user waits in, or closes what shows the call.
// They talk to the server only through the calls services.
//
// CallServices is the calls subsystem's contract; the program registers the
// handling as its CallPushHandler (ui/use_cases/call_stack.h).

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "domain/push/notification_service_impl.h"

namespace app {

class EventBus;

// The incoming call record handed to the calls subsystem.
struct VideoRoomIncomingCall {
  QString sound, icon, fxidTo, fxidFrom, tag;
  qint64 refId = 0;
  QString refNo;
  bool operator==(const VideoRoomIncomingCall&) const = default;
};

// What the call push handling reads and calls of the calls subsystem.
class CallServices {
 public:
  virtual ~CallServices() = default;
  virtual std::optional<qint64> activeRoomId() const = 0;
  virtual std::optional<qint64> waitingRoomId() const = 0;  // the room the user waits in for a peer
  virtual bool wasBusyRejected(const QString& room) const = 0;
  virtual bool wasHandledElsewhere(const QString& room) const = 0;
  virtual void markHandledElsewhere(const QString& room) = 0;
  // "active=", "joining=" or "incoming=" with that call's room, or none.
  virtual std::optional<QString> otherCallInProgress(const QString& room) const = 0;
  virtual bool isJoiningRoom(qint64 room) const = 0;
  virtual bool isInitiatorWaitingForRoom(qint64 room) const = 0;
  virtual bool isAcceptedOrActiveRoom(qint64 room) const = 0;
  virtual bool isCallOrRoomActive(const QString& room) const = 0;
  virtual void clearInitiatorWaiting(qint64 room) = 0;
  virtual void clearAllInitiatorWaiting() = 0;
  virtual void markRoomCancelled(qint64 room, QString title, QString text, QString iconUrl) = 0;
  virtual void persistPendingPayload(QString json, qint64 room) = 0;
  // Close what shows the call; true when something was closed.
  virtual bool dismissCurrentCallScreen(const std::optional<QString>& room) = 0;
  virtual bool endCallForPush(const std::optional<QString>& room) = 0;
  virtual bool callShownAsCard() const = 0;
  virtual QCoro::Task<> handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title) = 0;
  virtual void reportBusyInvite(const QString& room) = 0;
  virtual QCoro::Task<> releaseCallAudio(std::optional<QString> room) = 0;
  virtual void markHistoryRefreshNeeded() = 0;
};

class CallPushHandling : public CallPushHandler {
 public:
  struct Deps {
    CallServices* calls = nullptr;
    EventBus* events = nullptr;
    // The cached session id of the session provider; may throw.
    std::function<std::optional<QString>()> sessionId;
    // The localized text of a key ("declinedCall", "busyCall"), or none.
    std::function<std::optional<QString>(const QString& key)> text;
    // The root navigator: none when it does not exist, else whether it can pop.
    std::function<std::optional<bool>()> rootCanPop;
    std::function<void()> popRoot;
  };
  explicit CallPushHandling(Deps deps) : _deps(std::move(deps)) {}

  QCoro::Task<> handleCallPush(QString type, PushMap data, PushNotification push) override;

 private:
  QCoro::Task<> onInvite(PushMap data, bool calleeBusy);
  void onJoin(const PushMap& data);
  QCoro::Task<> onInviteRejected(PushMap data, QString fallbackTitle, QString label);
  QCoro::Task<> onCancelled(PushMap data);
  QCoro::Task<> onEnded(PushMap data);
  QCoro::Task<> onAnsweredElsewhere(PushMap data);
  QCoro::Task<> releaseAudio(QString room);
  void safePopRoute(const QString& type, const QString& room);
  bool ownSession(const QString& type, const std::optional<QString>& session) const;
  QString fallback(const QString& key, const QString& english) const;
  void emitRejected(const QString& source);

  Deps _deps;
};

}  // namespace app
