// The caller's ringback and the end tone on fake players and the fake clock:
// the beep that sounds is never cut, stop wins over a pending load, the
// ringback plays once; the end tone follows the choice at play time, plays
// nothing for "none", gives up after 2500 ms and plays at most once.
#include <gtest/gtest.h>

#include "services/media/player/test/fake_media_player.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/call_sounds.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using namespace std::chrono_literals;
using app::CallEndTone;
using app::CallRingback;
using testing_support::FakeMediaPlayer;

// Several passes, because one delivered event may queue the next. The fake clock stands still
// meanwhile, so after a pump just the steps that wait for no time have run.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class CallSoundsTest : public ::testing::Test {
 protected:
  CallSoundsTest() { testing_support::ensureCoreApp(); }

  // The players made for an asset, oldest first.
  std::vector<FakeMediaPlayer*> playersOf(const char* asset) {
    // The pointers are borrowed from players.created, so take them again after that list has been
    // cleared or a new ringback has been made.
    std::vector<FakeMediaPlayer*> out;
    for (auto& p : players.created) {
      if (p->path() == QStringLiteral(":/") + QLatin1String(asset)) out.push_back(p.get());
    }
    return out;
  }
  // at(0) throws when no player was made for the asset, which fails the test there instead of
  // reading past an empty list.
  FakeMediaPlayer* connecting() { return playersOf(CallRingback::kConnectingAsset).at(0); }
  FakeMediaPlayer* ringing() { return playersOf(CallRingback::kRingingAsset).at(0); }

  testing_support::FakeClock clock;
  testing_support::FakeMediaPlayers players;
  testing_support::InMemoryPreferenceStore store;
  // Declared after the store that the lambda hands out, so the service is destroyed before it.
  app::CallEndSoundService sounds{[this]() -> app::PreferenceStore& { return store; }};
};

TEST_F(CallSoundsTest, TheBeepRemainderCountsOnlyWhileABeepSounds) {
  // The rows fit a beep of 120 ms at the start of every 600 ms. Position 650 is 50 ms into the
  // second beep and leaves 70; 720 is just past its end and leaves 0; 1500 is 300 ms into the
  // third period, in the pause.
  const struct {
    int position, remainder;
  } cases[] = {{0, 120}, {50, 70}, {119, 1}, {120, 0}, {300, 0}, {599, 0}, {600, 120}, {650, 70}, {720, 0}, {1500, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CallRingback::beepRemainder(std::chrono::milliseconds(c.position)).count(), c.remainder) << c.position;
  }
}

TEST_F(CallSoundsTest, PlayWaitsForTheSoundingBeepAndSwitchesAtOnceInAPause) {
  // 650 falls inside a beep with 70 ms to go, 300 falls in a pause, where the switch needs no
  // clock time at all.
  for (const auto& [position, wait] : {std::pair{650, 70}, std::pair{300, 0}}) {
    players.created.clear();
    auto ringback = std::make_shared<CallRingback>(true, &clock);
    auto connectingStart = ringback->playConnecting();
    pump();
    ASSERT_EQ(connecting()->calls, (QStringList{"initialize", "setLooping 1", "play"})) << position;
    // The ringing player is loaded, sought and set looping along with the beeps but not started,
    // so play() has nothing left to load when the beep ends.
    EXPECT_EQ(ringing()->calls, (QStringList{"initialize", "seekTo 2050", "setLooping 1"})) << position;

    // The wait is worked out from the position the player reported last, so it has to be reported
    // before play() is called.
    connecting()->reportPosition(std::chrono::milliseconds(position));
    auto playing = ringback->play();
    pump();
    if (wait > 0) {
      // Stops 1 ms short of the wait: at 69 of 70 ms the beep must still have its player and the
      // ringing must be silent. The next millisecond makes the switch.
      clock.advance(std::chrono::milliseconds(wait - 1));
      pump();
      EXPECT_FALSE(ringing()->calls.contains("play")) << position;
      EXPECT_FALSE(connecting()->disposed()) << position;
      clock.advance(1ms);
      pump();
    }
    EXPECT_TRUE(ringing()->calls.contains("play")) << position;
    EXPECT_TRUE(connecting()->disposed()) << position;
    EXPECT_EQ(ringback->openPlayers(), 1u) << position;
    ringback->stop();
    pump();
    EXPECT_TRUE(ringing()->disposed());
    // closing() can be empty, so it is asserted before the next line dereferences it.
    ASSERT_TRUE(ringback->closing());
    EXPECT_TRUE(ringback->closing()->done());
  }
}

TEST_F(CallSoundsTest, StopDuringTheLoadsClosesThePlayersAndNothingSounds) {
  // The loads never finish, so stop() meets both players halfway through initialize and has to
  // dispose them without waiting for it.
  players.configure = [](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; };
  auto ringback = std::make_shared<CallRingback>(false, &clock);
  auto connectingStart = ringback->playConnecting();
  pump();
  ASSERT_EQ(players.created.size(), 2u);
  ringback->stop();
  pump();
  for (auto& p : players.created) {
    EXPECT_TRUE(p->disposed()) << p->path().toStdString();
    EXPECT_FALSE(p->calls.contains("play")) << p->path().toStdString();
  }
  EXPECT_TRUE(ringback->closing()->done());
  // A stop during the beep wait also wins.
  players.configure = {};
  players.created.clear();
  auto second = std::make_shared<CallRingback>(false, &clock);
  auto start = second->playConnecting();
  pump();
  // 10 ms into a beep leaves a wait of 110 ms. The 200 ms advanced after stop() go past its end,
  // so a wait that was still alive would start the ringing.
  connecting()->reportPosition(10ms);
  auto playing = second->play();
  pump();
  second->stop();
  clock.advance(200ms);
  pump();
  EXPECT_FALSE(ringing()->calls.contains("play"));
}

