#pragma once
// The calls of the channel "pelorin_chat/voip_push" from the host: native
// pushes and notification taps, banner actions, missed-call taps and
// call-backs, calls accepted from outside the program and deep links, each
// handed to the part of the application that owns it. Every call is
// answered with null except "onNotificationAction" (true once its work is
// done) and a push that meets a locked key store (the error
// "keychain_locked"); unknown methods are answered with null.

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <string>

#include "domain/push/notification_service.h"
#include "engine/encodable_value.h"

class QWidget;

namespace app {

class Clock;

struct VoipPushPorts {
  Clock* clock = nullptr;
  std::function<QCoro::Task<>(PushNotification push)> processNotification;
  std::function<void(QString payload)> routeLocalNotificationTap;
  std::function<QCoro::Task<>(QVariant action)> handleNotificationAction;
  // The push token's refresh handler; empty while none is set.
  std::function<void()> tokenRefreshed;
  // The root navigator's current context; none while there is none.
  std::function<QWidget*()> navigatorContext;
  std::function<QCoro::Task<>(QWidget* context, QString userId)> showContactDetails;
  std::function<QCoro::Task<>(QString link)> processInviteLink;
  std::function<void(QString link)> handleDeepLink;
  std::function<QCoro::Task<>(bool audioOnly, bool owned, qint64 room)> markPendingAccepted;
  std::function<QCoro::Task<>(QString reason)> processPendingAcceptedCall;
  std::function<QCoro::Task<>(QString partnerId, QString partnerName)> callBack;
};

struct VoipPushAnswer {
  engine::EncodableValue value;
  // An error answer instead of the value.
  std::optional<std::string> errorCode;
  std::string errorMessage;
};

// One call; the answer once its work is done.
QCoro::Task<VoipPushAnswer> handleVoipPushCall(VoipPushPorts ports, std::string method, engine::EncodableValue arguments);

// A channel value as JSON and as a Qt value (maps with text keys, lists,
// texts, numbers, truth values; byte and number arrays as lists).
nlohmann::json encodableToJson(const engine::EncodableValue& value);
QVariant encodableToVariant(const engine::EncodableValue& value);

}  // namespace app
