// The step sounds on the fake player: fingerprinted extraction, the load
// order, playing from the start, disposal once, failures printed and
// swallowed, and the feedback throttles.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/face_verification/liveness/step_feedback.h"

namespace {

using namespace app;
using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;
using testing_support::runTask;

// A file that cannot be opened reads as empty bytes, so a comparison with expected content fails
// instead of stopping the run.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so four bytes fully replace an earlier 2048. The failed
// assertion leaves this helper, not the calling test. The file is closed on return, so what was
// written can be read back at once.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(ShutterSoundNames, Fnv1aAndTheExtractedName) {
  EXPECT_EQ(ShutterSound::fnv1a(QByteArray()), 0x811c9dc5u);
  // A fixed value for a known input pins the hash: a changed hash would give every extracted file
  // a new name.
  EXPECT_EQ(ShutterSound::fnv1a(QByteArray("abc")), 0x1a47e90bu);
  const QByteArray asset(2048, '\x07');
  // The name joins the base name, the byte count and the hash, and keeps the suffix. Three bytes
  // "abc" from step_fail.wav give step_fail_3_1a47e90b.wav, as checked below.
  EXPECT_EQ(ShutterSound::extractedName(QStringLiteral("assets/sounds/shutter.wav"), asset),
            QStringLiteral("shutter_2048_%1.wav").arg(ShutterSound::fnv1a(asset), 0, 16));
  // Lower-case hexadecimal without leading zeros.
  EXPECT_EQ(ShutterSound::extractedName(QStringLiteral(":/a/step_fail.wav"), QByteArray("abc")),
            QStringLiteral("step_fail_3_1a47e90b.wav"));
}

TEST(ShutterSoundNames, AnAssetIsWrittenOncePerContent) {
  QTemporaryDir assets, temp;
  const QString asset = assets.filePath(QStringLiteral("shutter.wav"));
  writeFile(asset, QByteArray(2048, 'a'));
  const QString first = ShutterSound::extractAsset(asset, temp.path());
  EXPECT_EQ(QFileInfo(first).fileName(), ShutterSound::extractedName(asset, QByteArray(2048, 'a')));
  EXPECT_EQ(fileBytes(first), QByteArray(2048, 'a'));
  // A file of that name is reused as it is.
  writeFile(first, QByteArray("kept"));
  // The content is not compared: four bytes stand under a name that says 2048, and the path is
  // still returned. Had the asset been written again, the marker "kept" would be gone.
  EXPECT_EQ(ShutterSound::extractAsset(asset, temp.path()), first);
  EXPECT_EQ(fileBytes(first), QByteArray("kept"));
  // Changed content: a new file.
  writeFile(asset, QByteArray(2048, 'b'));
  // Both contents are 2048 bytes long, so the hash alone makes the two names differ.
  const QString second = ShutterSound::extractAsset(asset, temp.path());
  EXPECT_NE(second, first);
  EXPECT_EQ(fileBytes(second), QByteArray(2048, 'b'));
  // An unreadable asset throws here; preload turns such a failure into a printed line.
  EXPECT_THROW(ShutterSound::extractAsset(assets.filePath(QStringLiteral("missing.wav")), temp.path()), std::exception);
}

// The player is declared last and so destroyed first, while the directory, the fake players and
// the list used by its callbacks still exist.
class ShutterSoundTest : public ::testing::Test {
 protected:
  ShutterSoundTest() {
    testing_support::ensureCoreApp();
    sound = std::make_unique<ShutterSound>(ShutterSound::Assets{}, [this] { return temp.path(); },
                                           [this](const QString& line) { printed << line; });
  }
  // Players are numbered in the order of their creation: 0 shutter, 1 step passed, 2 step failed.
  // A load that fails before creating its player shifts the later numbers.
  FakeMediaPlayer& player(int index) { return *players.created.at(size_t(index)); }

  QTemporaryDir temp;
  FakeMediaPlayers players;
  QStringList printed;
  std::unique_ptr<ShutterSound> sound;
};

