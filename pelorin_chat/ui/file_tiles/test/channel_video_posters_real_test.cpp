// Posters from a real video: the host's poster service with the FFmpeg
// extractor behind the channel makes "p-<id>.jpg" from an ffmpeg-made clip,
// no wider than 720, and a second call finds it without a new job.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "app_core_kit/fire_and_forget.h"
#include "engine/binary_messenger.h"
#include "engine/task_runner.h"
#include "ffmpeg_poster_extractor.h"
#include "host_common/video_poster_channel.h"
#include "testing/qt_test_support.h"
#include "ui/file_tiles/channel_video_posters.h"

namespace {

using namespace app;
using Result = std::optional<std::optional<VideoPoster>>;

// The outer optional of out stays empty until the task ends, so a caller can tell a job still
// running from one that answered without a poster.
QCoro::Task<> into(QCoro::Task<std::optional<VideoPoster>> task, Result* out) {
  const std::optional<VideoPoster> poster = co_await task;
  *out = poster;
}

TEST(ChannelVideoPostersReal, AnFfmpegClipGetsItsPosterFromTheHostsService) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.mp4");
  // PELORIN_FFMPEG names the program to run; when unset, ffmpeg is looked up on the PATH.
  const QString ffmpeg = qEnvironmentVariable("PELORIN_FFMPEG", QStringLiteral("ffmpeg"));
  // execute() blocks until ffmpeg exits and returns a negative number if it can't start, so a
  // machine without ffmpeg fails here instead of skipping the test.
  ASSERT_EQ(QProcess::execute(ffmpeg, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=1280x720:r=10",
                                       "-frames:v", "5", "-c:v", "mpeg4", clip}),
            0);

  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  // The service sits on the pair's platform end and the cache on its application end, both served
  // by the one runner, so nothing crosses until that runner is pumped.
  host::VideoPosterChannel service(pair.platform(), std::make_shared<host::FfmpegPosterExtractor>(),
                                   std::make_unique<host::TaskRunnerDispatcher>(runner));
  ChannelVideoPosterCache cache{pair.application(), [&dir] { return dir.filePath("media-cache"); }};
  const auto ensure = [&](qint64 uploadId) {
    Result out;
    fireAndForget(into(cache.ensurePoster(uploadId, clip), &out), QStringLiteral("test/ensurePoster"));
    QElapsedTimer t;
    t.start();
    // Channel tasks and Qt events are separate queues, so each turn runs both; after 20 s the wait
    // ends and gives the same empty result as a failed job.
    while (!out && t.elapsed() < 20000) {
      runner.RunPendingFor(std::chrono::milliseconds(5));
      QCoreApplication::processEvents();
    }
    return out ? *out : std::nullopt;
  };

  const std::optional<VideoPoster> poster = ensure(3);
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->file, dir.filePath("media-cache/p-3.jpg"));
  // The 1280x720 clip is scaled to the width limit: 720 * 720 / 1280 = 405.
  EXPECT_EQ(QSize(poster->width, poster->height), QSize(720, 405));
  const QImage picture(poster->file);
  EXPECT_EQ(picture.size(), QSize(720, 405));
  const QDateTime made = QFileInfo(poster->file).lastModified();

  const std::optional<VideoPoster> again = ensure(3);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->file, poster->file);
  EXPECT_EQ(QFileInfo(again->file).lastModified(), made);  // found, not made anew
}

}  // namespace
