// The installer's file rules: the file name (a version outside the safe
// characters gives the build alone and never leaves the download folder), the
// sweep by file times, the verification texts, and the detached start on
// Linux (a new session without inherited descriptors, returning at once).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_log.h"
#include "app_update_kit/update_installer_windows.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

// Checks the installer's rules about files and processes on a temporary folder, without a server.
// The fixture gives each test a fresh folder and collects the installer's log lines, so a test can
// compare both what is left on disk and what was reported. The detached-start tests talk to a
// small shell script through marker files in that folder: the script writes what it sees,
// announces "started", waits for "release" and ends with "ended". That order lets a test look at
// the child while it is certainly still running.
class UpdateInstallerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    UpdateCheck::resetForTests();
    ASSERT_TRUE(dir.isValid());
    setUpdateInstallerLog([this](const QString& line) { lines << line; });
  }
  // The log callback captures this fixture, which is destroyed after the test, so it must be taken
  // out before a later log line could reach it.
  void TearDown() override { setUpdateInstallerLog({}); }
  void touch(const QString& name, const QDateTime& modified) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    // The byte is written out before the time is set; left in the buffer, it would be written on
    // close and move the modification time back to the present.
    f.flush();
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  QTemporaryDir dir;
  QStringList lines;
};

TEST_F(UpdateInstallerFiles, FileNamesTakeOnlyASafeVersionAndStayInTheFolder) {
  // A version with any character outside the safe set is dropped whole, not cleaned: "1.2 beta"
  // gives the same name as an empty version. ".." consists of allowed characters and stays, but
  // inside a longer file name it is no step to a parent folder.
  struct Case {
    const char* version;
    const char* name;
  } cases[] = {
      {"1.2.95", "PelorinChat-1.2.95-640.exe"},
      {"1.3.0-beta+7_x", "PelorinChat-1.3.0-beta+7_x-640.exe"},
      {"..\\x", "PelorinChat-640.exe"},
      {"../../etc/x", "PelorinChat-640.exe"},
      {"1.2 beta", "PelorinChat-640.exe"},
      {"", "PelorinChat-640.exe"},
      {"..", "PelorinChat-..-640.exe"},
  };
  for (const Case& c : cases) {
    UpdateInfo update;
    update.version = QString::fromLatin1(c.version);
    update.build = 640;
    EXPECT_EQ(UpdateInstallerWindows::fileNameFor(update), QString::fromLatin1(c.name)) << c.version;
    UpdateInstallerOptions options;
    options.folder = dir.path();
    UpdateInstallerWindows installer(update, {}, options);
    // Compares the parent folder of the full path, so a separator that slipped into the name would
    // show here.
    EXPECT_EQ(QFileInfo(installer.targetFile()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << c.version;
  }
}

// Each file that stays fails one condition: 610 is an hour old, 590 has its extension in capitals,
// 620 is the name passed as the one to keep, and "Other-" lacks the prefix. Only 600, two days
// old, meets them all.
TEST_F(UpdateInstallerFiles, TheSweepDeletesOnlyOldInstallerDownloads) {
  // One moment serves both for the file times and as the sweep's clock, so the ages are exact
  // however long the test takes.
  const QDateTime now = QDateTime::currentDateTime();
  touch(QStringLiteral("PelorinChat-1.0-600.exe"), now.addDays(-2));
  touch(QStringLiteral("PelorinChat-1.1-610.exe"), now.addSecs(-3600));
  touch(QStringLiteral("PelorinChat-1.0-590.EXE"), now.addDays(-5));
  touch(QStringLiteral("PelorinChat-1.2-620.exe"), now.addDays(-3));
  touch(QStringLiteral("Other-1.0-600.exe"), now.addDays(-3));
  runTask(UpdateInstallerWindows::sweepStaleDownloadsIn(dir.path(), QStringLiteral("PelorinChat-"),
                                                        QStringLiteral("PelorinChat-1.2-620.exe"), now));
  QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left, QStringList({QStringLiteral("Other-1.0-600.exe"), QStringLiteral("PelorinChat-1.0-590.EXE"),
                               QStringLiteral("PelorinChat-1.1-610.exe"), QStringLiteral("PelorinChat-1.2-620.exe")}));
  // Comparing the whole list also shows that nothing is logged for the files that stay.
  EXPECT_EQ(lines, QStringList{QStringLiteral("swept stale PelorinChat-1.0-600.exe")});
}

// The arguments of verifyArtifact are actual hash, expected hash, expected size, actual size, and
// the texts put the actual value first: 9 read against 10 expected gives "9 != 10". A missing
// expected size is skipped, a missing expected hash is a refusal, and the case of the hex digits
// does not matter.
TEST_F(UpdateInstallerFiles, VerificationTexts) {
  const QString sha(64, QLatin1Char('a'));
  EXPECT_EQ(UpdateInstallerWindows::verifyArtifact(sha, sha, 10, 9), QStringLiteral("size mismatch: 9 != 10"));
  EXPECT_EQ(UpdateInstallerWindows::verifyArtifact(sha, std::nullopt, 10, 10), QStringLiteral("no size/sha256 in manifest"));
  EXPECT_EQ(UpdateInstallerWindows::verifyArtifact(sha.toUpper(), sha, std::nullopt, 3), std::nullopt);
  EXPECT_EQ(UpdateInstallerWindows::verifyArtifact(QString(64, QLatin1Char('b')), sha, std::nullopt, 3),
            QStringLiteral("sha256 mismatch: ") + QString(64, QLatin1Char('b')) + QStringLiteral(" != ") + sha);
  const QString file = dir.filePath(QStringLiteral("f.exe"));
  // The file does not exist yet, so this answer shows that the manifest's values are judged before
  // the disk is touched. Unlike verifyArtifact, verifyFile also demands a size.
  EXPECT_EQ(runTask(UpdateInstallerWindows::verifyFile(file, sha, std::nullopt)), QStringLiteral("no size/sha256 in manifest"));
  EXPECT_EQ(runTask(UpdateInstallerWindows::verifyFile(file, sha, 1)), QStringLiteral("no file"));
  // A link in the file's place is never read as the installer.
  ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), file));
  EXPECT_EQ(runTask(UpdateInstallerWindows::verifyFile(file, sha, 1)), QStringLiteral("unreadable: not a plain file"));
}

