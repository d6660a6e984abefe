// The detection thread's parts that need no QR reader: the decoding region,
// the QR step's rate and log lines (over a recording decoder and the manual
// clock), the face event maps, and the face events through the plug-in with
// the fixture models.
#include <cmath>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "face_camera_test_support.h"
#include "host_common/face_camera/detect_loop.h"
#include "host_common/face_camera/detection_events.h"
#include "host_common/face_camera/detection_script.h"
#include "rgba_picture.h"

using channel_testing::Args;
using engine::EncodableList;
using host_testing::RgbaPicture;
using namespace face_camera_testing;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

// A side is the frame's side times the fraction, plus 0.5, cut to an integer and at least 1; the
// corner is half of what remains. For 0.998 of 1280: 1277.94 gives 1277 and (1280 - 1277) / 2 = 1.
// For 0.001 of 8 the side would be 0, so it becomes 1 and starts at 7 / 2 = 3. The region is whole
// only when both fractions are near one.
TEST(QrRegionTest, CentredRegionsOfAtLeastOnePixelAndTheWholeFrameNearOne) {
  struct Case {
    int width, height;
    double w, h;
    host::QrRegion region;
  } cases[] = {
      {1280, 720, 0.5, 0.5, {320, 180, 640, 360, false}},
      {1280, 720, 0.998, 1.0, {1, 0, 1277, 720, false}},
      {1280, 720, 0.9995, 0.9995, {0, 0, 1280, 720, true}},
      {1280, 720, 1.0, 0.5, {0, 180, 1280, 360, false}},
      {8, 6, 0.001, 0.001, {3, 2, 1, 1, false}},
      {7, 5, 0.5, 0.5, {1, 1, 4, 3, false}},  // 3.5 + 0.5 and 2.5 + 0.5 truncated
  };
  for (const Case& c : cases) {
    const host::QrRegion r = host::QrDecodeRegion(c.width, c.height, c.w, c.h);
    EXPECT_EQ(r.whole, c.region.whole) << c.w << "x" << c.h;
    EXPECT_EQ(r.x0, c.region.x0) << c.w << "x" << c.h;
    EXPECT_EQ(r.y0, c.region.y0) << c.w << "x" << c.h;
    EXPECT_EQ(r.width, c.region.width) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.region.height) << c.w << "x" << c.h;
  }
  // A fraction that is zero, negative, above one or not a number counts as 1.0, so a bad setting
  // widens the decoding to the full side instead of stopping it.
  for (double bad : {0.0, -0.5, 1.5, kNan, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(host::QrRoiFraction(bad), 1.0) << bad;
  }
  EXPECT_EQ(host::QrRoiFraction(0.25), 0.25);
}

// A QR step whose decoder records what it was given and answers the next
// scripted texts.
struct RecordedQrStep {
  struct Input {
    int width, height;
    uint8_t firstR, firstG;  // the first pixel: its column and row (mod 256)
    // Kept for comparing addresses. When the step decodes a copied region, the buffer belongs to
    // the step and may be gone or reused after the call, so it must not be read later.
    const uint8_t* pixels;
  };
  host_testing::ManualHostClock clock;
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> events;
  std::vector<Input> inputs;
  // Read anew at each decoding, so a test changes what the next frame gives by assigning to it.
  std::vector<std::string> answer{"code"};
  // Declared last because it refers to the clock and its callbacks write to the vectors above:
  // members are built in this order and destroyed in reverse. The callbacks hold `this`, so the
  // struct has to stay where it was created.
  host::QrStep step{clock, [this](std::string_view line) { lines.emplace_back(line); },
                    [this](std::vector<std::string> texts) { events.push_back(std::move(texts)); },
                    [this](const uint8_t* pixels, int width, int height) {
                      inputs.push_back({width, height, pixels[0], pixels[1], pixels});
                      return answer;
                    }};
};

