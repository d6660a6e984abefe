// The media cache's names and sidecars, the commit of a partial file, the
// total size and the purge of a companion container's plaintext twins.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app_core_kit/file_replace.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

TEST(MediaCacheExtension, FromTheNameOnlyWhenItIsAPlainNonProgramExtension) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"image/jpeg", "Photo.JPG", ".jpg"},
      {"application/octet-stream", "noext", ".bin"},
      {"text/plain", "noext", ".txt"},
      {"video/3gpp2", "clip", ".3gp"},
      {"application/pdf", ".profile", ".pdf"},
      {"application/pdf", "report.", ".pdf"},
      {"image/png", "../../evil/dir\\shot.PNG", ".png"},
      {"image/png", "a/b.c/noext", ".png"},
      // Names that would steer the data file's name or run as programs.
      {"application/octet-stream", "setup.exe", ".bin"},
      {"text/plain", "notes.TXT.lnk", ".txt"},
      // The same kinds as the file actions never open.
      {"application/octet-stream", "help.CHM", ".bin"},
      {"application/octet-stream", "patch.msp", ".bin"},
      {"application/octet-stream", "addin.xll", ".bin"},
      {"application/octet-stream", "app.jnlp", ".bin"},
      {"application/octet-stream", "site.website", ".bin"},
      {"application/octet-stream", "fix.diagcab", ".bin"},
      {"application/octet-stream", "setup.inf", ".bin"},
      {"application/json", "data.json", ".bin"},
      {"application/octet-stream", "m-5.part", ".bin"},
      {"image/jpeg", "photo.jp g", ".jpg"},
      {"image/jpeg", "photo.abcdefghijk", ".jpg"},
      {"application/octet-stream", "box.hvf", ".hvf"},
  };
  for (const auto& [type, name, ext] : cases) {
    EXPECT_EQ(MediaPersistentCache::extension(type, name), QString(ext)) << name;
  }
}

void put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
}

QByteArray contents(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST(MediaCacheSidecar, ReadsSizesByThePositiveRuleAndNeedsItsDataFile) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  MediaPersistentCache cache(dir.path());
  auto put = [&dir](const QString& name, const QByteArray& bytes) { app::put(dir, name, bytes); };
  put("m-1.json", R"({"contentType":"image/png","ext":".png","width":"640","height":480})");
  put("m-1.png", "x");
  const auto entry = cache.read(1);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->width, 640);
  EXPECT_EQ(entry->height, 480);
  put("m-2.json", R"({"contentType":"image/png","ext":".png","width":0})");
  EXPECT_FALSE(cache.read(2));  // no data file
  put("m-2.png", "x");
  EXPECT_EQ(cache.read(2)->width, std::nullopt);
  put("m-3.json", R"({"contentType":5})");
  EXPECT_FALSE(cache.read(3));
  cache.evict(9);  // no sidecar: nothing happens
  cache.evict(1);
  EXPECT_FALSE(QFile::exists(dir.filePath("m-1.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath("m-1.json")));
}

// The disk steps of the writes, by file name, in order; the real steps run too.
class RecordedDiskSteps {
 public:
  RecordedDiskSteps() {
    real = fileReplaceSteps();
    steps.clear();
    fileReplaceSteps() = FileReplaceSteps{flushFile, move, flushFolder};
  }
  ~RecordedDiskSteps() { fileReplaceSteps() = real; }
  static inline std::vector<std::string> steps;

 private:
  static std::string nameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  }
  static int flushFile(const std::string& path) {
    steps.push_back("flush " + nameOf(path));
    return real.flushFile(path);
  }
  static int move(const std::string& from, const std::string& to) {
    steps.push_back("replace " + nameOf(to));
    return real.move(from, to);
  }
  static int flushFolder(const std::string& folder) {
    steps.push_back("flush the folder");
    return real.flushFolder(folder);
  }
  static inline FileReplaceSteps real;
};

// The partial file's bytes are flushed before it gets the data file's name;
// the sidecar that names it comes after and is not flushed (a lost sidecar
// only means a new download).
TEST(MediaCacheCommit, RenamesThePartialFileOntoTheDataFileAndWritesTheSidecar) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  MediaPersistentCache cache(dir.filePath("media-cache"));
  // Each load has a partial file of its own; the older ones of the id go.
  QDir().mkpath(dir.filePath("media-cache"));
  put(dir, "media-cache/m-4.part", "a run that was killed");
  put(dir, "media-cache/m-4.3.part", "a dropped load");
  put(dir, "media-cache/m-44.2.part", "another id");
  const QString part = cache.partFile(4, 7);
  EXPECT_EQ(part, dir.filePath("media-cache/m-4.7.part"));
  EXPECT_FALSE(QFile::exists(dir.filePath("media-cache/m-4.part")));
  EXPECT_FALSE(QFile::exists(dir.filePath("media-cache/m-4.3.part")));
  EXPECT_TRUE(QFile::exists(dir.filePath("media-cache/m-44.2.part")));
  put(dir, "media-cache/m-4.7.part", "new bytes");
  put(dir, "media-cache/m-4.pdf", "older copy");
  CachedMediaFile entry;
  {
    RecordedDiskSteps recorded;
    entry =
        testing_support::runTask(cache.commitPart(part, "application/pdf", std::nullopt, std::nullopt, "Plan.PDF", 4));
    EXPECT_EQ(RecordedDiskSteps::steps, (std::vector<std::string>{"flush m-4.7.part", "replace m-4.json"}));
  }
  EXPECT_EQ(entry.file, dir.filePath("media-cache/m-4.pdf"));
  EXPECT_EQ(contents(entry.file), "new bytes");
  EXPECT_FALSE(QFile::exists(part));
  EXPECT_EQ(contents(dir.filePath("media-cache/m-4.json")), R"({"contentType":"application/pdf","ext":".pdf"})");

  // A partial file that is gone passes the failure on.
  EXPECT_ANY_THROW(testing_support::runTask(
      cache.commitPart(part, "application/pdf", std::nullopt, std::nullopt, "Plan.PDF", 4)));
}

