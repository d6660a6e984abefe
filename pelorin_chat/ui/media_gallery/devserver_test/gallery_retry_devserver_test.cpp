// A gallery video page over the real downloaded-file state and the
// devserver's file store: after a playback error, Retry drops the copy in the
// disk cache and downloads the file again (the devserver's call list counts
// the downloads), then the video plays.
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "file_transfer_devserver_fixture.h"
#include "services/media/player/test/fake_media_player.h"
#include "ui/media_gallery/media_gallery_screen.h"

namespace app::test {
namespace {

constexpr int kLimitMs = 20'000;

using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;

class GalleryRetryDevserverTest : public FileStoreTest {
 protected:
  qint64 stored(const QString& name, const QByteArray& content) {
    const UploadedFile file = await(uploader.uploadFile(makeFile(name, content), std::nullopt, std::nullopt, {}));
    return file.uploadIdAsInt().value_or(0);
  }

  QTemporaryDir cacheDir;
  MediaPersistentCache cache{cacheDir.path() + QStringLiteral("/media-cache")};
  FileDownloaderService downloader{api, *clock, ssl};
};

TEST_F(GalleryRetryDevserverTest, RetryAfterAPlaybackErrorDownloadsTheFileAgainEvenFromTheDiskCache) {
  const qint64 id = stored(QStringLiteral("clip.mp4"), QByteArray(64 * 1024, 'v'));
  ASSERT_GT(id, 0);
  {
    // An earlier run of the program downloaded the video into the disk cache.
    DownloadedFilesController earlier(cache, downloader);
    earlier.ensureLoaded(id, QString(), QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<DownloadedFileReady>(*earlier.stateOf(id)); }, kLimitMs));
  }
  ASSERT_EQ(calls(QStringLiteral("FileDownload")).size(), 1);

  DownloadedFilesController files(cache, downloader);
  ControllerTileDownloads downloads(files);
  int made = 0;
  // The first player fails when told to play; the next one plays.
  FakeMediaPlayers players([&made](FakeMediaPlayer& p) {
    if (made++ == 0) p.throwing = {QStringLiteral("play")};
  });

  QWidget window;
  window.resize(800, 600);
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 800, 600);
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  kit::ThemeData::install(&window, kit::ThemeData::light());
  window.show();
  MediaGalleryItem item;
  item.meta.uploadId = id;
  item.meta.filename = QStringLiteral("clip.mp4");
  item.meta.contentType = QStringLiteral("video/mp4");
  item.messageId = QStringLiteral("m1");
  item.senderName = QStringLiteral("Bob");
  MediaGalleryPorts ports;
  ports.viewer.downloads = &downloads;
  ports.viewer.clock = clock.get();
  MediaGalleryScreen* screen = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) -> QWidget* {
    return screen = new MediaGalleryScreen({item}, 0, ports, parent);
  }));

  // The page loads from the disk cache, starts the player, and playing fails.
  QPushButton* retry = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    retry = screen->findChild<QPushButton*>(QStringLiteral("galleryRetry"));
    return retry && retry->isVisibleTo(screen);
  }, kLimitMs));
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(calls(QStringLiteral("FileDownload")).size(), 1) << "the page's file came from the disk cache";
  const DownloadedFileReady ready = std::get<DownloadedFileReady>(*files.stateOf(id));
  ASSERT_TRUE(ready.file);
  const QString cachedFile = *ready.file;

  retry->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return players.created.size() == 2 && players.last().value().playing; }, kLimitMs));
  EXPECT_EQ(calls(QStringLiteral("FileDownload")).size(), 2) << "Retry downloaded the file again";
  EXPECT_TRUE(players.created.front()->disposed()) << "the failed player was stopped";
  EXPECT_EQ(players.last().path(), cachedFile) << "the new download is in the cache again";
  EXPECT_FALSE(retry->isVisibleTo(screen));
  navigator->pop();
  QTest::qWait(200);  // the retired player goes
}

}  // namespace
}  // namespace app::test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kit::Motion::setReduced(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
