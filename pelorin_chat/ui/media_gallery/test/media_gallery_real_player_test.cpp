// The gallery's video pages with the real player on a clip made with ffmpeg,
// audio going to the PulseAudio fixture: a start that finishes after the
// page was left is retired without the seek bar, coming back starts from the
// beginning, the end stays paused on its last frame with the play button, and
// the taps on the video and on the centre button each do their own thing.
#include <QDir>

#include "gallery_fixture.h"
#include "services/media/player/qt_media_player.h"
#include "services/media/player/test/media_test_files.h"

namespace app::test {
namespace {

class MediaGalleryRealPlayerTest : public MediaGalleryScreenTest {
 protected:
  MediaGalleryRealPlayerTest() {
    // The Qt player in place of the fake one, counting the players made.
    MediaPlayers::factory = [this](const QString& path) -> std::shared_ptr<MediaPlayer> {
      auto player = std::make_shared<QtMediaPlayer>(path);
      made.push_back(player);
      return player;
    };
  }
  void SetUp() override {
    clip = temp.filePath(QStringLiteral("clip.webm"));
    ASSERT_TRUE(testing_support::makeTestClip(clip, QStringLiteral("libvpx"), QStringLiteral("libvorbis")));
    downloads.set(1, DownloadedFileReady{{}, QStringLiteral("video/webm"), clip, {}, {}});
    readyPicture(2);
  }
  static bool waitFor(const std::function<bool()>& condition, int ms = 8000) {
    return QTest::qWaitFor(condition, ms);
  }
  std::vector<std::shared_ptr<MediaPlayer>> made;
  QString clip;
};

TEST_F(MediaGalleryRealPlayerTest, ReturningRestartsFromTheBeginningAndTheEndStaysPausedWithThePlayButton) {
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  ASSERT_TRUE(waitFor([&] { return screen->activeController() && screen->activeController()->value().position.count() > 600; }));
  EXPECT_TRUE(screen->seekBandShown());
  key(screen, Qt::Key_Right);
  EXPECT_EQ(screen->activeController(), nullptr);
  EXPECT_FALSE(screen->seekBandShown());
  key(screen, Qt::Key_Left);
  ASSERT_TRUE(waitFor([&] { return screen->activeController() && screen->activeController()->value().playing; }));
  ASSERT_EQ(made.size(), 2u) << "a new player for the return";
  EXPECT_LT(screen->activeController()->value().position.count(), 600) << "from the beginning";
  MediaPlayer* player = screen->activeController();
  auto* page = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(waitFor([player] { return player->value().completed; }, 10000));
  settle();
  EXPECT_FALSE(player->value().playing);
  EXPECT_TRUE(page->playerView()->centreButtonShown());
  EXPECT_EQ(screen->activeController(), player) << "the finished player stays on its last frame";
  EXPECT_GE(player->value().position.count(), 1500);
}

TEST_F(MediaGalleryRealPlayerTest, AStartThatFinishesAfterThePageWasLeftIsRetiredWithoutTheSeekBar) {
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  // Leave at once, while the player is still starting.
  ASSERT_TRUE(waitFor([&] { return !made.empty(); }, 2000));
  bool bandSeen = false;
  ASSERT_FALSE(made[0]->value().initialized);
  screen->pageView()->jumpTo(1);
  waitFor([&] {
    bandSeen = bandSeen || screen->seekBandShown();
    return false;
  }, 2500);
  EXPECT_FALSE(bandSeen);
  EXPECT_EQ(screen->activeController(), nullptr);
  EXPECT_EQ(screen->currentIndex(), 1);
  EXPECT_EQ(made.size(), 1u);
  EXPECT_FALSE(made[0]->value().playing) << "the late player does not play";
}

TEST_F(MediaGalleryRealPlayerTest, ATapOnTheVideoTogglesTheOverlaysAndOneOnTheButtonPlayback) {
  // A longer clip, so that it is still playing at the last tap.
  const QString longClip = temp.filePath(QStringLiteral("long.webm"));
  ASSERT_TRUE(testing_support::makeTestClip(longClip, QStringLiteral("libvpx"), QStringLiteral("libvorbis"), 320, 240,
                                            8.0));
  downloads.set(1, DownloadedFileReady{{}, QStringLiteral("video/webm"), longClip, {}, {}});
  MediaGalleryScreen* screen = open({item(1, true), item(2, false)}, 0);
  ASSERT_TRUE(waitFor([&] { return screen->activeController() && screen->activeController()->value().position.count() > 200; }));
  MediaPlayer* player = screen->activeController();
  auto* page = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(page->playerView());
  GalleryPlayerView* view = page->playerView();
  const auto position = [player] { return player->value().position.count(); };
  const auto advances = [&] {
    const auto from = position();
    return waitFor([&] { return position() > from + 100; }, 3000);
  };
  const auto tapVideo = [view] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10)); };
  const auto tapButton = [view] {
    QTest::mouseClick(view->centreButton(), Qt::LeftButton, {}, view->centreButton()->rect().center());
  };
  EXPECT_FALSE(screen->uiVisible());
  EXPECT_FALSE(view->centreButtonShown());

  // The video: the overlays come and go, playback goes on.
  tapVideo();
  EXPECT_TRUE(screen->uiVisible());
  EXPECT_TRUE(view->centreButtonShown());
  EXPECT_TRUE(advances()) << "the tap on the video left playback alone";
  EXPECT_TRUE(player->value().playing);
  tapVideo();
  EXPECT_FALSE(screen->uiVisible());
  EXPECT_FALSE(view->centreButtonShown());
  EXPECT_TRUE(advances());
  tapVideo();
  ASSERT_TRUE(screen->uiVisible());

  // The button: pauses with the overlays kept, and the position stays.
  tapButton();
  ASSERT_TRUE(waitFor([&] { return !player->value().playing; }, 3000));
  EXPECT_TRUE(screen->uiVisible()) << "pausing leaves the overlays as they were";
  EXPECT_TRUE(view->centreButtonShown());
  const auto pausedAt = position();
  QTest::qWait(400);
  EXPECT_LE(position(), pausedAt + 50) << "paused";
  EXPECT_EQ(screen->activeController(), player);

  // Playing from the button goes on from there and hides the overlays.
  tapButton();
  ASSERT_TRUE(waitFor([&] { return player->value().playing; }, 3000));
  EXPECT_TRUE(advances());
  EXPECT_GE(position(), pausedAt);
  EXPECT_LT(position(), pausedAt + 2000) << "resumed, not restarted or skipped";
  EXPECT_FALSE(screen->uiVisible());
  EXPECT_FALSE(view->centreButtonShown());
  EXPECT_EQ(made.size(), 1u);
}

}  // namespace
}  // namespace app::test
