// Waiting for a download on the fake clock (progress every minute against the
// 120 s stall, a stall, an earlier error not retried) and the openable copy
// over real files (report-42.pdf and its reuse, photo-7.jpg, file-7, a failing
// copy falling back to the bytes in memory, then to the prepared file).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_actions/file_preparation.h"
#include "ui/file_actions/test/fake_downloads.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Carries the result of a wait that may still be running. The state stays nullopt until the
// coroutine finishes, so a test can tell "still waiting" from any answer, an error included. The
// test and the coroutine share it through a shared_ptr.
struct Outcome {
  std::optional<DownloadedFileState> state;
};
// Runs beside the test: a QCoro task starts at once and runs on after its Task object is dropped.
// The meta and the outcome are therefore taken by value, while the downloads and the clock must
// outlive the wait.
QCoro::Task<> waitInto(TileDownloads& d, Clock& c, FileMessageMeta meta, std::shared_ptr<Outcome> out) {
  QCoro::Task<DownloadedFileState> waiting = waitFileReady(d, c, meta);
  out->state = co_await waiting;
}

// Several passes, because handling one event can post another, such as a coroutine resumed from a
// queued call.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(DownloadWait, ProgressEveryMinuteNeverTimesOutAStallDoes) {
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  auto out = std::make_shared<Outcome>();
  waitInto(downloads, clock, metaOf(1, "a.pdf", "application/pdf"), out);
  settle();
  // With no state stored for upload 1, the wait itself asked for the load, once.
  EXPECT_EQ(downloads.loads, QList<qint64>{1});
  // Five minutes in total, far beyond 120 s, but with never more than 60 s between two reports.
  for (int minute = 1; minute <= 5; ++minute) {
    clock.advance(60s);
    downloads.set(1, DownloadedFileLoading{minute * 1000, 10000});
  }
  // 119 s after the last report and 419 s after the start: one second short of a stall, so the
  // limit counts from the last report and not from the beginning.
  clock.advance(119s);
  settle();
  EXPECT_FALSE(out->state);
  downloads.set(1, DownloadedFileReady{QByteArray("pdf"), "application/pdf", std::nullopt, {}, {}});
  settle();
  ASSERT_TRUE(out->state);
  EXPECT_TRUE(std::holds_alternative<DownloadedFileReady>(*out->state));
  // A finished wait takes its listener away; one left behind would be called for later reports.
  EXPECT_TRUE(downloads.listeners.isEmpty());

  // A stall: one report, then 120 s of nothing. A later report counts no more.
  auto stalled = std::make_shared<Outcome>();
  waitInto(downloads, clock, metaOf(2, "b.pdf", "application/pdf"), stalled);
  downloads.set(2, DownloadedFileLoading{10, 100});
  // One second before the limit, counted from the report of upload 2.
  clock.advance(119s);
  settle();
  EXPECT_FALSE(stalled->state);
  // Another file's progress does not keep this wait alive.
  downloads.set(3, DownloadedFileLoading{5, 100});
  // Reaches 120 s since upload 2 last reported. Had the report of upload 3 restarted the count,
  // only 1 s would have passed and the wait would go on.
  clock.advance(1s);
  settle();
  ASSERT_TRUE(stalled->state);
  ASSERT_TRUE(std::holds_alternative<DownloadedFileError>(*stalled->state));
  EXPECT_EQ(std::get<DownloadedFileError>(*stalled->state).message, "timeout");
  // The download becoming ready after the timeout must not overwrite the outcome already given.
  downloads.set(2, DownloadedFileReady{});
  EXPECT_EQ(std::get<DownloadedFileError>(*stalled->state).message, "timeout");
}

TEST(DownloadWait, AnEarlierErrorIsReturnedWithoutALoad) {
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  // The error is stored before the wait begins, so the wait finds an answer instead of having to
  // listen for one.
  downloads.states.insert(4, DownloadedFileError{"HTTP 404"});
  const DownloadedFileState state =
      testing_support::runTask(waitFileReady(downloads, clock, metaOf(4, "x", "text/plain")));
  EXPECT_EQ(std::get<DownloadedFileError>(state).message, "HTTP 404");
  EXPECT_TRUE(downloads.loads.isEmpty());
}

