// The face camera's lifecycle over a scripted camera, with waits on the
// manual clock: start and stop in arrival order, the texture, the frame
// size wait, a stuck driver, the stream-state events and destruction.
#include <set>

#include "engine/event_channel.h"
#include "face_camera_test_support.h"

using channel_testing::Args;
using namespace face_camera_testing;

namespace {

class FaceCameraLifecycleTest : public FaceCameraFixture {
 protected:
  // Never answered by the plug-in; the engine tells the caller that the
  // handler did not answer once the pending result is gone.
  static bool Dropped(const Answer& answer) {
    return answer.count == 0 || (answer.count == 1 && answer.code == "unanswered");
  }
};

TEST_F(FaceCameraLifecycleTest, TwoStartsOpenOneCameraAndAnswerTheSameTextureAndSize) {
  Make();
  Answer first, second;
  Send("start", EncodableValue(), first);
  Send("start", EncodableValue(), second);
  harness.runner.RunPending();
  ASSERT_TRUE(camera->WaitForReads(1));
  ASSERT_TRUE(Drive([&] { return first.count > 0 && second.count > 0; }));
  harness.runner.RunPending();
  ASSERT_EQ(first.kind, "success");
  ASSERT_EQ(second.kind, "success");
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 1);
  EXPECT_EQ(camera->opened(), 1u);
  EXPECT_EQ(first.value, second.value);
  EXPECT_EQ(*Field(first, "width"), EncodableValue(int32_t{8}));
  EXPECT_EQ(*Field(first, "height"), EncodableValue(int32_t{6}));
  EXPECT_EQ(*Field(first, "detectorReady"), EncodableValue(false));
  // The second start answers the open camera's link, not the empty text.
  EXPECT_EQ(*Field(second, "deviceId"), EncodableValue("\\\\?\\usb#default-camera"));
  EXPECT_GE(Field(first, "textureId")->LongValue(), 1);
}

