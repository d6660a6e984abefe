#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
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
