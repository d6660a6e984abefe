/*
 * Runs the FFmpeg poster extractor against real, tiny videos and checks the JPEG files it writes,
 * by decoding them again with libjpeg. The suite makes its videos once in a folder that the tests
 * share, and each fixture test gets its own harness and channel. Most requests go through the
 * channel, so the argument handling, the job and the posted answer are covered together. The
 * interruption and library loading tests call the extractor directly, because they need its
 * request flag or a process of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <sstream>

#include "channel_testing/channel_harness.h"
#include "ffmpeg_poster_extractor.h"

using channel_testing::Args;
using engine::EncodableMap;
using engine::EncodableValue;
namespace fs = std::filesystem;

namespace {

struct Jpeg {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The mean of the row's colour bytes, from 0 (black) to 255 (white). The row must be below
  // height and the width must not be zero.
  double Brightness(uint32_t row) const {
    double sum = 0;
    for (uint32_t x = 0; x < width * 3; ++x) sum += rgb[size_t(row) * width * 3 + x];
    return sum / (width * 3);
  }
};

// Empty only when the file cannot be opened. The pixels come back as tightly packed RGB, three
// bytes each and with no row padding, which is the layout Brightness indexes.
std::optional<Jpeg> ReadJpeg(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Set between the two calls: reading the header picks a default output format, and starting the
  // decompression fixes it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Jpeg jpeg{info.output_width, info.output_height, {}};
  jpeg.rgb.resize(size_t(jpeg.width) * jpeg.height * 3);
  // libjpeg advances output_scanline itself, so each pass decodes one row straight into its place
  // in the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = jpeg.rgb.data() + size_t(info.output_scanline) * jpeg.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return jpeg;
}

// Small test videos made once with the ffmpeg program.
class FfmpegPosterTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs running at the same time out of each
  // other's files.
  static void SetUpTestSuite() {
    folder = fs::temp_directory_path() / ("ffmpeg_poster_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // PELORIN_FFMPEG names another ffmpeg program; otherwise the one on the PATH is used.
    const std::string ffmpeg = std::getenv("PELORIN_FFMPEG") ? std::getenv("PELORIN_FFMPEG") : "ffmpeg";
    auto make = [&](const std::string& input, const char* name) {
      const std::string command = ffmpeg + " -loglevel error -y " + input + " \"" + (folder / name).string() + "\"";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    // White on top, black below: shows whether the poster is upright.
    const std::string halves = "-vf drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=black:t=fill -frames:v 2 -c:v mpeg4 -q:v 2";
    make("-f lavfi -i color=white:s=1920x1080:r=5 " + halves, "landscape.mp4");
    make("-f lavfi -i color=white:s=1080x1920:r=5 " + halves, "portrait.mp4");
    // So wide that its height nearly vanishes: at 720 columns, 10 rows become 10 * 720 / 8000 =
    // 0.9, and the poster must still have one row.
    make("-f lavfi -i testsrc=s=8000x10:r=5 -frames:v 2 -c:v ffv1", "wide.mkv");
    // Narrower than maxWidth and 40,000 rows tall: only the cap on the longer side shrinks it.
    make("-f lavfi -i color=white:s=32x40000:r=5 -vf drawbox=x=0:y=ih/2:w=iw:h=ih/2:color=black:t=fill -frames:v 2 -c:v ffv1",
         "tall.mkv");
    make("-f lavfi -i sine=frequency=440:duration=1 -c:a aac", "audio.m4a");
  }
  static void TearDownTestSuite() { fs::remove_all(folder); }

  void SetUp() override {
    channel = std::make_unique<host::VideoPosterChannel>(harness.engine.messenger(),
                                                         std::make_shared<host::FfmpegPosterExtractor>(),
                                                         std::make_unique<host::TaskRunnerDispatcher>(harness.runner));
  }
  void TearDown() override { channel.reset(); }

  // Sends one request and returns its answer. An entry in extra replaces a default argument with
  // the same key.
  channel_testing::Answer Extract(const char* video, const std::string& poster, EncodableMap extra = {}) {
    EncodableMap arguments{{"src", (folder / video).string()}, {"dest", (folder / poster).string()}};
    for (auto& [key, value] : extra) arguments[key] = value;
    return harness.Call(host::kVideoPosterChannel, "extract", arguments);
  }
  static EncodableValue Size(int32_t w, int32_t h) { return EncodableMap{{"width", w}, {"height", h}}; }

  static inline fs::path folder;
  channel_testing::ChannelHarness harness;
  std::unique_ptr<host::VideoPosterChannel> channel;
};

TEST_F(FfmpegPosterTest, PostersHaveTheScaledSizeAndStayUpright) {
  struct Case {
    const char* video;
    EncodableMap extra;
    int32_t width, height;
  };
  // Without maxWidth the limit is 720: 1080 * 720 / 1920 = 405 rows. A maxWidth of 0 lifts that
  // limit, 4000 does not enlarge a 1920 picture, and the text "320" is not taken as a number, so
  // 720 applies. The longer side is still capped at 4096: 8000x10 gives 10 * 4096 / 8000 = 5.12,
  // so 5 rows, and 32x40000 gives 32 * 4096 / 40000 = 3.28, so 3 columns.
  const std::vector<Case> cases = {
      {"landscape.mp4", {}, 720, 405},
      {"portrait.mp4", {}, 720, 1280},
      {"landscape.mp4", {{"maxWidth", int32_t(0)}}, 1920, 1080},
      {"landscape.mp4", {{"maxWidth", int32_t(4000)}}, 1920, 1080},
      {"landscape.mp4", {{"maxWidth", "320"}}, 720, 405},
      {"wide.mkv", {}, 720, 1},
      {"wide.mkv", {{"maxWidth", int32_t(0)}}, 4096, 5},
      {"tall.mkv", {}, 3, 4096},
  };
  for (const Case& c : cases) {
    auto answer = Extract(c.video, "poster.jpg", c.extra);
    ASSERT_EQ(answer.kind, "success") << c.video << " " << answer.message;
    EXPECT_EQ(answer.value, Size(c.width, c.height)) << c.video;
    auto jpeg = ReadJpeg(folder / "poster.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, uint32_t(c.width));
    EXPECT_EQ(jpeg->height, uint32_t(c.height));
    // The wide video is a test pattern without a white and a black half, and with a single row
    // "height - 3" would wrap around. The others are sampled just inside the edges; an upside-down
    // poster would swap the two results.
    if (std::string(c.video) != "wide.mkv") {
      EXPECT_GT(jpeg->Brightness(2), 200) << c.video;
      EXPECT_LT(jpeg->Brightness(jpeg->height - 3), 50) << c.video;
    }
  }
}

TEST_F(FfmpegPosterTest, QualityIsCappedAtOneHundred) {
  // Each call overwrites the same file, so its size is read before the next call. With maxWidth 0
  // the poster is 4096x5, which leaves enough picture for the quality to show in the file size.
  auto sizeAt = [&](EncodableValue quality) {
    EXPECT_EQ(Extract("wide.mkv", "q.jpg", {{"quality", quality}, {"maxWidth", int32_t(0)}}).kind, "success");
    return fs::file_size(folder / "q.jpg");
  };
  const auto best = sizeAt(int32_t(100));
  EXPECT_EQ(sizeAt(int32_t(150)), best);
  EXPECT_LT(sizeAt(int32_t(10)), best);
}

// rfind with position 0 tests for a prefix: the message must begin with the failing step, while
// the error digits after "0x" are left open.
TEST_F(FfmpegPosterTest, FailuresNameTheStepAndLeaveNoFile) {
  auto audio = Extract("audio.m4a", "audio.jpg");
  EXPECT_EQ(audio.code, "poster_failed");
  EXPECT_EQ(audio.message.rfind("av_find_best_stream(video) hr=0x", 0), 0u) << audio.message;
  auto missing = Extract("missing.mp4", "missing.jpg");
  EXPECT_EQ(missing.code, "poster_failed");
  EXPECT_EQ(missing.message.rfind("avformat_open_input hr=0x", 0), 0u) << missing.message;
  EXPECT_FALSE(fs::exists(folder / "audio.jpg"));
  EXPECT_FALSE(fs::exists(folder / "missing.jpg"));
  // The folder is shared, so this also catches a ".part" file left by a test that ran earlier.
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
  }
}

TEST_F(FfmpegPosterTest, AnInterruptedJobGivesUpBeforeWriting) {
  // Raised before the job starts, so the result does not depend on timing. The request only points
  // at the flag, which must outlive the call.
  std::atomic<bool> interrupt{true};
  host::PosterRequest request{(folder / "landscape.mp4").string(), (folder / "stopped.jpg").string()};
  request.interrupt = &interrupt;
  host::PosterOutcome outcome = host::FfmpegPosterExtractor().Extract(request);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "interrupted hr=0x80004004");
  EXPECT_FALSE(fs::exists(folder / "stopped.jpg"));
}

TEST_F(FfmpegPosterTest, TwoCallsAtOnceAreBothAnswered) {
  // Send returns before the answer is there and fills these later, so they have to live until
  // RunUntil has seen both.
  channel_testing::Answer first, second;
  harness.Send(host::kVideoPosterChannel, "extract",
               Args({{"src", (folder / "landscape.mp4").string()}, {"dest", (folder / "a.jpg").string()}}), first);
  harness.Send(host::kVideoPosterChannel, "extract",
               Args({{"src", (folder / "portrait.mp4").string()}, {"dest", (folder / "b.jpg").string()}}), second);
  harness.RunUntil([&] { return first.count && second.count; });
  EXPECT_EQ(first.value, Size(720, 405));
  EXPECT_EQ(second.value, Size(720, 1280));
}

TEST_F(FfmpegPosterTest, DeletingTheChannelDuringJobsIsClean) {
  // Sized once and never grown, because the pending calls refer to the elements.
  std::vector<channel_testing::Answer> answers(4);
  for (auto& answer : answers) {
    harness.Send(host::kVideoPosterChannel, "extract",
                 Args({{"src", (folder / "landscape.mp4").string()}, {"dest", (folder / "d.jpg").string()}}), answer);
  }
  harness.runner.RunPending();  // the jobs start
  channel.reset();              // while they run
  harness.RunUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.count > 0; }); });
  // A job may finish or be stopped by the deletion, so both results pass. What counts is that each
  // caller is answered exactly once.
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.count, 1);
    EXPECT_TRUE(answer.kind == "success" || answer.code == "poster_failed");
  }
  EXPECT_TRUE(harness.misuse.empty());
}

// Looks for the text anywhere in the process's memory map, so a library matches whatever version
// its file name carries.
bool Mapped(const char* library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

// In a fresh process (the death test's own start of this program): the
// demuxers and decoders are mapped with the first poster asked for, not before.
TEST(FfmpegPosterLoading, TheDemuxersAndDecodersAreLoadedWithTheFirstPoster) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which step failed: 2 means a library was mapped too early, 3 an unexpected
  // outcome, 4 a library still not mapped after the attempt. Opening a path that does not exist is
  // enough to load them, so no video is needed.
  EXPECT_EXIT(
      {
        if (Mapped("libavformat") || Mapped("libavcodec")) std::_Exit(2);
        host::PosterRequest request;
        request.src = "/nonexistent/video.mp4";
        request.dest = "/nonexistent/poster.jpg";
        const host::PosterOutcome outcome = host::FfmpegPosterExtractor().Extract(request);
        if (outcome.ok || outcome.error.rfind("avformat_open_input", 0) != 0) std::_Exit(3);
        if (!Mapped("libavformat") || !Mapped("libavcodec")) std::_Exit(4);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