// Each pixel holds its column and row (mod 256) in red and green.
std::vector<uint8_t> CoordinateFrame(int width, int height) {
  // Starting from 255 leaves blue and alpha full; only red and green carry the position.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y);
    }
  }
  return frame;
}

// Half of 1280x720 starts at (320, 180), so the first pixel handed over must hold 320 - 256 = 64
// in red and 180 in green. That proves the copy takes the middle of the frame and not its corner.
TEST(QrStepTest, DecodesTheRegionCopiedOutOfTheFrameAndLogsEachNewSize) {
  RecordedQrStep qr;
  const std::vector<uint8_t> frame = CoordinateFrame(1280, 720);
  qr.step.OnFrame(frame, 1280, 720, 0.5, 0.5);
  ASSERT_EQ(qr.inputs.size(), 1u);
  EXPECT_EQ(qr.inputs[0].width, 640);
  EXPECT_EQ(qr.inputs[0].height, 360);
  EXPECT_EQ(qr.inputs[0].firstR, 320 % 256);
  EXPECT_EQ(qr.inputs[0].firstG, 180);
  // The decoded line gives the number of codes and the length of the first one, four characters
  // for "code", but not the text itself, which goes out in the event alone.
  EXPECT_EQ(qr.lines, (std::vector<std::string>{
                          "DetectLoop: QR decode input 640x360 (frame 1280x720, roi 0.500000x0.500000)",
                          "DetectLoop: QR decoded (1 code(s), first 4 chars)"}));
  EXPECT_EQ(qr.events, (std::vector<std::vector<std::string>>{{"code"}}));

  // The same size again logs nothing; 0.998 x NaN is 1277 x 720 from x0 = 1.
  qr.clock.Advance(100ms);
  qr.step.OnFrame(frame, 1280, 720, 0.5, 0.5);
  qr.clock.Advance(100ms);
  qr.step.OnFrame(frame, 1280, 720, 0.998, kNan);
  ASSERT_EQ(qr.inputs.size(), 3u);
  EXPECT_EQ(qr.inputs[2].width, 1277);
  EXPECT_EQ(qr.inputs[2].firstR, 1);
  EXPECT_EQ(qr.inputs[2].firstG, 0);
  // Three lines after three decodings: the repeated size adds none, and the code that stays in
  // view adds no second decoded line. The fraction that was not a number is logged as the 1.000000
  // it was replaced by.
  ASSERT_EQ(qr.lines.size(), 3u);
  EXPECT_EQ(qr.lines[2], "DetectLoop: QR decode input 1277x720 (frame 1280x720, roi 0.998000x1.000000)");

  // Near one the reader gets the frame itself, not a copy.
  qr.clock.Advance(100ms);
  qr.step.OnFrame(frame, 1280, 720, 0.9995, 0.9995);
  ASSERT_EQ(qr.inputs.size(), 4u);
  EXPECT_EQ(qr.inputs[3].pixels, frame.data());
  EXPECT_EQ(qr.lines.back(), "DetectLoop: QR decode input 1280x720 (frame 1280x720, roi 0.999500x0.999500)");
}

