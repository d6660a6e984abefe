// The capture thread over the scripted camera and the manual clock: the
// log of a start, the format steps' failures, the frame conversion as the
// texture shows it, skipped samples, the statistics lines, the ends of the
// loop, the camera choice and the watchdog.
#include "face_camera_test_support.h"

using channel_testing::Args;
using namespace face_camera_testing;
using Step = ScriptedCamera::Step;
using Item = ScriptedCamera::Item;

namespace {

// Runs the plug-in against a scripted camera: a test sets up the camera, calls `Make` and `Start`,
// feeds samples and reads the log or the texture. The capture thread runs by itself, so a test
// waits for a log line or a count of reads before it checks what the thread did.
class CaptureLoopTest : public FaceCameraFixture {
 protected:
  void UseModes(std::vector<ScriptedCamera::Mode> modes) { camera->modes = std::move(modes); }
  // The 640x480 mode at index 0 is 4:3 and is there to be passed over by both kinds of start. The
  // positions matter: a test refuses index 1, which is 1280x720.
  static std::vector<ScriptedCamera::Mode> SixteenByNine() {
    return {{640, 480, 30, host::FourCc("MJPG")}, {1280, 720}, {1920, 1080}};
  }
  // The live frame as the engine copies it.
  std::vector<uint8_t> Frame(size_t& w, size_t& h) {
    std::vector<uint8_t> out;
    harness.engine.textureRegistrar().CopyFrame(plugin->core().texture_id(), 0, 0, out, w, h);
    return out;
  }
  // RGBA of the scripted frame n at w x h.
  static std::vector<uint8_t> Expected(uint32_t w, uint32_t h, uint32_t n) {
    // The scripted camera writes blue, green, red and a spare byte; the texture holds red, green,
    // blue and an alpha of 255, so the bytes are swapped here independently of the code under
    // test.
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t bgrx[4];
        ScriptedCamera::Pixel(x, y, n, bgrx);
        rgba.insert(rgba.end(), {bgrx[2], bgrx[1], bgrx[0], 255});
      }
    }
    return rgba;
  }
  // The watchdog's next 100 ms, once it waits again.
  void Tick(int count) {
    // The clock moves only after a thread waits on it. Without that, several advances could fall
    // into a single wait, and the number of ticks would no longer measure the time the watchdog
    // has counted. A failed assertion here leaves this helper but not the calling test.
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(clock->WaitForBlocked(1));
      clock->Advance(100ms);
    }
  }
  bool Logged(const std::string& text) {
    // Runs the harness until the line turns up, then reads the log once more, so the result says
    // whether the text is really there and not merely that the waiting ended.
    harness.RunUntil([&] { return Has(LogText(), text); });
    return Has(LogText(), text);
  }
};

// The numbers follow from the 1280x720 mode: the output is 852x480 and its stride is 852 x 4 =
// 3408. The still photo has two candidates, 1920x1080 and 1280x720, because 640x480 has another
// aspect; the taller one is named. Lines with a time or a luma value are matched by their
// beginning only.
TEST_F(CaptureLoopTest, AGoodFaceStartLogsEachStepInOrder) {
  UseModes(SixteenByNine());
  Make();
  Answer start = Start();
  ASSERT_EQ(start.kind, "success");
  EXPECT_EQ(*Field(start, "width"), EncodableValue(int32_t{852}));
  EXPECT_EQ(*Field(start, "height"), EncodableValue(int32_t{480}));
  // Fed after the start has succeeded, which also shows that a start reports its size from the
  // media type and does not wait for a picture.
  camera->Feed(Step::frame);
  ASSERT_TRUE(Logged("CaptureLoop: frames=1"));
  InOrder(LogText(), {
                         "CaptureLoop: MFStartup OK",
                         "CaptureLoop: found 1 device(s)",
                         "  device[0]: \"Scripted camera\" link=\\\\?\\usb#default-camera",
                         "CaptureLoop: chosen device index=0 (default, none requested)",
                         "CaptureLoop: ActivateObject OK",
                         "CaptureLoop: native types offered: MJPG 640x480@30, NV12 1280x720@30, NV12 1920x1080@30",
                         "CaptureLoop: chosen native 1280x720@30 -> out 852x480 OK",
                         "CaptureLoop: SetCurrentMediaType RGB32 852x480 OK",
                         "CaptureLoop: current media type 852x480, stride=3408, top_down=true",
                         "CaptureLoop: still mode for the server photo: native 1920x1080 -> out 1920x1080 (2 "
                         "candidate(s))",
                         "CaptureLoop: FIRST frame after ",
                         "CaptureLoop: frames=1, avg luma=",
                     });
}

