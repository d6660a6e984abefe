/*
 * Runs a CrashLogger against a temporary folder and a clock that moves only when a test advances
 * it, then checks both what lands in the crash files and what reaches the in-memory log. Most
 * tests write a crash file by hand, let the rotation or the start-up load work on it, and compare
 * the file and the error entries afterwards. The others save crashes through the logger itself.
 * Block times are computed from the logger's own clock, so a block's age is exact. The last test
 * calls the block parsing functions directly, without a fixture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "app_log_kit/app_logger.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/crash_logger.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

class CrashLoggerTest : public ::testing::Test {
 protected:
  // The logger's folder resolver gives no folder, while the crash logger gets the temporary one,
  // so the files the tests look at there come from the crash logger or from the test itself.
  CrashLoggerTest() {
    testing_support::ensureCoreApp();
    AppLoggerOptions options;
    options.clock = &clock;
    options.folderResolver = [] { return std::optional<QString>(); };
    options.printToConsole = false;
    logger = std::make_unique<AppLogger>(std::move(options));
    const QString folder = dir.path();
    crash = std::make_unique<CrashLogger>(*logger, clock, [folder] { return std::optional<QString>(folder); });
    crash->initCrashLogPath();
  }

  // Seconds move the time forward from that day, towards now: at(1, 60) is 86,340 seconds ago, one
  // minute later than at(1).
  QString at(int daysAgo, int seconds = 0) const {
    return formatLocalMicros(logger->nowLocalMicros() - (qint64(daysAgo) * 86400 - seconds) * 1000000);
  }
  static QString block(const QString& time, const QString& error, const QString& extra = {}) {
    return "=== CRASH LOG " + time + " ===\n\nError: " + error + "\n\nStackTrace:\n#0 main\n" + extra;
  }
  QString path() const { return dir.filePath("crash_log.txt"); }
  // Returns void because ASSERT_TRUE needs that; a failed open leaves this helper only, and the
  // test goes on.
  void write(const QString& text) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
  }
  // A file that cannot be opened reads as an empty string, so a test that expects deletion has to
  // ask QFile::exists instead.
  QString read() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList errorEntries() const {
    QStringList out;
    for (const auto& e : logger->store().entries())
      if (e.level == AppLogLevel::error) out << e.message;
    return out;
  }

  // Members are destroyed in reverse order: the crash logger goes before the logger it was built
  // on, and both before the clock and the folder. Keep this order when adding members.
  QTemporaryDir dir;
  testing_support::FakeClock clock;
  std::unique_ptr<AppLogger> logger;
  std::unique_ptr<CrashLogger> crash;
};

TEST_F(CrashLoggerTest, RotationDropsOldBlocksAndMergesRepeats) {
  const QString a = block(at(9), "A"), b1 = block(at(2), "B"), b2 = block(at(1), "B"), c = block(at(1, 60), "C");
  write("\n" + a + "\n\n" + b1 + "\n\n" + b2 + "\n\n" + c + "\n");
  runTask(crash->loadCrashLogsIntoBuffer());

  // The 9-day-old A is gone. The two B blocks become one that keeps the older text and header,
  // plus a note with one repeat and the time of the newer one.
  EXPECT_EQ(read(), "\n" + b1.trimmed() + "\n[повторов: 1, последний " + at(1) + "]\n\n" + c.trimmed() + "\n");
  const QStringList logged = errorEntries();
  ASSERT_EQ(logged.size(), 2);
  // The file counts repeats after the first, the log counts occurrences: one repeat in the note is
  // ×2 here.
  EXPECT_TRUE(logged[0].startsWith("Error: B ×2\n=== CRASH LOG ")) << logged[0].toStdString();
  EXPECT_TRUE(logged[1].startsWith("Error: C\n=== CRASH LOG "));
}

TEST_F(CrashLoggerTest, RecentDistinctBlocksLeaveTheFileUntouchedOldOnesDeleteIt) {
  const QString text = "\n" + block(at(1), "X") + "\n\n" + block(at(0), "Y") + "\n\n";
  write(text);
  crash->rotate(logger->nowLocalMicros());
  // The text ends in two line feeds, while a rewritten file ends in one, so equality also shows
  // that nothing was rewritten.
  EXPECT_EQ(read(), text);

  // A block whose time cannot be parsed is dropped like an old one. With no block left the file is
  // removed, not left empty.
  write("\n" + block(at(8), "X") + "\n\n" + block("garbled-time", "Y"));
  crash->rotate(logger->nowLocalMicros());
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(CrashLoggerTest, MergedBlockKeepsCounting) {
  write("\n" + block(at(3), "B", "[повторов: 3, последний " + at(3, 10) + "]") + "\n\n" + block(at(2), "B") +
        "\n\n" + block(at(1), "B") + "\n");
  crash->rotate(logger->nowLocalMicros());
  // The existing note's 3 repeats plus the two later blocks make 5, and the last time comes from
  // the newest block.
  EXPECT_TRUE(read().contains("[повторов: 5, последний " + at(1) + "]"));
  EXPECT_EQ(read().count("[повторов:"), 1);
}

TEST_F(CrashLoggerTest, LongBlocksAndSummariesAreShortenedInTheLog) {
  QString stack;
  // Header, error, blank lines, stack title and "#0 main" take 6 lines, so 94 frames make a block
  // of 100. The log entry keeps 30 and reports the other 70.
  for (int i = 0; i < 94; ++i) stack += QString("#%1 frame\n").arg(i + 1);
  write("\n" + block(at(0), QString(200, u'x'), stack));
  runTask(crash->loadCrashLogsIntoBuffer());
  const QStringList logged = errorEntries();
  ASSERT_EQ(logged.size(), 1);
  // "Error: " has 7 characters, so 153 of the 200 x's fill a summary of 160 before the ellipsis.
  EXPECT_TRUE(logged[0].startsWith("Error: " + QString(153, u'x') + "…\n"));
  EXPECT_TRUE(logged[0].endsWith("… (+70 строк стека, полный текст в crash_log.txt)"));
}

TEST_F(CrashLoggerTest, SaveWritesBothFilesAndTheLastReportFallsBack) {
  crash->saveCrashLog("boom", "#0 f");
  EXPECT_TRUE(read().startsWith("\n=== CRASH LOG "));
  EXPECT_EQ(crash->readLastCrashLog(), read().trimmed());
  EXPECT_EQ(errorEntries().size(), 1);

  QFile last(dir.filePath("last_crash.txt"));
  ASSERT_TRUE(last.open(QIODevice::WriteOnly | QIODevice::Truncate));
  last.write("  \n ");
  last.close();
  crash->saveCrashLog("second", "#0 g");
  // Blanking the last report after the save forces the read to fall back to the main crash file,
  // which must give the newest crash.
  AtomicFileWriter::writeNow(dir.filePath("last_crash.txt"), "   ");
  EXPECT_TRUE(crash->readLastCrashLog()->contains("Error: second"));
}

TEST_F(CrashLoggerTest, RepeatedUiErrorIsWrittenOnceAndNotedOnce) {
  // The three saves are one second apart on the test clock. The first writes the block and the
  // error entry, the second adds a repeat note, and the third adds nothing.
  const UiErrorDetails details{"Overflow", QString("#0 paint"), "rendering", "Overflow by 12 px"};
  for (int i = 0; i < 3; ++i) {
    crash->saveUiErrorLog(details);
    clock.advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(splitCrashBlocks(read()).size(), 1);
  EXPECT_EQ(errorEntries().size(), 1);
  int notes = 0;
  for (const auto& e : logger->store().entries()) notes += e.message.startsWith("Повтор UI ERROR «Overflow by 12 px»");
  EXPECT_EQ(notes, 1);

  // A missing plugin gets a log line of its own but no crash block, so the file still holds one
  // block.
  crash->saveUiErrorLog({"MissingPluginException(No implementation)", {}, "services", "x"});
  EXPECT_EQ(logger->store().entries().back().message,
            "Plugin not implemented on desktop: MissingPluginException(No implementation)");
  EXPECT_EQ(splitCrashBlocks(read()).size(), 1);
}

// The start-up clean-up reads, filters and rewrites the file on the crash
// files' worker; a crash saved on this thread meanwhile must land after it.
TEST_F(CrashLoggerTest, ACrashSavedDuringTheStartUpCleanUpIsKept) {
  QString text = "\n" + block(at(9), "too old");  // makes the clean-up rewrite the file
  for (int i = 0; i < 4000; ++i) text += "\n\n" + block(at(1, i), QString("recent %1").arg(i));
  for (int run = 0; run < 5; ++run) {
    write(text + "\n");
    // The coroutine starts at this call and is awaited only after the save below, so the two
    // overlap.
    QCoro::Task<> cleanUp = crash->loadCrashLogsIntoBuffer();
    // The clean-up is splitting the 4,000 blocks by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    crash->saveCrashLog(QString("fresh %1").arg(run), "#0 f");
    runTask(std::move(cleanUp));
    const QString after = read();
    EXPECT_TRUE(after.contains(QString("Error: fresh %1\n").arg(run))) << "run " << run;
    EXPECT_FALSE(after.contains("Error: too old")) << "run " << run;
    // 4,000 recent blocks plus the fresh one. Each run rewrites the file first, so earlier fresh
    // blocks do not add up.
    EXPECT_EQ(splitCrashBlocks(after).size(), 4001) << "run " << run;
  }
}

// The crash files and the text the crash sheet copies are masked like the log,
// also for a file written before masking.
TEST_F(CrashLoggerTest, CrashFilesAndTheCopiedReportAreMasked) {
  crash->saveCrashLog("sign-in failed password=hunter2", "#0 send <token>T-456</token>");
  crash->saveUiErrorLog({"Overflow", QString("#0 paint sessionId=S-1"), "rendering", "Overflow token: T-789"});
  const QString last = [&] {
    QFile f(dir.filePath("last_crash.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }();
  for (const QString& text : {read(), last, *crash->readLastCrashLog(), *crash->readCrashLog()}) {
    for (const char* secret : {"hunter2", "T-456", "S-1", "T-789"}) EXPECT_FALSE(text.contains(secret)) << secret;
  }
  EXPECT_TRUE(read().contains("Error: sign-in failed password=***\n"));
  EXPECT_TRUE(read().contains("Overflow token: ***\n"));

  // Written past the crash logger, so the file itself holds the plain value and the masking has to
  // happen on reading.
  AtomicFileWriter::writeNow(dir.filePath("last_crash.txt"), "=== CRASH LOG 2025-03-14T09:05:07.250 ===\nError: token=old-secret");
  EXPECT_EQ(crash->readLastCrashLog(), "=== CRASH LOG 2025-03-14T09:05:07.250 ===\nError: token=***");
}

TEST(CrashBlocks, SummarySkipsPreamblesAndFrames) {
  const QString uiBlock =
      "=== UI ERROR 2025-03-14T09:05:07.250 ===\n\n══ Exception ══\nThe following assertion was thrown building Foo\n"
      "details\nwhile building:\nInstance of 'UiErrorDetails'\nReal problem here\n#0 frame";
  EXPECT_EQ(crashBlockSummary(uiBlock), "Real problem here");
  // With nothing but frames to choose from, the first frame serves as the summary.
  EXPECT_EQ(crashBlockSummary("=== UI ERROR 2025-03-14T09:05:07 ===\nStackTrace:\n#0 only frame"), "#0 only frame");
  // The repeat note must not change the signature, or a merged block would no longer match later
  // repeats of the same crash.
  EXPECT_EQ(crashBlockSignature(uiBlock + "\n[повторов: 2, последний x]"), crashBlockSignature(uiBlock));
}

}  // namespace
