// The Qt Multimedia player on real files: it opens VP8/WebM and H.264/MP4,
// plays, seeks and reports the duration and the picture size; a file that is
// no media ends with an error description; a compiled-in sound plays.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "media_test_files.h"
#include "app_core_kit/clock.h"
#include "services/media/player/qt_media_player.h"
#include "services/media/player/video_startup.h"
#include "testing/qt_test_support.h"

using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

// QGuiApplication keeps references to argc and argv, so they are static and outlive this call. The
// application is left to live until the process ends, and one that already exists is used as it
// is.
void ensureGuiApp() {
  static int argc = 1;
  static char name[] = "app_media_player_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The parameter is the file suffix, then the video and the audio encoder. The TEST_F tests share
// the fixture but must not call GetParam(), which has a value only in TEST_P.
class QtMediaPlayerTest : public ::testing::TestWithParam<std::pair<const char*, std::pair<const char*, const char*>>> {
 protected:
  static void SetUpTestSuite() {
    ensureGuiApp();
    // googletest treats the parameterised tests as a suite of their own, so each suite makes its
    // own folder here and removes it with its files at the end.
    dir = new QTemporaryDir();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static inline QTemporaryDir* dir = nullptr;

  // 64 KiB of random bytes under the name.
  static QString writeNoise(const QString& name) {
    const QString path = dir->filePath(name);
    QByteArray bytes(64 * 1024, '\0');
    // A fixed seed gives the same bytes on each run, so a refusal by the back end can be repeated.
    QRandomGenerator generator(48);
    for (auto& byte : bytes) byte = char(generator.bounded(256));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  }
};

TEST_P(QtMediaPlayerTest, OpensPlaysSeeksAndEnds) {
  const auto& [suffix, codecs] = GetParam();
  const QString path = dir->filePath(QStringLiteral("clip.") + suffix);
  // Needs an ffmpeg on the path with the named encoders; without one the test stops here instead
  // of blaming the player.
  ASSERT_TRUE(testing_support::makeTestClip(path, codecs.first, codecs.second, 320, 240, 2.0));

  auto player = std::make_shared<app::QtMediaPlayer>(path);
  int changes = 0;
  player->addListener([&changes] { ++changes; });
  runTask(player->initialize());
  // A copy, so the checks below see the state as it was when loading ended.
  const auto loaded = player->value();
  ASSERT_TRUE(loaded.initialized) << loaded.errorDescription.value_or(QString()).toStdString();
  EXPECT_FALSE(loaded.errorDescription);
  // The container's duration may differ from the requested 2 s by some frames or audio packets; at
  // 25 frames a second one frame is 40 ms, hence the margin.
  EXPECT_NEAR(double(loaded.duration.count()), 2000.0, 100.0);
  EXPECT_EQ(loaded.naturalSize, QSize(320, 240));
  EXPECT_DOUBLE_EQ(loaded.aspectRatio(), 4.0 / 3.0);
  EXPECT_GT(changes, 0);

  runTask(player->setVolume(0.5));
  runTask(player->play());
  // play() returns before the back end has started, so the event loop has to turn until its
  // signals have updated the value.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player->value().playing && player->value().position >= 200ms; }, 5000))
      << "position " << player->value().position.count();

  runTask(player->pause());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !player->value().playing; }, 2000));
  runTask(player->seekTo(1500ms));
  // No wait is needed: seekTo() writes the target into the value itself.
  EXPECT_GE(player->value().position, 1500ms);
  runTask(player->play());
  // From 1.5 s the end comes within a second of playing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player->value().completed; }, 5000))
      << "position " << player->value().position.count() << " playing " << player->value().playing << " error "
      << player->value().errorDescription.value_or(QString()).toStdString();
  EXPECT_FALSE(player->value().playing);
  // The volume set before the first play has to survive the pause, the seek and the end.
  EXPECT_DOUBLE_EQ(player->value().volume, 0.5);

  runTask(player->dispose());
  EXPECT_FALSE(player->value().initialized);
  EXPECT_EQ(player->videoSink(), nullptr);
  runTask(player->play());  // does nothing once disposed
  EXPECT_FALSE(player->value().playing);
}

