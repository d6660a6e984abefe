// The two trace files: where they lie, their line format, the session lines,
// clearing, and a folder that cannot be written (the flow goes on).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "testing/fake_clock.h"
#include "ui/face_verification/liveness/face_dir_log.h"
#include "ui/face_verification/liveness/face_liveness_challenge.h"
#include "ui/face_verification/liveness/test/liveness_frames.h"
#include "utils/registry/legacy_service_locator.h"

namespace {

using namespace app;
namespace dirlog = app::face_dir_log;

#ifdef Q_OS_WIN
// The variable that names the user's home folder on this platform; the tests point it at a
// temporary folder.
constexpr const char* kProfile = "USERPROFILE";
#else
constexpr const char* kProfile = "HOME";
#endif

// Changes process-wide state (environment, current folder, log paths, registered clock) and puts
// it back after each test, so the order of tests does not matter.
class FaceDirLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    savedProfile = qgetenv(kProfile);
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is kept separately.
    hadProfile = qEnvironmentVariableIsSet(kProfile);
    savedCurrent = QDir::currentPath();
    // The log functions take no clock argument; the registered one makes their time stamps exact,
    // here 09:05:07.042.
    clock = std::make_shared<testing_support::FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7, 42)));
    LegacyServiceLocator::registerSingleton<Clock>(clock);
  }
  void TearDown() override {
    if (hadProfile) qputenv(kProfile, savedProfile);
    else qunsetenv(kProfile);
    // The test may have moved into the temporary folder, which is deleted with the fixture after
    // this; some systems refuse to remove a current folder.
    QDir::setCurrent(savedCurrent);
    // The log paths stay fixed once found, so they are dropped after the variable is restored;
    // otherwise the next test could still use this test's folder.
    dirlog::resetPathsForTests();
    LegacyServiceLocator::reset();
  }
  // Each log line ends in a newline, so the split gives one extra empty string at the end. A file
  // that cannot be opened gives an empty list.
  static QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  }

  QTemporaryDir folder;
  QByteArray savedProfile;
  bool hadProfile = false;
  QString savedCurrent;
  std::shared_ptr<testing_support::FakeClock> clock;
};

TEST_F(FaceDirLogTest, LinesGoToTheProfileFolderWithTheirTime) {
  qputenv(kProfile, folder.path().toUtf8());
  dirlog::resetPathsForTests();
  EXPECT_EQ(dirlog::challengeLogPath(), QDir::toNativeSeparators(folder.filePath(QStringLiteral(".challenge.log"))));
  dirlog::challengeSession(QStringLiteral("[DIAG] start: turn(n), hand(fist)"));
  // 7.042 s plus 1.001 s carries into the next second, so the following lines must show 08.043
  // with its leading zeros.
  clock->advance(std::chrono::milliseconds(1001));
  dirlog::challengeLog(QStringLiteral("final-pause: рот вернулся к нейтральному"));
  dirlog::faceDirSession();
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".challenge.log"))),
            (QStringList{"09:05:07.042 ================ SESSION: [DIAG] start: turn(n), hand(fist) ================",
                         "09:05:08.043 final-pause: рот вернулся к нейтральному", ""}));
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".facedir.log"))),
            (QStringList{"09:05:08.043 ================ SESSION: enter face screen ================", ""}));

  // The path is fixed for the run: a later change of the variable is not seen.
  qputenv(kProfile, "/nonexistent");
  dirlog::faceDirLog(QStringLiteral("dir=n"));
  // Three parts: the session line, the new line and the empty end, so the write still went to the
  // first folder.
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".facedir.log"))).size(), 3);

  dirlog::clearChallengeLog();
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral(".challenge.log"))));
  dirlog::clearChallengeLog();  // nothing to delete
  // Logging after the deletion must create the file anew, with none of the earlier lines.
  dirlog::challengeLog(QStringLiteral("again"));
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".challenge.log"))),
            (QStringList{"09:05:08.043 again", ""}));
}

TEST_F(FaceDirLogTest, WithoutTheProfileVariableTheCurrentFolder) {
  qunsetenv(kProfile);
  dirlog::resetPathsForTests();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  dirlog::challengeLog(QStringLiteral("here"));
  dirlog::faceDirLog(QStringLiteral("there"));
  // The path is relative to the current folder, so the working directory has to be changed before
  // the files are written and read back.
  EXPECT_EQ(dirlog::challengeLogPath(), QDir::toNativeSeparators(QStringLiteral("./.challenge.log")));
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".challenge.log"))).value(0), QStringLiteral("09:05:07.042 here"));
  EXPECT_EQ(linesOf(folder.filePath(QStringLiteral(".facedir.log"))).value(0), QStringLiteral("09:05:07.042 there"));
}

TEST_F(FaceDirLogTest, AFolderThatCannotBeWrittenLeavesTheFlowAlone) {
  // The "folder" is a plain file, so nothing can be created below it.
  const QString blocker = folder.filePath(QStringLiteral("plain-file"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The profile variable now names an existing file, so opening a log below it must fail on every
  // platform.
  qputenv(kProfile, blocker.toUtf8());
  dirlog::resetPathsForTests();
  // These two calls pass if they simply return: neither writing nor deleting may throw.
  dirlog::challengeSession(QStringLiteral("start"));
  dirlog::clearChallengeLog();

  // The challenge writes its diagnostic lines to the real challenge log.
  FaceLivenessChallenge challenge(*clock, false, nullptr, LivenessOutputs{[](const QString&) {}, {}});
  LivenessStartOptions options;
  options.diagnostic = true;
  // A single fist step keeps the script to two frames: the first starts the hold and the second,
  // 500 ms later, ends it.
  options.diagnosticSteps = QSet<QString>{"hand(fist)"};
  challenge.start(options);
  using liveness_test::handFrame;
  EXPECT_EQ(challenge.update(handFrame(HandGesture::fist)), LivenessUpdateEvent::none);
  clock->advance(std::chrono::milliseconds(500));
  // The challenge reaches its normal end although its diagnostic lines could not be stored.
  EXPECT_EQ(challenge.update(handFrame(HandGesture::fist)), LivenessUpdateEvent::completed);
  // The plain file must not have been replaced by a folder in an attempt to create the log path.
  EXPECT_FALSE(QFileInfo(blocker).isDir());
}

}  // namespace
