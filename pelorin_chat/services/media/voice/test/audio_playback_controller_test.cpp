// The voice playback controller over fake players on the fake clock: speed
// labels and the speed cycle with its preference, the one shared player
// across messages, completion and replay, stop without a player, the probe
// queue and measureFileDuration.
#include <gtest/gtest.h>

#include "fake_audio_player.h"
#include "services/media/voice/audio_playback_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::runTask;

class AudioPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::ensureCoreApp(); }

  // Controllers made in the same test share the fixture's clock, preferences and player factory,
  // so a second one reads what the first one stored. They hold pointers into the fixture and must
  // be gone before it is; the tests keep them in locals, which end first.
  std::unique_ptr<AudioPlaybackController> controller() {
    return std::make_unique<AudioPlaybackController>(
        AudioPlaybackDeps{.makePlayer = players.factory(), .clock = &clock, .preferences = &prefs});
  }
  // Lets posted resumptions run.
  void settle() { QCoreApplication::processEvents(); }

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  test::FakeAudioPlayers players{clock};
};

TEST_F(AudioPlayback, SpeedLabels) {
  for (const auto& [speed, label] : {std::pair(1.0, "1×"), std::pair(1.5, "1.5×"), std::pair(2.0, "2×")}) {
    AudioPlaybackState state;
    state.speed = speed;
    EXPECT_EQ(state.speedLabel(), QString::fromUtf8(label));
  }
}

TEST_F(AudioPlayback, TheSpeedCyclesAndIsKept) {
  auto c = controller();
  // The state starts at 1.0, so the third step is the wrap from 2.0 back to 1.0. The fourth leaves
  // 1.5 behind, which differs from the default and so shows that the next controller really reads
  // the preference.
  for (const double next : {1.5, 2.0, 1.0, 1.5}) {
    runTask(c->cycleSpeed());
    EXPECT_EQ(c->state().value().speed, next);
    EXPECT_EQ(prefs.value(AudioPlaybackController::kSpeedKey), QVariant(next));
  }
  // A later run starts at the kept speed.
  EXPECT_EQ(controller()->state().value().speed, 1.5);
}

TEST_F(AudioPlayback, ASpeedOffTheListIsIgnoredStoredAndSet) {
  // Stored before the controller is made, because the speed is already in the state right after
  // construction. 1.25 lies between the listed 1.0 and 1.5: read from the store it gives way to
  // 1.0, and set by hand it changes nothing.
  runTask(prefs.setValue(AudioPlaybackController::kSpeedKey, 1.25));
  auto c = controller();
  EXPECT_EQ(c->state().value().speed, 1.0);
  runTask(c->setSpeed(1.25));
  EXPECT_EQ(c->state().value().speed, 1.0);
  EXPECT_EQ(prefs.value(AudioPlaybackController::kSpeedKey), QVariant(1.25));  // not written
  EXPECT_TRUE(players.made.empty());
}

TEST_F(AudioPlayback, ASpeedChosenBeforeTheFirstPlayIsAppliedToTheNewPlayer) {
  auto c = controller();
  runTask(c->setSpeed(2.0));
  EXPECT_TRUE(players.made.empty());
  runTask(c->playFile("/v/a.m4a", 1));
  // The speed goes to the player before its stop, load and play; the log writes 2.0 as "2". At 1.0
  // no speed command is sent, as the full log of the next test shows.
  EXPECT_EQ(players.log.first(), "player1 speed 2");
  EXPECT_TRUE(c->state().value().isPlaying);
}

TEST_F(AudioPlayback, ASecondMessageStopsTheFirstAndClearsTheDuration) {
  auto c = controller();
  runTask(c->playFile("/v/a.m4a", 1));
  players.made[0]->reportPosition(1200ms);
  EXPECT_EQ(c->state().value().currentUploadId, 1);
  EXPECT_EQ(c->state().value().duration, 3000ms);
  EXPECT_EQ(c->state().value().position, 1200ms);
  players.script.loadAnswers = std::nullopt;  // the second file's length comes only later
  runTask(c->playFile("/v/b.m4a", 2));
  // The first file's 1200 ms and 3000 ms must not show under the second message while its own
  // length is unknown.
  const AudioPlaybackState s = c->state().value();
  EXPECT_EQ(s.currentUploadId, 2);
  EXPECT_EQ(s.position, 0ms);
  EXPECT_EQ(s.duration, std::nullopt);
  EXPECT_TRUE(s.isPlaying);
  players.made[0]->reportDuration(4100ms);
  EXPECT_EQ(c->state().value().duration, 4100ms);
  EXPECT_EQ(players.made.size(), 1u);
  // Stop comes before load even on the first play, when nothing is playing yet.
  EXPECT_EQ(players.log, (QStringList{"player1 stop", "player1 load /v/a.m4a", "player1 play", "player1 stop",
                                      "player1 load /v/b.m4a", "player1 play"}));
}