// The suffix becomes the last part of the test name, as in
// Formats/QtMediaPlayerTest.OpensPlaysSeeksAndEnds/webm.
INSTANTIATE_TEST_SUITE_P(Formats, QtMediaPlayerTest,
                         ::testing::Values(std::make_pair("webm", std::make_pair("libvpx", "libvorbis")),
                                           std::make_pair("mp4", std::make_pair("libx264", "aac"))),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(QtMediaPlayerTest, RandomBytesNamedMp4AreNotPlayable) {
  const QString path = writeNoise(QStringLiteral("noise.mp4"));
  app::QtMediaPlayer player(path);
  // A bad file does not make initialize() throw; the outcome is read from the value afterwards.
  runTask(player.initialize());
  EXPECT_FALSE(player.value().initialized);
  ASSERT_TRUE(player.value().errorDescription);
  EXPECT_FALSE(player.value().errorDescription->isEmpty());
  runTask(player.dispose());
}

// The sound previews play compiled-in assets from their resource path.
TEST_F(QtMediaPlayerTest, PlaysACompiledInSoundToItsEnd) {
  // The leading ":/" makes the player use a qrc address, so the sound has to be compiled into the
  // test program.
  app::QtMediaPlayer player(QStringLiteral(":/assets/sounds/call-end/end_02.mp3"));
  runTask(player.initialize());
  ASSERT_TRUE(player.value().initialized) << player.value().errorDescription.value_or(QString()).toStdString();
  // A low bound that shows a real duration was read, without tying the test to the exact length of
  // the sound.
  EXPECT_GT(player.value().duration, 300ms);
  runTask(player.play());
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.value().completed; }, 5000))
      << "position " << player.value().position.count();
  runTask(player.dispose());
}

TEST_F(QtMediaPlayerTest, MissingFileIsNotPlayable) {
  // Nothing writes this name into the folder. The player is not disposed here, so its destructor
  // does the teardown.
  app::QtMediaPlayer player(dir->filePath(QStringLiteral("absent.webm")));
  runTask(player.initialize());
  EXPECT_FALSE(player.value().initialized);
  EXPECT_TRUE(player.value().errorDescription);
}

}  // namespace

namespace {

// The start-up routine on the real player: a playable file is ready, random
// bytes end unsupported with the player's message.
TEST_F(QtMediaPlayerTest, VideoStartupOnRealFiles) {
  // Real time, because the back end works on its own threads and would not follow a clock moved by
  // the test.
  app::RealClock clock;
  const QString clip = dir->filePath(QStringLiteral("startup.mp4"));
  ASSERT_TRUE(testing_support::makeTestClip(clip, QStringLiteral("libx264"), QStringLiteral("aac")));
  auto ready = runTask(app::initVideoController(clip, clock));
  ASSERT_FALSE(ready.unsupported) << ready.errorText().toStdString();
  runTask(app::renderFirstFrame(ready.controller, clock));
  // Showing the first frame plays the clip for a moment, silenced; afterwards the viewer must find
  // it paused at the start with its volume back.
  EXPECT_FALSE(ready.controller->value().playing);
  EXPECT_EQ(ready.controller->value().position, 0ms);
  EXPECT_DOUBLE_EQ(ready.controller->value().volume, 1.0);
  app::retireVideoController(ready.controller);
  // retireVideoController() gives back nothing to await, so the end of the disposal is seen
  // through the value. The result still holds the controller, which keeps it readable.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ready.controller->value().initialized; }, 2000));

  const QString noise = writeNoise(QStringLiteral("startup-noise.mp4"));
  const auto unsupported = runTask(app::initVideoController(noise, clock));
  EXPECT_TRUE(unsupported.unsupported);
  EXPECT_EQ(unsupported.controller, nullptr);
  // Only the beginning is compared, since the rest is the back end's own wording.
  EXPECT_TRUE(unsupported.errorText().startsWith(QStringLiteral("video not initialized (hasError=true: ")))
      << unsupported.errorText().toStdString();
}

}  // namespace