TEST(MediaCacheTotal, CountsEveryPlainFileDirectlyInTheFolderPostersToo) {
  QTemporaryDir dir;
  EXPECT_EQ(MediaPersistentCache(dir.filePath("missing")).totalSizeBytes(), 0);
  MediaPersistentCache cache(dir.path());
  put(dir, "m-1.jpg", QByteArray(100, 'x'));
  put(dir, "m-1.json", QByteArray(20, 'x'));
  put(dir, "p-1.jpg", QByteArray(7, 'x'));
  put(dir, "m-2.part", QByteArray(3, 'x'));
  QDir(dir.path()).mkdir("sub");
  put(dir, "sub/deep.bin", QByteArray(1000, 'x'));  // not counted: not directly in the folder
  // Links are not followed: neither one to a file nor one to a folder counts.
  ASSERT_TRUE(QFile::link(dir.filePath("m-1.jpg"), dir.filePath("m-3.jpg")));
  ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("m-4.jpg")));
  EXPECT_EQ(cache.totalSizeBytes(), 130);
}

// Large folders are summed in slices on several threads: every file counts once.
TEST(MediaCacheTotal, ALargeFolderCountsEveryFileOnce) {
  QTemporaryDir dir;
  MediaPersistentCache cache(dir.path());
  qint64 expected = 0;
  for (int i = 0; i < 4801; ++i) {
    put(dir, QStringLiteral("m-%1.bin").arg(i), QByteArray(i % 13, 'x'));
    expected += i % 13;
  }
  EXPECT_EQ(cache.totalSizeBytes(), expected);
}

TEST(MediaCachePurge, DeletesAContainersPlaintextTwinsAndResetsItsSidecar) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  MediaPersistentCache cache(dir.path());
  put(dir, "m-5.hvf", "container");
  put(dir, "m-5.jpg", "plain");
  put(dir, "m-5.part", "partial");
  put(dir, "m-5.json", R"({"contentType":"image/jpeg","ext":".jpg","width":640,"height":480})");
  put(dir, "m-55.jpg", "another id");
  put(dir, "m-6.jpg", "no container");
  put(dir, "p-5.jpg", "poster");
  testing_support::runTask(cache.purgeHvPlaintextTwins());
  QStringList left = QDir(dir.path()).entryList(QDir::Files);
  left.sort();
  EXPECT_EQ(left, (QStringList{"m-5.hvf", "m-5.json", "m-55.jpg", "m-6.jpg", "p-5.jpg"}));
  EXPECT_EQ(contents(dir.filePath("m-5.json")), R"({"contentType":"application/octet-stream","ext":".hvf"})");

  // A missing folder: nothing, and no failure.
  MediaPersistentCache missing(dir.filePath("missing"));
  testing_support::runTask(missing.purgeHvPlaintextTwins());
}

}  // namespace
}  // namespace app
