#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host_window.h"
#include "single_instance.h"

Q_DECLARE_METATYPE(host::HandOff)

using namespace std::chrono_literals;

namespace {

// A socket path in a folder of this test's own.
QString UniqueName() {
  static QTemporaryDir folder;
  return folder.filePath(QStringLiteral("pelorin-test-") + QUuid::createUuid().toString(QUuid::Id128));
}

TEST(SingleInstance, NoRunningInstanceMeansFirstStart) {
  EXPECT_FALSE(host::SingleInstance::HandToRunningInstance(UniqueName(), {}, 500ms));
}

TEST(SingleInstance, HungFirstInstanceDoesNotHangTheSecondStart) {
  // Accepts connections but never reads or answers, like a first instance whose UI thread hangs.
  QLocalServer hung;
  const QString name = UniqueName();
  ASSERT_TRUE(hung.listen(name));
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(host::SingleInstance::HandToRunningInstance(name, {std::nullopt, {"x"}}, 300ms));
  EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST(SingleInstance, StaleServerFileIsReplaced) {
  const QString name = UniqueName();
  {
    // A listener that dies without cleaning up leaves its socket file behind.
    QLocalServer crashed;
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(crashed.listen(name));
    crashed.close();
  }
  host::SingleInstance instance(name);
  EXPECT_NO_THROW(instance.listen());
}

TEST(SingleInstance, HandOffArrivesAtTheFirstInstance) {
  qRegisterMetaType<host::HandOff>();
  const QString name = UniqueName();
  host::SingleInstance first(name);
  ASSERT_NO_THROW(first.listen());
  QSignalSpy received(&first, &host::SingleInstance::handOffReceived);

  // The second start blocks while it waits, so it runs on its own thread.
  std::atomic<bool> handed{false};
  QThread* second = QThread::create([&] {
    handed = host::SingleInstance::HandToRunningInstance(
        name, {QByteArray(R"([{"path":"/tmp/a.png","type":"image"}])"), {"/tmp/a.png"}}, 3000ms);
  });
  second->start();
  ASSERT_TRUE(received.wait(5000));
  second->wait();
  delete second;
  EXPECT_TRUE(handed);
  auto handOff = received.first().first().value<host::HandOff>();
  ASSERT_TRUE(handOff.sharePayload.has_value());
  EXPECT_EQ(*handOff.sharePayload, QByteArray(R"([{"path":"/tmp/a.png","type":"image"}])"));
  EXPECT_EQ(handOff.arguments, QStringList{"/tmp/a.png"});
}

// ---- other users: the tests run as root (as CI does) and play the other user
// in child processes ----

constexpr uid_t kOtherUser = 65534;

// Runs fn in a child process as the other user and gives its process id; the
// child's exit code is fn's result. fn may use system calls only: this
// process has threads.
pid_t RunAsOtherUser(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(90);
    _exit(fn());
  }
  return pid;
}

// Waits for the child while this thread's events are served: its exit code,
// or -1 when it did not end within 10 s.
int WaitServingEvents(pid_t pid) {
  QElapsedTimer timer;
  timer.start();
  int status = 0;
  while (timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

sockaddr_un Address(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  return address;
}

// True when data arrives on fd within ms.
bool Readable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, ms) == 1;
}

class OtherUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    // The other user may reach the folder; what is shown is the check of the peer itself.
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    path = QFile::encodeName(name);
  }
  QTemporaryDir folder;
  QString name = folder.filePath("instance");
  QByteArray path;
};

TEST_F(OtherUsers, AHandOffFromAnotherUserIsDropped) {
  qRegisterMetaType<host::HandOff>();
  host::SingleInstance first(name);
  ASSERT_NO_THROW(first.listen());
  // Open the socket file to everyone, so that the other user gets as far as the check.
  ASSERT_EQ(chmod(path.constData(), 0777), 0);
  QSignalSpy received(&first, &host::SingleInstance::handOffReceived);
  const pid_t child = RunAsOtherUser([this] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    const char line[] = "{\"arguments\":[\"pelorin://open\"]}\n";
    if (write(fd, line, sizeof line - 1) != ssize_t(sizeof line - 1)) return 3;
    char answer[8];
    // The first instance's "ok" means the hand-off was taken.
    return Readable(fd, 5000) && read(fd, answer, sizeof answer) > 0 ? 0 : 1;
  });
  EXPECT_EQ(WaitServingEvents(child), 1);
  EXPECT_EQ(received.count(), 0);
}