TEST_F(FaceCameraLifecycleTest, AStopSentDuringAStartRunsAfterItInArrivalOrder) {
  Make();
  Answer start, stop;
  Send("start", EncodableValue(), start);
  Send("stop", EncodableValue(), stop);
  harness.runner.RunPending();
  // The clock moves once the size is out: the capture thread reads after
  // publishing it, unless the start saw it at once and returned (the stop may
  // then end the capture before its first read).
  ASSERT_TRUE(WaitInRealTime([&] {
    return camera->reads() > 0 || Has(plugin->core().GetLogText(), "start worker: Start() returned");
  }));
  std::vector<std::string> order;
  ASSERT_TRUE(Drive([&] {
    if (start.count && order.empty()) order.push_back("start");
    if (stop.count && (order.empty() || order.back() != "stop")) order.push_back("stop");
    return start.count > 0 && stop.count > 0;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(start.kind, "success");
  EXPECT_TRUE(stop.value.IsNull());
  const std::string log = LogText();
  EXPECT_LT(At(log, "start worker: Start() returned ok"), At(log, "stop worker: lifecycle mutex acquired"));
  EXPECT_TRUE(Has(log, "Stop: detect thread joined")) << log;
  EXPECT_TRUE(Has(log, "DetectLoop: exited"));
  // The camera is off: the next start opens it again.
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(camera->opened(), 2u);
}

TEST_F(FaceCameraLifecycleTest, WithoutACameraStartFailsAfterAboutThreeSecondsAndSaysWhy) {
  camera->devices.clear();
  Make();
  const auto began = clock->Now();
  Answer answer;
  Send("start", EncodableValue(), answer);
  // The clock moves once the capture thread has given up on the camera.
  harness.RunUntil([&] { return Has(LogText(), "no cameras found"); });
  ASSERT_TRUE(Drive([&] { return answer.count > 0; }));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - began);
  EXPECT_EQ(answer.kind, "error");
  EXPECT_EQ(answer.code, "camera_start_failed");
  EXPECT_EQ(answer.message, "Could not open the camera or read a frame");
  EXPECT_GE(waited, 2980ms);
  const std::string log = LogText();
  EXPECT_LE(waited, 3020ms) << log;
  EXPECT_TRUE(Has(log, "CaptureLoop: MFEnumDeviceSources hr=0x00000000, devices=0 \xE2\x80\x94 no cameras found")) << log;
  EXPECT_LT(At(log, "no cameras found"), At(log, "Start: capture thread did not report dimensions"));
  EXPECT_TRUE(Has(log, "start worker: Start() returned FAILED: Could not open the camera or read a frame"));
}

TEST_F(FaceCameraLifecycleTest, AStuckReadIsDetachedAfterOneAndAHalfSecondsAndStopStillAnswers) {
  camera->stuck = true;
  Make();
  ASSERT_EQ(Start().kind, "success");
  Answer stop;
  Send("stop", EncodableValue(), stop);
  harness.runner.RunPending();
  // The clock moves once the join waits: the watchdog's wait would let it
  // run while the stop is still on its way there.
  ASSERT_TRUE(clock->WaitForDeadlineAhead(host::FaceCameraCore::kCaptureJoinLimit));
  // Exactly the join's 1500 ms of clock: the stop answers without more.
  clock->AdvanceUntil([] { return false; }, 20ms, host::FaceCameraCore::kCaptureJoinLimit);
  harness.RunUntil([&] { return stop.count > 0; });
  harness.runner.RunPending();
  EXPECT_EQ(stop.kind, "success");
  const std::string log = LogText();
  const long waited = LoggedAt(log, "Stop: capture thread is stuck inside the driver") -
                      LoggedAt(log, "Stop: joining capture thread");
  EXPECT_GE(waited, 1500) << log;
  EXPECT_LE(waited, 1520) << log;
  // A new start opens a new capture thread beside the stuck one.
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(camera->opened(), 2u);
}

TEST_F(FaceCameraLifecycleTest, TheTextureStaysAcrossStopAndStartAndShowsTheLiveFrame) {
  Make();
  engine::TextureRegistrar& textures = harness.engine.textureRegistrar();
  Answer first = Start();
  const int64_t id = Field(first, "textureId")->LongValue();
  std::vector<uint8_t> out;
  size_t w = 0, h = 0;
  EXPECT_FALSE(textures.CopyFrame(id, 0, 0, out, w, h));  // a size but no frame yet
  camera->Feed(ScriptedCamera::Step::frame);
  camera->Feed(ScriptedCamera::Item{ScriptedCamera::Step::gray, 7});
  ASSERT_TRUE(camera->WaitForReads(3));  // both frames published
  ASSERT_TRUE(textures.CopyFrame(id, 0, 0, out, w, h));
  EXPECT_EQ(w, 8u);
  EXPECT_EQ(h, 6u);
  std::vector<uint8_t> gray;
  for (int i = 0; i < 8 * 6; ++i) gray.insert(gray.end(), {7, 7, 7, 255});
  EXPECT_EQ(out, gray);
  // A camera that stops delivering keeps its last frame on show.
  ASSERT_TRUE(textures.CopyFrame(id, 0, 0, out, w, h));
  ASSERT_EQ(Stop().kind, "success");
  EXPECT_FALSE(textures.CopyFrame(id, 0, 0, out, w, h));  // emptied by the stop
  Answer second = Start();
  EXPECT_EQ(Field(second, "textureId")->LongValue(), id);
  EXPECT_EQ(textures.count(), 1u);
  plugin.reset();
  EXPECT_EQ(textures.count(), 0u);  // released by the destructor
}

TEST_F(FaceCameraLifecycleTest, ARegistrarWithoutATextureFailsTheStartAndStartsNoThread) {
  struct RefusingTextures : engine::TextureRegistrar {
    int64_t RegisterTexture(engine::PixelBufferTexture*) override {
      ++asked;
      return -1;
    }
    int asked = 0;
  } textures;
  engine::WindowProcDelegates delegates;
  engine::PluginRegistrar registrar(host::kFaceCameraChannel, harness.engine.messenger(), textures, delegates, nullptr);
  plugin = std::make_unique<host::FaceCameraPlugin>(&registrar, Environment());
  for (int attempt = 1; attempt <= 2; ++attempt) {
    Answer answer = Start(EncodableValue(), false);
    EXPECT_EQ(answer.code, "camera_start_failed");
    EXPECT_EQ(answer.message, "Preview texture is not registered");
    EXPECT_EQ(textures.asked, attempt);  // the next start asks again
  }
  EXPECT_EQ(camera->opened(), 0u);
  plugin.reset();
}

TEST_F(FaceCameraLifecycleTest, StreamStateEventsReachOnlyAnAttachedListener) {
  Make();
  ASSERT_EQ(Start().kind, "success");
  camera->Feed(ScriptedCamera::Step::frame);
  ASSERT_TRUE(camera->WaitForReads(2));  // the first frame and its event are out
  harness.runner.RunPending();           // drained without a listener: lost
  Listen();
  // A late listener learns at once that frames flow.
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(false)});
  // The camera is lost mid-stream: the loop ends without an event of its own.
  camera->Feed(ScriptedCamera::Step::fail);
  harness.RunUntil([&] { return Has(LogText(), "CaptureLoop: exiting (running=true), total frames=1"); });
  harness.runner.RunPending();
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(false)});
  EXPECT_TRUE(Has(LogText(), "CaptureLoop: ReadSample FAILED hr=0x80004005 after 1 frame(s), stopping")) << LogText();
  // "start" in this state answers the last size without a new camera.
  Answer again = Start(EncodableValue(), false);
  EXPECT_EQ(again.kind, "success");
  EXPECT_EQ(camera->opened(), 1u);
}

