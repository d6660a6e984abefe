#pragma once
// NotificationAction: the user's choice on a message banner ("reply" with a
// typed text, or "mark_read"), and its direct path through the messenger
// service for when no chat store runs (the delivered state before the read
// state, each its own request). Its text form shows the reply's length only.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"

namespace app {

namespace vcapp {
class VcAppApi;
}

struct NotificationAction {
  QString actionId;  // "reply" or "mark_read"
  QString chatId;
  QString messageId;
  std::optional<QString> input;

  // A banner response: its action id, its local payload (JSON text) and the typed input.
  static std::optional<NotificationAction> fromResponse(const QString& actionId, const QString& payload,
                                                        const std::optional<QString>& input);
  static std::optional<NotificationAction> fromMap(const QVariant& value);
  QVariantMap toMap() const;
  QString toString() const;
  bool operator==(const NotificationAction&) const = default;
};

class NotificationActions {
 public:
  struct Deps {
    vcapp::VcAppApi* api = nullptr;
    Clock* clock = nullptr;
    std::function<bool()> signedIn;
    // Shows the banner that says a reply was not sent.
    std::function<QCoro::Task<>(QString chatId, QString messageId)> notifyReplyFailed;
  };
  explicit NotificationActions(Deps deps) : _deps(std::move(deps)) {}

  QCoro::Task<> performNotificationActionDirect(NotificationAction action);

 private:
  Deps _deps;
};

}  // namespace app
