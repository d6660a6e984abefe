// The face camera's marshal window under Wine: answers and events cross to
// the platform thread through the messages 0x8051 and 0x8052 of
// "PelorinFaceCameraMarshalWindow"; without a window nothing is posted.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "engine/event_channel.h"
#include "host_common/face_camera_plugin.h"
#include "scripted_camera.h"
#include "win32_channel_pump.h"
#include "win32_face_camera_marshal.h"

using channel_testing::Answer;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// Runs the real plug-in and its Win32 marshal against a scripted camera. The fixture keeps a
// shared reference to the camera, so a test can feed it frames after the plug-in has been given
// the environment. Two ways of waiting are used: Pump dispatches window messages and runs the
// engine's queue, while RunQueueOnly leaves the messages where they are.
class Win32FaceCameraMarshalTest : public ::testing::Test {
 protected:
  void Make() {
    host::FaceCameraEnvironment environment;
    environment.modelsFolder = "no-models-here";
    environment.clock = std::make_shared<host::SteadyHostClock>();
    environment.cameras = camera;
    environment.makeMarshal = [] { return std::make_unique<host::Win32FaceCameraMarshal>(); };
    plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                      std::move(environment));
  }
  void TearDown() override {
    // A test may have reset the plug-in already; resetting an empty pointer does nothing.
    plugin.reset();
    camera->Release();
  }
  // Looks for part of the log text. It reads through the plug-in, so it must not be called after
  // plugin.reset().
  bool Logged(const std::string& line) { return plugin->core().GetLogText().find(line) != std::string::npos; }
  // Runs only the engine's queue, not the window messages, for a while.
  void RunQueueOnly(const std::function<bool()>& done) {
    // Gives up after 10 seconds without reporting it, so the caller has to check the condition
    // again afterwards.
    const DWORD deadline = GetTickCount() + 10000;
    while (!done() && GetTickCount() < deadline) {
      harness.runner.RunPending();
      Sleep(5);
    }
  }
  // Message-only windows are not found among the top-level ones, hence the HWND_MESSAGE parent.
  // The first window of the class is returned, which is the right one as long as a single plug-in
  // is alive.
  static HWND MarshalWindow() { return FindWindowExW(HWND_MESSAGE, nullptr, host::kFaceCameraMarshalClass, nullptr); }

  channel_testing::ChannelHarness harness;
  std::shared_ptr<face_camera_testing::ScriptedCamera> camera = std::make_shared<face_camera_testing::ScriptedCamera>();
  std::unique_ptr<host::FaceCameraPlugin> plugin;
};

TEST_F(Win32FaceCameraMarshalTest, TheWindowDrainsAnswersAndEventsOnThePlatformThread) {
  Make();
  const HWND window = MarshalWindow();
  ASSERT_NE(window, nullptr);
  engine::EventStreamListener listener(harness.engine.applicationMessenger(), host::kFaceCameraDetectionsChannel);
  std::vector<EncodableValue> events;
  std::vector<DWORD> eventThreads;
  listener.Listen(EncodableValue(), [&](const EncodableValue& event) {
    events.push_back(event);
    eventThreads.push_back(GetCurrentThreadId());
  });
  harness.runner.RunPending();

  Answer start;
  harness.Send(host::kFaceCameraChannel, "start", EncodableValue(), start);
  // The log line shows that the worker is done starting, while its answer still has to cross to
  // this thread.
  RunQueueOnly([&] { return Logged("start worker: Start() returned ok"); });
  ASSERT_TRUE(Logged("start worker: Start() returned ok"));
  camera->Feed(face_camera_testing::ScriptedCamera::Step::frame);
  // The second read is taken as the sign that the worker has dealt with the fed frame, so its
  // event should be posted by now.
  ASSERT_TRUE(camera->WaitForReads(2));
  // Both hand-overs wait as messages of the marshal window.
  MSG message;
  // PM_NOREMOVE leaves the messages in place for the Pump below to dispatch; removing them here
  // would lose the hand-over.
  EXPECT_TRUE(PeekMessageW(&message, window, 0x8052, 0x8052, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageW(&message, window, 0x8051, 0x8051, PM_NOREMOVE));
  // Running the engine's queue alone must deliver nothing. This shows that the answer and the
  // event depend on the window messages.
  harness.runner.RunPending();
  EXPECT_EQ(start.count, 0);
  EXPECT_TRUE(events.empty());

  channel_testing::Pump(harness, [&] { return start.count > 0 && !events.empty(); });
  EXPECT_EQ(start.kind, "success");
  EXPECT_EQ(events, (std::vector<EncodableValue>{EncodableMap{{EncodableValue("noStream"), EncodableValue(false)}}}));
  // One thread id, the test's own: the event was delivered once and on the platform thread.
  EXPECT_EQ(eventThreads, std::vector<DWORD>{GetCurrentThreadId()});
  EXPECT_TRUE(Logged("start deferred: result completed"));

  plugin.reset();
  EXPECT_EQ(MarshalWindow(), nullptr);  // destroyed with the plug-in
}

TEST_F(Win32FaceCameraMarshalTest, WithoutAWindowNothingIsPosted) {
  Make();
  // DestroyWindow works only on the thread that created the window, which is this one, as Make
  // built the plug-in here.
  ASSERT_TRUE(DestroyWindow(MarshalWindow()));  // as if it could not be created: no post gets through
  Answer stop;
  harness.Send(host::kFaceCameraChannel, "stop", EncodableValue(), stop);
  channel_testing::Pump(harness, [&] { return Logged("stop worker: StopCapture() done"); });
  ASSERT_TRUE(Logged("stop worker: StopCapture() done"));
  // The condition stays false, so this pumps for the full 200 ms and gives a stray answer time to
  // show up.
  channel_testing::Pump(harness, [] { return false; }, 200);
  EXPECT_EQ(stop.count, 0);  // the answer stays queued
}

// Posts to lane 0 and then lane 1, but dispatches lane 1's message first. If a message ran every
// queue, both tasks would run at the first dispatch; the expected order is 1, then 1 and 0.
TEST(MessageWindowDispatcherLanes, EachMessageRunsOnlyItsOwnQueue) {
  host::MessageWindowDispatcher dispatcher(L"PelorinTestLanes", {WM_APP + 0x41, WM_APP + 0x42});
  ASSERT_NE(dispatcher.window(), nullptr);
  std::vector<int> ran;
  std::thread worker([&] {
    EXPECT_TRUE(dispatcher.Lane(0).Post([&] { ran.push_back(0); }));
    EXPECT_TRUE(dispatcher.Lane(1).Post([&] { ran.push_back(1); }));
  });
  worker.join();
  MSG message;
  // Equal lower and upper limits pick out this one message and leave the other lane's message
  // waiting.
  ASSERT_TRUE(PeekMessageW(&message, dispatcher.window(), WM_APP + 0x42, WM_APP + 0x42, PM_REMOVE));
  DispatchMessageW(&message);
  EXPECT_EQ(ran, std::vector<int>{1});
  ASSERT_TRUE(PeekMessageW(&message, dispatcher.window(), WM_APP + 0x41, WM_APP + 0x41, PM_REMOVE));
  DispatchMessageW(&message);
  EXPECT_EQ(ran, (std::vector<int>{1, 0}));
}

}  // namespace