TEST_F(OtherUsers, NothingIsHandedToAListenerOfAnotherUser) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = RunAsOtherUser([this, &ready] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) return 2;
    if (write(ready[1], "r", 1) != 1) return 3;
    if (!Readable(fd, 5000)) return 4;
    const int peer = accept(fd, nullptr, nullptr);
    char data[64];
    // What the second start sent: its arguments, an SSO token among them.
    return Readable(peer, 2000) && read(peer, data, sizeof data) > 0 ? 0 : 1;
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(host::SingleInstance::HandToRunningInstance(name, {std::nullopt, {"pelorin://sso?token=T"}}, 1000ms));
  EXPECT_EQ(WaitServingEvents(child), 1);
  close(ready[0]);
  close(ready[1]);
}

// A name held by another user's file is a start-up error; the file is left
// as it is. A file of ours that is not a socket is not removed either.
TEST_F(OtherUsers, ANameThatCannotBeTakenFailsTheStart) {
  struct Case {
    const char* what;
    mode_t type;
    uid_t owner;
    const char* message;
  };
  const Case cases[] = {
      {"a socket file of another user", S_IFSOCK, kOtherUser, "is held by a file of another user (uid 65534)"},
      {"a plain file of another user", S_IFREG, kOtherUser, "is held by a file of another user (uid 65534)"},
      {"a plain file of ours", S_IFREG, 0, "is held by a file that is not a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(name);
    ASSERT_EQ(mknod(path.constData(), c.type | 0600, 0), 0);
    ASSERT_EQ(chown(path.constData(), c.owner, c.owner), 0);
    host::SingleInstance instance(name);
    try {
      instance.listen();
      ADD_FAILURE() << "listened";
    } catch (const host::SingleInstanceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    struct stat info {};
    ASSERT_EQ(lstat(path.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
  }
}

// The folder of the socket: the runtime folder, else one of our own in the
// temporary folder; either only if no one else may enter it.
TEST(InstanceSocketFolder, OnlyAFolderNoOneElseMayEnter) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray savedTemp = qgetenv("TMPDIR");
  QTemporaryDir temp;
  qunsetenv("XDG_RUNTIME_DIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const QString own = temp.filePath(QStringLiteral("pelorin-chat-0"));
  const QByteArray ownPath = QFile::encodeName(own);

  EXPECT_EQ(host::InstanceServerName("pelorin_chat"), own + "/" + host::kWindowClassName + "-pelorin_chat");
  struct stat info {};
  ASSERT_EQ(lstat(ownPath.constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  const QByteArray elsewhere = QFile::encodeName(temp.filePath("elsewhere"));
  const Case cases[] = {
      {"open to others", [&] { mkdir(ownPath.constData(), 0755); }, "may be entered by other users (mode 755)"},
      {"of another user",
       [&] {
         mkdir(ownPath.constData(), 0700);
         (void)chown(ownPath.constData(), kOtherUser, kOtherUser);
       },
       "belongs to another user (uid 65534)"},
      {"a link to a private folder",
       [&] {
         mkdir(elsewhere.constData(), 0700);
         (void)symlink(elsewhere.constData(), ownPath.constData());
       },
       "is not a directory"},
      {"a plain file", [&] { QFile(own).open(QIODevice::WriteOnly); }, "is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(own).removeRecursively();
    QFile::remove(own);
    c.make();
    EXPECT_EQ(chmod(QFile::encodeName(temp.path()).constData(), 0777), 0);  // anyone could have made it first
    try {
      host::InstanceServerName("pelorin_chat");
      ADD_FAILURE() << "accepted";
    } catch (const host::SingleInstanceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  QTemporaryDir runtime;  // made with mode 0700
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  EXPECT_EQ(host::InstanceSocketFolder(), runtime.path());
  chmod(QFile::encodeName(runtime.path()).constData(), 0711);
  EXPECT_THROW(host::InstanceSocketFolder(), host::SingleInstanceError);

  savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
  savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);
}

}  // namespace

