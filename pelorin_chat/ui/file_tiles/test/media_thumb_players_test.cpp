// The tiles' thumbnail player on the media player, with the fake player and clock.
#include <gtest/gtest.h>

#include <QVideoFrame>
#include <QVideoSink>

#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_tiles/media_thumb_players.h"
#include "ui/file_tiles/test/tile_fixtures.h"

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;
using testing_support::runTask;

namespace {

// A 4×2 frame of one colour.
QVideoFrame solidFrame(quint8 blue) {
  // Tests tell frames apart by their blue value, so each call can pass a different one.
  QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), QVideoFrameFormat::Format_BGRA8888));
  // The pixel memory can only be reached while the frame is mapped, so the writes stay between map
  // and unmap.
  frame.map(QVideoFrame::WriteOnly);
  for (int y = 0; y < 2; ++y) {
    // Rows are found through the frame's own stride, which may be larger than the 16 bytes that
    // four pixels need.
    quint8* line = frame.bits(0) + y * frame.bytesPerLine(0);
    for (int x = 0; x < 4; ++x) {
      // Bytes lie in the order blue, green, red, alpha, with 255 for opaque.
      line[x * 4] = blue;
      line[x * 4 + 1] = 0;
      line[x * 4 + 2] = 0;
      line[x * 4 + 3] = 255;
    }
  }
  frame.unmap();
  return frame;
}

// The clock is declared before the factory that takes it, so it also outlives it.
class MediaThumbPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override { app::test::ensureGuiApp(); }
  FakeClock clock;
  app::MediaThumbPlayers factory{clock};
};

TEST_F(MediaThumbPlayersTest, AReadyPlayerIsPrimedShowsTheSinksNewestFrameAndRetiresWhenDropped) {
  // Has to exist before the factory is asked for a player, so that the player created is a fake
  // that reports this size.
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.readySize = QSize(640, 360); });
  app::VideoThumbInitResult result = runTask(factory.initVideoController(QStringLiteral("/tmp/clip.mp4")));
  ASSERT_TRUE(result.player);
  ASSERT_EQ(players.created.size(), 1u);
  FakeMediaPlayer& controller = players.last();
  EXPECT_EQ(controller.path(), QStringLiteral("/tmp/clip.mp4"));
  EXPECT_EQ(result.player->naturalSize(), QSize(640, 360));
  EXPECT_DOUBLE_EQ(result.player->aspectRatio(), 640.0 / 360.0);
  EXPECT_TRUE(result.player->currentFrame().isNull()) << "no frame before the sink has one";

  result.player->setLooping(false);
  // Priming is still under way when this returns. The frame, the position and the 50 ms are
  // supplied by hand, so no real time passes.
  auto priming = result.player->renderFirstFrame();
  controller.videoSink()->setVideoFrame(solidFrame(200));
  controller.reportPosition(33ms);
  clock.advance(50ms);
  ASSERT_TRUE(priming.isReady());
  runTask(std::move(priming));
  // The order matters: muted before play, so priming makes no sound, and the volume is restored
  // only after the pause and the return to the start.
  EXPECT_EQ(controller.calls, QStringList({"initialize", "setLooping 0", "setVolume 0", "play", "pause", "seekTo 0", "setVolume 1"}));
  EXPECT_EQ(result.player->currentFrame().size(), QSize(4, 2));
  EXPECT_EQ(qBlue(result.player->currentFrame().pixel(0, 0)), 200);
  controller.videoSink()->setVideoFrame(solidFrame(40));
  EXPECT_EQ(qBlue(result.player->currentFrame().pixel(3, 1)), 40) << "the newest frame, not the first one";

  // Shares ownership of the fake, so its calls can still be read after the thumbnail player is
  // gone.
  std::shared_ptr<FakeMediaPlayer> kept = players.created.front();
  QVideoSink* sink = controller.videoSink();
  // Drops the priming calls, leaving only those made on retirement to compare.
  controller.calls.clear();
  result.player.reset();
  // Muted and paused before it is disposed, so a dropped player falls silent first.
  EXPECT_EQ(kept->calls, QStringList({"setVolume 0", "pause", "dispose"}));
  EXPECT_TRUE(kept->disposed());
  sink->setVideoFrame(solidFrame(90));  // no longer followed: nothing reaches the dropped player
}

TEST_F(MediaThumbPlayersTest, AFileThePlayerCannotOpenOrThatHangsIsUnsupportedWithTheReason) {
  {
    FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::notPlayable; });
    const app::VideoThumbInitResult result = runTask(factory.initVideoController(QStringLiteral("/tmp/x.mp4")));
    EXPECT_FALSE(result.player);
    EXPECT_EQ(result.unsupportedReason,
              QStringLiteral("video not initialized (hasError=true: Could not determine type of stream.)"));
    // A player that fails to open is not handed out, yet it must still be released.
    EXPECT_TRUE(players.last().disposed());
  }
  // The block above has ended, so the first set of fakes is gone before this one takes its place.
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; });
  auto starting = factory.initVideoController(QStringLiteral("/tmp/y.mp4"));
  // The fake never finishes opening, so only the time limit can end the start; moving the clock 15
  // s reaches it at once.
  clock.advance(15'000ms);
  ASSERT_TRUE(starting.isReady());
  const app::VideoThumbInitResult result = runTask(std::move(starting));
  EXPECT_FALSE(result.player);
  EXPECT_TRUE(result.unsupportedReason.contains(QStringLiteral("timed out")));
  EXPECT_TRUE(players.last().disposed());
}

}  // namespace
