// The video start-up routines with the fake player and the fake clock.
#include <gtest/gtest.h>

#include "fake_media_player.h"
#include "services/media/player/video_startup.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;
using testing_support::runTask;

namespace {

// A core application is enough, as the fake player opens no media and shows no window.
class VideoStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }
  FakeClock clock;
};

struct InitCase {
  const char* name;
  FakeMediaPlayer::Init init;
  bool unsupported;
  const char* errorText;  // null for a ready result
};

TEST_F(VideoStartupTest, InitialisationOutcomes) {
  const InitCase cases[] = {
      {"ready", FakeMediaPlayer::Init::ready, false, nullptr},
      {"error description", FakeMediaPlayer::Init::notPlayable, true,
       "video not initialized (hasError=true: Could not determine type of stream.)"},
      {"not initialised", FakeMediaPlayer::Init::uninitialized, true, "video not initialized (hasError=false: null)"},
      {"throws", FakeMediaPlayer::Init::throws, true, "Could not determine type of stream."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so created holds just this case's player and the factory is removed
    // before the next one.
    FakeMediaPlayers players([&c](FakeMediaPlayer& p) { p.init = c.init; });
    const auto result = runTask(app::initVideoController(QStringLiteral("/tmp/v.mp4"), clock));
    ASSERT_EQ(players.created.size(), 1u);
    EXPECT_EQ(players.last().path(), QStringLiteral("/tmp/v.mp4"));
    EXPECT_EQ(result.unsupported, c.unsupported);
    if (c.errorText) {
      // On failure the caller gets no controller and could not dispose the player, so the routine
      // has to do it. The player can still be examined because players keeps a reference.
      EXPECT_EQ(result.controller, nullptr);
      EXPECT_EQ(result.errorText(), QString::fromUtf8(c.errorText));
      EXPECT_TRUE(players.last().disposed());
    } else {
      EXPECT_EQ(result.controller.get(), &players.last());
      EXPECT_FALSE(result.error);
      EXPECT_FALSE(players.last().disposed());
    }
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the time limit is cancelled once initialisation ends";
  }
}

TEST_F(VideoStartupTest, HangingInitialisationIsUnsupportedAfterFifteenSecondsAndDisposed) {
  FakeMediaPlayers players([](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; });
  // The task is held and not handed to runTask() yet, because only this test moves the clock and
  // waiting here would never end.
  auto task = app::initVideoController(QStringLiteral("/tmp/v.mp4"), clock);
  clock.advance(14'999ms);
  EXPECT_FALSE(task.isReady());
  EXPECT_FALSE(players.last().disposed());
  // 14,999 ms plus this one reach the limit of 15,000 exactly, which pins both sides of it.
  clock.advance(1ms);
  ASSERT_TRUE(task.isReady());
  const auto result = runTask(std::move(task));
  EXPECT_TRUE(result.unsupported);
  EXPECT_EQ(result.controller, nullptr);
  EXPECT_TRUE(result.errorText().contains(QStringLiteral("timed out")));
  EXPECT_TRUE(players.last().disposed());
  // The late end of the initialisation changes nothing.
  players.last().releaseInitialize();
  // dispose() had already resumed the hanging call, so the release finds no handle. One player in
  // the list also shows that no second attempt was made.
  EXPECT_EQ(players.created.size(), 1u);
}

TEST_F(VideoStartupTest, RenderFirstFrameWhosePositionNeverMovesEndsAfterASecondPausedAtZero) {
  FakeMediaPlayer player;
  runTask(player.initialize());
  // A volume other than the default 1.0 shows that the earlier value is restored and not simply
  // full volume.
  runTask(player.setVolume(0.7));
  player.calls.clear();
  // The player lives on the stack, so the shared pointer gets a deleter that does nothing.
  auto shared = std::shared_ptr<FakeMediaPlayer>(&player, [](FakeMediaPlayer*) {});
  auto task = app::renderFirstFrame(shared, clock);
  // Still waiting at 950 ms and done at 1050, so the limit lies between the two.
  clock.advance(950ms);
  EXPECT_FALSE(task.isReady());
  EXPECT_TRUE(player.value().playing);
  EXPECT_EQ(player.value().volume, 0.0);
  clock.advance(100ms);
  ASSERT_TRUE(task.isReady());
  runTask(std::move(task));
  // The order matters: silenced before it plays, and the volume brought back only after the pause
  // and the seek, so that no sound slips out.
  EXPECT_EQ(player.calls,
            QStringList({"setVolume 0", "play", "pause", "seekTo 0", "setVolume 0.7"}));
  EXPECT_FALSE(player.value().playing);
  EXPECT_EQ(player.value().position, 0ms);
  EXPECT_DOUBLE_EQ(player.value().volume, 0.7);
}

TEST_F(VideoStartupTest, RenderFirstFrameStopsAsSoonAsThePositionMoves) {
  auto player = std::make_shared<FakeMediaPlayer>();
  runTask(player->initialize());
  auto task = app::renderFirstFrame(player, clock);
  clock.advance(100ms);
  // The position moves at 100 ms and the task is done by 150, long before the one-second limit;
  // the 40 ms reached must be wound back to 0.
  player->reportPosition(40ms);
  clock.advance(50ms);
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(player->value().position, 0ms);
  EXPECT_FALSE(player->value().playing);
}

TEST_F(VideoStartupTest, RetireIgnoresNoneAndDisposesEvenWhenSilencingFails) {
  app::retireVideoController(nullptr);  // nothing to do, nothing thrown

  // The failures add up from case to case, until each of the three steps throws.
  for (const QStringList& throwing : {QStringList{}, QStringList{"pause"}, QStringList{"pause", "setVolume"},
                                      QStringList{"pause", "setVolume", "dispose"}}) {
    SCOPED_TRACE(throwing.join(',').toStdString());
    auto player = std::make_shared<FakeMediaPlayer>();
    runTask(player->initialize());
    runTask(player->play());
    player->throwing = throwing;
    player->calls.clear();
    app::retireVideoController(player);
    // The fake logs a call before it throws, so the same list in each case proves that a failed
    // step does not keep the next from being tried.
    EXPECT_EQ(player->calls, QStringList({"setVolume 0", "pause", "dispose"}));
    // A dispose told to throw never marks the fake as disposed, so there only the attempt can be
    // checked.
    if (!throwing.contains("dispose")) {
      EXPECT_TRUE(player->disposed());
    }
  }
}

}  // namespace