TEST_F(AudioPlayback, ACompletedMessagePlaysAgainFromZeroWithoutReload) {
  auto c = controller();
  runTask(c->playFile("/v/a.m4a", 7));
  players.made[0]->reportPosition(2900ms);
  // From here the log holds the rewind, the pause and the replay's play; a stop or load in it
  // would mean the file was opened again.
  players.log.clear();
  players.made[0]->reportCompleted();
  EXPECT_FALSE(c->state().value().isPlaying);
  EXPECT_EQ(c->state().value().position, 0ms);
  EXPECT_EQ(c->state().value().currentUploadId, 7);
  runTask(c->playFile("/v/a.m4a", 7));
  EXPECT_EQ(players.log, (QStringList{"player1 seek 0", "player1 pause", "player1 play"}));
  EXPECT_TRUE(c->state().value().isPlaying);
  // A pause keeps the message and its place; the same message resumes there.
  players.made[0]->reportPosition(800ms);
  runTask(c->pause());
  EXPECT_FALSE(c->state().value().isPlaying);
  EXPECT_EQ(c->state().value().position, 800ms);
}

TEST_F(AudioPlayback, StopWithoutAPlayerLeavesTheStateAndStopClearsTheMessage) {
  auto c = controller();
  const AudioPlaybackState before = c->state().value();
  runTask(c->stop());
  EXPECT_EQ(c->state().value(), before);
  EXPECT_TRUE(players.made.empty());
  runTask(c->playFile("/v/a.m4a", 3));
  runTask(c->stop());
  EXPECT_EQ(c->state().value().currentUploadId, std::nullopt);
  EXPECT_EQ(c->state().value().duration, std::nullopt);
  EXPECT_FALSE(c->state().value().isPlaying);
}

TEST_F(AudioPlayback, ALoadFailurePassesToTheCallerAndChangesNothing) {
  players.script.loadThrows = true;
  auto c = controller();
  EXPECT_THROW(runTask(c->playFile("/v/broken.m4a", 9)), std::runtime_error);
  // The id must not stay set when the load throws, or the broken message would appear as the
  // current one.
  EXPECT_EQ(c->state().value().currentUploadId, std::nullopt);
}

TEST_F(AudioPlayback, TheProbeQueueMeasuresEachIdOnceOneAtATime) {
  auto c = controller();
  c->ensureDurationProbed("/v/a.m4a", 1);
  c->ensureDurationProbed("/v/a.m4a", 1);
  c->ensureDurationProbed("/v/b.m4a", 2);
  // Measuring goes on through posted resumptions, where one pass can post the next, so the queue
  // gets several passes.
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_EQ(c->state().value().probedDurations.value(1), 3000ms);
  EXPECT_EQ(c->state().value().probedDurations.value(2), 3000ms);
  EXPECT_EQ(players.made.size(), 1u);  // the probe player, reused
  // Three requests but two loads: the repeated id 1 was dropped while its first request was still
  // unfinished.
  EXPECT_EQ(players.log.filter("load").size(), 2);
  c->ensureDurationProbed("/v/a.m4a", 1);  // known: nothing queued
  settle();
  EXPECT_EQ(players.log.filter("load").size(), 2);
  EXPECT_FALSE(c->draining());
}

TEST_F(AudioPlayback, AProbeThatTimesOutLeavesTheIdWithoutADurationForTheRun) {
  players.script.loadHangs = true;
  auto c = controller();
  c->ensureDurationProbed("/v/slow.m4a", 5);
  settle();
  // One millisecond short of the limit the probe still waits; the next advance reaches 4000 ms and
  // ends it.
  clock.advance(3999ms);
  settle();
  EXPECT_TRUE(c->draining());
  clock.advance(1ms);
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_FALSE(c->draining());
  EXPECT_FALSE(c->state().value().probedDurations.contains(5));
  // The failed id is remembered: asking again starts no second load, so the count stays at 1.
  c->ensureDurationProbed("/v/slow.m4a", 5);
  settle();
  EXPECT_EQ(players.log.filter("load").size(), 1);
  // The controller's end disposes the probe player, which ends the hanging load.
  c.reset();
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_EQ(players.log.filter("dispose").size(), 1);
}

TEST_F(AudioPlayback, MeasureFileDurationTakesALateDurationAndDisposesItsPlayer) {
  auto c = controller();
  players.script.loadAnswers = std::nullopt;
  players.script.reportsAfter = std::pair(300ms, 2500ms);
  bool done = false;
  std::optional<std::chrono::milliseconds> measured;
  // The references are parameters and not captures, because parameters live in the coroutine's
  // frame while captures live in the lambda object. What they refer to must outlast the task.
  auto run = [](AudioPlaybackController& c, std::optional<std::chrono::milliseconds>& out, bool& done) -> QCoro::Task<> {
    QCoro::Task<std::optional<std::chrono::milliseconds>> measuring = c.measureFileDuration("/v/late.m4a");
    out = co_await std::move(measuring);
    done = true;
  };
  // Started without runTask, since the test itself has to move the clock while the measurement
  // waits: the load answers none at once and 2500 ms is reported 300 ms later.
  QCoro::Task<> running = run(*c, measured, done);
  settle();
  clock.advance(300ms);
  for (int i = 0; i < 3; ++i) settle();
  ASSERT_TRUE(done);
  EXPECT_EQ(measured, 2500ms);
  EXPECT_EQ(players.log.filter("dispose").size(), 1);
}

TEST_F(AudioPlayback, MeasureFileDurationOfAnUnreadableFileIsNoneAndStillDisposes) {
  auto c = controller();
  players.script.loadThrows = true;
  // Unlike playFile, which lets the load's exception through, measuring turns it into none.
  EXPECT_EQ(runTask(c->measureFileDuration("/v/garbage.m4a")), std::nullopt);
  settle();
  EXPECT_EQ(players.log, (QStringList{"player1 load /v/garbage.m4a", "player1 dispose"}));
}

}  // namespace
}  // namespace app
