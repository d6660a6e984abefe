#include "domain/push/linux/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <qcorodbuspendingcall.h>

namespace app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method, const QVariantList& args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  m.setArguments(args);
  return m;
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName, QObject* parent)
    : QObject(parent), _bus(std::move(bus)), _appName(std::move(appName)) {}

QString FreedesktopNotifications::escapeBodyMarkup(const QString& text) { return text.toHtmlEscaped(); }

QCoro::Task<bool> FreedesktopNotifications::initialise(Response onResponse) {
  _onResponse = std::move(onResponse);
  if (_ready) co_return true;
  QPointer<FreedesktopNotifications> self(this);
  QDBusPendingCall pending = _bus.asyncCall(call(QStringLiteral("GetCapabilities")));
  const QDBusMessage reply = co_await pending;
  if (!self) co_return false;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    qDebug().noquote() << "[Notifications] no notification service:" << reply.errorName();
    co_return false;
  }
  const QStringList caps = reply.arguments().value(0).toStringList();
  _bodyMarkup = caps.contains(QStringLiteral("body-markup"));
  _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onNotificationClosed(uint, uint)));
  _ready = true;
  co_return true;
}

QCoro::Task<> FreedesktopNotifications::show(BannerRequest banner) {
  if (!_ready) co_return;
  QPointer<FreedesktopNotifications> self(this);
  QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
  for (const auto& a : banner.actions) actions << a.key << a.label;
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pelorin-chat"));
  QString icon;
  if (banner.picturePath) {
    icon = QUrl::fromLocalFile(*banner.picturePath).toString(QUrl::FullyEncoded);
    hints.insert(QStringLiteral("image-path"), icon);
  }
  const uint replaces = _shown.value(banner.id).serverId;
  const QString body = _bodyMarkup ? escapeBodyMarkup(banner.body) : banner.body;
  QDBusPendingCall pending = _bus.asyncCall(call(QStringLiteral("Notify"),
      {_appName, replaces, icon, banner.title, body, actions, hints, int(-1)}));
  const QDBusMessage reply = co_await pending;
  if (!self) co_return;
  if (reply.type() != QDBusMessage::ReplyMessage) {
    qDebug().noquote() << "[Notifications] Notify failed:" << reply.errorName() << "id=" << banner.id;
    co_return;
  }
  _shown.insert(banner.id, Shown{reply.arguments().value(0).toUInt(), banner.launch, banner.payload});
}

QCoro::Task<> FreedesktopNotifications::cancel(int id) {
  const auto it = _shown.constFind(id);
  if (!_ready || it == _shown.cend()) co_return;  // never shown here: nothing to close
  const uint serverId = it->serverId;
  _shown.remove(id);
  QDBusPendingCall pending = _bus.asyncCall(call(QStringLiteral("CloseNotification"), {serverId}));
  const QDBusMessage reply = co_await pending;
  if (reply.type() != QDBusMessage::ReplyMessage) qDebug().noquote() << "[Notifications] CloseNotification failed:" << reply.errorName();
}

QCoro::Task<> FreedesktopNotifications::cancelAll() {
  const QList<int> ids = _shown.keys();
  for (const int id : ids) {
    auto closing = cancel(id);
    co_await std::move(closing);
  }
}

int FreedesktopNotifications::idOfServerId(uint serverId) const {
  for (auto it = _shown.cbegin(); it != _shown.cend(); ++it) {
    if (it->serverId == serverId) return it.key();
  }
  return -1;
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString& actionKey) {
  const int id = idOfServerId(serverId);
  if (id < 0) return;  // another program's banner
  const Shown shown = _shown.value(id);
  if (_onResponse) _onResponse(shown.launch, actionKey == QLatin1String("default") ? QString() : actionKey, shown.payload);
}

void FreedesktopNotifications::onNotificationClosed(uint serverId, uint) {
  const int id = idOfServerId(serverId);
  if (id >= 0) _shown.remove(id);
}

}  // namespace app

namespace app {

std::unique_ptr<LocalNotifications> makeSystemNotifications() {
  return std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus());
}

}  // namespace app
