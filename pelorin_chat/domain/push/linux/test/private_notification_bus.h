#pragma once
// A private session bus for tests: a dbus-daemon of the test's own, with a
// small notification service of ours registered as org.freedesktop.Notifications.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QVariantMap>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "testing/fake_notification_server.h"
#include "testing/qt_test_support.h"

namespace testing_support {

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    daemon.setProgram("dbus-daemon");
    daemon.setArguments({"--session", "--nofork", "--print-address=1"});
    daemon.start();
    ASSERT_TRUE(daemon.waitForReadyRead(5000)) << "dbus-daemon did not start";
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    serverBus.emplace(QDBusConnection::connectToBus(address, "server"));
    clientBus.emplace(QDBusConnection::connectToBus(address, "client"));
    ASSERT_TRUE(serverBus->isConnected() && clientBus->isConnected());
    ASSERT_TRUE(serverBus->registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus->registerService("org.freedesktop.Notifications"));
  }
  void TearDown() override {
    serverBus.reset();
    clientBus.reset();
    QDBusConnection::disconnectFromBus("server");
    QDBusConnection::disconnectFromBus("client");
    daemon.kill();
    daemon.waitForFinished();
  }
  void serverSignal(const char* name, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", name);
    m.setArguments(args);
    serverBus->send(m);
  }
  // Pumps events until the check holds (the bus runs in this process).
  bool until(const std::function<bool()>& check) {
    QElapsedTimer t;
    t.start();
    while (!check() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return check();
  }

  QProcess daemon;
  QString address;
  std::optional<QDBusConnection> serverBus, clientBus;
  FakeNotificationServer server;
};

}  // namespace testing_support
