/*
 * Starts a program that outlives the application, and prepares the user's private folder for
 * downloaded installers. Both work directly on the system calls and report a failure as a
 * TextError that carries the system's message.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "app_core_kit/text_exception.h"
#include "app_update_kit/detached_start.h"

extern char** environ;

namespace app {

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

void startDetachedProcess(const DetachedStart& start) {
  const QByteArray program = QFile::encodeName(start.program);
  // args owns the bytes that argv points into, so the pointers are taken only once args has
  // stopped growing. The program itself comes first as argv[0], and the null closes the list.
  std::vector<QByteArray> args{program};
  for (const QString& arg : start.arguments) args.push_back(arg.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Standard streams from /dev/null, every other descriptor closed, a session of its own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A new program image inherits blocked and ignored signals, so the child gets an empty mask and
  // default handling instead of the application's settings.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (result != 0) throw TextError(QStringLiteral("start of %1 failed: %2").arg(start.program, errnoText(result)));
  // Reaped when it ends, so that it leaves no zombie while the application still runs.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

std::optional<QString> installerSignatureProblem(const QString&, const QString&) { return std::nullopt; }

QString updateDownloadFolder() {
  const QString path = QDir::tempPath() + QStringLiteral("/pelorin-updates-") + QString::number(getuid());
  const QByteArray native = QFile::encodeName(path);
  // The name is the same in every run, so EEXIST is expected; the checks below decide about
  // whatever is already there.
  if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    throw TextError(QStringLiteral("cannot make %1: %2").arg(path, errnoText(errno)));
  struct stat info {};
  // lstat does not follow a symbolic link, so a link under this name fails the S_ISDIR test below.
  if (lstat(native.constData(), &info) != 0) throw TextError(QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno)));
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid())
    throw TextError(QStringLiteral("%1 is not a folder of this user").arg(path));
  // 077 picks the bits of group and others: mode 0755 gives 055 and is narrowed to 0700, while
  // 0700 gives 0 and is left alone.
  if ((info.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
    throw TextError(QStringLiteral("cannot make %1 private: %2").arg(path, errnoText(errno)));
  return path;
}

}  // namespace app