TEST_F(ShutterSoundTest, PreloadsTheThreeSoundsInOrderAndPlaysFromTheStart) {
  runTask(sound->preload());
  ASSERT_EQ(players.created.size(), 3u);
  const QStringList bases{"shutter_", "15_siskin_clear_", "step_fail_"};
  for (int i = 0; i < 3; ++i) {
    const QFileInfo file(player(i).path());
    EXPECT_EQ(file.absolutePath(), QDir(temp.path()).absolutePath());
    EXPECT_TRUE(file.fileName().startsWith(bases[i])) << file.fileName().toStdString();
    EXPECT_TRUE(file.size() > 44);  // a WAV header and samples
    EXPECT_EQ(printed.value(i), QStringLiteral("[ShutterSound] preload ") + file.fileName() +
                                    QStringLiteral(": 10000 мс"));
  }
  // A second preload loads nothing more.
  runTask(sound->preload());
  EXPECT_EQ(players.created.size(), 3u);

  sound->playStepFeedback();
  sound->playStepFeedback();  // restarts from the beginning
  sound->play();
  sound->playStepFailFeedback();
  // Playing finishes after the call returns. Player 2 is asked last, so its "play" is awaited
  // before the calls of all three are compared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player(2).calls.contains(QStringLiteral("play")); }));
  // Each request seeks to 0 before it plays, so two requests give two pairs after a single
  // initialize.
  EXPECT_EQ(player(1).calls, (QStringList{"initialize", "seekTo 0", "play", "seekTo 0", "play"}));
  EXPECT_EQ(player(0).calls, (QStringList{"initialize", "seekTo 0", "play"}));
  EXPECT_EQ(player(2).calls, (QStringList{"initialize", "seekTo 0", "play"}));
}

TEST_F(ShutterSoundTest, DisposesOnceAndPlaysNothingAfterwards) {
  runTask(sound->preload());
  runTask(sound->dispose());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player(i).calls, (QStringList{"initialize", "dispose"}));
  // A second disposal must add no second "dispose" to the players' calls, which the last loop
  // checks.
  runTask(sound->dispose());
  sound->play();
  sound->playStepFeedback();
  runTask(sound->preload());
  // Lets queued work run, so that a play or load started by mistake would show up in the recorded
  // calls.
  QCoreApplication::processEvents();
  EXPECT_EQ(players.created.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(player(i).calls, (QStringList{"initialize", "dispose"}));
}

TEST_F(ShutterSoundTest, FailuresArePrintedAndTheSoundStaysSilent) {
  int made = 0;
  // Runs once for each player made, and the counter gives each of the three its own failure.
  players.configure = [&made](FakeMediaPlayer& p) {
    if (made == 0) p.init = FakeMediaPlayer::Init::throws;       // shutter
    if (made == 1) p.throwing = QStringList{"play", "dispose"};  // step passed
    if (made == 2) p.init = FakeMediaPlayer::Init::notPlayable;  // step failed
    ++made;
  };
  runTask(sound->preload());
  ASSERT_EQ(players.created.size(), 3u);
  // A throwing load and an unplayable one print the same line, and neither keeps the next sound
  // from loading.
  EXPECT_EQ(printed.value(0), QStringLiteral("[ShutterSound] preload error: Could not determine type of stream."));
  EXPECT_TRUE(printed.value(1).startsWith(QStringLiteral("[ShutterSound] preload 15_siskin_clear_")));
  EXPECT_EQ(printed.value(2), QStringLiteral("[ShutterSound] preload error: Could not determine type of stream."));
  printed.clear();
  sound->play();                  // no player: nothing
  sound->playStepFailFeedback();  // no player: nothing
  sound->playStepFeedback();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !printed.isEmpty(); }));
  // Exactly one line: the two sounds without a player print nothing, and the failed play is
  // reported without throwing to the caller.
  EXPECT_EQ(printed, QStringList{QStringLiteral("[ShutterSound] play error: play failed")});
  EXPECT_EQ(player(0).calls, QStringList{"initialize"});
  runTask(sound->dispose());
  EXPECT_EQ(printed.last(), QStringLiteral("[ShutterSound] dispose error: dispose failed"));
}

TEST_F(ShutterSoundTest, AMissingAssetLeavesTheOthersLoaded) {
  sound = std::make_unique<ShutterSound>(
      ShutterSound::Assets{QStringLiteral(":/no/such.wav"), ShutterSound::Assets{}.stepPassed,
                           ShutterSound::Assets{}.stepFailed},
      [this] { return temp.path(); }, [this](const QString& line) { printed << line; });
  runTask(sound->preload());
  // Reading the asset fails before a player is made for it, so two players exist instead of three.
  EXPECT_EQ(players.created.size(), 2u);
  EXPECT_TRUE(printed.value(0).startsWith(QStringLiteral("[ShutterSound] preload error: cannot read :/no/such.wav")));
}

