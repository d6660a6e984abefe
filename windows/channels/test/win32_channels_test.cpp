/*
 * Exercises the Windows side of the host channels with real windows: the message window
 * dispatcher, the system information calls, the Store backend in a process without a package, and
 * video posters. The test thread plays the platform thread. Call sends a request through the
 * harness, then pumps window messages and the engine's queue until an answer has come. The poster
 * tests need a folder of videos named by an environment variable and are skipped without it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include "channel_testing/channel_harness.h"
#include "win32_channel_pump.h"
#include "win32_dispatcher.h"
#include "win32_poster_extractor.h"
#include "win32_store_backend.h"
#include "win32_system_info.h"

using channel_testing::Args;
using engine::EncodableMap;
using engine::EncodableValue;
namespace fs = std::filesystem;

namespace {

using channel_testing::Call;
using channel_testing::Pump;

TEST(MessageWindowDispatcher, RunsTasksFromOtherThreadsOnItsOwnThread) {
  host::MessageWindowDispatcher dispatcher(L"PelorinTestDispatcher", WM_APP + 0x33);
  ASSERT_NE(dispatcher.window(), nullptr);
  const DWORD platform = GetCurrentThreadId();
  std::vector<DWORD> ranOn;
  std::thread worker([&] {
    // ranOn has no lock: the worker just posts, and the tasks are expected to run on the test
    // thread.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dispatcher.Post([&] { ranOn.push_back(GetCurrentThreadId()); }));
  });
  worker.join();
  // The worker has ended and its three tasks are queued, but nothing has run, since this thread
  // has not dispatched a message yet.
  EXPECT_TRUE(ranOn.empty());
  channel_testing::ChannelHarness harness;
  Pump(harness, [&] { return ranOn.size() == 3; }, 5000);
  EXPECT_EQ(ranOn, (std::vector<DWORD>(3, platform)));
}

TEST(MessageWindowDispatcher, APostThatFailsAfterAFlushTookItsTaskSaysItWasHandedOver) {
  host::MessageWindowDispatcher dispatcher(L"PelorinTestDispatcherRace", WM_APP + 0x34);
  ASSERT_NE(dispatcher.window(), nullptr);
  // Every announcement fails from now on (as with a full message queue); a
  // flush for another message can still take a task between its queueing and
  // its failed post. Each task must run exactly when Post said true.
  DestroyWindow(dispatcher.window());
  constexpr int kTasks = 5000;
  int mismatched = 0, takenByFlush = 0;
  // Whether a flush gets in between queueing and the failed post is a matter of timing. Rounds are
  // repeated until that has happened at least once or a mismatch shows, 20 at most.
  for (int round = 0; round < 20 && mismatched + takenByFlush == 0; ++round) {
    std::vector<std::atomic<int>> ran(kTasks);
    std::vector<char> handedOver(kTasks);
    std::atomic<bool> posted{false};
    std::thread worker([&] {
      for (int i = 0; i < kTasks; ++i) handedOver[i] = dispatcher.Post([&ran, i] { ++ran[i]; });
      posted = true;
    });
    while (!posted) dispatcher.Flush();
    // handedOver holds plain chars written by the worker, so it may be read only after the join.
    // The flush that follows runs whatever is still queued, which would expose a task left behind
    // by a Post that said false.
    worker.join();
    dispatcher.Flush();
    for (int i = 0; i < kTasks; ++i) {
      // A task handed over must have run exactly once, so a second run counts as a mismatch just
      // as a missing one does.
      if (ran[i] != (handedOver[i] ? 1 : 0)) ++mismatched;
      if (handedOver[i]) ++takenByFlush;
    }
  }
  EXPECT_EQ(mismatched, 0) << "tasks that ran although Post said false";
  // Printed and not checked: zero means that the race did not come up, which is no failure.
  std::cout << "[ note ] tasks taken by a flush before their post failed: " << takenByFlush << std::endl;
}

TEST(Win32SystemInfo, ProbeTrayAndRevealAnswerOverTheChannel) {
  channel_testing::ChannelHarness harness;
  HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  host::Win32SystemInfoChannel channel(harness.engine.messenger(), window);
  host::Win32SystemInfo system(window);

  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string own = fs::path(path).filename().string();
  // The capitals show that the process name is matched without regard to case. The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : own) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(system.IsProcessRunning(own));  // this test program, named in capitals
  EXPECT_EQ(Call(harness, host::kSystemInfoChannel, "isGlyphmendAppInstalled").value, EncodableValue(false));

  HWND tray = host::TrayMenuWindow();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(Call(harness, host::kSystemInfoChannel, "prepareTrayMenu").kind, "success");
  EXPECT_EQ(host::TrayMenuWindow(), tray);  // made once, reused

  ShowWindow(window, SW_MINIMIZE);
  auto front = Call(harness, host::kSystemInfoChannel, "bringToFront");
  EXPECT_FALSE(IsIconic(window));
  // Windows may refuse to give a process the foreground, so the answer is compared with what
  // really happened instead of with true.
  EXPECT_EQ(front.value, EncodableValue(GetForegroundWindow() == window));

  // A NUL would end the path early for the shell: here after an existing folder.
  const std::string nulPath = fs::path(path).parent_path().string() + std::string(1, '\0') + "zz";
  // No arguments, an empty path, a path that does not exist and a path with a NUL inside must all
  // be answered with false, not with an error.
  for (const EncodableValue& arguments :
       {EncodableValue(), EncodableValue(Args({{"path", ""}})), EncodableValue(Args({{"path", "Q:/no/such/file.txt"}})),
        EncodableValue(Args({{"path", nulPath}}))}) {
    EXPECT_EQ(Call(harness, host::kSystemInfoChannel, "revealInFile", arguments).value, EncodableValue(false));
  }
  EXPECT_EQ(Call(harness, host::kSystemInfoChannel, "anything").kind, "notImplemented");
  DestroyWindow(window);
}

TEST(Win32StoreBackend, AProcessWithoutPackageIdentityAnswersNoPackage) {
  channel_testing::ChannelHarness harness;
  // No owner window and no fake Store here: the backend uses its defaults, and the test program
  // itself is the process without a package.
  host::StoreUpdateChannel channel(harness.engine.messenger(), std::make_unique<host::Win32StoreBackend>(nullptr),
                                   std::make_unique<host::MessageWindowDispatcher>(L"AppUiKitStoreUpdateDispatcher",
                                                                                   WM_APP + 0x5A));
  auto version = Call(harness, host::kStoreUpdateChannel, "packageVersion");
  EXPECT_EQ(version.code, "no_package");
  // rfind with position 0 matches at the start alone, so this asks whether the message begins with
  // a hexadecimal code.
  EXPECT_EQ(version.message.rfind("0x", 0), 0u) << version.message;
  EXPECT_EQ(Call(harness, host::kStoreUpdateChannel, "check").code, "check_failed");
  EXPECT_EQ(Call(harness, host::kStoreUpdateChannel, "start").code, "check_failed");
}

class Win32PosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = getenv("PELORIN_POSTER_VIDEOS") ? getenv("PELORIN_POSTER_VIDEOS") : "";
    if (folder.empty()) GTEST_SKIP() << "no test videos";
    videos = "Z:" + folder;  // the Unix folder as Wine shows it
    // Turns the whole path to backslashes: "Z:/a/b" becomes "Z:\a\b".
    for (char& c : videos) c = c == '/' ? '\\' : c;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    channel = host::CreateVideoPosterChannel(harness.engine.messenger());
  }
  void TearDown() override {
    channel.reset();
    CoUninitialize();
  }
  // Both the video and its poster are in the folder of test videos, so the poster is written next
  // to its source.
  channel_testing::Answer Extract(const char* video, const char* poster) {
    return Call(harness, host::kVideoPosterChannel, "extract",
                Args({{"src", videos + "\\" + video}, {"dest", videos + "\\" + poster}}));
  }
  channel_testing::ChannelHarness harness;
  std::unique_ptr<host::VideoPosterChannel> channel;
  std::string videos;
};

TEST_F(Win32PosterTest, FirstFrameBecomesAScaledJpegOrTheStepIsNamed) {
  auto answer = Extract("landscape.mp4", "landscape.jpg");
  // Call returns an empty Answer if its time runs out; the count tells that apart from a failure
  // that was answered.
  ASSERT_EQ(answer.count, 1);
  if (answer.kind != "success") {
    // Wine may lack the decoder or the source reader; the failure must name the step.
    EXPECT_EQ(answer.code, "poster_failed");
    EXPECT_NE(answer.message.find(" hr=0x"), std::string::npos) << answer.message;
    std::cout << "[ note ] Media Foundation poster under Wine: " << answer.message << std::endl;
  } else {
    // 720 by 405 is a 16:9 picture, as 720 / 16 * 9 = 405.
    EXPECT_EQ(answer.value, EncodableValue(EncodableMap{{"width", int32_t(720)}, {"height", int32_t(405)}}));
  }
  // The error is required here whatever decoders are present, unlike for the first video, where
  // success is accepted too.
  auto audio = Extract("audio.m4a", "audio.jpg");
  EXPECT_EQ(audio.code, "poster_failed");
  auto missing = Extract("missing.mp4", "missing.jpg");
  // A missing file must fail at the opening step, so the message has to begin with that call's
  // name and its result code.
  EXPECT_EQ(missing.message.rfind("MFCreateSourceReaderFromURL hr=0x", 0), 0u) << missing.message;
  EXPECT_EQ(Call(harness, host::kVideoPosterChannel, "extract", EncodableValue()).code, "bad_args");
}

}  // namespace
