// Temporary files of bytes in memory: one per upload id and run while it
// exists, a new name once it went, the failure without bytes, and the
// extension rule with the name's case kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_tiles/file_cache_helper.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {

class FileCacheHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    ASSERT_TRUE(temp.isValid());
    qputenv("TMPDIR", temp.path().toUtf8());
    LegacyServiceLocator::reset();
    LegacyServiceLocator::registerSingleton<Clock>(clock);
  }
  void TearDown() override { LegacyServiceLocator::reset(); }
  QString write(const QByteArray& bytes, const QString& type, const QString& name, qint64 uploadId) {
    return testing_support::runTask(FileCacheHelper::writeBytesToTemp(bytes, type, name, uploadId));
  }

  QTemporaryDir temp;
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>();
};

TEST_F(FileCacheHelperTest, OneFilePerUploadWhileItExistsAndANewNameAfterItWent) {
  const QString first = write("%PDF-1", "application/pdf", "Report.PDF", 501);
  const QString stamp = QString::number(clock->nowMicros());
  EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("tt-501-%1.PDF").arg(stamp));
  // In the decrypted files' folder, which quitting, signing out and the next start empty.
  EXPECT_TRUE(first.startsWith(QDir(temp.path()).canonicalPath() + "/pelorin_chat/hv_files/run-")) << first.toStdString();
  QFile written(first);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), "%PDF-1");

  clock->advance(std::chrono::milliseconds(5));
  EXPECT_EQ(write("other bytes", "application/pdf", "Report.PDF", 501), first);  // remembered
  EXPECT_EQ(write({}, "application/pdf", "Report.PDF", 501), first);  // no bytes needed then

  QFile::remove(first);
  const QString second = write("%PDF-2", "application/pdf", "Report.PDF", 501);
  EXPECT_NE(second, first);
  EXPECT_TRUE(QFileInfo(second).isFile());
}

TEST_F(FileCacheHelperTest, EmptyBytesWithoutARememberedFileFail) {
  try {
    write({}, "video/mp4", "clip.mp4", 502);
    FAIL() << "no failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "no RAM bytes for uploadId=502 (large file)");
  }
}

TEST_F(FileCacheHelperTest, ExtensionsByTheCachesRuleWithTheNamesCase) {
  const std::vector<std::tuple<qint64, const char*, const char*, const char*>> cases = {
      {511, "image/png", "", ".png"},
      {512, "application/octet-stream", "Photo.JPG", ".JPG"},
      {513, "text/plain", "notes", ".txt"},
      {514, "application/octet-stream", "Setup.EXE", ".bin"},  // never a program's extension
      {515, "application/pdf", "..\\..\\x\\Plan.Pdf", ".Pdf"},
      {516, "application/json", "data.JSON", ".bin"},
  };
  for (const auto& [id, type, name, ext] : cases) {
    const QString file = write("x", type, name, id);
    EXPECT_TRUE(file.endsWith(QStringLiteral("-%1%2").arg(clock->nowMicros()).arg(ext))) << name << " " << file.toStdString();
    EXPECT_FALSE(QFileInfo(file).fileName().contains('\\'));
  }
}

}  // namespace
}  // namespace app
