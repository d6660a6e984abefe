// The program's video posters over the host's poster channel: one job per
// upload id shared by concurrent callers, a poster made before answering at
// once, failures giving none and leaving no job (a later call tries again),
// a missing video asking nothing, and captured pictures stored under the
// poster's name and read back by their content.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

#include "app_core_kit/fire_and_forget.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "ui/file_tiles/channel_video_posters.h"

namespace {

using namespace app;

QCoro::Task<> into(QCoro::Task<std::optional<VideoPoster>> task, std::optional<std::optional<VideoPoster>>* out) {
  const std::optional<VideoPoster> poster = co_await task;
  *out = poster;
}

class ChannelVideoPostersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "posters";
    static char* argv[] = {name};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  ChannelVideoPostersTest() {
    for (const char* name : {"harbour.mp4", "pier.mp4"}) {
      QFile video(dir.filePath(name));
      video.open(QIODevice::WriteOnly);
      video.write("not decoded here");
    }
    host.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      const auto* args = call.arguments.Get<engine::EncodableMap>();
      const auto* dest = engine::FindValue(*args, "dest")->Get<std::string>();
      const auto* src = engine::FindValue(*args, "src")->Get<std::string>();
      calls.push_back(call.method + " " + QFileInfo(QString::fromStdString(*src)).fileName().toStdString());
      pending.push_back({QString::fromStdString(*dest), std::move(result)});
    });
  }
  // The service answers its oldest call (or the one for that poster file): a
  // frame written to the destination, an error or nothing.
  enum class Answer { frame, error, notImplemented };
  void answer(Answer how, const QString& posterName = {}) {
    const auto it = std::find_if(pending.begin(), pending.end(),
                                 [&](const auto& call) { return posterName.isEmpty() || call.first.endsWith(posterName); });
    ASSERT_NE(it, pending.end());
    auto [dest, result] = std::move(*it);
    pending.erase(it);
    if (how == Answer::frame) {
      QImage frame(320, 180, QImage::Format_RGB32);
      frame.fill(Qt::darkCyan);
      ASSERT_TRUE(frame.save(dest, "JPEG"));
      result->Success();
    } else if (how == Answer::error) {
      result->Error("no_frame");
    } else {
      result->NotImplemented();
    }
  }
  // Runs the channel's tasks and Qt's events until the condition holds (or 5 s passed).
  template <typename Done>
  void pumpUntil(Done done) {
    QElapsedTimer t;
    t.start();
    do {
      runner.RunPending();
      QCoreApplication::processEvents();
    } while (!done() && t.elapsed() < 5000);
  }
  using Result = std::optional<std::optional<VideoPoster>>;
  void start(qint64 uploadId, Result* out, const QString& video = "harbour.mp4") {
    QCoro::Task<> task = into(cache.ensurePoster(uploadId, dir.filePath(video)), out);
    fireAndForget(std::move(task), QStringLiteral("test/ensurePoster"));
  }

  QTemporaryDir dir;
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel host{pair.platform(), "pelorin_chat/video_poster"};
  ChannelVideoPosterCache cache{pair.application(), [this] { return dir.filePath("media-cache"); }};
  std::vector<std::string> calls;
  std::vector<std::pair<QString, std::unique_ptr<engine::MethodResult>>> pending;
};

