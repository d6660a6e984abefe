// The tiles' thumbnail player on the real player: an ffmpeg-made clip gives
// a live first frame of the video's size, with audio to the PulseAudio fixture.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include "app_core_kit/clock.h"
#include "services/media/player/test/media_test_files.h"
#include "testing/qt_test_support.h"
#include "ui/file_tiles/media_thumb_players.h"
#include "ui/file_tiles/program_file_tiles.h"
#include "ui/file_tiles/test/tile_fixtures.h"

namespace {

bool mapped(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// A chat's tiles cost no media library until a video needs its player: the
// playback back end (its plug-ins and what they pull in) loads with the first
// player. First in this file: the players of later tests load it.
TEST(MediaThumbPlayersOnTheRealPlayer, TheBackEndLoadsWithTheFirstPlayerNotWithTheTiles) {
  app::test::ensureGuiApp();
  app::RealClock clock;
  QWidget screen;
  {
    app::ProgramFileTiles tiles(&screen, nullptr, clock, app::FileTileTexts{});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(mapped("libgstlibav"));
  }
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
  ASSERT_TRUE(testing_support::makeTestClip(clip, QStringLiteral("libx264"), QStringLiteral("aac"), 320, 240, 1.0));
  app::MediaThumbPlayers factory(clock);
  app::VideoThumbInitResult result = testing_support::runTask(factory.initVideoController(clip));
  ASSERT_TRUE(result.player) << result.unsupportedReason.toStdString();
  EXPECT_TRUE(mapped("libgstlibav"));
}

TEST(MediaThumbPlayersOnTheRealPlayer, AClipShowsItsFirstFrameAndANoiseFileIsUnsupported) {
  app::test::ensureGuiApp();
  QTemporaryDir dir;
  const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
  ASSERT_TRUE(testing_support::makeTestClip(clip, QStringLiteral("libx264"), QStringLiteral("aac"), 320, 240, 2.0));
  app::RealClock clock;
  app::MediaThumbPlayers factory(clock);

  app::VideoThumbInitResult result = testing_support::runTask(factory.initVideoController(clip));
  ASSERT_TRUE(result.player) << result.unsupportedReason.toStdString();
  EXPECT_EQ(result.player->naturalSize(), QSize(320, 240));
  result.player->setLooping(false);
  testing_support::runTask(result.player->renderFirstFrame());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !result.player->currentFrame().isNull(); }, 3000));
  const QImage frame = result.player->currentFrame();
  EXPECT_EQ(frame.size(), QSize(320, 240));
  // The test picture has colour bars: not one colour.
  const QRgb first = frame.pixel(0, 0);
  bool varied = false;
  for (int x = 0; x < frame.width() && !varied; x += 8) varied = frame.pixel(x, frame.height() / 2) != first;
  EXPECT_TRUE(varied);
  result.player.reset();  // retired in the background
  QTest::qWait(300);

  const QString noise = dir.filePath(QStringLiteral("noise.mp4"));
  {
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(64 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
    f.write(bytes);
  }
  const app::VideoThumbInitResult refused = testing_support::runTask(factory.initVideoController(noise));
  EXPECT_FALSE(refused.player);
  EXPECT_TRUE(refused.unsupportedReason.startsWith(QStringLiteral("video not initialized (hasError=true")))
      << refused.unsupportedReason.toStdString();
}

}  // namespace
