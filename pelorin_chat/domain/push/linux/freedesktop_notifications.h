#pragma once
// LocalNotifications on the freedesktop notification service
// (org.freedesktop.Notifications over D-Bus). Our banner ids map to the
// server's ids; a banner shown again under the same id replaces the old one.
// The body is escaped when the server reads markup in bodies.

#include <QDBusConnection>
#include <QHash>
#include <QObject>

#include "domain/push/local_notifications.h"

namespace app {

class FreedesktopNotifications : public QObject, public LocalNotifications {
  Q_OBJECT
 public:
  explicit FreedesktopNotifications(QDBusConnection bus, QString appName = QStringLiteral("Pelorin Chat"),
                                    QObject* parent = nullptr);

  QCoro::Task<bool> initialise(Response onResponse) override;
  QCoro::Task<> show(BannerRequest banner) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAll() override;

  static QString escapeBodyMarkup(const QString& text);

 private Q_SLOTS:
  void onActionInvoked(uint serverId, const QString& actionKey);
  void onNotificationClosed(uint serverId, uint reason);

 private:
  struct Shown {
    uint serverId = 0;
    QString launch, payload;
  };
  int idOfServerId(uint serverId) const;

  QDBusConnection _bus;
  QString _appName;
  Response _onResponse;
  bool _ready = false;
  bool _bodyMarkup = false;
  QHash<int, Shown> _shown;
};

}  // namespace app
