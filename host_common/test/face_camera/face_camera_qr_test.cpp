// QR codes drawn by libqrencode: the reader on its own, then through the
// plug-in over a scripted camera showing them.
#include <algorithm>

#include "face_camera_test_support.h"
#include "host_common/face_camera/qr_decoding.h"
#include "qr_picture.h"

using channel_testing::Args;
using engine::EncodableList;
using host_testing::RgbaPicture;
using namespace face_camera_testing;

namespace {

// For pictures whose pixels match their size; the null and bad-size cases below have to call the
// decoder directly.
std::vector<std::string> Decode(const RgbaPicture& p) { return host::DecodeQrCodes(p.pixels.data(), p.width, p.height); }

TEST(DecodeQrCodesTest, ReadsDarkAndInvertedCodesAndEveryCodeOfAFrame) {
  RgbaPicture one(320, 240, 255);
  ASSERT_TRUE(DrawQrCode(one, "pelorin://contact/42", 40, 20, 5));
  EXPECT_EQ(Decode(one), std::vector<std::string>{"pelorin://contact/42"});

  RgbaPicture inverted(320, 240, 0);
  // The black background continues the inverted code's quiet zone, which is drawn in 0 as well.
  ASSERT_TRUE(DrawQrCode(inverted, "light on dark", 40, 20, 5, true));
  EXPECT_EQ(Decode(inverted), std::vector<std::string>{"light on dark"});

  RgbaPicture two(640, 240, 255);
  ASSERT_TRUE(DrawQrCode(two, "left", 20, 20, 5));
  ASSERT_TRUE(DrawQrCode(two, "right", 340, 20, 5));
  std::vector<std::string> both = Decode(two);
  // The codes of a frame may come in either order, so sorting keeps the comparison independent of
  // it.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{"left", "right"}));

  RgbaPicture utf8(320, 240, 255);
  // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
  // the "e" would become part of it.
  ASSERT_TRUE(DrawQrCode(utf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", 40, 20, 5));
  EXPECT_EQ(Decode(utf8), std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"});
}

TEST(DecodeQrCodesTest, NothingWithoutACodeOrAFrame) {
  const RgbaPicture blank(64, 64, 255);
  EXPECT_TRUE(Decode(blank).empty());
  EXPECT_TRUE(host::DecodeQrCodes(nullptr, 64, 64).empty());
  EXPECT_TRUE(host::DecodeQrCodes(blank.pixels.data(), 0, 64).empty());
  EXPECT_TRUE(host::DecodeQrCodes(blank.pixels.data(), 64, -1).empty());
}

class FaceCameraQrTest : public FaceDetectionFixture {
 protected:
  // The reader takes its output size from the camera's mode, so the size has to be set before a
  // test starts the camera.
  void SetUp() override {
    camera->SetSize(1280, 720);
  }
  // A 1280 x 720 frame with the code of `text` at its centre.
  static std::vector<uint8_t> CodeFrame(const std::string& text) {
    RgbaPicture p(1280, 720, 255);
    // The 100 is about half a code's side: 15 bytes need 25 modules, plus 8 of quiet zone, at 6
    // pixels each, which is 198 pixels, from x = 540 to 738. EXPECT is used since ASSERT works
    // only in functions returning void.
    EXPECT_TRUE(DrawQrCode(p, text, 640 - 100, 360 - 100, 6));
    // A member is not moved implicitly on return; without the move the 3,686,400 bytes would be
    // copied.
    return std::move(p.pixels);
  }
  static EncodableValue Qr(std::vector<std::string> texts) {
    EncodableList list(texts.begin(), texts.end());
    return EncodableMap{{EncodableValue("qr"), EncodableValue(std::move(list))}};
  }
  // Counts occurrences of `start` anywhere in the log, not just at line starts. The log is fetched
  // through the plug-in's channel, so Make() must come first.
  size_t Lines(const std::string& start) {
    const std::string log = LogText();
    size_t count = 0;
    for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) ++count;
    return count;
  }

};

TEST_F(FaceCameraQrTest, ACodeInViewOfTheRegionIsSentWithOneInputLine) {
  Make();
  Listen();
  EXPECT_EQ(Call("setQrRoi", Args({{"w", 0.5}, {"h", 0.5}})).kind, "success");
  ASSERT_EQ(Start(Args({{"mode", "qr"}})).kind, "success");
  camera->FeedPicture(CodeFrame("pelorin://pay/7"));
  ASSERT_TRUE(Drive([&] { return !events.empty(); }));
  EXPECT_EQ(events.front(), Qr({"pelorin://pay/7"}));
  // Ten events a second means 100 ms between them, so the second frame is due for an event of its
  // own.
  clock->Advance(100ms);
  camera->FeedPicture(CodeFrame("pelorin://pay/7"));
  ASSERT_TRUE(Drive([&] { return events.size() >= 2; }));
  EXPECT_EQ(Lines("DetectLoop: QR decode input "), 1u);
  // The region halves both sides: 0.5 x 1280 = 640 and 0.5 x 720 = 360. Two frames were decoded,
  // yet the line appears once.
  EXPECT_EQ(Lines("DetectLoop: QR decode input 640x360 (frame 1280x720, roi 0.500000x0.500000)"), 1u) << LogText();
  EXPECT_EQ(Lines("DetectLoop: QR decoded (1 code(s), first 15 chars)"), 1u);
}

TEST_F(FaceCameraQrTest, ThirtyFramesASecondGiveAtMostTenEvents) {
  Make();
  Listen();
  ASSERT_EQ(Start(Args({{"mode", "qr"}})).kind, "success");
  const std::vector<uint8_t> frame = CodeFrame("steady");
  // Thirty steps of 33,333,333 ns stay just under one second, so events 100 ms apart number ten at
  // most: at 0, 100 and so on up to 900 ms.
  for (int i = 0; i < 30; ++i) {
    camera->FeedPicture(frame);
    // One read is already waiting when frame 0 is fed, so read i + 2 begins only after frame i has
    // been taken.
    ASSERT_TRUE(camera->WaitForReads(i + 2));  // handed over
    clock->Advance(std::chrono::nanoseconds(33'333'333));
    harness.runner.RunPending();
  }
  ASSERT_TRUE(Drive([&] { return !events.empty(); }));
  ASSERT_EQ(Drive("stop").kind, "success");
  harness.runner.RunPending();
  // The lower bound is loose because the number of frames the detection thread gets to depends on
  // scheduling.
  EXPECT_GE(events.size(), 1u);
  EXPECT_LE(events.size(), 10u);
  for (const auto& event : events) EXPECT_EQ(event, Qr({"steady"}));
  EXPECT_EQ(Lines("DetectLoop: QR decoded ("), 1u);
}

TEST_F(FaceCameraQrTest, TwoCodesGiveOneEventWithBoth) {
  Make();
  Listen();
  ASSERT_EQ(Start(Args({{"mode", "qr"}})).kind, "success");
  RgbaPicture p(1280, 720, 255);
  ASSERT_TRUE(DrawQrCode(p, "first", 100, 200, 6));
  ASSERT_TRUE(DrawQrCode(p, "second", 800, 200, 6));
  camera->FeedPicture(p.pixels);
  ASSERT_TRUE(Drive([&] { return !events.empty(); }));
  ASSERT_EQ(events.size(), 1u);
  const auto* texts = engine::FindValue(*events[0].Get<EncodableMap>(), "qr")->Get<EncodableList>();
  ASSERT_NE(texts, nullptr);
  std::vector<EncodableValue> sorted(texts->begin(), texts->end());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<EncodableValue>{"first", "second"}));
}

// Also: the frame of the first run is not decoded by the second.
TEST_F(FaceCameraQrTest, WithoutAListenerNothingIsDecoded) {
  Make();
  EXPECT_EQ(Call("setQrRoi", Args({{"w", 0.5}, {"h", 0.5}})).kind, "success");
  ASSERT_EQ(Start(Args({{"mode", "qr"}})).kind, "success");
  camera->FeedPicture(CodeFrame("unseen"));
  // The second read shows that the capture thread took the frame and came back, so the missing
  // decode is not just a frame still queued.
  ASSERT_TRUE(camera->WaitForReads(2));
  ASSERT_EQ(Drive("stop").kind, "success");  // the detection thread is done with the frame
  EXPECT_EQ(Lines("DetectLoop: QR decode input "), 0u) << LogText();
  // Shows that the detection loop did run, so the zero above is not due to a thread that never
  // started.
  EXPECT_EQ(Lines("DetectLoop: exited"), 1u);
  Listen();
  ASSERT_EQ(Start(Args({{"mode", "qr"}})).kind, "success");
  camera->FeedPicture(CodeFrame("seen"));
  ASSERT_TRUE(Drive([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<EncodableValue>{Qr({"seen"})});
  // The region was set only before the first start; 640x360 shows that it outlasts a stop.
  EXPECT_EQ(Lines("DetectLoop: QR decode input 640x360"), 1u) << LogText();
}

TEST_F(FaceCameraQrTest, AStartInQrModeWhileRunningSwitchesAtTheNextFrame) {
  camera->SetSize(640, 480);
  // Unlike the QR tests, this one starts in face mode, which needs the model files.
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");
  Listen();
  ASSERT_EQ(Start().kind, "success");
  RgbaPicture p(640, 480, 255);
  ASSERT_TRUE(DrawQrCode(p, "switch", 200, 120, 5));
  camera->FeedPicture(p.pixels);
  ASSERT_TRUE(Drive([&] { return !events.empty(); }));
  EXPECT_EQ(engine::FindValue(*events[0].Get<EncodableMap>(), "qr"), nullptr);  // a face event
  // With `opens` false Start() does not wait for a further read. The capture thread already sits
  // in one with no frame queued, so that wait would time out.
  ASSERT_EQ(Start(Args({{"mode", "qr"}}), false).kind, "success");
  EXPECT_EQ(camera->opened(), 1u);  // the camera kept running
  // Taken after the switch is answered, so face events that arrived by then are not counted as QR
  // events.
  const size_t faceEvents = events.size();
  camera->FeedPicture(p.pixels);
  ASSERT_TRUE(Drive([&] { return events.size() > faceEvents; }));
  clock->Advance(100ms);
  camera->FeedPicture(p.pixels);
  ASSERT_TRUE(Drive([&] { return events.size() > faceEvents + 1; }));
  // Two frames fed after the switch give exactly two events, both QR, with no face event between
  // them.
  ASSERT_EQ(events.size(), faceEvents + 2);
  EXPECT_EQ(events[faceEvents], Qr({"switch"}));
  EXPECT_EQ(events[faceEvents + 1], Qr({"switch"}));
}

}  // namespace