// Frame 3 comes 3 x 33,333,333 = 99,999,999 ns after frame 0, one nanosecond too early, so frame 4
// is decoded next. Over 30 frames the decodings fall on 0, 4, 8 and so on up to 28, which makes
// eight.
TEST(QrStepTest, AtMostOneDecodingPer100MsAndOneDecodedLineWhileTheCodeStays) {
  RecordedQrStep qr;
  const std::vector<uint8_t> frame = CoordinateFrame(16, 16);
  // One second at 30 frames a second: a decoding every fourth frame (the
  // third comes 99.99 ms after the last decoding).
  for (int i = 0; i < 30; ++i) {
    qr.step.OnFrame(frame, 16, 16, 1.0, 1.0);
    qr.clock.Advance(std::chrono::nanoseconds(33'333'333));
  }
  EXPECT_EQ(qr.inputs.size(), 8u);
  EXPECT_EQ(qr.events.size(), 8u);
  // Exactly 100 ms apart decodes again; every decoding counts, with codes or without.
  qr.answer.clear();
  // The loop has moved the clock two steps past frame 28; with these 33,333,343 ns the gap is
  // 100,000,009 ns, just over the limit.
  qr.clock.Advance(std::chrono::nanoseconds(33'333'343));  // 100 ms after the last decoding
  qr.step.OnFrame(frame, 16, 16, 1.0, 1.0);  // no codes, no event
  qr.clock.Advance(100ms);
  qr.step.OnFrame(frame, 16, 16, 1.0, 1.0);
  // The previous decoding found no code and still restarts the 100 ms: after 99 ms the frame is
  // dropped, and after 1 ms more the next one is taken.
  qr.clock.Advance(99ms);
  qr.answer = {"first", "second"};
  qr.step.OnFrame(frame, 16, 16, 1.0, 1.0);  // too soon
  qr.clock.Advance(1ms);
  qr.step.OnFrame(frame, 16, 16, 1.0, 1.0);
  // Eight decodings from the loop, two without codes and one with two codes make 11. The two empty
  // ones send no event, so the events are 8 + 1 = 9.
  EXPECT_EQ(qr.inputs.size(), 11u);
  ASSERT_EQ(qr.events.size(), 9u);
  EXPECT_EQ(qr.events.back(), (std::vector<std::string>{"first", "second"}));
  // The codes came back after a decoding without: a second "decoded" line.
  const std::vector<std::string> decoded{"DetectLoop: QR decoded (1 code(s), first 4 chars)",
                                         "DetectLoop: QR decoded (2 code(s), first 5 chars)"};
  std::vector<std::string> found;
  for (const auto& line : qr.lines) {
    // `rfind` with start position 0 can match at the beginning only, so this is a prefix test and
    // leaves out the lines about the input size.
    if (line.rfind("DetectLoop: QR decoded", 0) == 0) found.push_back(line);
  }
  EXPECT_EQ(found, decoded);
}

// ---- The face event map -------------------------------------------------------

std::set<std::string> Keys(const EncodableValue& value) {
  std::set<std::string> keys;
  if (const auto* map = value.Get<EncodableMap>()) {
    for (const auto& [key, entry] : *map) keys.insert(*key.Get<std::string>());
  }
  return keys;
}

// Gives a shared null value when the key is missing or `map` is no map, so nested lookups can be
// chained and a missing field fails as an unequal value. The result refers into `map`, which has
// to live as long as it is used.
const EncodableValue& ValueAt(const EncodableValue& map, const char* key) {
  static const EncodableValue none;
  const auto* m = map.Get<EncodableMap>();
  const EncodableValue* v = m ? engine::FindValue(*m, key) : nullptr;
  return v ? *v : none;
}

const std::vector<std::string> kContourKeys{"faceOval",      "leftEye",    "rightEye",
                                            "upperLipTop",   "lowerLipBottom", "noseBridge",
                                            "noseBottom",    "leftEyebrowTop", "rightEyebrowTop"};

// Without a face the other flags and data, set here on purpose, must not leak into the event. The
// hand is independent of the face and comes with both of its point lists. Each flat list becomes
// pairs: 0.25, 0.5, 0.75, 1.0 turns into (0.25, 0.5) and (0.75, 1.0).
TEST(FaceDetectionEventTest, WithoutAFaceOnlyTheFlagAndTheHandWhateverElseTheResultHolds) {
  host::FaceFrameResult r;
  r.hasAngles = r.hasEyes = r.hasModelAngles = r.hasSmile = r.hasEmbedding = true;
  r.embedding = {1, 2};
  r.faceOval = {0.1f, 0.2f};
  EXPECT_EQ(host::BuildFaceDetectionEvent(r), EncodableValue(Args({{"faceDetected", false}})));
  r.hasHand = true;
  r.handLandmarks = {0.25f, 0.5f, 0.75f, 1.0f};
  r.handLandmarksFrame = {0.5f, 0.125f, 0.0f, 1.0f};
  const EncodableValue event = host::BuildFaceDetectionEvent(r);
  EXPECT_EQ(Keys(event), (std::set<std::string>{"faceDetected", "handLandmarks", "handLandmarksFrame"}));
  EXPECT_EQ(ValueAt(event, "handLandmarks"), EncodableValue(EncodableList{EncodableList{0.25, 0.5}, EncodableList{0.75, 1.0}}));
  EXPECT_EQ(ValueAt(event, "handLandmarksFrame"),
            EncodableValue(EncodableList{EncodableList{0.5, 0.125}, EncodableList{0.0, 1.0}}));
}

