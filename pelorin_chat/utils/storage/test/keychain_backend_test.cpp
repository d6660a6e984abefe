// The QtKeychain backend against a real secret service: a private D-Bus
// session bus with an unlocked gnome-keyring, started and stopped here.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <csignal>

#include "testing/qt_test_support.h"
#include "utils/storage/secure_storage.h"

using namespace app;
using testing_support::runTask;

namespace {

class SecretService {
 public:
  bool start() {
    if (!home.isValid()) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    QDir(home.path()).mkpath("run");
    QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess bus;
    bus.setProcessEnvironment(env);
    bus.start("dbus-daemon", {"--session", "--fork", "--print-address=1", "--print-pid=1"});
    if (!bus.waitForFinished(10000) || bus.exitCode() != 0) return false;
    const QStringList lines = QString::fromUtf8(bus.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) return false;
    address = lines[0].trimmed();
    busPid = lines[1].trimmed().toLongLong();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);

    keyring.setProcessEnvironment(env);
    keyring.setProcessChannelMode(QProcess::MergedChannels);
    keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring.waitForStarted(10000)) return false;
    // The password reaches the daemon now, not whenever the event loop next
    // runs: the daemon makes the login collection once it has read it.
    keyring.write("test-password");
    if (!keyring.waitForBytesWritten(10000)) return false;
    keyring.closeWriteChannel();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return true;
  }

  ~SecretService() {
    if (keyring.state() != QProcess::NotRunning) {
      keyring.terminate();
      keyring.waitForFinished(5000);
    }
    if (busPid > 0) ::kill(pid_t(busPid), SIGTERM);
  }

  // What the daemon printed so far (for a failure's message).
  std::string output() { return keyring.readAll().toStdString(); }

  QTemporaryDir home;
  QString address;
  qint64 busPid = 0;
  QProcess keyring;
};

// The daemon registers its name on the bus shortly after it starts.
QCoro::Task<std::optional<QString>> writeThenRead(SecretBackend& backend, QString key, QString value) {
  co_await backend.write(key, value);
  co_return co_await backend.read(key);
}

TEST(KeychainBackend, WritesReadsAndDeletesInTheSecretService) {
  testing_support::ensureCoreApp();
  SecretService service;
  ASSERT_TRUE(service.start());
  auto backend = makeKeychainBackend(QStringLiteral("pelorin_chat_test"));
  SecureStorageImpl storage(backend);

  // Until the daemon has its name and has made the login collection (slow on a busy machine).
  std::optional<QString> read;
  const QDeadlineTimer ready(30000);
  while (!read && !ready.hasExpired()) {
    try {
      read = runTask(writeThenRead(*backend, "app_pin_hash", "hash-Ä-1"));
    } catch (const SecretStoreError&) {
      QThread::msleep(100);
    }
  }
  ASSERT_EQ(read, QString("hash-Ä-1")) << "the secret service said: " << service.output();
  runTask(storage.write("app_pin_hash", "hash-2"));
  EXPECT_EQ(runTask(storage.read("app_pin_hash")), QString("hash-2"));
  runTask(storage.remove("app_pin_hash"));
  EXPECT_EQ(runTask(backend->read("app_pin_hash")), std::nullopt);
  runTask(storage.remove("never_written"));
}

}  // namespace
