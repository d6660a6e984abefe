#pragma once
// The calls subsystem as the call push handling sees it: the bookkeeping's
// state and markers, the call records, and the service's incoming call and
// busy answer. What belongs to the call screens and the call session (the
// card, ending the live call, the call audio, the History refresh flag)
// comes through ports until those exist.

#include <functional>

#include "domain/push/call_push_handling.h"

namespace app {

class BookkeepingCallServices : public CallServices {
 public:
  struct Ports {
    std::function<QCoro::Task<>(VideoRoomIncomingCall, QString media, QString subtitle, QString title)> handleIncomingCall;
    std::function<void(const QString& room)> reportBusyInvite;
    std::function<bool(const std::optional<QString>& room)> endCallForPush;
    std::function<bool()> callShownAsCard;
    std::function<QCoro::Task<>(std::optional<QString> room)> releaseCallAudio;
    std::function<void()> markHistoryRefreshNeeded;
  };
  explicit BookkeepingCallServices(Ports ports) : _ports(std::move(ports)) {}

  std::optional<qint64> activeRoomId() const override;
  std::optional<qint64> waitingRoomId() const override;
  bool wasBusyRejected(const QString& room) const override;
  bool wasHandledElsewhere(const QString& room) const override;
  void markHandledElsewhere(const QString& room) override;
  std::optional<QString> otherCallInProgress(const QString& room) const override;
  bool isJoiningRoom(qint64 room) const override;
  bool isInitiatorWaitingForRoom(qint64 room) const override;
  bool isAcceptedOrActiveRoom(qint64 room) const override;
  bool isCallOrRoomActive(const QString& room) const override;
  void clearInitiatorWaiting(qint64 room) override;
  void clearAllInitiatorWaiting() override;
  void markRoomCancelled(qint64 room, QString title, QString text, QString iconUrl) override;
  void persistPendingPayload(QString json, qint64 room) override;
  bool dismissCurrentCallScreen(const std::optional<QString>& room) override;
  bool endCallForPush(const std::optional<QString>& room) override;
  bool callShownAsCard() const override;
  QCoro::Task<> handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title) override;
  void reportBusyInvite(const QString& room) override;
  QCoro::Task<> releaseCallAudio(std::optional<QString> room) override;
  void markHistoryRefreshNeeded() override;

 private:
  Ports _ports;
};

}  // namespace app