// Of the three modes, 640x480 is too small and 1280x720 has less area than 1920x1080. The QR
// output keeps the native size, where a face start with the same modes is scaled to 852x480.
TEST_F(CaptureLoopTest, AQrStartChoosesTheSmallestModeOfAtLeast720LinesAndLogsNoStillMode) {
  UseModes(SixteenByNine());
  Make();
  Answer start = Start(Args({{"mode", "qr"}}));
  ASSERT_EQ(start.kind, "success");
  EXPECT_EQ(*Field(start, "width"), EncodableValue(int32_t{1280}));
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "CaptureLoop: chosen native 1280x720@30 -> out 1280x720 OK")) << log;
  EXPECT_FALSE(Has(log, "still mode")) << log;
}

// Each refusal has its own way on. When the native mode is refused, the driver's 640x480 stays and
// the output follows it. When 852x480 is refused, RGB32 is asked for again without a size and
// comes as 1280x720, with a stride of 1280 x 4 = 5120. When RGB32 is refused even then, the
// capture ends and the start fails.
TEST_F(CaptureLoopTest, RefusedTypesFallBackAsTheFormatRulesSay) {
  struct Case {
    const char* what;
    std::set<size_t> refusedModes;
    std::vector<host::CameraFrameSize> refusedOutputs;
    bool refusesRgb32;
    std::vector<std::string> lines;
    int32_t width;  // 0: the start fails
  } cases[] = {
      {"a refused native mode keeps the driver default", {1}, {}, false,
       {"CaptureLoop: chosen native 1280x720@30 -> out 852x480 FAILED hr=0xC00D36B4 (keeping driver default)",
        "CaptureLoop: SetCurrentMediaType RGB32 640x480 OK"},
       640},
      {"a refused output size is tried again without a size", {}, {{852, 480}}, false,
       {"CaptureLoop: SetCurrentMediaType RGB32 852x480 FAILED hr=0xC00D36B4, trying native size",
        "CaptureLoop: current media type 1280x720, stride=5120, top_down=true"},
       1280},
      {"no RGB32 at all ends the capture", {}, {}, true,
       {"CaptureLoop: SetCurrentMediaType RGB32 native FAILED hr=0xC00D36B4 \xE2\x80\x94 device can't deliver RGB32",
        "Start: capture thread did not report dimensions"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own camera and plug-in, because the refusals are settings of the camera
    // and the log lines of an earlier case must not count for a later one.
    camera = std::make_shared<ScriptedCamera>();
    UseModes(SixteenByNine());
    camera->refusedModes = c.refusedModes;
    camera->refusedOutputs = c.refusedOutputs;
    camera->refusesRgb32 = c.refusesRgb32;
    Make();
    Answer start;
    if (c.width > 0) {
      start = Start();
    } else {
      // The clock moves only once the capture thread has given up.
      Send("start", EncodableValue(), start);
      harness.RunUntil([&] { return Has(LogText(), c.lines.front()); });
      Drive([&] { return start.count > 0; });
    }
    if (c.width > 0) {
      ASSERT_EQ(start.kind, "success");
      EXPECT_EQ(*Field(start, "width"), EncodableValue(c.width));
    } else {
      EXPECT_EQ(start.code, "camera_start_failed");
    }
    InOrder(LogText(), c.lines);
    {
      // The plug-in is destroyed while the pump is at work on the manual clock, so that the
      // shutdown does not stand still for lack of time passing. The block ends the pump before the
      // next case sets up a new plug-in.
      ClockPump pump(*clock);
      plugin.reset();
    }
    camera->Release();
  }
}

// The size needed is the row length times the height, whatever the direction: 8 x 4 = 32 bytes a
// row gives 192 for six rows, 8 bytes of padding give 40 x 6 = 240, and 4 bytes give 36 x 6 = 216.
// The short sample lacks one byte of that. Without a stride attribute the row counts as width x 4.
TEST_F(CaptureLoopTest, FramesBecomeRgbaWhateverTheStrideAndShortSamplesAreSkipped) {
  struct Case {
    const char* what;
    ScriptedCamera::Stride stride;
    int padding;
    const char* shortLine;
  } cases[] = {
      {"bottom-up", ScriptedCamera::Stride::negative, 0, "CaptureLoop: short sample 191 < 192 bytes for 8x6, skipped"},
      {"padded rows", ScriptedCamera::Stride::positive, 8, "CaptureLoop: short sample 239 < 240 bytes for 8x6, skipped"},
      {"padded bottom-up", ScriptedCamera::Stride::negative, 4,
       "CaptureLoop: short sample 215 < 216 bytes for 8x6, skipped"},
      {"no stride attribute", ScriptedCamera::Stride::absent, 0,
       "CaptureLoop: short sample 191 < 192 bytes for 8x6, skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera = std::make_shared<ScriptedCamera>();
    camera->stride = c.stride;
    camera->stridePadding = c.padding;
    Make();
    ASSERT_EQ(Start().kind, "success");
    camera->Feed(Step::frame);
    camera->Feed(Step::shortSample);
    // The loop asks for a third sample only when it is done with the first two, so from here the
    // texture and the log are settled.
    ASSERT_TRUE(camera->WaitForReads(3));
    size_t w = 0, h = 0;
    EXPECT_EQ(Frame(w, h), Expected(8, 6, 1));  // the short second sample never reached the texture
    EXPECT_TRUE(Has(LogText(), c.shortLine)) << LogText();
    {
      ClockPump pump(*clock);
      plugin.reset();
    }
    camera->Release();
  }
}

// The statistics come at frame 1 and then 30 frames later, and show the luma of that frame alone:
// a mean over all 31 would be 247 / 31 = 7.97. A luma of 7 gets the black note and 8 does not,
// which fixes the limit from both sides.
TEST_F(CaptureLoopTest, FirstFrameAndStatisticsAtFramesOneAndThirtyOneWithTheBlackNoteBelowEight) {
  Make();
  ASSERT_EQ(Start().kind, "success");
  // Time passes before the first sample is fed, so the reported delay has a known lower bound of
  // 1234 ms.
  clock->Advance(1234ms);
  camera->Feed(Item{Step::gray, 7});
  camera->Feed(Item{Step::gray, 8}, 29);
  camera->Feed(Item{Step::gray, 8});
  ASSERT_TRUE(Logged("CaptureLoop: frames=31"));
  const std::string log = LogText();
  EXPECT_TRUE(Has(log, "CaptureLoop: frames=1, avg luma=7/255 (BLACK \xE2\x80\x94 shutter closed / camera busy?)\n"))
      << log;
  // The line break is part of the expected text: it shows that the line ends after the value and
  // carries no note.
  EXPECT_TRUE(Has(log, "CaptureLoop: frames=31, avg luma=8/255\n")) << log;
  EXPECT_FALSE(Has(log, "CaptureLoop: frames=2,"));
  EXPECT_FALSE(Has(log, "CaptureLoop: frames=30,"));
  // The first frame's time counts from the thread's start.
  const size_t at = log.find("CaptureLoop: FIRST frame after ");
  ASSERT_NE(at, std::string::npos);
  // `stol` reads the digits after the fixed text and stops at the first character that is not one.
  const long reported = std::stol(log.substr(at + std::string("CaptureLoop: FIRST frame after ").size()));
  const long started = LoggedAt(log, "CaptureLoop: MFStartup OK");
  // The delay and the log's own times are whole milliseconds taken separately, so they may differ
  // by one.
  EXPECT_NEAR(reported, LoggedAt(log, "CaptureLoop: FIRST frame") - started, 1);
  EXPECT_GE(reported, 1234);
}

// The item with the format change also carries a picture, the second frame, already in the new
// size. The loop has to take over 16x12 before it converts that sample. `running=true` in the last
// line tells an end that came from the stream from one that was requested.
TEST_F(CaptureLoopTest, AMidStreamFormatChangeResizesTheFrameAndTheEndOfStreamEndsTheLoop) {
  Make();
  Listen();
  ASSERT_EQ(Start().kind, "success");
  camera->Feed(Step::frame);
  camera->Feed(Item{Step::formatChange, 0, {16, 12}});
  camera->Feed(Step::endOfStream);
  ASSERT_TRUE(Logged("CaptureLoop: exiting (running=true), total frames=2"));
  const std::string log = LogText();
  InOrder(log, {"CaptureLoop: media type changed mid-stream -> 16x12",
                "CaptureLoop: END OF STREAM after 2 frame(s), stopping",
                "CaptureLoop: exiting (running=true), total frames=2"});
  size_t w = 0, h = 0;
  // The comparison covers the size too: 16 x 12 x 4 = 768 bytes, where a frame left at 8x6 would
  // have 192.
  EXPECT_EQ(Frame(w, h), Expected(16, 12, 2));  // the last frame stays on show
  // Events reach the listener when the runner's pending tasks are run, so one sent at the end of
  // the stream would appear here. The single event belongs to the first frame.
  harness.runner.RunPending();
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(false)});  // the end sends no event
}

// Nothing is fed, so the capture thread sits inside its read. The stop makes that read fail, and
// the loop then leaves with `running=false`. The last line shows that the stop waits for the
// thread before it is done.
TEST_F(CaptureLoopTest, AStopWhileAReadBlocksEndsTheReadAndTheLoop) {
  Make();
  ASSERT_EQ(Start().kind, "success");
  ASSERT_EQ(Stop().kind, "success");
  InOrder(LogText(), {"Stop: requested", "CaptureLoop: ReadSample FAILED hr=0xC00D3E85 after 0 frame(s), stopping",
                      "CaptureLoop: exiting (running=false), total frames=0", "Stop: capture thread done"});
}

// The second link differs from a real one only in the case of one letter and still counts as not
// found. The answer then names the camera that was opened, not the one requested. The same plug-in
// serves both rows, so each run has to be stopped before the next start.
TEST_F(CaptureLoopTest, TheRequestedLinkMatchesExactlyOrFallsBackToTheFirstCamera) {
  camera->devices = {{"\\\\?\\usb#Front", "Front"}, {"\\\\?\\usb#Back", "Back"}};
  Make();
  struct Case {
    const char* link;
    const char* line;
    const char* opened;
  } cases[] = {
      {"\\\\?\\usb#Back", "CaptureLoop: chosen device index=1 (matched requested link)", "\\\\?\\usb#Back"},
      {"\\\\?\\usb#back", "CaptureLoop: chosen device index=0 (requested link NOT found, fell back to [0])",
       "\\\\?\\usb#Front"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Answer start = Start(Args({{"deviceId", c.link}}));
    ASSERT_EQ(start.kind, "success");
    EXPECT_TRUE(Has(LogText(), c.line)) << LogText();
    EXPECT_EQ(*Field(start, "deviceId"), EncodableValue(c.opened));
    ASSERT_EQ(Stop().kind, "success");
  }
}

// The first 40 ticks are 4 s and must stay silent. The line then has to come within the next
// ticks, between 5000 and 5100 ms after the format line, since the watchdog looks at the clock
// every 100 ms.
TEST_F(CaptureLoopTest, WatchdogSaysNoStreamAfterFiveSecondsWithoutAFrame) {
  Make();
  Listen();
  ASSERT_EQ(Start().kind, "success");
  Tick(40);
  // Once the watchdog waits again, it has finished with the fortieth tick, so an event it had sent
  // would already be queued for the check below.
  ASSERT_TRUE(clock->WaitForBlocked(1));
  harness.runner.RunPending();
  EXPECT_TRUE(events.empty());
  // The start's own waits may have moved the clock a little: tick until the line.
  for (int i = 0; i < 15 && clock->WaitForBlocked(1, 1s); ++i) clock->Advance(100ms);
  ASSERT_TRUE(Logged("CaptureLoop: WATCHDOG \xE2\x80\x94 no frame within 5s (ReadSample stuck: the driver accepted "
                     "the format but never delivers frames)"));
  harness.RunUntil([&] { return !events.empty(); });
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(true)});
  // Fifty ticks of 100 ms after the watchdog started (just after the format lines).
  const std::string log = LogText();
  const long waited = LoggedAt(log, "CaptureLoop: WATCHDOG") - LoggedAt(log, "CaptureLoop: current media type");
  EXPECT_GE(waited, 5000) << log;
  EXPECT_LE(waited, 5100) << log;
  clock->Advance(1s);
  harness.runner.RunPending();
  EXPECT_EQ(events.size(), 1u);  // once per run
}

