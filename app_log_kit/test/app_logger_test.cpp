/*
 * Follows log entries from the call that logs them, through redaction, to the in-memory store and
 * the files on disk, and back again at start-up. Entries pass from the logging thread to an intake
 * thread and then, in batches, to a file thread. A fake clock moves the batch timer, so the timing
 * tests are exact and do not sleep. Before a file is read, the test has to wait for the writes
 * with waitForWrites, flush or flushBlocking, or the file thread may still be busy.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_redaction.h"
#include "log_test_support.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace std::chrono_literals;
using namespace app;
using testing_support::runTask;

namespace {

// A file that is missing or cannot be opened reads as empty, so a test that expects nothing
// written passes whether or not the file was created.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper, which is why it must return void; the calling test
// is marked as failed but runs on. The file is closed, and its bytes are on their way to disk,
// when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// The logger is handed the clock, the preferences and the folder, so it is declared last: members
// are destroyed in reverse order, and it goes while the other three still exist.
class AppLoggerTest : public ::testing::Test {
 protected:
  AppLoggerTest() {
    testing_support::ensureCoreApp();
    makeLogger();
  }

  void makeLogger() {
    // The old logger is gone before a new one starts on the same folder. The preferences stay, so
    // a second call in a test acts like a restart of the program.
    logger.reset();
    logger = log_test::makeTestLogger(clock, dir.path(), &prefs);
  }

  QString mainPath() const { return dir.filePath("app_log.log"); }
  QString activationPath() const { return dir.filePath("activation.log"); }
  // Waits only for writes that have already been started. A batch still waiting for its timer is
  // not forced out, and the timing tests rely on that when they expect an empty file.
  QByteArray mainFile() {
    logger->mainSink().waitForWrites();
    return readAll(mainPath());
  }

  QTemporaryDir dir;
  testing_support::FakeClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 250))};
  testing_support::InMemoryPreferenceStore prefs;
  std::unique_ptr<AppLogger> logger;
};

TEST(LogEntryFormat, LinesKeepTabsEscapeLineFeedsAndDropCarriageReturns) {
  // The round trip is not exact in every case. Carriage returns are lost, an error text comes back
  // as part of the message, and a backslash followed by n that was already in the message comes
  // back as a line feed, because the written form of both is the same.
  struct Case {
    QString message;
    std::optional<QString> error;
    QString fileText;   // field 4 as written
    QString readBack;   // message after parsing the line
  } cases[] = {
      {"plain", {}, "plain", "plain"},
      {"a\tb", {}, "a\tb", "a\tb"},
      {"two\nlines", {}, "two\\nlines", "two\nlines"},
      {"dos\r\nline", {}, "dos\\nline", "dos\nline"},
      {"already \\n escaped", {}, "already \\n escaped", "already \n escaped"},
      {"failed", QString("boom"), "failed\\nboom", "failed\nboom"},
  };
  for (const auto& c : cases) {
    LogEntry e;
    e.localMicros = localMicrosFromDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 250)));
    e.level = AppLogLevel::warning;
    e.label = "push";
    e.message = c.message;
    e.error = c.error;
    const QString line = e.formatLine();
    EXPECT_EQ(line, "2025-03-14T09:05:07.250\twarning\tpush\t" + c.fileText) << c.message.toStdString();
    EXPECT_EQ(e.lineSize(), line.size() + 1) << c.message.toStdString();
    auto parsed = LogEntry::tryParseLine(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->message, c.readBack);
    EXPECT_EQ(parsed->level, AppLogLevel::warning);
    EXPECT_EQ(parsed->label, "push");
    EXPECT_EQ(parsed->localMicros, e.localMicros);
  }
}

TEST(LogEntryFormat, MicrosecondsOnlyWhenNotZero) {
  const qint64 base = localMicrosFromDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 250)));
  EXPECT_EQ(formatLocalMicros(base), "2025-03-14T09:05:07.250");
  EXPECT_EQ(formatLocalMicros(base + 123), "2025-03-14T09:05:07.250123");
  // Taking off 250000 microseconds leaves a fraction of zero, and the three millisecond digits are
  // still written.
  EXPECT_EQ(formatLocalMicros(base - 250000), "2025-03-14T09:05:07.000");
  auto parsed = LogEntry::tryParseLine("2025-03-14T09:05:07.250123\tinfo\tapp\tx");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->localMicros, base + 123);
}

// The sinks decide when 64 Ki characters are pending from lineSize alone.
TEST(LogEntryFormat, LineSizeIsTheFormattedLineWithItsLineFeed) {
  const qint64 base = localMicrosFromDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7, 250)));
  // lineSize has to follow each rule of formatLine: the longer time with microseconds, dropped
  // carriage returns, line feeds that grow to two characters, and the separators before error and
  // stack. The time of -1 is there because C++ division rounds towards zero, which makes negative
  // remainders a special case.
  struct Case {
    qint64 micros;
    AppLogLevel level;
    QString message;
    std::optional<QString> error, stack;
  } cases[] = {
      {base + 123, AppLogLevel::debug, "with micros", {}, {}},
      {base, AppLogLevel::error, "a\r\nb\n", QString("e\r\n"), QString("#0 x\n#1 y")},
      {base, AppLogLevel::info, "", {}, QString("only stack")},
      {-1, AppLogLevel::warning, "before 1970", {}, {}},
  };
  for (const auto& c : cases) {
    LogEntry e;
    e.localMicros = c.micros;
    e.level = c.level;
    e.label = "audio-route";
    e.message = c.message;
    e.error = c.error;
    e.stack = c.stack;
    EXPECT_EQ(e.lineSize(), e.formatLine().size() + 1) << e.formatLine().toStdString();
  }
}

TEST(LogEntryFormat, ParsingIsLenientButSkipsBrokenLines) {
  // Four fields and a readable time are required; the fraction is optional and a zone is accepted.
  // The line with WARN shows an older layout, whose leading parts up to the last bar are removed
  // so that only body remains.
  EXPECT_FALSE(LogEntry::tryParseLine("2025-03-14T09:05:07.250\tinfo\tapp"));
  EXPECT_FALSE(LogEntry::tryParseLine("yesterday\tinfo\tapp\ttext"));
  EXPECT_TRUE(LogEntry::tryParseLine("2025-03-14T09:05:07\tinfo\tapp\tno fraction"));
  EXPECT_TRUE(LogEntry::tryParseLine("2025-03-14T09:05:07.250Z\tinfo\tapp\twith zone"));
  auto old = LogEntry::tryParseLine("2025-03-14T09:05:07.250\tWARN\tapp\t[SoapClient] | 9:05:07 12ms | body");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->message, "body");
  EXPECT_EQ(old->level, AppLogLevel::warning);
}

TEST(LogLevels, ParseNames) {
  // Names are matched without regard to case or surrounding blanks, and an empty name counts as
  // info.
  const std::pair<const char*, AppLogLevel> cases[] = {
      {" Trace ", AppLogLevel::debug}, {"finest", AppLogLevel::debug}, {"WARN", AppLogLevel::warning},
      {"severe", AppLogLevel::error},  {"shout", AppLogLevel::error},  {"config", AppLogLevel::info},
      {"", AppLogLevel::info}};
  for (const auto& [text, level] : cases) EXPECT_EQ(parseAppLogLevel(text), level) << text;
}

TEST_F(AppLoggerTest, BurstOfInfoEntriesIsWrittenOnce500msAfterTheFirst) {
  // The loop moves the clock by 20 * 5 = 100 ms. Another 399 ms make 499 since the first entry,
  // and the last one reaches 500. Later entries do not restart the timer, otherwise a steady
  // stream could hold back the write for ever.
  for (int i = 0; i < 20; ++i) {
    logger->log("app", QString("entry %1").arg(i));
    clock.advance(5ms);
  }
  EXPECT_TRUE(mainFile().isEmpty());
  clock.advance(399ms);
  EXPECT_TRUE(mainFile().isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(mainFile().count('\n'), 20);
  EXPECT_EQ(logger->mainSink().writeJobs(), 1);
}

TEST_F(AppLoggerTest, WarningsAndErrorsAreWrittenAtOnceWithWhatIsPending) {
  // The clock never moves in this test, so the info line can reach the file only because the
  // warning takes it along.
  logger->log("app", "pending info");
  logger->log("app", "first", {}, AppLogLevel::warning);
  logger->error("app", "second", QString("oops"), std::nullopt);
  const QByteArray file = mainFile();
  EXPECT_EQ(file.count('\n'), 3) << file.toStdString();
  EXPECT_TRUE(file.contains("\terror\tapp\tsecond\\noops\n"));
}

// A logger over the test's folder whose first write stops in the folder
// look-up: it has taken its lines, and later writes wait behind it.
struct StalledFirstWrite {
  // The exchange lets just one call of the resolver stop; later calls return the folder directly.
  // The resolver captures this, so the object must stay where it was built. The logger is declared
  // last and therefore destroyed first, while the promises and the flag its file thread uses still
  // exist. release has to be called before that, or the file thread would stay blocked.
  StalledFirstWrite(Clock& clock, const QString& folder) {
    AppLoggerOptions options;
    options.clock = &clock;
    options.printToConsole = false;
    options.folderResolver = [this, folder] {
      if (first.exchange(false)) {
        entered.set_value();
        released.wait();
      }
      return std::optional<QString>(folder);
    };
    logger = std::make_unique<AppLogger>(std::move(options));
  }
  // Logs a warning and waits until its write has stopped.
  void stallWith(const QString& text) {
    logger->log("app", text, {}, AppLogLevel::warning);
    // A promise gives out its future only once, so this can be called once per object. The warning
    // level makes the write start without moving the clock.
    entered.get_future().wait();
  }
  void release() { releasing.set_value(); }

  std::promise<void> entered, releasing;
  std::shared_future<void> released = releasing.get_future().share();
  std::atomic<bool> first{true};
  std::unique_ptr<AppLogger> logger;
};

// Warnings that arrive while a write waits join its batch instead of queueing
// a write (and a buffer) each; none of them is lost.
TEST_F(AppLoggerTest, AFloodOfWarningsDuringAWriteJoinsOneBatch) {
  StalledFirstWrite stalled(clock, dir.path());
  AppLogger& local = *stalled.logger;
  stalled.stallWith("first");
  for (int i = 0; i < 10000; ++i) local.log("app", QString("flood %1").arg(i), {}, AppLogLevel::warning);
  // The whole flood has to be taken in while the first write still stands. If release came
  // earlier, the waiting write could pick up just part of it, and the number of jobs would no
  // longer be fixed at 2: the stopped write and one batch of 10000 lines.
  local.drain();
  stalled.release();
  local.flushBlocking();
  EXPECT_EQ(local.mainSink().writeJobs(), 2);
  const QByteArray file = readAll(mainPath());
  EXPECT_EQ(file.count('\n'), 10001);
  EXPECT_TRUE(file.endsWith("\twarning\tapp\tflood 9999\n"));
}

// A write still queued when the file is cleared writes nothing; what is
// logged after the clear reaches the new file.
TEST_F(AppLoggerTest, AnEntryLoggedAfterAClearIsKept) {
  StalledFirstWrite stalled(clock, dir.path());
  AppLogger& local = *stalled.logger;
  stalled.stallWith("before");
  local.log("app", "queued", {}, AppLogLevel::warning);
  local.drain();
  // The task starts running at this call, so the clear is under way before the next entry is
  // logged. It is not awaited until after release, because it cannot finish while the file thread
  // is stopped and the test would wait for itself.
  QCoro::Task<bool> clearing = local.clear();
  local.log("app", "after the clear", {}, AppLogLevel::warning);
  local.drain();
  stalled.release();
  EXPECT_TRUE(runTask(std::move(clearing)));
  local.flushBlocking();
  const QByteArray file = readAll(mainPath());
  EXPECT_TRUE(file.contains("\twarning\tapp\tafter the clear\n")) << file.toStdString();
  EXPECT_FALSE(file.contains("queued"));
}

// The timer that runs for an earlier batch does not cut a later one short.
TEST_F(AppLoggerTest, ABatchStartedAfterAnImmediateWriteWaitsItsOwn500ms) {
  logger->log("app", "first");
  clock.advance(100ms);
  logger->log("app", "warned", {}, AppLogLevel::warning);  // writes "first" with it
  clock.advance(100ms);
  logger->log("app", "later");
  logger->log("activation", "activated");
  clock.advance(300ms);  // the first entry's 500 ms are over; the later batch is 300 ms old
  EXPECT_EQ(mainFile().count('\n'), 2);
  EXPECT_EQ(logger->mainSink().writeJobs(), 1);
  // The later batch began at 200 ms, so it is 499 ms old here and due at 700 ms.
  clock.advance(199ms);
  EXPECT_EQ(mainFile().count('\n'), 2);
  clock.advance(1ms);
  EXPECT_EQ(mainFile().count('\n'), 4);
  EXPECT_EQ(logger->mainSink().writeJobs(), 2);
  // The activation file has a sink of its own, and mainFile waits only for the main one.
  logger->labelSink("activation")->waitForWrites();
  EXPECT_EQ(readAll(activationPath()).count('\n'), 1);
}

TEST_F(AppLoggerTest, PendingTextOf64KiCharactersIsWrittenAtOnce) {
  const QString chunk(1000, u'x');
  int entries = 0;
  // A line here is 23 characters of time, 4 of level, 3 of label, 3 tabs, 1000 of text and a line
  // feed, 1034 in all. 63 lines make 65142, still below 65536, and the 64th brings 66176 and
  // starts the write. The bound of 100 ends the loop if no write ever starts.
  while (logger->mainSink().writeJobs() == 0 && entries < 100) {
    logger->log("app", chunk);
    ++entries;
  }
  // Each line is the text plus about 40 characters of time, level and label.
  EXPECT_EQ(entries, 64);
  EXPECT_EQ(mainFile().count('\n'), 64);
}

TEST_F(AppLoggerTest, ActivationEntriesGoToBothFilesOthersOnlyToTheMainFile) {
  logger->log("activation", "activated");
  logger->log("log", "viewer opened");
  runTask(logger->flush());
  EXPECT_EQ(mainFile().count('\n'), 2);
  const QByteArray activation = readAll(activationPath());
  EXPECT_EQ(activation.count('\n'), 1);
  EXPECT_TRUE(activation.contains("\tactivation\tactivated"));
  EXPECT_EQ(runTask(logger->labelFilePaths()), QStringList{QDir::toNativeSeparators(activationPath())});
}

TEST_F(AppLoggerTest, SwitchedOffNothingReachesStoreOrFiles) {
  runTask(logger->setEnabled(false));
  EXPECT_EQ(prefs.getBool(AppLogger::kEnabledKey), false);
  // An error would be written at once if logging were on, and the second that follows would also
  // let a batch timer run out.
  logger->log("app", "hidden", {}, AppLogLevel::error);
  clock.advance(1s);
  EXPECT_EQ(logger->store().size(), 0u);
  EXPECT_TRUE(mainFile().isEmpty());
  // The new logger shares only the preferences and the folder with the old one, so the off state
  // must come from the stored value.
  makeLogger();
  logger->restoreEnabled();
  EXPECT_FALSE(logger->enabled());
}

TEST_F(AppLoggerTest, StoreKeepsTheNewest3000) {
  for (int i = 0; i <= 3000; ++i) logger->log("app", QString::number(i));
  const auto entries = logger->store().entries();
  ASSERT_EQ(entries.size(), 3000);
  EXPECT_EQ(entries.front().message, "1");
  EXPECT_EQ(entries.back().message, "3000");
}

QByteArray logLines(int count, int width, const char* prefix = "line") {
  QByteArray out;
  const QByteArray pad(width, 'p');
  for (int i = 0; i < count; ++i) {
    out += "2025-03-13T10:00:00.000\tinfo\tapp\t" + QByteArray(prefix) + QByteArray::number(i) + " " + pad + "\n";
    if (i % 7 == 0) out += "   \n";  // blank lines do not count
  }
  return out;
}

TEST_F(AppLoggerTest, StartUpCutsA6MiBFileToItsLast1000Lines) {
  const QByteArray big = logLines(60000, 100);
  ASSERT_GT(big.size(), 6 * 1024 * 1024);
  writeFile(mainPath(), big);
  runTask(logger->replayPersisted());

  const auto entries = logger->store().entries();
  ASSERT_EQ(entries.size(), 1000);
  EXPECT_TRUE(entries.front().message.startsWith("line59000 "));
  EXPECT_TRUE(entries.back().message.startsWith("line59999 "));

  QByteArray expected;
  // Rebuilds the expected file from the numbers in the lines: the 5 skipped characters are the tab
  // and the word line. Blank lines are left out, so the cut file is expected without them.
  for (const QByteArray& line : big.split('\n')) {
    if (!line.trimmed().isEmpty() && line.contains("\tline") &&
        line.mid(line.indexOf("\tline") + 5).split(' ').first().toInt() >= 59000)
      expected += line + "\n";
  }
  EXPECT_EQ(readAll(mainPath()), expected);
  // Replayed entries are not written again.
  logger->mainSink().waitForWrites();
  EXPECT_EQ(readAll(mainPath()), expected);
}

TEST_F(AppLoggerTest, SizeLimitsApplyOnlyAboveEachFilesMaximum) {
  const QByteArray main4MiB = logLines(30500, 100);
  const QByteArray activation = logLines(15000, 100, "act");
  ASSERT_GT(main4MiB.size(), 4 * 1024 * 1024);
  ASSERT_LT(main4MiB.size(), 5 * 1024 * 1024);
  ASSERT_GT(activation.size(), 1024 * 1024 + 512 * 1024);
  writeFile(mainPath(), main4MiB);
  writeFile(activationPath(), activation);
  runTask(logger->replayPersisted());
  // The store has room for 3000 entries, so 1000 shows that the main file gives its last 1000 and
  // the activation file adds none. The main file stays as it was, blank lines included, while the
  // activation file is over its smaller maximum and is cut.
  EXPECT_EQ(logger->store().size(), 1000u);
  EXPECT_EQ(readAll(mainPath()), main4MiB);
  EXPECT_EQ(readAll(activationPath()).count('\n'), 1000);
}

// While the persisted entries are put into the store, entries logged from
// other threads still reach the file; only what the replaying thread itself
// logs meanwhile (a store observer) stays out of it.
TEST_F(AppLoggerTest, EntriesFromOtherThreadsDuringTheReplayReachTheFile) {
  writeFile(mainPath(), logLines(20, 10));
  bool done = false;
  QObject::connect(&logger->store(), &LogStore::changed, [&] {
    // The connection has no receiver object, so this runs on whichever thread changed the store;
    // the thread check picks out the replay. done is set before anything is logged, because those
    // entries change the store again and would call this without end.
    if (done || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    done = true;
    std::thread other([&] { logger->log("app", "from another thread", {}, AppLogLevel::warning); });
    // Joining here makes sure that the other thread has logged before the replay can go on.
    other.join();
    logger->log("app", "noted by the observer", {}, AppLogLevel::warning);
  });
  runTask(logger->replayPersisted());
  ASSERT_TRUE(done);
  runTask(logger->flush());
  const QByteArray file = mainFile();
  EXPECT_TRUE(file.contains("\twarning\tapp\tfrom another thread\n"));
  EXPECT_FALSE(file.contains("noted by the observer"));
  // 20 replayed lines and the two new entries: the observer's own entry is kept out of the file
  // but not out of the store.
  EXPECT_EQ(logger->store().size(), 22u);
}

TEST_F(AppLoggerTest, SecretsNeverReachTheFile) {
  logger->log("activation", "SoapClient failed",
              "<CheckSsoToken><sessionId>S-123</sessionId><token>T-456</token><hash>H</hash></CheckSsoToken>");
  logger->log("app", "open", "https://host/?session=S-789&app=pelorin&provider=face token=T-1 password: hunter2");
  runTask(logger->flush());
  // The first entry goes to both files, so both are searched. Only the values are replaced, and an
  // ampersand ends a value, which is why the app parameter after the session survives.
  const QByteArray file = mainFile() + readAll(activationPath());
  for (const char* secret : {"S-123", "T-456", "S-789", "T-1", "hunter2"}) EXPECT_FALSE(file.contains(secret)) << secret;
  EXPECT_TRUE(file.contains("<sessionId>***</sessionId><token>***</token>"));
  EXPECT_TRUE(file.contains("?session=***&app=pelorin"));
}

TEST_F(AppLoggerTest, EntriesFromManyThreadsAllArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) logger->log("app", QString("t%1 %2").arg(t).arg(i));
    });
  }
  for (auto& thread : threads) thread.join();
  runTask(logger->flush());
  const auto entries = logger->store().entries();
  ASSERT_EQ(entries.size(), kThreads * kEach);
  std::vector<int> next(kThreads, 0);
  // Threads may interleave freely, but the numbers of each must rise without a gap. A message such
  // as t2 17 gives thread 2 and number 17. The 2000 entries fit into the store, so none is pushed
  // out.
  for (const auto& e : entries) {
    const QStringList parts = e.message.mid(1).split(' ');
    const int t = parts[0].toInt();
    EXPECT_EQ(parts[1].toInt(), next[t]++) << e.message.toStdString();
  }
  EXPECT_EQ(mainFile().count('\n'), kThreads * kEach);
}

// Code that runs inside the log (a store observer connected directly runs on
// the log's intake thread, the folder resolver on its file thread) may log and
// read the log again.
TEST_F(AppLoggerTest, LoggingFromInsideTheLogDoesNotDeadlock) {
  // The resolver is built before the logger exists, so it reaches it through this pointer. It is
  // set before the first entry is logged, and it is atomic because the resolver runs on another
  // thread.
  std::atomic<AppLogger*> self{nullptr};
  std::atomic<bool> resolved{false};
  AppLoggerOptions options;
  options.clock = &clock;
  options.printToConsole = false;
  const QString folder = dir.path();
  options.folderResolver = [&self, &resolved, folder] {
    if (!resolved.exchange(true)) self.load()->log("app", "resolving the folder");
    return std::optional<QString>(folder);
  };
  AppLogger local(std::move(options));
  self = &local;
  std::atomic<bool> echoed{false};
  std::atomic<size_t> seen{0};
  QObject::connect(&local.store(), &LogStore::changed, [&] {
    seen = local.store().size();
    // The echo changes the store too and calls this observer again; without the flag it would log
    // for ever. The blocking flush inside the observer is the hard case, since it is called on a
    // thread that the flush may depend on. A deadlock shows as a hanging test, not as a failed
    // check.
    if (!echoed.exchange(true)) {
      local.log("app", "echo", {}, AppLogLevel::warning);
      local.flushBlocking();
    }
  });
  local.log("app", "first", {}, AppLogLevel::error);
  runTask(local.flush());
  local.flushBlocking();
  QStringList messages;
  for (const auto& e : local.store().entries()) messages << e.message;
  EXPECT_EQ(messages.size(), 3) << messages.join(", ").toStdString();
  for (const char* m : {"first", "echo", "resolving the folder"}) EXPECT_TRUE(messages.contains(m)) << m;
  EXPECT_GE(seen.load(), 1u);
  const QByteArray file = readAll(mainPath());
  EXPECT_TRUE(file.contains("\terror\tapp\tfirst\n"));
  EXPECT_TRUE(file.contains("\twarning\tapp\techo\n"));
}

TEST(AppLogEntryPoints, ErrorsWithStackAndCrashTextsFromAnotherThreadReachTheStore) {
  testing_support::ensureCoreApp();
  std::thread other([] {
    appLogError(LogLabel::push, "register failed", QString("timeout token=abc"), "#0 main\n#1 run");
    appLogCrash("  boom at start  ");
    appLogCrash("   ");
  });
  other.join();
  const auto entries = appLogger().store().entries();
  // This logger is shared by the whole process and may already hold other entries, so the checks
  // count from the end. The blank crash text adds no entry; otherwise it would be the last one.
  ASSERT_GE(entries.size(), 2);
  const LogEntry& error = entries[entries.size() - 2];
  EXPECT_EQ(error.level, AppLogLevel::error);
  EXPECT_EQ(error.label, "push");
  EXPECT_EQ(error.text(), "register failed\ntimeout token=***\n#0 main\n#1 run");
  const LogEntry& crash = entries.back();
  EXPECT_EQ(crash.level, AppLogLevel::error);
  EXPECT_EQ(crash.label, "app");
  EXPECT_EQ(crash.message, "boom at start");
}

TEST(LogRedaction, ExtendedNamesAndQuotedForms) {
  // The name has to be added before the first redaction that should know it. It then matches with
  // a namespace prefix as well, as in a:PipeToken.
  addLogSecretElementNames({"PipeToken"});
  // A name counts only as a whole word, so pin_failed_count stays although Pin: 12 is masked. A
  // bare value runs to the next blank or comma, so a=b:c disappears completely, and a quoted one
  // runs to its closing quote. The last case has no closing quote and ends in a backslash:
  // everything up to the end of the text is masked.
  const std::pair<QString, QString> cases[] = {
      {"<a:PipeToken>abc</a:PipeToken>", "<a:PipeToken>***</a:PipeToken>"},
      {R"({"token":"abc","id":"7"})", R"({"token":"***","id":"7"})"},
      {"key=pelorin_ss, valueLen=44", "key=pelorin_ss, valueLen=44"},
      {"pin_failed_count=3", "pin_failed_count=3"},
      {"<Empty/> <password></password>", "<Empty/> <password>***</password>"},
      {"no secrets here", "no secrets here"},
      {"token=a=b:c password=x id=1 Pin: 12", "token=*** password=*** id=1 Pin: ***"},
      // Blanks before the sign.
      {"password = x, token : y", "password = ***, token : ***"},
      {R"({"password" : "x", "id" : "7"})", R"({"password" : "***", "id" : "7"})"},
      {"login\tpassword\t=\thunter2", "login\tpassword\t=\t***"},
      // An escaped quote does not end a quoted value.
      {R"({"password":"hun\"ter2","id":"7"})", R"({"password":"***","id":"7"})"},
      {R"(token='it\'s' id=1)", R"(token='***' id=1)"},
      {R"({"token":"ends in \\","id":"7"})", R"({"token":"***","id":"7"})"},
      {R"({"token":"open \)", R"({"token":"***)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redactLogText(in), out) << in.toStdString();
}

}  // namespace
