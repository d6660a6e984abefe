// The video viewer offscreen with the fake player and the fake clock: the
// start-up (one at a time, once for an unsupported video, retired when the
// viewer closed meanwhile), the player view, and its failures.
#include <QTest>

#include "services/media/player/test/fake_media_player.h"
#include "services/media/player/video_startup.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "viewer_fixture.h"

using namespace std::chrono_literals;
using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;

namespace app::test {
namespace {

// Drives the video viewer under upload id 52. Most tests also create a FakeMediaPlayers, which
// records the players made while it exists; its optional callback prepares each new player before
// the viewer uses it.
class FullscreenVideoScreenTest : public ViewerFixture {
 protected:
  FileMessageMeta meta = fileMeta(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"), 52);

  // By default the file has a local path and no bytes, so it can be played in place. Passing
  // nullopt with bytes forces the viewer to write a temporary copy, and nullopt without bytes
  // makes the start fail. It settles, so the start-up has run as far as it can on return.
  void makeReady(std::optional<QString> file = QStringLiteral("/media/clip.mp4"), QByteArray bytes = {}) {
    downloads.set(52, DownloadedFileReady{bytes, QStringLiteral("video/mp4"), file, {}, {}});
    settle();
  }
};

TEST_F(FullscreenVideoScreenTest, StartsOnceReadyPlaysAndATapToggles) {
  FakeMediaPlayers players;
  auto* screen = openVideo(meta, std::nullopt);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->body(), FullscreenVideoScreen::Body::loading);
  EXPECT_EQ(downloads.loads, QList<qint64>({52}));
  makeReady();
  ASSERT_EQ(players.created.size(), 1u);
  FakeMediaPlayer& player = players.last();
  EXPECT_EQ(player.path(), QStringLiteral("/media/clip.mp4"));
  // The order matters: looping and playing follow only after the player has been initialized, and
  // looping is switched off.
  EXPECT_EQ(player.calls, QStringList({"initialize", "setLooping 0", "play"}));
  EXPECT_EQ(screen->body(), FullscreenVideoScreen::Body::player);
  EXPECT_EQ(screen->playbackFile(), QStringLiteral("/media/clip.mp4"));
  ASSERT_TRUE(screen->playerArea());
  EXPECT_FALSE(screen->playerArea()->playSymbolShown());
  EXPECT_EQ(screen->seekBar()->controller(), &player);

  QTest::mouseClick(screen->playerArea(), Qt::LeftButton);
  EXPECT_FALSE(player.value().playing);
  EXPECT_TRUE(screen->playerArea()->playSymbolShown());
  QTest::mouseClick(screen->playerArea(), Qt::LeftButton);
  EXPECT_TRUE(player.value().playing);

  // Rebuilds (download changes, player changes) start nothing more.
  makeReady();
  player.reportPosition(1200ms);
  settle();
  EXPECT_EQ(players.created.size(), 1u);

  // Closing retires the player.
  navigator->pop();
  settle();
  EXPECT_TRUE(player.disposed());
  // The player is muted on its way out, so no sound outlives the viewer.
  EXPECT_TRUE(player.calls.contains("setVolume 0"));
}

TEST_F(FullscreenVideoScreenTest, AnAspectOfZeroIsShownAtSixteenByNine) {
  // A default QSize is invalid, so no aspect can be worked out from it and the viewer has to fall
  // back.
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.readySize = QSize(); });
  auto* screen = openVideo(meta, std::nullopt);
  makeReady();
  ASSERT_EQ(screen->body(), FullscreenVideoScreen::Body::player);
  VideoPlayerArea* area = screen->playerArea();
  EXPECT_DOUBLE_EQ(area->shownAspect(), 16.0 / 9.0);
  const QRect video = area->videoRect();
  // The rectangle has whole pixels, so the ratio is only nearly exact: 800 by 451 gives 1.774
  // where 1.778 is wanted.
  EXPECT_NEAR(double(video.width()) / video.height(), 16.0 / 9.0, 0.02);
  EXPECT_LE(video.width(), area->width());
  EXPECT_LE(video.height(), area->height());
}

