// The notification picture cache against the devserver's test pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "devserver_realtime.h"
#include "testing/qt_test_support.h"
#include "utils/notification_pictures/notification_picture_cache.h"

namespace {

using app::NotificationPictureCache;

// B.PNG shows that case is ignored. The .png inside a query never counts: b.webp?size=2.png stays
// .webp, and b?x=1.png falls back to .jpg.
TEST(NotificationPictureNames, ExtensionsFromThePathAlone) {
  EXPECT_TRUE(NotificationPictureCache::fileNameFor(QUrl("https://h/a/B.PNG")).endsWith(".png"));
  EXPECT_TRUE(NotificationPictureCache::fileNameFor(QUrl("https://h/a/b.webp?size=2.png")).endsWith(".webp"));
  EXPECT_TRUE(NotificationPictureCache::fileNameFor(QUrl("https://h/a/b?x=1.png")).endsWith(".jpg"));
  EXPECT_TRUE(NotificationPictureCache::fileNameFor(QUrl("https://h/a")).startsWith("pelorin_push_"));
  EXPECT_EQ(NotificationPictureCache::logForm(QUrl("https://u:p@h/a.png?token=secret#f")), "https://h/a.png");
}

class NotificationPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    server = devrt::Server::fromEnvironment();
    // The skip returns from SetUp before the cache is built, so cache stays null.
    if (server.port == 0) GTEST_SKIP() << "no devserver fixture";
    NotificationPictureCache::Options o;
    o.folder = dir.path() + "/notification_thumbs";
    o.ssl = server.ssl;
    cache = std::make_unique<NotificationPictureCache>(o, app::AtomicFileWriter::shared());
  }
  std::optional<QString> fetch(const QString& url) { return testing_support::runTask(cache->downloadNotificationImage(url)); }
  // Lists every file, not just those with the cache's prefix, so any stray file would show in the
  // checks.
  QStringList files() const { return QDir(dir.path() + "/notification_thumbs").entryList(QDir::Files); }
  devrt::Server server;
  QTemporaryDir dir;
  // Declared after dir, so it is destroyed before the temporary folder is removed.
  std::unique_ptr<NotificationPictureCache> cache;
};

TEST_F(NotificationPictures, FetchesOnceAndRefusesWhatIsNoPicture) {
  const QString good = server.baseUrl() + "/__test/picture.png?v=1";
  const auto path = fetch(good);
  ASSERT_TRUE(path);
  EXPECT_GT(QFileInfo(*path).size(), 0);
  EXPECT_EQ(fetch(good), path);  // a hit
  // A cached empty file is fetched again.
  QFile(*path).resize(0);
  EXPECT_EQ(fetch(good), path);
  EXPECT_GT(QFileInfo(*path).size(), 0);

  // The first three are turned down before any request. The http one names the same picture as the
  // good URL, without its query.
  const QString refused[] = {
      "", "/just/a/path.png", "http://localhost:" + QString::number(server.port) + "/__test/picture.png",
      server.baseUrl() + "/__test/picture.txt",  // not an image
      server.baseUrl() + "/__test/big.png",      // over 5 MiB
      server.baseUrl() + "/__test/missing.png",  // 404
  };
  for (const QString& url : refused) EXPECT_FALSE(fetch(url)) << url.toStdString();
  // The one file left is the good picture, so no refused URL stored anything.
  EXPECT_EQ(files().size(), 1) << files().join(",").toStdString();
}

TEST_F(NotificationPictures, EvictsByAgeThenBySize) {
  NotificationPictureCache::Options o;
  o.folder = dir.path() + "/notification_thumbs";
  o.maxTotalBytes = 250;
  QDir().mkpath(o.folder);
  // A failed ASSERT in here leaves only this lambda, not the test.
  auto make = [&](const QString& name, int bytes, int ageHours) {
    QFile f(o.folder + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    f.close();
    // The data is closed first and the file reopened to set its time, so that the earlier write
    // cannot change the modification time afterwards.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600LL * ageHours), QFileDevice::FileModificationTime);
  };
  // 192 hours is past the default maxAge of 168, so this one goes by age.
  make("pelorin_push_old.jpg", 10, 24 * 8);
  // The three files of 100 bytes make 300, over the limit of 250. Dropping the oldest, a, leaves
  // 200, so b and c stay.
  make("pelorin_push_a.jpg", 100, 3);
  make("pelorin_push_b.jpg", 100, 2);
  make("pelorin_push_c.jpg", 100, 1);
  // Old and large enough to fail both limits, it stays because its name lacks the prefix.
  make("other.txt", 1000, 24 * 30);  // not the cache's
  NotificationPictureCache(o, app::AtomicFileWriter::shared()).evict();
  // entryList sorts by name by default, which gives the expected order.
  EXPECT_EQ(files(), QStringList({"other.txt", "pelorin_push_b.jpg", "pelorin_push_c.jpg"}));
}

}  // namespace
