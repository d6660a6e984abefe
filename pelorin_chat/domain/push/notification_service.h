#pragma once
// The contract of the push dispatcher: every door (on the desktop the SignalR
// hub) hands it a declared type and a payload with where it came from.

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

namespace app {

struct PushNotification {
  QString declaredType;
  nlohmann::json payload = nlohmann::json::object();
  std::optional<QString> callerTag;
  std::optional<QString> source;  // "n/a" when absent
  bool background = false;
  bool calleeBusy = false;
  bool openedFromNotificationTap = false;
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Completes when the push is handled; failures of a type handler reach the caller.
  virtual QCoro::Task<> processNotification(PushNotification push) = 0;
  // Starts the platform's push provider and listens to it; fails with the
  // provider's error.
  virtual QCoro::Task<> initPushMessaging() = 0;
};

}  // namespace app
