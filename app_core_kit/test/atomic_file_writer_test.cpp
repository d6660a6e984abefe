#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/file_replace.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

// Gives its pieces in order; throws instead of the piece at `failAt`.
class ListText : public FileText {
 public:
  explicit ListText(std::vector<std::string> pieces, int failAt = -1) : _pieces(std::move(pieces)), _failAt(failAt) {}
  std::optional<std::string_view> next() override {
    if (_next == _failAt) throw std::runtime_error("encoding failed");
    if (_next == int(_pieces.size())) return std::nullopt;
    return std::string_view(_pieces[size_t(_next++)]);
  }

 private:
  std::vector<std::string> _pieces;
  int _failAt;
  int _next = 0;
};

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class AtomicFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    path = QDir(dir.path()).filePath("state.json");
    AtomicFileWriter::writeNow(path, "previous");
  }
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }

  QTemporaryDir dir;
  QString path;
  AtomicFileWriter writer;
};

}  // namespace

TEST_F(AtomicFileWriterTest, PiecesReplaceTheFileInOrderAndKeepItsPermissions) {
  ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
  // One piece larger than the write-back step, and an empty one.
  const std::string big(3 * 1024 * 1024 + 17, 'x');
  runTask(writer.write(path, std::make_shared<ListText>(std::vector<std::string>{"[", big, "", "]"})));
  EXPECT_TRUE(contentOf(path) == QByteArray::fromStdString("[" + big + "]"));
  // Owner, group and other bits (the "user" ones repeat the owner's for the current user).
  EXPECT_EQ(QFile::permissions(path) & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
  EXPECT_EQ(files(), QStringList{"state.json"});

  runTask(writer.write(path, QByteArray("bytes")));
  EXPECT_EQ(contentOf(path), "bytes");
  AtomicFileWriter::writeNow(QDir(dir.path()).filePath("sub/new.json"), "made with its folder");
  EXPECT_EQ(contentOf(QDir(dir.path()).filePath("sub/new.json")), "made with its folder");
}

TEST_F(AtomicFileWriterTest, FailingTextIsPassedOnAndLeavesThePreviousFileAlone) {
  EXPECT_THROW(runTask(writer.write(path, std::make_shared<ListText>(std::vector<std::string>{"[", "1"}, 1))),
               std::runtime_error);
  ListText failing({"a", "b", "c"}, 2);
  EXPECT_THROW(AtomicFileWriter::writeNow(path, failing), std::runtime_error);
  EXPECT_EQ(contentOf(path), "previous");
  EXPECT_EQ(files(), QStringList{"state.json"});
}

TEST_F(AtomicFileWriterTest, UnwritablePlaceIsAFileWriteError) {
  // The folder of the target is a plain file.
  const QString below = path + "/inner.json";
  EXPECT_THROW(runTask(writer.write(below, QByteArray("x"))), FileWriteError);
  EXPECT_EQ(contentOf(path), "previous");
}

namespace {

// Records the replace steps (and the thread and target content at each),
// running the platform's own; a folder flush can be made to fail.
struct RecordedStep {
  std::string name;
  std::string path;
  QThread* thread;
  QByteArray targetContent;
};
std::vector<RecordedStep> recorded;
QString recordedTarget;
int folderFlushError = 0;

class RecordingReplaceSteps {
 public:
  RecordingReplaceSteps() {
    real = fileReplaceSteps();
    recorded.clear();
    folderFlushError = 0;
    fileReplaceSteps() = FileReplaceSteps{flushFile, move, flushFolder};
  }
  ~RecordingReplaceSteps() { fileReplaceSteps() = real; }

 private:
  static void note(const char* name, const std::string& path) {
    recorded.push_back({name, path, QThread::currentThread(), contentOf(recordedTarget)});
  }
  static int flushFile(const std::string& path) {
    note("flushFile", path);
    return real.flushFile(path);
  }
  static int move(const std::string& from, const std::string& to) {
    const int error = real.move(from, to);
    note("move", to);
    return error;
  }
  static int flushFolder(const std::string& folder) {
    note("flushFolder", folder);
    return folderFlushError != 0 ? folderFlushError : real.flushFolder(folder);
  }
  static inline FileReplaceSteps real;
};

}  // namespace

// A power cut soon after a save must not bring back the replaced file: the
// folder is flushed once the new file is in place, on the writer's worker.
TEST_F(AtomicFileWriterTest, FolderIsFlushedAfterTheNewFileIsInPlaceOffTheCallingThread) {
  RecordingReplaceSteps steps;
  recordedTarget = path;
  runTask(writer.write(path, QByteArray("saved")));
  std::vector<std::string> order;
  for (const RecordedStep& step : recorded) order.push_back(step.name);
  EXPECT_EQ(order, (std::vector<std::string>{"move", "flushFolder"}));
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].path, QFile::encodeName(dir.path()).toStdString());
  EXPECT_EQ(recorded[1].targetContent, "saved");
  EXPECT_NE(recorded[1].thread, QThread::currentThread());

  // The synchronous write (start-up, crash paths) flushes the folder too.
  recorded.clear();
  AtomicFileWriter::writeNow(path, "now");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1].name, "flushFolder");
  EXPECT_EQ(recorded[1].targetContent, "now");
}

namespace {

// One piece, given only once the test lets it go: holds the writer's worker
// inside a write while later writes of the path pile up.
class HeldText : public FileText {
 public:
  HeldText(std::promise<void>& started, std::shared_future<void> release)
      : _started(started), _release(std::move(release)) {}
  std::optional<std::string_view> next() override {
    if (_done) return std::nullopt;
    _started.set_value();
    _release.wait();
    _done = true;
    return std::string_view("held");
  }

 private:
  std::promise<void>& _started;
  std::shared_future<void> _release;
  bool _done = false;
};

}  // namespace

// A write that need not survive a power cut is put in place without the
// folder's flush; coalesced with one that must, the text written is flushed.
TEST_F(AtomicFileWriterTest, UnflushedWritesSkipTheFlushUnlessACoalescedWriteAskedForIt) {
  RecordingReplaceSteps steps;
  recordedTarget = path;
  std::promise<void> started, release;
  QCoro::Task<> held = writer.write(path, std::make_shared<HeldText>(started, release.get_future().share()),
                                    AtomicFileWriter::Durability::replacedOnly);
  started.get_future().wait();
  QCoro::Task<> flushed = writer.write(path, QByteArray("flushed"));
  QCoro::Task<> newest = writer.write(path, QByteArray("newest"), AtomicFileWriter::Durability::replacedOnly);
  release.set_value();
  runTask(std::move(held));
  runTask(std::move(flushed));
  runTask(std::move(newest));
  std::vector<std::string> order;
  for (const RecordedStep& step : recorded) order.push_back(step.name);
  EXPECT_EQ(order, (std::vector<std::string>{"move", "move", "flushFolder"}));
  EXPECT_EQ(contentOf(path), "newest");
  EXPECT_EQ(files(), QStringList{"state.json"});
}

TEST_F(AtomicFileWriterTest, FailedFolderFlushIsAFileWriteErrorWithTheNewFileInPlace) {
  RecordingReplaceSteps steps;
  recordedTarget = path;
  folderFlushError = EIO;
  EXPECT_THROW(runTask(writer.write(path, QByteArray("unsure"))), FileWriteError);
  EXPECT_THROW(AtomicFileWriter::writeNow(path, "unsure now"), FileWriteError);
  EXPECT_EQ(contentOf(path), "unsure now");
  EXPECT_EQ(files(), QStringList{"state.json"});
}