TEST_F(ChannelVideoPostersTest, ConcurrentCallsForOneUploadShareOneJob) {
  Result first, second, other;
  start(7, &first);
  start(7, &second);
  start(8, &other, "pier.mp4");
  pumpUntil([&] { return pending.size() == 2; });
  // The two jobs look on disk on worker threads first, so either may call first.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"extract harbour.mp4", "extract pier.mp4"}));
  EXPECT_EQ(cache.jobsInFlight(), 2);
  EXPECT_FALSE(second.has_value());  // waits for the job instead of giving none
  answer(Answer::frame, "p-7.jpg");
  pumpUntil([&] { return first && second; });
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ((*first)->file, dir.filePath("media-cache/p-7.jpg"));
  EXPECT_EQ((*second)->file, (*first)->file);
  EXPECT_EQ(QSize((*second)->width, (*second)->height), QSize(320, 180));
  EXPECT_FALSE(other.has_value());
  answer(Answer::error);
  pumpUntil([&] { return other.has_value(); });
  EXPECT_TRUE(other && !*other);  // answered with none
  EXPECT_EQ(cache.jobsInFlight(), 0);

  // Made once: a later call answers with the file, no new job.
  Result again;
  start(7, &again);
  pumpUntil([&] { return again.has_value(); });
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->file, (*first)->file);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ChannelVideoPostersTest, FailuresGiveNoneAndALaterCallTriesAgain) {
  for (const Answer failure : {Answer::error, Answer::notImplemented}) {
    Result failed;
    start(9, &failed);
    pumpUntil([&] { return !pending.empty(); });
    answer(failure);
    pumpUntil([&] { return failed.has_value(); });
    EXPECT_TRUE(failed && !*failed);  // answered with none
    EXPECT_EQ(cache.jobsInFlight(), 0);
  }
  Result made;
  start(9, &made);
  pumpUntil([&] { return !pending.empty(); });
  answer(Answer::frame);
  pumpUntil([&] { return made.has_value(); });
  EXPECT_TRUE(made && *made);
  EXPECT_EQ(calls.size(), 3u);

  Result noUpload;
  start(0, &noUpload);
  pumpUntil([&] { return noUpload.has_value(); });
  EXPECT_TRUE(noUpload && !*noUpload);  // answered with none
  EXPECT_EQ(calls.size(), 3u);  // nothing asked for upload id 0

  Result noVideo;
  start(10, &noVideo, "gone.mp4");
  pumpUntil([&] { return noVideo.has_value(); });
  EXPECT_TRUE(noVideo && !*noVideo);
  EXPECT_EQ(calls.size(), 3u);  // nothing asked without the video file
}

TEST_F(ChannelVideoPostersTest, CapturedPicturesAreStoredUnderThePostersNameAndAnswerWithoutTheService) {
  const auto wait = [this](QCoro::Task<std::optional<VideoPoster>> task) {
    Result out;
    QCoro::Task<> t = into(std::move(task), &out);
    fireAndForget(std::move(t), QStringLiteral("test/posters"));
    pumpUntil([&] { return out.has_value(); });
    return out ? *out : std::nullopt;
  };
  EXPECT_FALSE(wait(cache.readCached(5)));
  QImage capture(64, 36, QImage::Format_RGB32);
  capture.fill(Qt::magenta);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  capture.save(&buffer, "PNG");
  const std::optional<VideoPoster> saved = wait(cache.savePosterBytes(png, 5));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->file, dir.filePath("media-cache/p-5.jpg"));  // PNG bytes under the poster's name
  EXPECT_EQ(QSize(saved->width, saved->height), QSize(64, 36));
  const std::optional<VideoPoster> read = wait(cache.readCached(5));
  ASSERT_TRUE(read);
  EXPECT_EQ(QSize(read->width, read->height), QSize(64, 36));

  // A saved poster is the answer without asking the service.
  const std::optional<VideoPoster> ensured = wait(cache.ensurePoster(5, dir.filePath("harbour.mp4")));
  ASSERT_TRUE(ensured);
  EXPECT_EQ(ensured->file, saved->file);
  EXPECT_TRUE(calls.empty());

  // Bytes that are no picture are still the poster, sized 0 by 0.
  const std::optional<VideoPoster> broken = wait(cache.savePosterBytes("not a picture", 6));
  ASSERT_TRUE(broken);
  EXPECT_EQ(QSize(broken->width, broken->height), QSize(0, 0));
  EXPECT_FALSE(wait(cache.savePosterBytes({}, 7)));
  EXPECT_FALSE(wait(cache.savePosterBytes(png, 0)));
  EXPECT_FALSE(wait(cache.readCached(0)));
}

}  // namespace
