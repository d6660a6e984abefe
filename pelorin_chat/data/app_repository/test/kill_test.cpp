// A writer killed in the middle of replacing the message cache file leaves
// a complete, loadable file behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "data/app_repository/app_repository.h"
#include "testing/qt_test_support.h"

using namespace app;

namespace {

// Whether the process holds a file of the folder open (a write in progress).
bool writingTemporaryFile(qint64 pid, const QString& folder) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
    if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(folder)) return true;
  }
  return false;
}

}  // namespace

TEST(MessageCacheKill, KilledWriterLeavesThePreviousFileLoadable) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(AppRepository::kMessagesFileName);
  int killedMidWrite = 0;
  for (int round = 0; round < 6; ++round) {
    QProcess child;
    child.start(QStringLiteral(CACHE_WRITER_CHILD), {path});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForReadyRead(20000));
    ASSERT_EQ(child.readLine().trimmed(), "ready");
    QThread::msleep(40 + round * 23);
    // The temporary file may be unnamed (O_TMPFILE): look at what the child
    // has open in the folder at the moment it is killed.
    ::kill(pid_t(child.processId()), SIGSTOP);
    if (writingTemporaryFile(child.processId(), dir.path())) ++killedMidWrite;
    child.kill();
    child.waitForFinished();
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
      if (name != AppRepository::kMessagesFileName) QFile::remove(QDir(dir.path()).filePath(name));
    }

    const MessagesFileContent content = AppRepository::readMessagesFile(path);
    ASSERT_FALSE(content.unreadable) << "round " << round;
    ASSERT_TRUE(content.messages);
    EXPECT_EQ(content.messages->size(), 30000);
    EXPECT_EQ(content.droppedEntries, 0);
  }
  // The kills did land between writing a temporary file and renaming it.
  EXPECT_GT(killedMidWrite, 0);
}
