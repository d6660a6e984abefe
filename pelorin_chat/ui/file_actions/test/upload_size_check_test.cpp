// The upload size check over real files in a temporary folder: empty and
// missing files, exactly the limit, one byte more, no limit; the sizes of
// the too-large message in formatBytes.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "testing/qt_test_support.h"
#include "ui/file_actions/upload_size_check.h"

namespace app {
namespace {

// One error sheet as the check asked for it. The fixture writes files of an exact size, hands the
// check a chosen limit through its ports and records the sheets and how often the limit was asked
// for, so a test can compare the answer with what the user would have seen.
struct Sheet {
  QString title, message;
};

class UploadSizeCheckTest : public ::testing::Test {
 protected:
  QString file(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return path;
  }
  UploadSizeCheckPorts ports(std::optional<qint64> limit) {
    UploadSizeCheckPorts p;
    // Counts each request, so that a test can tell when the check decided without the limit.
    p.uploadMaxBytes = [this, limit]() -> QCoro::Task<std::optional<qint64>> {
      ++limitAsked;
      co_return limit;
    };
    p.showError = [this](QWidget*, const QString& title, const QString& message) { sheets.push_back({title, message}); };
    return p;
  }
  QTemporaryDir dir;
  QWidget screen;
  std::vector<Sheet> sheets;
  int limitAsked = 0;
};

TEST_F(UploadSizeCheckTest, RefusesEmptyMissingAndTooLargeFilesWithTheirSheets) {
  struct Case {
    const char* name;
    qint64 size;  // -1: no file at the path
    std::optional<qint64> limit;
    bool fits;
    const char* title;  // nullptr: no sheet
    const char* message;
  };
  // The limit itself is still allowed: 1024 bytes pass against 1024, and 1025 are refused. The
  // message names the limit, 1024 bytes as 1.0 KB, not the size of the file.
  const Case cases[] = {
      {"empty.bin", 0, 1024, false, "File is empty or unavailable", nullptr},
      {"missing.bin", -1, 1024, false, "File is empty or unavailable", nullptr},
      {"exact.bin", 1024, 1024, true, nullptr, nullptr},
      {"over.bin", 1025, 1024, false, "File too large", "Maximum file size is 1.0 KB"},
      {"nolimit.bin", 5000, std::nullopt, true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    sheets.clear();
    const QString path = c.size < 0 ? dir.filePath(c.name) : file(c.name, c.size);
    const bool fits = testing_support::runTask(ensureFileFitsLimit(&screen, ports(c.limit), path));
    EXPECT_EQ(fits, c.fits) << c.name;
    // Stops here on a wrong count, since the lines below read the first sheet.
    ASSERT_EQ(sheets.size(), c.title ? 1u : 0u) << c.name;
    if (c.title) {
      EXPECT_EQ(sheets[0].title, c.title) << c.name;
    }
    // A null message only means that its text is not compared; the sheet itself is still expected.
    if (c.message) {
      EXPECT_EQ(sheets[0].message, c.message) << c.name;
    }
  }
}

TEST_F(UploadSizeCheckTest, AnEmptyFileDoesNotAskForTheLimitAndAGoneScreenGetsNoSheet) {
  // Size 0 is refused whatever the limit is, so asking for it would be a wasted request.
  EXPECT_FALSE(testing_support::runTask(ensureSizeFitsLimit(&screen, ports(10), 0, QStringLiteral("a"))));
  EXPECT_EQ(limitAsked, 0);
  auto* gone = new QWidget;
  // 11 bytes against a limit of 10, so the file is refused for its size.
  QCoro::Task<bool> checking = ensureSizeFitsLimit(gone, ports(10), 11, QStringLiteral("b"));
  delete gone;
  // Drops anything shown while the screen still existed; only sheets after its deletion count.
  sheets.clear();
  // The answer is still no: losing the screen must not let the file through.
  EXPECT_FALSE(testing_support::runTask(std::move(checking)));
  EXPECT_TRUE(sheets.empty());
}

}  // namespace
}  // namespace app
