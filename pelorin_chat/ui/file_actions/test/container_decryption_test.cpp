// Container decryption against a fake companion link over real files: a
// cached copy without token or download, no token, a cached plaintext copy
// downloaded again once, a file that is no container after that, the 16 MiB
// seed limit and one byte more, and a locked companion brought forward.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_actions/file_preparation.h"
#include "ui/file_actions/test/fake_downloads.h"

namespace app {
namespace {

class FakeLink : public HvFileLink {
 public:
  bool hasPairingToken() const override { return token; }
  bool isRunning() const override { return running; }
  QCoro::Task<bool> launchApp() override {
    ++launches;
    co_return true;
  }
  QCoro::Task<> showWindow() override {
    ++windowShown;
    co_return;
  }
  std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 id) const override {
    return cached.contains(id) ? std::optional(cached.value(id)) : std::nullopt;
  }
  QCoro::Task<HvDecryptedFile> decryptFile(QString path, qint64 uploadId) override {
    decrypted << path;
    if (failWith) throw *failWith;
    const QString out = folder + QStringLiteral("/plain-%1.pdf").arg(uploadId);
    QFile f(out);
    f.open(QIODevice::WriteOnly);
    f.resize(plainSize);
    co_return HvDecryptedFile{out, "plan.pdf", "application/pdf", plainSize};
  }
  bool token = true, running = true;
  QHash<qint64, HvDecryptedFile> cached;
  QStringList decrypted;
  std::optional<HvIpcError> failWith;
  qint64 plainSize = 100;
  QString folder;
  int launches = 0, windowShown = 0;
};

class ContainerDecryption : public ::testing::Test {
 protected:
  ContainerDecryption() {
    link.folder = plain.path();
    ports.downloads = &downloads;
    ports.clock = &clock;
    ports.hv = &link;
    ports.snackbar = [this](QWidget*, const QString& t) { snackbars << t; };
    ports.hvErrorText = [](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const HvIpcError& x) {
        return x.code() == "locked" ? QStringLiteral("Unlock the companion app") : x.message();
      } catch (...) {
        return QStringLiteral("other");
      }
    };
    ports.seedFromMemory = [this](qint64 id, QByteArray bytes, QString, QString) -> QCoro::Task<> {
      return recordSeed(id, bytes.size());
    };
  }
  QCoro::Task<> recordSeed(qint64 id, qint64 size) {
    seeds << QStringLiteral("%1:%2").arg(id).arg(size);
    co_return;
  }
  // A ready download whose file starts with the given bytes.
  void readyFile(qint64 id, const QByteArray& head) {
    const QString path = cache.filePath(QString::number(id) + "-" + QString::number(++files));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(head + QByteArray(60, 'c'));
    downloads.set(id, DownloadedFileReady{{}, "application/octet-stream", path, {}, {}});
  }
  std::optional<FileMessageMeta> decrypt(qint64 id, bool showErrors = true) {
    return testing_support::runTask(ensureHvfDecrypted(&screen, ports, metaOf(id, "plan.pdf.hvf", "application/octet-stream"),
                                                       showErrors, false));
  }

  QWidget screen;
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  FakeLink link;
  QTemporaryDir cache, plain;
  FilePreparationPorts ports;
  QStringList snackbars, seeds;
  int files = 0;
};

TEST_F(ContainerDecryption, ACachedCopyNeedsNeitherTokenNorDownload) {
  link.token = false;
  link.cached.insert(5, {"/p/plan.pdf", "plan.pdf", "application/pdf", 10});
  const std::optional<FileMessageMeta> meta = decrypt(5);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->filename, "plan.pdf");
  EXPECT_EQ(meta->localPath, "/p/plan.pdf");
  EXPECT_EQ(meta->uploadId, 5);
  EXPECT_TRUE(downloads.loads.isEmpty());

  // Without a cached copy and without a token: none, silently.
  EXPECT_FALSE(decrypt(6));
  EXPECT_TRUE(snackbars.isEmpty());
  EXPECT_TRUE(downloads.loads.isEmpty());
  // Not a container name, or no link: none.
  ports.hv = nullptr;
  link.token = true;
  EXPECT_FALSE(decrypt(5));
}

TEST_F(ContainerDecryption, APlaintextCacheIsDownloadedAgainOnceThenRefused) {
  readyFile(7, "%PDF");  // the cache holds plaintext
  downloads.onLoad = [this](qint64 id) { readyFile(id, "HVF1"); };
  ASSERT_TRUE(decrypt(7));
  EXPECT_EQ(downloads.invalidated, QList<qint64>{7});
  ASSERT_EQ(link.decrypted.size(), 1);

  // Still plaintext after the one download: the link's bad_request text, no decryption.
  link.decrypted.clear();
  downloads.invalidated.clear();
  readyFile(8, "%PDF");
  downloads.onLoad = [this](qint64 id) { readyFile(id, "%PDF"); };
  EXPECT_FALSE(decrypt(8));
  EXPECT_EQ(downloads.invalidated, QList<qint64>{8});
  EXPECT_TRUE(link.decrypted.isEmpty());
  EXPECT_EQ(snackbars, QStringList{"cannot decrypt: Not a .hvf file"});
}

TEST_F(ContainerDecryption, CopiesUpTo16MiBAreShownFromMemory) {
  for (const qint64 size : {kMaxSeededDecryptBytes, kMaxSeededDecryptBytes + 1, qint64(0)}) {
    seeds.clear();
    link.plainSize = size;
    readyFile(9, "HVF1");
    ASSERT_TRUE(decrypt(9)) << size;
    EXPECT_EQ(seeds, size == kMaxSeededDecryptBytes ? QStringList{QStringLiteral("9:%1").arg(size)} : QStringList())
        << size;
  }
}

TEST_F(ContainerDecryption, ALockedCompanionIsBroughtForward) {
  readyFile(10, "HVF1");
  link.failWith = HvIpcError("locked", "vault locked");
  EXPECT_FALSE(decrypt(10));
  EXPECT_EQ(snackbars, QStringList{"Unlock the companion app"});
  EXPECT_EQ(link.windowShown, 1);
  // Silent: neither message nor window.
  EXPECT_FALSE(decrypt(10, false));
  EXPECT_EQ(snackbars.size(), 1);
  EXPECT_EQ(link.windowShown, 1);

  // The tap starts a companion that is not running, then decrypts.
  link.failWith.reset();
  link.running = false;
  testing_support::runTask(hvfDecryptTap(&screen, ports, metaOf(10, "plan.pdf.hvf", "application/octet-stream")));
  EXPECT_EQ(link.launches, 1);
  EXPECT_EQ(link.decrypted.size(), 3);
}

}  // namespace
}  // namespace app
