// The decrypted files' folder: what an earlier run left is deleted at the
// first use, emptying removes this run's copies; opening a decrypted
// container puts its openable copy there, not in the temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "data/file_transfer/decrypted_files_dir.h"
#include "ui/file_actions/message_file_actions.h"
#include "ui/file_actions/test/fake_downloads.h"

namespace app {
namespace {

// Creates missing parent folders too, so tests can name nested paths directly. The content is 5
// bytes long, the size the link's file states further down.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("plain");
}

// The leftovers must exist before decryptedFilesRunDir is first called, since that call does the
// sweep.
TEST(DecryptedFilesDir, AnEarlierRunsCopiesGoAtFirstUseThisRunsAtEmptying) {
  QTemporaryDir root;
  touch(root.filePath("hv_files/run-1/secret.pdf"));  // a crashed run's copy
  touch(root.filePath("hv_files/stray.txt"));
  touch(root.filePath("other.txt"));                  // outside: untouched
  const QString dir = decryptedFilesRunDir(root.path());
  EXPECT_TRUE(dir.startsWith(root.filePath("hv_files/run-")));
  // Exactly one entry may remain, the new run's folder: this shows both that run-1 and the stray
  // file are gone and that the folder was really created.
  EXPECT_EQ(QDir(root.filePath("hv_files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(dir).fileName()});
  EXPECT_TRUE(QFile::exists(root.filePath("other.txt")));

  touch(dir + "/mine.pdf");
  EXPECT_EQ(decryptedFilesRunDir(root.path()), dir);  // later uses keep this run's copies
  EXPECT_TRUE(QFile::exists(dir + "/mine.pdf"));
  emptyDecryptedFilesOfRun(root.path());
  EXPECT_FALSE(QFile::exists(dir + "/mine.pdf"));
}

// A link that holds a decrypted copy for whatever id is asked, so opening takes the cached route.
class CachedLink : public HvFileLink {
 public:
  bool hasPairingToken() const override { return true; }
  bool isRunning() const override { return true; }
  QCoro::Task<bool> launchApp() override { co_return true; }
  QCoro::Task<> showWindow() override { co_return; }
  std::optional<HvDecryptedFile> cachedFileDecrypt(qint64) const override { return file; }
  QCoro::Task<HvDecryptedFile> decryptFile(QString, qint64) override { co_return file; }
  HvDecryptedFile file;
};

// Three separate folders show where the copy lands. The container plan.pdf.hvf with upload 12 is
// decrypted as plan.pdf, and its openable copy is named plan-12.pdf.
TEST(DecryptedFilesDir, TheOpenableCopyOfADecryptedContainerGoesThere) {
  QTemporaryDir temp, decrypted, companion;
  touch(companion.filePath("plan.pdf"));
  CachedLink link;
  link.file = {companion.filePath("plan.pdf"), "plan.pdf", "application/pdf", 5};
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  FileActionPorts ports;
  ports.prep.downloads = &downloads;
  ports.prep.clock = &clock;
  ports.prep.hv = &link;
  ports.prep.tempFolder = temp.path();
  ports.prep.decryptedFolder = decrypted.path();
  QStringList opened;
  // Records the path instead of starting a viewer, and reports success so that no error handling
  // joins in.
  ports.openWithSystem = [&opened](const QString& path, const QString&) {
    opened << path;
    return kit::OpenFileResult{kit::OpenFileStatus::done, {}};
  };
  QWidget screen;
  testing_support::runTask(openFileFromMeta(&screen, ports, metaOf(12, "plan.pdf.hvf", "application/octet-stream")));
  EXPECT_EQ(opened, QStringList{decrypted.filePath("plan-12.pdf")});
  EXPECT_TRUE(QDir(temp.path()).isEmpty());
  // The link's cached copy is enough, so the container itself is not downloaded.
  EXPECT_TRUE(downloads.loads.isEmpty());
}

}  // namespace
}  // namespace app
