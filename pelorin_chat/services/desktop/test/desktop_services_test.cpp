// The URL scheme's desktop entry and its registration with xdg-mime, the
// permission readers of this platform, and the link-opening plan.

#include <gtest/gtest.h>

#include "qt_app_environment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "services/desktop/url_scheme.h"
#include "services/desktop/windows_permissions.h"

namespace app::desktop {
namespace {


// Runs the event loop until the task ends or `ms` pass, and returns whether it ended. The loop has
// to turn because the registration waits for a worker thread and for QProcess signals.
bool runTaskFor(QCoro::Task<> task, int ms = 15000) {
  bool done = false;
  auto finished = task.then([&done] { done = true; });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done;
}

// Inside the quotes a backslash goes before a double quote, backtick, dollar sign or backslash. A
// percent sign is doubled instead, since a single one starts a field code.
TEST(UrlScheme, DesktopEntryQuotesTheExecutable) {
  EXPECT_EQ(desktopExecArgument(QStringLiteral("/opt/pelorin/pelorin_chat")), QStringLiteral("\"/opt/pelorin/pelorin_chat\""));
  // Without the C++ escaping: $x becomes \$x, a\b becomes a\\b and 50% becomes 50%%, while the
  // apostrophe and the space stay as they are.
  EXPECT_EQ(desktopExecArgument(QStringLiteral("/home/O'Neil/my \"app\"/$x/`y`/a\\b/50%")),
            QStringLiteral("\"/home/O'Neil/my \\\"app\\\"/\\$x/\\`y\\`/a\\\\b/50%%\""));
  const QString entry = schemeDesktopEntry(QStringLiteral("/opt/p q/pelorin_chat"));
  // The %u stays outside the quotes and undoubled, so it is still a field code for the link. The
  // newlines at both ends pin the whole line.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/p q/pelorin_chat\" %u\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/pelorin;\n")));
}

// Goes through the three outcomes of writeEntry: a changed entry, an unchanged entry that is the
// default, and an unchanged entry that is not. The first run needs the real xdg-mime; the later
// ones use a recording script.
TEST(UrlScheme, RegistrationWritesTheEntryAndMakesItTheDefault) {
  QTemporaryDir home;
  // Both folders are looked up from the environment on each registration, so these keep the test
  // out of the user's own applications and mimeapps.list.
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  const QString path = home.filePath(QStringLiteral("data/applications/pelorin-chat.desktop"));
  QDir().mkpath(home.filePath(QStringLiteral("data/applications")));
  {
    QFile stale(path);  // an entry of an executable that moved
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // These bytes differ from the wanted entry, so writeEntry replaces the file and the
    // registration goes on to xdg-mime.
    stale.write("[Desktop Entry]\nExec=/old/place/pelorin_chat %u\n");
  }
  ASSERT_TRUE(runTaskFor(registerWindowsUrlScheme()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), schemeDesktopEntry(QCoreApplication::applicationFilePath()));

  QProcess query;
  // The child process inherits the redirected folders, so the real tool answers from what the
  // registration just left there.
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/pelorin")});
  ASSERT_TRUE(query.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("pelorin-chat.desktop"));

  // Later starts find the same entry as the default and run no xdg-mime; once
  // the user picked another handler, the next start takes the scheme back.
  const QString fakes = home.filePath(QStringLiteral("bin"));
  const QString calls = home.filePath(QStringLiteral("xdg-mime-calls"));
  QDir().mkpath(fakes);
  {
    // The block closes the script before it is run: its text must be on disk, and Linux does not
    // execute a file that is open for writing.
    QFile fake(fakes + QStringLiteral("/xdg-mime"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Appends its arguments as one line per call and changes no default, so the file tells both
    // whether and how often it ran.
    fake.write("#!/bin/sh\necho \"$@\" >> '" + calls.toUtf8() + "'\n");
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QByteArray searchPath = qgetenv("PATH");
  // The fake's folder comes first, so QProcess finds it before the real xdg-mime; the rest of the
  // path stays for the tools the script needs.
  qputenv("PATH", fakes.toLocal8Bit() + ':' + searchPath);
  ASSERT_TRUE(runTaskFor(registerWindowsUrlScheme()));
  // The fake creates this file on its first call, so its absence means that the registration
  // stopped at alreadyDefault.
  EXPECT_FALSE(QFile::exists(calls));
  {
    QFile list(home.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The desktop entry still matches, but isDefaultHandler() now finds another name on the
    // scheme's line and returns false.
    list.write("[Default Applications]\nx-scheme-handler/pelorin=other.desktop\n");
  }
  ASSERT_TRUE(runTaskFor(registerWindowsUrlScheme()));
  QFile called(calls);
  ASSERT_TRUE(called.open(QIODevice::ReadOnly));
  // Comparing the whole file also proves that there was exactly one call.
  EXPECT_EQ(called.readAll(), QByteArray("default pelorin-chat.desktop x-scheme-handler/pelorin\n"));
  qputenv("PATH", searchPath);
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
}

TEST(Permissions, LinuxConsentReaders) {
  const PermissionReaders readers = PermissionReaders::platform();
  EXPECT_EQ(readers.consent(QStringLiteral("webcam")), WindowsPermissionState::granted);
  EXPECT_EQ(readers.consent(QStringLiteral("microphone")), WindowsPermissionState::granted);
  EXPECT_EQ(readers.consent(QStringLiteral("contacts")), WindowsPermissionState::notDetermined);
}

// Notifications follow the owner of org.freedesktop.Notifications on the
// session bus (a dbus-daemon of the test's own).
TEST(Permissions, LinuxNotificationsFollowTheNotificationService) {
  // A private bus starts without a notification service. On the desktop's own bus the first check
  // would depend on the machine.
  QProcess daemon;
  // --nofork keeps the daemon as the direct child, so kill() below reaches it. The printed address
  // also signals that it is ready.
  daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForReadyRead(5000)) << "dbus-daemon did not start";
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  // Has to be set before the first sessionBus() call, because Qt keeps that shared connection and
  // does not read the address again.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  const PermissionReaders readers = PermissionReaders::platform();
  EXPECT_EQ(readers.notifications(), WindowsPermissionState::denied);
  {
    // A second, named connection plays the part of another program that owns the service name.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("notification-service"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_EQ(readers.notifications(), WindowsPermissionState::granted);
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
  // The same readers object sees both changes because it asks the bus on each call and keeps no
  // answer.
  EXPECT_EQ(readers.notifications(), WindowsPermissionState::denied);
  daemon.kill();
  daemon.waitForFinished();
}

// The addresses are the Windows ones on this platform too, where the launcher only writes them to
// the log.
TEST(Permissions, SettingsPagesAreTheFourConstants) {
  EXPECT_EQ(permissionSettingsUri(PermissionSettingsPage::webcam), QStringLiteral("ms-settings:privacy-webcam"));
  EXPECT_EQ(permissionSettingsUri(PermissionSettingsPage::microphone), QStringLiteral("ms-settings:privacy-microphone"));
  EXPECT_EQ(permissionSettingsUri(PermissionSettingsPage::contacts), QStringLiteral("ms-settings:privacy-contacts"));
  EXPECT_EQ(permissionSettingsUri(PermissionSettingsPage::notifications), QStringLiteral("ms-settings:notifications"));
}

TEST(ExternalLinks, SchemeTable) {
  const std::pair<const char*, ExternalLinkRoute> cases[] = {
      {"https://example.org/a?b=1", ExternalLinkRoute::open},
      {"http://example.org", ExternalLinkRoute::open},
      {"mailto:ann@example.org", ExternalLinkRoute::open},
      {"tel:+15551234567", ExternalLinkRoute::open},
      {"HTTPS://EXAMPLE.ORG", ExternalLinkRoute::open},
      {"ms-settings:privacy-webcam", ExternalLinkRoute::guard},
      {"steam://run/440", ExternalLinkRoute::guard},
      {"file:///C:/Windows/system32/calc.exe", ExternalLinkRoute::refuse},
      {"FILE://server/share/x.exe", ExternalLinkRoute::refuse},
      {"\\\\server\\share\\x.exe", ExternalLinkRoute::refuse},
      {"//server/share/x.exe", ExternalLinkRoute::refuse},
      {"C:\\Windows\\notepad.exe", ExternalLinkRoute::refuse},
      {"example.org/path", ExternalLinkRoute::refuse},  // no scheme
      {"", ExternalLinkRoute::refuse},
  };
  for (const auto& [link, route] : cases) EXPECT_EQ(planExternalLink(QString::fromUtf8(link)).route, route) << link;
}

// Stands in for the guard. As a free function it keeps its arguments in its own frame, so it does
// not depend on the captures of the lambda that calls it.
QCoro::Task<> recordGuard(QStringList* guarded, QString link) {
  *guarded << link;
  co_return;
}

TEST(ExternalLinks, RefusedAndFailedLinksShowTheToast) {
  QWidget screen;
  QStringList opened, guarded, toasts;
  bool systemAccepts = true;
  // A reference to the shared ports, not a copy. The lambdas set here capture this test's locals,
  // so the ports are reset at the end, before those locals go.
  ExternalLinkPorts& ports = externalLinkPorts();
  ports.openUrl = [&](const QUrl& url) {
    opened << url.toString();
    return systemAccepts;
  };
  ports.guardOpen = [&](QString link) { return recordGuard(&guarded, std::move(link)); };
  ports.toast = [&](QWidget*, QString text) { toasts << text; };

  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("https://example.org"))));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org")});
  EXPECT_TRUE(toasts.isEmpty());

  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("steam://run/440"))));
  EXPECT_EQ(guarded, QStringList{QStringLiteral("steam://run/440")});
  EXPECT_TRUE(toasts.isEmpty());

  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("file:///etc/passwd"))));
  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("example.org/path"))));
  systemAccepts = false;
  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("mailto:ann@example.org"))));
  // One toast each for the file: link, the link without a scheme and the mailto: link that the
  // system declined.
  EXPECT_EQ(toasts, QStringList(3, QStringLiteral("Couldn't open the link")));
  // The two are the https and mailto: links; openUrl records a link before it answers, so the
  // declined one counts.
  EXPECT_EQ(opened.size(), 2);  // the file: link never reached the system

  // The log keeps a link's scheme and host only.
  ports.openUrl = nullptr;
  // With no openUrl the launch itself fails. The link carries a room and an invite, to show that
  // path and query are both left out of the log.
  ASSERT_TRUE(runTaskFor(openLinkExternally(&screen, QStringLiteral("https://pelorin.example/room/r1?invite=inv-7"))));
  QStringList logged;
  // The store also holds other entries, so only those with this prefix are compared.
  for (const app::LogEntry& e : app::appLogger().store().entries())
    if (e.message.startsWith(QStringLiteral("openLinkExternally | "))) logged << e.message;
  // Two refusals and the launch without a handler, in call order; the declined mailto: link adds
  // no line. A link without a scheme is redacted whole.
  EXPECT_EQ(logged.join(u'\n').toStdString(), "openLinkExternally | refused: file:///[redacted]\n"
                                               "openLinkExternally | refused: [redacted]\n"
                                               "openLinkExternally | launchUrl(https://pelorin.example/[redacted]) failed: "
                                               "no system handler");
  ports = ExternalLinkPorts{};
}

}  // namespace
}  // namespace app::desktop