TEST(FaceDetectionEventTest, EachGroupIsPresentWholeExactlyWhenItsFlagIsSet) {
  const std::set<std::string> always{"faceDetected", "faceScore", "boundingBox", "contours"};
  struct Group {
    // A pointer to the flag as a member, so that one loop can switch on a different flag in a
    // fresh copy of the same face.
    bool host::FaceFrameResult::*flag;
    std::set<std::string> keys;
  } groups[] = {
      {&host::FaceFrameResult::hasAngles, {"yaw", "pitch", "roll"}},
      {&host::FaceFrameResult::hasEyes, {"leftEyeOpenProbability", "rightEyeOpenProbability"}},
      {&host::FaceFrameResult::hasModelAngles, {"modelYaw", "modelPitch", "modelRoll"}},
      {&host::FaceFrameResult::hasSmile, {"smilingProbability"}},
      {&host::FaceFrameResult::hasHand, {"handLandmarks", "handLandmarksFrame"}},
      {&host::FaceFrameResult::hasEmbedding, {"embedding"}},
  };
  host::FaceFrameResult face;
  face.faceDetected = true;
  EXPECT_EQ(Keys(host::BuildFaceDetectionEvent(face)), always);
  for (const Group& g : groups) {
    host::FaceFrameResult r = face;
    r.*g.flag = true;
    // Compared as complete sets: a field missing from the group fails, and so does a field of
    // another group that comes along with it.
    std::set<std::string> expected = always;
    expected.insert(g.keys.begin(), g.keys.end());
    EXPECT_EQ(Keys(host::BuildFaceDetectionEvent(r)), expected) << *g.keys.begin();
  }
  // Every contour key, filled or empty.
  const EncodableValue event = host::BuildFaceDetectionEvent(face);
  const EncodableValue& contours = ValueAt(event, "contours");
  EXPECT_EQ(Keys(contours), std::set<std::string>(kContourKeys.begin(), kContourKeys.end()));
  for (const auto& key : kContourKeys) EXPECT_EQ(ValueAt(contours, key.c_str()), EncodableValue(EncodableList{})) << key;
}

// 0.1f widened to double is about 0.100000001, not 0.1, so the expected values are cast from the
// same float. Values such as -12.5 and 0.5 are exact in both types and can be written directly.
TEST(FaceDetectionEventTest, FloatsBecomeDoublesOfTheSameValue) {
  host::FaceFrameResult r;
  r.faceDetected = true;
  r.faceScore = 0.9f;
  r.left = 0.1f, r.top = 0.2f, r.right = 0.3f, r.bottom = 0.4f;
  r.hasAngles = true;
  r.yaw = -12.5f, r.pitch = 3.25f, r.roll = 0.1f;
  r.hasSmile = true;
  r.smilingProbability = 0.7f;
  r.hasEmbedding = true;
  r.embedding = {0.5f, -1.5f, 0.3f};
  r.noseBottom = {0.1f, 0.9f, 0.2f, 0.8f};
  const EncodableValue e = host::BuildFaceDetectionEvent(r);
  EXPECT_EQ(ValueAt(e, "faceScore"), EncodableValue(static_cast<double>(0.9f)));
  EXPECT_EQ(ValueAt(e, "boundingBox"), EncodableValue(Args({{"left", static_cast<double>(0.1f)},
                                                       {"top", static_cast<double>(0.2f)},
                                                       {"right", static_cast<double>(0.3f)},
                                                       {"bottom", static_cast<double>(0.4f)}})));
  EXPECT_EQ(ValueAt(e, "yaw"), EncodableValue(-12.5));
  EXPECT_EQ(ValueAt(e, "roll"), EncodableValue(static_cast<double>(0.1f)));
  EXPECT_EQ(ValueAt(e, "smilingProbability"), EncodableValue(static_cast<double>(0.7f)));
  EXPECT_EQ(ValueAt(e, "embedding"), EncodableValue(EncodableList{0.5, -1.5, static_cast<double>(0.3f)}));
  EXPECT_EQ(ValueAt(ValueAt(e, "contours"), "noseBottom"),
            EncodableValue(EncodableList{EncodableList{static_cast<double>(0.1f), static_cast<double>(0.9f)},
                                         EncodableList{static_cast<double>(0.2f), static_cast<double>(0.8f)}}));
}

