// The face camera log: the ring of 200 lines with its elapsed-time prefix,
// the trace file's prefix, cap and older copy, and the ring's reset by a start.
#include <fstream>
#include <random>
#include <sstream>

#include "face_camera_test_support.h"
#include "host_common/face_camera/face_camera_log.h"

using namespace face_camera_testing;
namespace fs = std::filesystem;

namespace {

// Writes lines through the log under a manual clock, so the elapsed prefixes are exact and whole
// strings can be compared. The formatting functions are checked on their own with fixed numbers,
// and the trace file is checked by reading it back from a folder made for that test. The final
// test goes through the plug-in instead: it starts and stops the camera and judges the ring by
// which line comes first and what time that line carries.
TEST(FaceCameraLogTest, TheRingKeepsTheLast200LinesEachFollowedByALineFeed) {
  auto clock = std::make_shared<host_testing::ManualHostClock>();
  host::FaceCameraLog log(clock, nullptr);
  EXPECT_EQ(log.GetLogText(), "");
  for (int i = 1; i <= 201; ++i) log.Log("line " + std::to_string(i));
  std::string expected;
  for (int i = 2; i <= 201; ++i) expected += "[+     0ms] line " + std::to_string(i) + "\n";
  EXPECT_EQ(log.GetLogText(), expected);
  // Time must move before the reset: with the clock still at zero, the prefix below would read 0ms
  // even if the reset kept the old time zero.
  clock->Advance(5ms);
  log.Reset();
  EXPECT_EQ(log.GetLogText(), "");
  log.Log("after");
  EXPECT_EQ(log.GetLogText(), "[+     0ms] after\n");  // the time zero moved too
}

TEST(FaceCameraLogTest, PrefixesPadTheirNumbers) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    const char* prefix;
  } cases[] = {
      {1234ms + 999us, "[+  1234ms] "},  // whole milliseconds, towards zero
      {999999ms, "[+999999ms] "},
      {1234567ms, "[+1234567ms] "},  // more digits widen it
      {0ms, "[+     0ms] "},
  };
  for (const auto& c : cases) EXPECT_EQ(host::FormatRingPrefix(c.elapsed), c.prefix);
  EXPECT_EQ(host::FormatTracePrefix({7, 5, 3, 42}, 1234), "07:05:03.042 [t01234] ");
  EXPECT_EQ(host::FormatTracePrefix({23, 59, 59, 999}, 1234567), "23:59:59.999 [t1234567] ");
  // The literal is above the int32_t maximum, hence the cast. The expected text shows the negative
  // value printed as its unsigned bits, 0xC00D36B3, in upper-case digits padded to eight.
  EXPECT_EQ(host::FormatHresult(static_cast<int32_t>(0xC00D36B3)), "0xC00D36B3");
  EXPECT_EQ(host::FormatHresult(0x1f), "0x0000001F");
}

class TraceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("face_trace_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
              std::to_string(std::random_device{}()));  // apart from other trees running the same test
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // Binary mode keeps line ends as they are on disk, because the caller counts bytes.
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  fs::path folder;
};

TEST_F(TraceFileTest, LinesGoToTheFileWithTimeAndThreadAndTheRing) {
  auto clock = std::make_shared<host_testing::ManualHostClock>();
  host::FaceCameraLog log(clock, std::make_shared<host::FolderTraceFile>(folder));
  log.Log("Start: requested");
  const std::string text = Read(folder / host::kFaceCameraTraceFileName);
  // The wall-clock time can't be predicted, so the first 13 characters ("07:05:03.042 " in form)
  // are cut off. What is left, the thread part, is the same for a default time as for the real
  // one, as long as the log call runs on this thread.
  const std::string expectedThread = host::FormatTracePrefix({}, host::CurrentThreadNumber()).substr(13);
  ASSERT_EQ(text.size(), 13 + expectedThread.size() + std::string("Start: requested\n").size()) << text;
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[8], '.');
  EXPECT_EQ(text.substr(13), expectedThread + "Start: requested\n");
  EXPECT_EQ(log.GetLogText(), "[+     0ms] Start: requested\n");
}

TEST_F(TraceFileTest, AtTheCapTheFileBecomesTheOneOlderCopy) {
  host::FolderTraceFile file(folder, 100);
  const std::string line(40, 'x');
  // Nine lines pass the cap of 100 several times over, so the older copy has to be replaced more
  // than once. If the copies piled up, the folder would hold more than the two entries counted at
  // the end.
  for (int i = 0; i < 9; ++i) file.Append(line);  // each line is about 70 bytes with its prefix
  const fs::path current = folder / host::kFaceCameraTraceFileName;
  const fs::path older = folder / (std::string(host::kFaceCameraTraceFileName) + ".1");
  ASSERT_TRUE(fs::exists(older));
  EXPECT_LT(fs::file_size(current), 200u);
  EXPECT_LT(fs::file_size(older), 200u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST(FaceCameraTraceFileTest, WithoutATemporaryFolderOnlyTheRingIsWritten) {
  auto clock = std::make_shared<host_testing::ManualHostClock>();
  host::FaceCameraLog log(clock, std::make_shared<host::FolderTraceFile>(std::nullopt));
  log.Log("CaptureLoop: exited");
  EXPECT_EQ(log.GetLogText(), "[+     0ms] CaptureLoop: exited\n");
}

class FaceCameraLogChannelTest : public FaceCameraFixture {};

TEST_F(FaceCameraLogChannelTest, AStartAfterAStopEmptiesTheRingAndAStartWhileRunningKeepsIt) {
  Make();
  ASSERT_EQ(Start().kind, "success");
  ASSERT_EQ(Start(channel_testing::Args({{"mode", "qr"}}), false).kind, "success");
  const std::string running = LogText();
  // With 0 as its second argument rfind matches at the very beginning or not at all, so the face
  // line of the first start must still lead the ring after the qr start.
  EXPECT_EQ(running.rfind("[+     0ms] start: mode=face", 0), 0u) << running;
  EXPECT_NE(running.find("ms] start: mode=qr"), std::string::npos);
  ASSERT_EQ(Stop().kind, "success");
  ASSERT_EQ(Start().kind, "success");
  // A first line at 0ms shows that both the lines and the time zero were renewed by the start that
  // followed the stop.
  EXPECT_EQ(LogText().rfind("[+     0ms] start: mode=face, requested deviceId=<default>\n", 0), 0u);
}

}  // namespace