TEST_F(FaceCameraLifecycleTest, EventsStillQueuedWhenAListenerAttachesAreDeliveredToIt) {
  Make();
  detections = std::make_unique<engine::EventStreamListener>(harness.engine.applicationMessenger(),
                                                           host::kFaceCameraDetectionsChannel);
  detections->Listen(EncodableValue(), [this](const EncodableValue& event) { events.push_back(event); });
  plugin->core().QueueStreamStateEvent(true);  // queued before the listen call is handled
  harness.runner.RunPending();
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(true)});
}

TEST_F(FaceCameraLifecycleTest, WithoutAMarshalNothingIsPostedAndTheDestructorDropsTheQueues) {
  host::FaceCameraEnvironment environment = Environment();
  environment.makeMarshal = nullptr;
  plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                    std::move(environment));
  Listen();
  plugin->core().QueueStreamStateEvent(true);
  Answer stop;
  Send("stop", EncodableValue(), stop);
  harness.RunUntil([&] { return Has(LogText(), "stop worker: StopCapture() done"); });
  harness.runner.RunPending();
  EXPECT_EQ(stop.count, 0);
  EXPECT_TRUE(events.empty());
  plugin.reset();
  harness.runner.RunPending();
  EXPECT_TRUE(Dropped(stop));
  EXPECT_TRUE(events.empty());
}

TEST_F(FaceCameraLifecycleTest, DestroyingWithWaitingWorkersAndAStuckCaptureThreadLeavesNothingBehind) {
  camera->stuck = true;
  std::vector<std::weak_ptr<host::FaceCameraCore>> cores;
  for (int round = 0; round < 200; ++round) {
    Make();
    cores.push_back(plugin->core().weak_from_this());
    Answer started = Start();
    ASSERT_EQ(started.kind, "success") << round << " " << started.code << " " << started.message;
    Answer stop, start, picture;
    Send("stop", EncodableValue(), stop);
    Send("start", EncodableValue(), start);
    Send("takePicture", EncodableValue(), picture);
    harness.runner.RunPending();
    {
      ClockPump pump(*clock);
      plugin.reset();
    }
    harness.runner.RunPending();  // posted completions of the gone plug-in are dropped
    EXPECT_TRUE(Dropped(stop)) << round;
    EXPECT_TRUE(Dropped(start)) << round;
  }
  camera->Release();  // the detached capture threads end and drop their shares
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  auto alive = [&] {
    int count = 0;
    for (const auto& core : cores) count += !core.expired();
    return count;
  };
  while (alive() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(alive(), 0);
}

}  // namespace