// The frame arrives after 45 ticks, and ten more carry the clock past the 5 s limit, to 5.5 s. The
// one event is the first frame's own message that there is a stream.
TEST_F(CaptureLoopTest, WatchdogStaysSilentWhenTheFirstFrameComesAtFourAndAHalfSeconds) {
  Make();
  Listen();
  ASSERT_EQ(Start().kind, "success");
  Tick(45);
  camera->Feed(Step::frame);
  ASSERT_TRUE(Logged("CaptureLoop: FIRST frame"));
  for (int i = 0; i < 10; ++i) {
    // The result is not checked: after the watchdog has ended, nobody waits on the clock and the
    // call just runs out.
    clock->WaitForBlocked(1, 50ms);  // the watchdog ends at its next tick
    clock->Advance(100ms);
  }
  harness.runner.RunPending();
  EXPECT_FALSE(Has(LogText(), "WATCHDOG"));
  EXPECT_EQ(events, std::vector<EncodableValue>{NoStream(false)});
}

TEST_F(CaptureLoopTest, WatchdogStaysSilentWhenTheStreamEndsBeforeFiveSeconds) {
  Make();
  Listen();
  ASSERT_EQ(Start().kind, "success");
  Tick(10);
  camera->Feed(Step::endOfStream);
  // The end must be logged before the clock jumps, or the 6 s could reach a watchdog that still
  // sees a running capture. No frame ever came, so not even the first frame's event is expected.
  ASSERT_TRUE(Logged("CaptureLoop: exiting"));
  clock->Advance(6s);
  harness.runner.RunPending();
  EXPECT_FALSE(Has(LogText(), "WATCHDOG"));
  EXPECT_TRUE(events.empty());
}

}  // namespace