// ---- Face events through the plug-in --------------------------------------------

class FaceCameraDetectionTest : public FaceDetectionFixture {
 protected:
  void SetUp() override {
    // The frame size must be that of the pictures fed later, 640x480, because the camera gets
    // their bare pixels without a width or height.
    camera->SetSize(640, 480);
  }
  // Feeds the picture and waits for the event of its analysis.
  const EncodableValue& Analysed(const RgbaPicture& picture) {
    // Counted before the picture is fed, so an event left from an earlier frame cannot be taken
    // for this one. If none arrives, the expectation fails and a null value is returned instead of
    // reading an empty vector.
    const size_t before = events.size();
    camera->FeedPicture(picture.pixels);
    EXPECT_TRUE(Drive([&] { return events.size() > before; }));
    static const EncodableValue none;
    return events.size() > before ? events.back() : none;
  }

};

TEST_F(FaceCameraDetectionTest, AFaceGivesItsBoxAnglesAndAllNineContoursAndEachFrameOneEvent) {
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");
  Listen();
  ASSERT_EQ(Start().kind, "success");
  const EncodableValue& face = Analysed(host_testing::BlueFace());
  // The full set of a face with these models. It has no embedding, since none was requested, and
  // no hand points, and a contour without points still has its key.
  EXPECT_EQ(Keys(face), (std::set<std::string>{"faceDetected", "faceScore", "boundingBox", "contours", "yaw", "pitch",
                                               "roll", "leftEyeOpenProbability", "rightEyeOpenProbability",
                                               "modelYaw", "modelPitch", "modelRoll", "smilingProbability"}));
  EXPECT_EQ(ValueAt(face, "faceDetected"), EncodableValue(true));
  // The detected box starts at pixel 196, four to the left of the block at 200. The event gives it
  // as a fraction of the frame's width: 196 / 640 = 0.30625.
  EXPECT_NEAR(*ValueAt(ValueAt(face, "boundingBox"), "left").Get<double>(), 196 / 640.0, 1e-6);
  const EncodableValue& contours = ValueAt(face, "contours");
  EXPECT_EQ(Keys(contours), std::set<std::string>(kContourKeys.begin(), kContourKeys.end()));
  EXPECT_EQ(ValueAt(contours, "noseBridge"), EncodableValue(EncodableList{}));
  EXPECT_EQ(ValueAt(contours, "faceOval").Get<EncodableList>()->size(), 4u);  // eight values, four points
  // A frame without a face is still one event.
  EXPECT_EQ(Analysed(RgbaPicture(640, 480)), EncodableValue(Args({{"faceDetected", false}})));
}

