// The freedesktop notifier on a private session bus (a dbus-daemon of the
// test's own) against a small notification service of ours.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "domain/push/linux/freedesktop_notifications.h"
#include "private_notification_bus.h"
#include "testing/qt_test_support.h"

namespace {

using app::FreedesktopNotifications;
using testing_support::runTask;

using testing_support::FakeNotificationServer;
using testing_support::PrivateBus;

TEST_F(PrivateBus, BannersShowReplaceCloseAndReportActivationsAndActions) {
  QTemporaryDir dir;
  const QString picture = dir.filePath("avatar 1.png");
  FreedesktopNotifications notifier(*clientBus);
  QStringList responses;
  ASSERT_TRUE(runTask(notifier.initialise([&](const QString& launch, const QString& key, const QString& payload) { responses << launch + "|" + key + "|" + payload; })));

  app::BannerRequest banner;
  banner.id = 7;
  banner.title = "Bob & Co";
  banner.body = "1 < 2 <b>bold</b>";
  banner.picturePath = picture;
  banner.launch = "pelorin://chat/c%2F1";
  banner.payload = R"({"type":"pel-message"})";
  banner.actions = {{"mark_read", "Mark as read"}};
  runTask(notifier.show(banner));
  ASSERT_EQ(server.notified.size(), 1u);
  const auto& n = server.notified[0];
  EXPECT_EQ(n.app, "Pelorin Chat");
  EXPECT_EQ(n.replaces, 0u);
  EXPECT_EQ(n.summary, "Bob & Co");
  EXPECT_EQ(n.body, "1 &lt; 2 &lt;b&gt;bold&lt;/b&gt;") << "the server reads markup: the body is escaped";
  EXPECT_EQ(n.icon, QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded));
  EXPECT_EQ(n.actions, (QStringList{"default", "Open", "mark_read", "Mark as read"}));

  // The same banner id replaces the server's banner.
  runTask(notifier.show(banner));
  EXPECT_EQ(server.notified.back().replaces, 100u);

  serverSignal("ActionInvoked", {100u, QString("default")});
  serverSignal("ActionInvoked", {100u, QString("mark_read")});
  serverSignal("ActionInvoked", {555u, QString("default")});  // not ours
  ASSERT_TRUE(until([&] { return responses.size() >= 2; }));
  QCoreApplication::processEvents();
  const QString payload = R"(|{"type":"pel-message"})";
  EXPECT_EQ(responses, (QStringList{"pelorin://chat/c%2F1|" + payload, "pelorin://chat/c%2F1|mark_read" + payload}));

  runTask(notifier.cancel(7));
  ASSERT_TRUE(until([&] { return !server.closed.isEmpty(); }));
  EXPECT_EQ(server.closed, QList<uint>{100u});
  runTask(notifier.cancel(8));  // never shown: nothing sent
  QCoreApplication::processEvents();
  EXPECT_EQ(server.closed.size(), 1);
}

TEST_F(PrivateBus, APlainTextServerGetsThePlainBodyAndNoServiceMeansNotReady) {
  server.capabilities = {"body"};
  FreedesktopNotifications notifier(*clientBus);
  ASSERT_TRUE(runTask(notifier.initialise({})));
  app::BannerRequest banner;
  banner.id = 1;
  banner.body = "a < b";
  runTask(notifier.show(banner));
  ASSERT_EQ(server.notified.size(), 1u);
  EXPECT_EQ(server.notified[0].body, "a < b");
  EXPECT_EQ(server.notified[0].icon, "");

  serverBus->unregisterService("org.freedesktop.Notifications");
  FreedesktopNotifications orphan(*clientBus);
  EXPECT_FALSE(runTask(orphan.initialise({})));
}

}  // namespace

