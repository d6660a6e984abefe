// The media cache's names and sidecars.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

TEST(MediaCacheSidecar, ReadsSizesByThePositiveRuleAndNeedsItsDataFile) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  MediaPersistentCache cache(dir.path());
  auto put = [&dir](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  };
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

}  // namespace
}  // namespace app