// A request is used up by one event. Three frames after the first request give one embedding
// between them; after the second request the next frame has it, and the one after that has none.
TEST_F(FaceCameraDetectionTest, OneEventWithTheEmbeddingPerRequest) {
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");
  Listen();
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(Call("requestEmbedding").value, EncodableValue(true));
  int withEmbedding = 0;
  // Adds one for each event with the field. `Keys` copies the names, so nothing here still points
  // to an event when the next picture is fed.
  for (int i = 0; i < 3; ++i) withEmbedding += Keys(Analysed(host_testing::BlueFace())).contains("embedding");
  EXPECT_EQ(withEmbedding, 1);
  EXPECT_EQ(Call("requestEmbedding").value, EncodableValue(true));
  const EncodableValue& answered = Analysed(host_testing::BlueFace());
  ASSERT_TRUE(Keys(answered).contains("embedding"));
  EXPECT_EQ(ValueAt(answered, "embedding").Get<EncodableList>()->size(), 12u);
  EXPECT_FALSE(Keys(Analysed(host_testing::BlueFace())).contains("embedding"));
}

// The hand model is switched on first, through the channel, after the camera has started. The
// event says that there is no face and still carries 21 points in each of the two lists, so the
// points do not depend on a detected face.
TEST_F(FaceCameraDetectionTest, OnlyAHandInViewGivesNoFaceWithTheHandPoints) {
  Make(std::filesystem::path(FACE_FIXTURES_DIR) / "full");
  Listen();
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(Call("setActiveModels", Args({{"hand", true}})).kind, "success");
  const EncodableValue& hand = Analysed(host_testing::HandBlock(255));
  EXPECT_EQ(Keys(hand), (std::set<std::string>{"faceDetected", "handLandmarks", "handLandmarksFrame"}));
  EXPECT_EQ(ValueAt(hand, "faceDetected"), EncodableValue(false));
  EXPECT_EQ(ValueAt(hand, "handLandmarks").Get<EncodableList>()->size(), 21u);
  EXPECT_EQ(ValueAt(hand, "handLandmarksFrame").Get<EncodableList>()->size(), 21u);
}

// Silence can be proved only once nothing more can come: both frames have been read, the stop has
// ended the detection thread, and the pending tasks have been run. The log line at the end shows
// that the thread did run, so the missing events are not due to a thread that never started.
TEST_F(FaceCameraDetectionTest, WithoutADetectorNoFaceEventIsSent) {
  Make();  // no models
  Listen();
  ASSERT_EQ(Start().kind, "success");
  camera->FeedPicture(host_testing::BlueFace().pixels);
  camera->FeedPicture(host_testing::BlueFace().pixels);
  ASSERT_TRUE(camera->WaitForReads(3));  // both frames were handed over
  ASSERT_EQ(Drive("stop").kind, "success");  // the detection thread has ended
  harness.runner.RunPending();
  EXPECT_TRUE(events.empty());
  EXPECT_NE(LogText().find("DetectLoop: started"), std::string::npos);
}

// ---- Scripted events for test runs of the program ----------------------------

TEST(DetectionScriptTest, JsonValuesAsTheChannelCarriesThemAndWhatIsRefused) {
  EXPECT_EQ(host::ParseJsonValue(R"({"a": [1, -2.5, 1e2, true, null], "b": "x\"\u00e9\ud83d\ude00"})"),
            EncodableValue(Args({{"a", EncodableValue(EncodableList{EncodableValue(int64_t{1}), -2.5, 100.0, true,
                                                                    EncodableValue()})},
                                 {"b", "x\"\xc3\xa9\xf0\x9f\x98\x80"}})));
  // This is 2^63, one more than the largest 64-bit integer, so it is kept as a double instead of
  // overflowing.
  EXPECT_EQ(host::ParseJsonValue("9223372036854775808"), EncodableValue(9223372036854775808.0));  // beyond int64
  // The refused texts include input that ends too early, a comma with nothing after it, half of a
  // character pair, a raw tab inside a string, an unknown escape and a second value after the
  // first.
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "01x", "\"\\ud800\"", "\"tab\there\"", "1 2", "nul",
                          "-", "1.", "\"\\q\""}) {
    EXPECT_FALSE(host::ParseJsonValue(bad)) << bad;
  }
  // Nesting is limited: 32 arrays within each other are read and 34 are refused. The test leaves
  // 33 open.
  EXPECT_TRUE(host::ParseJsonValue(std::string(32, '[') + std::string(32, ']')));
  EXPECT_FALSE(host::ParseJsonValue(std::string(34, '[') + std::string(34, ']')));
}

