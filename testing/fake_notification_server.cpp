// The notification server of the program tests (started by
// scripts/session_env.sh when PELORIN_NOTIFICATION_SERVER names it): registers
// as org.freedesktop.Notifications on the session bus and writes every Notify
// and CloseNotification as one JSON line to the file it is given, after a
// first line with the bus address. A test presses a banner's action with its
// method InvokeAction(id, key), which the server reports as ActionInvoked.
//   fake_notification_server RECORD_FILE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "testing/fake_notification_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_notification_server RECORD_FILE\n");
    return 2;
  }
  QFile record(QString::fromLocal8Bit(argv[1]));
  if (!record.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return 1;
  const auto write = [&record](const QJsonObject& line) {
    record.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    record.flush();
  };
  testing_support::FakeNotificationServer server;
  server.onNotify = [&write](const testing_support::FakeNotificationServer::Notified& n) {
    write({{"call", "Notify"}, {"id", int(n.id)}, {"replaces", int(n.replaces)}, {"app", n.app}, {"summary", n.summary},
           {"body", n.body}, {"icon", n.icon}, {"actions", QJsonValue::fromVariant(n.actions)}});
  };
  server.onClose = [&write](uint id) { write({{"call", "CloseNotification"}, {"id", int(id)}}); };
  QDBusConnection bus = QDBusConnection::sessionBus();
  server.onInvoke = [&bus](uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal.setArguments({id, key});
    bus.send(signal);
  };
  if (!bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots) ||
      !bus.registerService("org.freedesktop.Notifications")) {
    std::fprintf(stderr, "fake_notification_server: cannot register on the session bus\n");
    return 1;
  }
  write({{"call", "ready"}, {"bus", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")}});
  return app.exec();
}