TEST_F(FullscreenVideoScreenTest, AHangingStartIsUnsupportedAfterFifteenSecondsAndIsNotStartedAgain) {
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; });
  auto* screen = openVideo(meta, std::nullopt);
  makeReady();
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_TRUE(screen->initializing());
  // A rebuild during the start-up makes no second player.
  makeReady();
  EXPECT_EQ(players.created.size(), 1u);
  // The fake clock jumps the whole limit at once, so the time-out is reached without any real
  // waiting.
  clock.advance(kVideoInitLimit);
  settle();
  EXPECT_TRUE(players.last().disposed());
  EXPECT_EQ(screen->body(), FullscreenVideoScreen::Body::unsupported);
  EXPECT_TRUE(screen->unsupported());
  EXPECT_TRUE(screen->errorText()->contains(QStringLiteral("timed out")));
  EXPECT_TRUE(errors.isEmpty()) << "an unsupported video keeps the viewer open";

  // Offers the file again and lets another full limit pass. A second attempt would show up as a
  // second player.
  makeReady();
  clock.advance(kVideoInitLimit);
  settle();
  EXPECT_EQ(players.created.size(), 1u);
  EXPECT_EQ(screen->body(), FullscreenVideoScreen::Body::unsupported);
  QTest::mouseClick(screen->openElsewhereButton(), Qt::LeftButton);
  ASSERT_EQ(opens.size(), 1);
  EXPECT_EQ(opens[0].uploadId, 52);
}

TEST_F(FullscreenVideoScreenTest, ClosingDuringTheStartRetiresTheLateControllerAndShowsNothing) {
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; });
  // A QPointer, because closing deletes the viewer and the test must see that without touching a
  // dead object.
  QPointer<FullscreenVideoScreen> screen = openVideo(meta, std::nullopt);
  makeReady();
  ASSERT_EQ(players.created.size(), 1u);
  navigator->pop();
  settle();
  EXPECT_FALSE(screen);
  // The start-up finishes only now, after its viewer is gone. Whatever waited for it must not use
  // the screen and still has to put the player away.
  players.last().releaseInitialize();
  settle();
  FakeMediaPlayer& player = players.last();
  // No "play" or "setLooping" may appear. The late player is muted, paused and disposed, in that
  // order.
  EXPECT_EQ(player.calls, QStringList({"initialize", "setVolume 0", "pause", "dispose"}));
  EXPECT_FALSE(player.value().playing);
}

TEST_F(FullscreenVideoScreenTest, AStartThatFailsClosesTheViewerWithTheErrorText) {
  FakeMediaPlayers players;
  auto* screen = openVideo(meta, std::nullopt);
  ASSERT_TRUE(screen);
  // Neither a file nor bytes: no temporary copy can be written.
  makeReady(std::nullopt, {});
  settle();
  // The failure comes from writing the temporary copy, before any player is made. Unlike an
  // unsupported video, it closes the viewer.
  EXPECT_TRUE(players.created.empty());
  EXPECT_EQ(errors, QStringList({"the file holds no bytes"}));
  EXPECT_FALSE(viewerOpen());
}

TEST_F(FullscreenVideoScreenTest, ADownloadErrorClosesTheViewer) {
  auto* screen = openVideo(meta, std::nullopt);
  ASSERT_TRUE(screen);
  downloads.set(52, DownloadedFileError{QStringLiteral("Download failed")});
  settle();
  EXPECT_EQ(errors, QStringList({"Download failed"}));
  EXPECT_FALSE(viewerOpen());
}

TEST_F(FullscreenVideoScreenTest, ShareUsesThePlaybackFile) {
  FakeMediaPlayers players;
  auto* screen = openVideo(meta, actionsRecord());
  testing_support::runTask(screen->share());
  EXPECT_EQ(snacks, QStringList({"File is still loading"}));
  // With bytes only, the viewer has to write a copy before it can play. That copy becomes the
  // playback file, and sharing must reuse it.
  makeReady(std::nullopt, QByteArray("not really a video"));
  ASSERT_TRUE(screen->playbackFile());
  testing_support::runTask(screen->share());
  ASSERT_EQ(shares.size(), 1);
  EXPECT_EQ(shares[0].path, *screen->playbackFile());
  EXPECT_EQ(tempWrites, QList<qint64>({52})) << "one temporary copy, for playing and sharing";
  EXPECT_EQ(shares[0].mimeType, QStringLiteral("video/mp4"));
}

}  // namespace
}  // namespace app::test
