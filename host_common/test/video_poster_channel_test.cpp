/*
 * Checks the video poster channel through the harness with an extractor that writes a stub file
 * instead of decoding, and checks the size calculation on its own with a table. The extractor is
 * shared by the test and the channel: its mutex guards the counters while jobs run on other
 * threads, and the tests read the recorded requests once the calls are answered. Every fixture
 * test works in its own folder under the temporary directory, which TearDown removes after the
 * channel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "channel_testing/channel_harness.h"
#include "host_common/video_poster_channel.h"

using channel_testing::Args;
using engine::EncodableMap;
using engine::EncodableValue;
namespace fs = std::filesystem;

namespace {

// Writes a small file at the job's destination; can hold jobs until released
// or interrupted, and can throw instead.
class FakeExtractor : public host::PosterExtractor {
 public:
  // Waiting gives up the mutex, so a second job can enter meanwhile. The 5 ms limit makes a held
  // job look at Interrupted again even when nothing signals the condition. An interrupt is
  // reported before any throw or file.
  host::PosterOutcome Extract(const host::PosterRequest& request) override {
    std::unique_lock lock(mutex);
    requests.push_back(request);
    ++running;
    // Never goes down, so a held job still sees the target after the others have left. With
    // releaseAt 2, a test of running instead could strand the first job once the second had
    // dropped it back to 1.
    ++entered;
    changed.notify_all();
    while (hold && entered < releaseAt && !request.Interrupted()) changed.wait_for(lock, std::chrono::milliseconds(5));
    --running;
    changed.notify_all();
    if (request.Interrupted()) return host::StepFailure("interrupted", host::kStepAborted);
    if (throwing == Throw::badAlloc) throw std::bad_alloc();
    if (throwing == Throw::other) throw std::runtime_error("decoder state");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // job returns. It is written before the fail check, so a failing job leaves a file for the
    // channel to clear away.
    std::ofstream(request.dest) << "jpeg";
    if (fail) return host::StepFailure("ReadSample: no video sample", host::kStepFailed);
    return {true, 720, 405, {}};
  }
  void WaitRunning(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running >= count; });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<host::PosterRequest> requests;
  int running = 0;
  int entered = 0;  // jobs that ever started
  bool hold = false;
  // Counts only while hold is set. At 1 even the first job passes, since entered is already 1 when
  // it is compared.
  int releaseAt = 1;
  bool fail = false;
  enum class Throw { nothing, badAlloc, other } throwing = Throw::nothing;
};

class VideoPosterChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("poster_channel_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                          "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    std::ofstream(src()) << "video";
    channel = std::make_unique<host::VideoPosterChannel>(
        harness.engine.messenger(), extractor, std::make_unique<host::TaskRunnerDispatcher>(harness.runner));
  }
  void TearDown() override {
    // The channel goes first, which interrupts its jobs before the folder they write to is
    // removed.
    channel.reset();
    fs::remove_all(folder);
  }
  std::string src() const { return (folder / "clip.mp4").string(); }
  std::string dest(const char* name = "poster.jpg") const { return (folder / name).string(); }
  EncodableValue Extract(const std::string& destination) { return Args({{"src", src()}, {"dest", destination}}); }

  channel_testing::ChannelHarness harness;
  std::shared_ptr<FakeExtractor> extractor = std::make_shared<FakeExtractor>();
  std::unique_ptr<host::VideoPosterChannel> channel;
  fs::path folder;
};

TEST_F(VideoPosterChannelTest, BadArgumentsAreRefusedAtOnceWithoutAJob) {
  const std::vector<EncodableValue> bad = {
      EncodableValue(), EncodableValue("clip.mp4"), Args({{"src", ""}, {"dest", dest()}}),
      Args({{"src", src()}, {"dest", int32_t(4)}}), Args({{"dest", dest()}})};
  for (const EncodableValue& arguments : bad) {
    auto answer = harness.Call(host::kVideoPosterChannel, "extract", arguments);
    EXPECT_EQ(answer.code, "bad_args");
    EXPECT_EQ(answer.message, "src and dest are required");
  }
  // The folder exists, so this also shows that an existing path is not enough; it must be a file.
  for (const std::string& notLocal : {std::string("https://example.org/a.mp4"), folder.string()}) {
    auto answer = harness.Call(host::kVideoPosterChannel, "extract", Args({{"src", notLocal}, {"dest", dest()}}));
    EXPECT_EQ(answer.code, "bad_args");
    EXPECT_EQ(answer.message, "src must be a local file");
  }
  // Built by count, because a string made from the literal would stop at the NUL and be empty. Cut
  // at the NUL, the src below would name the existing clip, so the check must see the full text.
  const std::string nul(1, '\0');
  for (const EncodableValue arguments : {Args({{"src", src() + nul + "zz"}, {"dest", dest()}}),
                                         Args({{"src", src()}, {"dest", dest() + nul + "zz"}})}) {
    auto answer = harness.Call(host::kVideoPosterChannel, "extract", arguments);
    EXPECT_EQ(answer.code, "bad_args");
    EXPECT_EQ(answer.message, "src and dest must not contain NUL");
  }
  EXPECT_TRUE(extractor->requests.empty());
  EXPECT_EQ(harness.Call(host::kVideoPosterChannel, "extractAll", Extract(dest())).kind, "notImplemented");
}

TEST_F(VideoPosterChannelTest, SizesDefaultAndIntegerKindsAreRead) {
  struct Case {
    EncodableValue maxWidth, quality;
    int32_t wantWidth, wantQuality;
  };
  // Missing values and wrong types give 720 and 80. Integers pass without clamping, as 0 and 150
  // show. A 64-bit integer keeps its low 32 bits: 0x100000280 is 2^32 + 640 and arrives as 640.
  const std::vector<Case> cases = {
      {EncodableValue(), EncodableValue(), 720, 80},
      {EncodableValue("640"), EncodableValue(1.5), 720, 80},
      {EncodableValue(int32_t(0)), EncodableValue(int32_t(150)), 0, 150},
      {EncodableValue(int64_t(0x100000280)), EncodableValue(int64_t(-1)), 640, -1},
  };
  for (const Case& c : cases) {
    EncodableMap arguments{{"src", src()}, {"dest", dest()}};
    if (!c.maxWidth.IsNull()) arguments["maxWidth"] = c.maxWidth;
    if (!c.quality.IsNull()) arguments["quality"] = c.quality;
    auto answer = harness.Call(host::kVideoPosterChannel, "extract", arguments);
    EXPECT_EQ(answer.value, EncodableValue(EncodableMap{{"width", int32_t(720)}, {"height", int32_t(405)}}));
    ASSERT_FALSE(extractor->requests.empty());
    EXPECT_EQ(extractor->requests.back().maxWidth, c.wantWidth);
    EXPECT_EQ(extractor->requests.back().quality, c.wantQuality);
  }
}

TEST_F(VideoPosterChannelTest, ThePosterAppearsOnlyWhenComplete) {
  auto answer = harness.Call(host::kVideoPosterChannel, "extract", Extract(dest()));
  EXPECT_EQ(answer.kind, "success");
  EXPECT_TRUE(fs::exists(dest()));
  EXPECT_NE(extractor->requests.back().dest, dest());  // written under a temporary name first

  extractor->fail = true;
  answer = harness.Call(host::kVideoPosterChannel, "extract", Extract(dest("failed.jpg")));
  EXPECT_EQ(answer.code, "poster_failed");
  EXPECT_EQ(answer.message, "ReadSample: no video sample hr=0x80004005");
  EXPECT_TRUE(answer.value.IsNull());
  EXPECT_FALSE(fs::exists(dest("failed.jpg")));
  size_t files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  EXPECT_EQ(files, 2u);  // the video and the first poster: no partial file left behind
}

TEST_F(VideoPosterChannelTest, AnExtractorThatThrowsFailsItsJobOnly) {
  // Running out of memory has a code and text of its own; the other exception gives its what()
  // text after the name of the step, with the general failure code.
  const std::vector<std::pair<FakeExtractor::Throw, std::string>> cases = {
      {FakeExtractor::Throw::badAlloc, "out of memory hr=0x8007000E"},
      {FakeExtractor::Throw::other, "Extract: decoder state hr=0x80004005"}};
  for (const auto& [kind, message] : cases) {
    extractor->throwing = kind;
    auto answer = harness.Call(host::kVideoPosterChannel, "extract", Extract(dest()));
    EXPECT_EQ(answer.code, "poster_failed");
    EXPECT_EQ(answer.message, message);
  }
  // The worker lives on and serves the next call.
  extractor->throwing = FakeExtractor::Throw::nothing;
  EXPECT_EQ(harness.Call(host::kVideoPosterChannel, "extract", Extract(dest())).kind, "success");
}

TEST_F(VideoPosterChannelTest, TwoCallsRunTogetherAndBothAreAnswered) {
  extractor->hold = true;
  // Were the jobs run one after the other, entered would stay at 1 and the first would be held
  // until RunUntil gave up after 20 s.
  extractor->releaseAt = 2;  // each job waits until the other one runs too
  channel_testing::Answer first, second;
  harness.Send(host::kVideoPosterChannel, "extract", Extract(dest("a.jpg")), first);
  harness.Send(host::kVideoPosterChannel, "extract", Extract(dest("b.jpg")), second);
  harness.RunUntil([&] { return first.count && second.count; });
  EXPECT_EQ(first.kind, "success");
  EXPECT_EQ(second.kind, "success");
  EXPECT_TRUE(fs::exists(dest("a.jpg")) && fs::exists(dest("b.jpg")));
}

TEST_F(VideoPosterChannelTest, DeletingTheChannelInterruptsTheRunningJobAndAnswersEveryCallOnce) {
  // Reset first, because the assignment alone would build the new channel while the old one still
  // existed on the same messenger. The last argument, 1, lets one job run at a time, so the second
  // call has to queue.
  channel.reset();
  channel = std::make_unique<host::VideoPosterChannel>(
      harness.engine.messenger(), extractor, std::make_unique<host::TaskRunnerDispatcher>(harness.runner), 1);
  extractor->hold = true;
  extractor->releaseAt = 1000;  // a decode that would not end by itself
  channel_testing::Answer running, queued;
  harness.Send(host::kVideoPosterChannel, "extract", Extract(dest("a.jpg")), running);
  harness.Send(host::kVideoPosterChannel, "extract", Extract(dest("b.jpg")), queued);
  harness.runner.RunPending();
  extractor->WaitRunning(1);
  // Should closing wait for the job after all, this lets it end after 5 s.
  std::thread release([&] {
    std::unique_lock lock(extractor->mutex);
    // Wakes early when the interrupted job lowers running to 0; otherwise releaseAt 0 ends the
    // hold, as entered is not below it.
    extractor->changed.wait_for(lock, std::chrono::seconds(5), [&] { return extractor->running == 0; });
    extractor->releaseAt = 0;
  });
  const auto started = std::chrono::steady_clock::now();
  channel.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  release.join();
  harness.RunUntil([&] { return running.count && queued.count; });
  EXPECT_EQ(running.count, 1);
  EXPECT_EQ(running.code, "poster_failed");
  EXPECT_EQ(running.message, "interrupted hr=0x80004004");
  EXPECT_EQ(queued.count, 1);
  EXPECT_EQ(queued.code, "poster_failed");
  // The queued job was answered without reaching the extractor.
  EXPECT_EQ(extractor->requests.size(), 1u);
  EXPECT_TRUE(harness.misuse.empty());
}

TEST(VideoPosterSize, NeverEnlargesKeepsAtLeastOneRowAndCapsBothSides) {
  struct Case {
    uint32_t w, h;
    int32_t maxWidth;
    uint32_t wantW, wantH;
  };
  // The other side is scaled in proportion and cut to whole pixels: 1080 * 720 / 1920 = 405, while
  // 4 * 720 / 8000 = 0.36 is raised to 1. A maxWidth of 0 or less sets no width limit of its own.
  // When the height exceeds 4096 the width follows it: 720 * 4096 / 200000 = 14.7 gives 14.
  for (const Case& c : std::vector<Case>{{1920, 1080, 720, 720, 405},
                                         {1080, 1920, 720, 720, 1280},
                                         {8000, 4, 720, 720, 1},
                                         {640, 360, 720, 640, 360},
                                         {720, 360, 720, 720, 360},
                                         {1920, 1080, 0, 1920, 1080},
                                         {1920, 1080, -5, 1920, 1080},
                                         // Both sides stay within 4096.
                                         {720, 200000, 720, 14, 4096},
                                         {32, 40000, 720, 3, 4096},
                                         {1, 100000, 720, 1, 4096},
                                         {8000, 10, 0, 4096, 5},
                                         {9000, 9000, -1, 4096, 4096},
                                         {3840, 2160, 0, 3840, 2160},
                                         {720, 4096, 720, 720, 4096}}) {
    auto size = host::ScaledPosterSize(c.w, c.h, c.maxWidth);
    EXPECT_EQ(size.width, c.wantW) << c.w << "x" << c.h << " max " << c.maxWidth;
    EXPECT_EQ(size.height, c.wantH) << c.w << "x" << c.h << " max " << c.maxWidth;
  }
  EXPECT_EQ(host::FormatStepError("buffer too small", host::kStepFailed), "buffer too small hr=0x80004005");
}

}  // namespace