TEST_F(CallSoundsTest, PlayTwiceOrAfterStopDoesNothingMore) {
  auto ringback = std::make_shared<CallRingback>(false, &clock);
  auto first = ringback->play();
  auto second = ringback->play();
  pump();
  // Without playConnecting() the ringing player is the one player made, and the second play() adds
  // neither a player nor another "play".
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(ringing()->calls.count("play"), 1);
  // playConnecting after play: nothing.
  auto late = ringback->playConnecting();
  pump();
  EXPECT_EQ(players.created.size(), 1u);

  // Stopped before anything was loaded: the count stays at the one player of the first ringback,
  // and started() stays false although play() was called.
  auto stopped = std::make_shared<CallRingback>(false, &clock);
  stopped->stop();
  auto afterStop = stopped->play();
  auto connectingAfterStop = stopped->playConnecting();
  pump();
  EXPECT_EQ(players.created.size(), 1u);
  EXPECT_FALSE(stopped->started());
}

TEST_F(CallSoundsTest, ARingbackThatFailsToLoadStillEndsTheBeeps) {
  players.configure = [](FakeMediaPlayer& p) {
    // Fails the ringing asset alone; the connecting one loads as usual and is beeping when play()
    // is called.
    if (p.path().endsWith("vci.mp3")) p.init = FakeMediaPlayer::Init::notPlayable;
  };
  auto ringback = std::make_shared<CallRingback>(false, &clock);
  auto start = ringback->playConnecting();
  pump();
  // A position in the pause, so the beeps have to end without the clock being moved.
  connecting()->reportPosition(300ms);
  auto playing = ringback->play();
  pump();
  EXPECT_TRUE(connecting()->disposed());
  EXPECT_FALSE(ringing()->calls.contains("play"));
}

TEST_F(CallSoundsTest, TheEndTonePlaysTheChoiceOfPlayTimeAndDisposesItself) {
  testing_support::runTask(sounds.set("end_01"));
  auto tone = std::make_shared<CallEndTone>(true, &sounds, &clock);
  auto prepared = tone->prepare();
  // A second prepare() hands back the same task instead of loading the tone again.
  EXPECT_EQ(tone->prepare(), prepared);
  pump();
  ASSERT_TRUE(prepared->done());
  EXPECT_EQ(tone->loadedAsset(), "assets/sounds/call-end/end_01.mp3");

  // The choice changes after end_01 has been loaded, so play() must drop the prepared player and
  // load end_05.
  testing_support::runTask(sounds.set("end_05"));
  auto done = tone->play();
  // The playback can be reached from outside the tone while it runs, as the very task play()
  // returned, and is empty again once the tone has ended.
  EXPECT_EQ(app::pendingEndTonePlayback(), done);
  pump();
  auto ofNew = playersOf("assets/sounds/call-end/end_05.mp3");
  ASSERT_EQ(ofNew.size(), 1u);
  EXPECT_TRUE(ofNew[0]->calls.contains("play"));
  EXPECT_FALSE(playersOf("assets/sounds/call-end/end_01.mp3")[0]->calls.contains("play"));
  EXPECT_FALSE(done->done());
  // The fake clock has not moved, so it is this report that ends the playback and not the time
  // limit.
  ofNew[0]->reportCompleted();
  pump();
  EXPECT_TRUE(done->done());
  EXPECT_TRUE(tone->disposed());
  EXPECT_TRUE(ofNew[0]->disposed());
  EXPECT_FALSE(app::pendingEndTonePlayback());

  // At most once: a second play sounds nothing.
  auto again = tone->play();
  pump();
  // The repeated play() still returns a task that ends, so a caller awaiting it is not left
  // hanging.
  EXPECT_TRUE(again->done());
  EXPECT_EQ(ofNew[0]->calls.count("play"), 1);
}

TEST_F(CallSoundsTest, NoneCompletesAtOnceWithoutAPlayer) {
  testing_support::runTask(sounds.set("none"));
  auto tone = std::make_shared<CallEndTone>(false, &sounds, &clock);
  auto prepared = tone->prepare();
  // Called before prepare() has had a pump to finish in; both must cope with a choice that has no
  // asset.
  auto done = tone->play();
  pump();
  EXPECT_TRUE(done->done());
  EXPECT_TRUE(players.created.empty());
  EXPECT_TRUE(tone->disposed());
}

TEST_F(CallSoundsTest, AToneThatNeverEndsIsGivenUpAfter2500ms) {
  // No prepare() and no saved choice: play() loads the default tone by itself.
  auto tone = std::make_shared<CallEndTone>(false, &sounds, &clock);
  auto done = tone->play();
  pump();
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_TRUE(players.last().calls.contains("play"));
  // The player never reports completion. At 2499 ms the playback is still pending; the next
  // millisecond ends it and disposes the player.
  clock.advance(2499ms);
  pump();
  EXPECT_FALSE(done->done());
  EXPECT_EQ(app::pendingEndTonePlayback(), done);
  clock.advance(1ms);
  pump();
  EXPECT_TRUE(done->done());
  EXPECT_TRUE(players.last().disposed());
  EXPECT_FALSE(app::pendingEndTonePlayback());
}

}  // namespace