// Uses two folders: src holds the prepared file and temp receives the named copies, so a returned
// path shows whether a copy was made or the source handed back.
class OpenableCopy : public ::testing::Test {
 protected:
  OpenableCopy() {
    ports.tempFolder = temp.path();
    source = src.filePath("cached.bin");
    // Ten bytes; the reuse test depends on this length.
    write(source, "0123456789");
  }
  // WriteOnly truncates, so a shorter text replaces the whole file. The file is flushed and closed
  // when f goes out of scope.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  // A file that can't be opened reads as empty, so a missing copy fails the comparison of its
  // contents.
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString copy(const PreparedFile& p, const FileMessageMeta& meta) {
    return testing_support::runTask(ensureOpenableFile(ports, p, meta));
  }
  QTemporaryDir temp, src;
  FilePreparationPorts ports;
  QString source;
};

TEST_F(OpenableCopy, NamedCopiesAreMadeAndReusedWhileTheirLengthMatches) {
  const PreparedFile pdf{source, "application/pdf", {}};
  const QString first = copy(pdf, metaOf(42, "report.PDF", "application/pdf"));
  // The upload id goes between the stem and the lowercased extension: report.PDF with id 42 gives
  // report-42.pdf.
  EXPECT_EQ(first, temp.filePath("report-42.pdf"));
  EXPECT_EQ(read(first), "0123456789");
  // Same length: reused as it is (a marker byte shows no copy was made).
  write(first, "X123456789");
  EXPECT_EQ(copy(pdf, metaOf(42, "report.PDF", "application/pdf")), first);
  EXPECT_EQ(read(first), "X123456789");
  // Another length: copied again.
  write(first, "short");
  // "short" has 5 bytes against the 10 of the source, so the old copy is not trusted and is
  // overwritten.
  copy(pdf, metaOf(42, "report.PDF", "application/pdf"));
  EXPECT_EQ(read(first), "0123456789");

  // A name without an extension gets one from the type (image/jpeg gives jpg). With an empty name
  // the stem becomes "file", and an unknown type adds no extension.
  EXPECT_EQ(copy({source, "image/jpeg", {}}, metaOf(7, "photo", "image/jpeg")), temp.filePath("photo-7.jpg"));
  EXPECT_EQ(copy({source, "application/x-unknown", {}}, metaOf(7, "", "application/x-unknown")),
            temp.filePath("file-7"));
}

TEST_F(OpenableCopy, AFailedCopyWritesTheBytesInMemoryElseHandsBackThePreparedFile) {
  // Never created, so copying from it fails.
  const QString missing = src.filePath("gone.bin");
  EXPECT_EQ(copy({missing, "text/plain", "from memory"}, metaOf(8, "n.txt", "text/plain")), temp.filePath("n-8.txt"));
  EXPECT_EQ(read(temp.filePath("n-8.txt")), "from memory");
  // Without bytes in memory there is nothing to write, and the caller gets the prepared path back
  // even though no file is there.
  EXPECT_EQ(copy({missing, "text/plain", {}}, metaOf(9, "m.txt", "text/plain")), missing);
}

TEST_F(OpenableCopy, BytesForPrintingFromMemoryOrDiskAndNoneSilently) {
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  ports.downloads = &downloads;
  ports.clock = &clock;
  QStringList snackbars;
  ports.snackbar = [&snackbars](QWidget*, const QString& t) { snackbars << t; };
  // Upload 1 has both bytes and a path, with different contents, so the result tells which was
  // used. Upload 2 has only the path.
  downloads.states.insert(1, DownloadedFileReady{"in memory", "application/pdf", source, {}, {}});
  downloads.states.insert(2, DownloadedFileReady{{}, "application/pdf", source, {}, {}});
  downloads.states.insert(3, DownloadedFileError{"HTTP 404"});
  EXPECT_EQ(testing_support::runTask(loadMessageFileBytes(ports, metaOf(1, "a.pdf", "application/pdf"))), "in memory");
  EXPECT_EQ(testing_support::runTask(loadMessageFileBytes(ports, metaOf(2, "a.pdf", "application/pdf"))), "0123456789");
  EXPECT_FALSE(testing_support::runTask(loadMessageFileBytes(ports, metaOf(3, "a.pdf", "application/pdf"))));
  // The snackbar port is connected, so an empty list means the error of upload 3 was really kept
  // silent.
  EXPECT_TRUE(snackbars.isEmpty());
  EXPECT_TRUE(downloads.loads.isEmpty());
}

TEST(OpenMimeType, ByExtensionElseThePreparedType) {
  EXPECT_EQ(openMimeType("/t/a.pdf", "application/octet-stream"), "application/pdf");
  EXPECT_EQ(openMimeType("/t/file-7", "image/png"), "image/png");
  // Neither the name nor application/octet-stream says what the file is, so the result is empty
  // rather than the generic type.
  EXPECT_EQ(openMimeType("/t/file-7", "application/octet-stream"), "");
}

}  // namespace
}  // namespace app