// Comment lines and blank lines are skipped, and spaces or a carriage return around an object do
// no harm. "frames" says how often an event is given and is not part of it, as the expected face
// shows; without it an event is given once. After the last event, `Next` keeps returning that one.
TEST(DetectionScriptTest, EventsInOrderEachHeldForItsFramesAndTheLastRepeating) {
  std::string error;
  std::optional<host::DetectionScript> script = host::DetectionScript::Parse(
      "# calibration\n{\"faceDetected\": true, \"yaw\": 0, \"frames\": 2}\n\n  {\"faceDetected\": false}\r\n", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->size(), 2u);
  const EncodableValue face = Args({{"faceDetected", true}, {"yaw", EncodableValue(int64_t{0})}});
  const EncodableValue none = Args({{"faceDetected", false}});
  EXPECT_EQ(script->Next(), face);
  EXPECT_EQ(script->Next(), face);
  EXPECT_EQ(script->Next(), none);
  EXPECT_EQ(script->Next(), none);
  // A hold must be a whole number of at least one. One unreadable line refuses the whole script,
  // even when the lines before it are good, and a script of comments alone has no events.
  for (const char* bad : {"[1]\n", "{\"frames\": 0}\n", "{\"frames\": 1.5}\n", "{\"a\": 1}\nnot json\n", "# only\n"}) {
    EXPECT_FALSE(host::DetectionScript::Parse(bad, &error)) << bad;
  }
  // The message is that of the last text in the loop, so "# only" has to stay at the end of the
  // list.
  EXPECT_EQ(error, "no events");
  host::DetectionScript::Parse("{}\n{]\n", &error);
  EXPECT_EQ(error, "line 2 is no event object");
}

// An empty value removes the variable on both platforms: `_putenv_s` does so by itself, while
// `setenv` would leave an empty variable behind, hence `unsetenv`.
void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
#endif
}

TEST_F(FaceCameraDetectionTest, AScriptNamedByTheEnvironmentReplacesTheAnalyzersEvents) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "face_detection_script_test.jsonl";
  {
    // The inner block closes the file, so its contents are on disk before the plug-in reads them.
    std::ofstream out(file);
    out << "{\"faceDetected\": true, \"yaw\": 12.5, \"frames\": 2}\n{\"faceDetected\": false}\n";
  }
  // The variable is needed just while the plug-in is made. It is removed straight afterwards, so
  // plug-ins made by later tests in this process do not pick up the script, and the events below
  // show that the plug-in no longer needs it.
  setVariable(host::kFaceDetectionScriptVariable, file.string());
  Make();  // no models: only the script speaks
  setVariable(host::kFaceDetectionScriptVariable, "");
  Listen();
  ASSERT_EQ(Start().kind, "success");
  const EncodableValue turned = Args({{"faceDetected", true}, {"yaw", 12.5}});
  // The pictures are black and there are no models, so the events can come from the script alone.
  // Each frame still brings one event: two with the turned face, then one without a face.
  EXPECT_EQ(Analysed(RgbaPicture(640, 480)), turned);
  EXPECT_EQ(Analysed(RgbaPicture(640, 480)), turned);
  EXPECT_EQ(Analysed(RgbaPicture(640, 480)), EncodableValue(Args({{"faceDetected", false}})));
  EXPECT_NE(LogText().find("DetectionScript: 2 scripted events replace the analyzer's"), std::string::npos);
  // A new camera run plays it from the start.
  ASSERT_EQ(Drive("stop").kind, "success");
  ASSERT_EQ(Start().kind, "success");
  EXPECT_EQ(Analysed(RgbaPicture(640, 480)), turned);
  std::filesystem::remove(file);
}

}  // namespace