TEST_F(ShutterSoundTest, ALoadThatEndsAfterDisposalReleasesItsPlayer) {
  players.configure = [](FakeMediaPlayer& p) { p.init = FakeMediaPlayer::Init::hangs; };
  bool preloaded = false;
  // The sound and the flag are passed as parameters, not captured: the lambda object is gone after
  // this statement, while parameters live on in the coroutine's frame.
  auto preloading = [](ShutterSound& s, bool& done) -> QCoro::Task<> {
    QCoro::Task<> loading = s.preload();
    co_await loading;
    done = true;
  }(*sound, preloaded);
  // Disposal has to fall in the middle of a load, so the test first waits until the first player
  // is initializing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !players.created.empty() && players.last().initializing(); }));
  runTask(sound->dispose());
  // The fake ends a hanging load when it is disposed; here it ends by itself.
  players.last().releaseInitialize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preloaded; }));
  // The preload stops after the interrupted load: players for the other two sounds are not
  // created.
  ASSERT_EQ(players.created.size(), 1u);
  EXPECT_EQ(player(0).calls, (QStringList{"initialize", "dispose"}));
}

TEST(StepFeedback, ImpulsesAreThrottledAndTheSoundsPlay) {
  testing_support::FakeClock clock;
  QList<HapticImpulse> impulses;
  int flashes = 0;
  StepFeedback feedback(clock, nullptr,
                        StepFeedback::Hooks{[&](HapticImpulse impulse) { impulses << impulse; }, [&] { ++flashes; }});
  feedback.stepPassedFeedback();
  clock.advance(std::chrono::milliseconds(299));
  feedback.stepPassedFeedback();  // within 299 ms: no impulse, the flash still restarts
  // Exactly 300 ms after the first impulse the next one passes. The refused call at 299 ms did not
  // restart the interval.
  clock.advance(std::chrono::milliseconds(1));
  feedback.hapticPositive();
  EXPECT_EQ(impulses, (QList<HapticImpulse>{HapticImpulse::medium, HapticImpulse::medium}));
  // Two flashes for two passed steps: hapticPositive gives an impulse without a flash.
  EXPECT_EQ(flashes, 2);
  impulses.clear();
  feedback.stepFailedFeedback();
  clock.advance(std::chrono::milliseconds(599));
  feedback.stepFailedFeedback();
  feedback.hapticPositive();  // the kinds are throttled apart
  clock.advance(std::chrono::milliseconds(1));
  feedback.hapticNegative();
  // Heavy at 0 ms, medium at 599 ms, heavy at 600 ms. The second failed step at 599 ms gave none,
  // as its interval is 600 ms.
  EXPECT_EQ(impulses, (QList<HapticImpulse>{HapticImpulse::heavy, HapticImpulse::medium, HapticImpulse::heavy}));
  // The desktop: no haptics at all, the throttle still runs.
  StepFeedback desktop(clock, nullptr);
  // Without hooks and without a sound player both calls must simply return.
  desktop.hapticPositive();
  desktop.hapticNegative();
}

TEST(StepFeedback, PassedAndFailedStepsPlayTheirSounds) {
  testing_support::ensureCoreApp();
  QTemporaryDir temp;
  FakeMediaPlayers players;
  testing_support::FakeClock clock;
  ShutterSound sound({}, [&temp] { return temp.path(); }, [](const QString&) {});
  runTask(sound.preload());
  StepFeedback feedback(clock, &sound);
  feedback.stepPassedFeedback();
  feedback.stepFailedFeedback();
  // The failed step's sound is requested last, so once it has played the passed one is expected to
  // have played too, and the shutter sound not at all.
  ASSERT_TRUE(QTest::qWaitFor([&] { return players.created[2]->calls.contains(QStringLiteral("play")); }));
  EXPECT_TRUE(players.created[1]->calls.contains(QStringLiteral("play")));
  EXPECT_FALSE(players.created[0]->calls.contains(QStringLiteral("play")));
}

}  // namespace