TEST_F(UpdateInstallerFiles, TheLinuxDownloadFolderIsPrivate) {
  const QString folder = updateDownloadFolder();
  const QFileInfo info(folder);
  EXPECT_TRUE(info.isDir());
  EXPECT_FALSE(info.isSymLink());
  EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::WriteOther | QFile::ExeOther),
            QFileDevice::Permissions());
  // The permission bits do not say whose folder it is, so the owner is compared as well.
  EXPECT_EQ(info.ownerId(), getuid());
}

// A program that records its arguments, session and open descriptors, then
// waits until the test lets it end.
QString writeRecorder(const QString& folder) {
  const QString path = folder + QStringLiteral("/recorder.sh");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  // Field 6 of /proc/<pid>/stat is the session id. "started" is created after the other three
  // files, so a test that has seen it can read them complete.
  f.write("#!/bin/sh\n"
          "out=\"$(dirname \"$0\")\"\n"
          "printf '%s\\n' \"$@\" > \"$out/args\"\n"
          "cut -d' ' -f6 /proc/$$/stat > \"$out/sid\"\n"
          "ls /proc/$$/fd > \"$out/fds\"\n"
          "touch \"$out/started\"\n"
          "while [ ! -e \"$out/release\" ]; do sleep 0.05; done\n"
          "touch \"$out/ended\"\n");
  // Closing writes out the buffered script and ends the write access; Linux can refuse to execute
  // a file that is still open for writing.
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// Polls up to 400 times with 25 ms between, about 10 seconds, since a detached child has no handle
// to wait on. The last look decides the result.
bool waitFor(const QString& path) {
  for (int i = 0; i < 400 && !QFileInfo::exists(path); ++i) QThread::msleep(25);
  return QFileInfo::exists(path);
}

TEST_F(UpdateInstallerFiles, TheDetachedStartReturnsBeforeTheChildEndsInANewSessionWithoutOurDescriptors) {
  // A descriptor of this process that the child must not inherit.
  const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  // Numbers 0 to 2 are standard descriptors that the child has anyway, so a lower number would
  // prove nothing about inheritance.
  ASSERT_GE(leaked, 3);
  const QString program = writeRecorder(dir.path());
  runTask(UpdateInstallerWindows::launchDetached(
      {program, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH=1")}}));
  // Returned while the child still runs (it waits for the release file).
  ASSERT_TRUE(waitFor(dir.filePath(QStringLiteral("started"))));
  // The script cannot pass its loop before "release" exists, so a missing "ended" means that the
  // launch returned while the child was running.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ended"))));
  QFile args(dir.filePath(QStringLiteral("args")));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(args.readAll(), QByteArray("/SILENT\n/NORESTART\n/RELAUNCH=1\n"));
  QFile sid(dir.filePath(QStringLiteral("sid")));
  ASSERT_TRUE(sid.open(QIODevice::ReadOnly));
  EXPECT_NE(sid.readAll().trimmed().toLongLong(), qint64(getsid(0)));
  QFile fds(dir.filePath(QStringLiteral("fds")));
  ASSERT_TRUE(fds.open(QIODevice::ReadOnly));
  // The shell's own descriptors are 0 to 2 (and the one ls lists with); ours is not among them.
  const QList<QByteArray> open = fds.readAll().split('\n');
  // Whole lines are compared, so descriptor 3 is not mistaken for part of 13.
  EXPECT_FALSE(open.contains(QByteArray::number(leaked))) << leaked;
  ::close(leaked);
  QFile(dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
  // Waiting for the script's last step lets the child finish before the temporary folder is
  // removed.
  EXPECT_TRUE(waitFor(dir.filePath(QStringLiteral("ended"))));
}

// Run only as the helper process of the next test: starts the recorder
// detached and ends at once.
TEST(UpdateDetachedStartHelper, StartsTheRecorderAndEnds) {
  const QString program = qEnvironmentVariable("PELORIN_TEST_DETACH_PROGRAM");
  // In an ordinary run the variable is unset and the test skips itself.
  if (program.isEmpty()) GTEST_SKIP() << "helper of TheInstallerOutlivesTheProcessThatStartedIt";
  runTask(UpdateInstallerWindows::launchDetached({program, {QStringLiteral("/SILENT")}}));
}

TEST_F(UpdateInstallerFiles, TheInstallerOutlivesTheProcessThatStartedIt) {
  const QString program = writeRecorder(dir.path());
  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PELORIN_TEST_DETACH_PROGRAM"), program);
  helper.setProcessEnvironment(env);
  // Starts this same test binary again, limited to the helper test, so that the process calling
  // launchDetached really ends.
  helper.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=UpdateDetachedStartHelper.StartsTheRecorderAndEnds")});
  ASSERT_TRUE(helper.waitForFinished(30000));
  // A skipped test also exits with 0, so the proof that the recorder was launched is the "started"
  // file below.
  EXPECT_EQ(helper.exitCode(), 0);
  // The helper has ended; the installer it started runs on.
  ASSERT_TRUE(waitFor(dir.filePath(QStringLiteral("started"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ended"))));
  QFile(dir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
  EXPECT_TRUE(waitFor(dir.filePath(QStringLiteral("ended"))));
}

// The program path does not exist; the failed start has to come back as an exception from the
// awaited task, not be lost in the detached child.
TEST_F(UpdateInstallerFiles, AStartThatFailsReachesTheCaller) {
  EXPECT_THROW(runTask(UpdateInstallerWindows::launchDetached({dir.filePath(QStringLiteral("missing.exe")), {}})),
               std::exception);
}

}  // namespace
}  // namespace app
