// FaceAnalyzer with the real runtime and the fixture models (see
// make_face_fixture_models.py for how their outputs follow the frame).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_common/face/face_analyzer.h"
#include "rgba_picture.h"

namespace host {
namespace {

const std::filesystem::path kFixtures = FACE_FIXTURES_DIR;
using Slot = FaceAnalyzer::Slot;

using Picture = host_testing::RgbaPicture;
using host_testing::BlueFace;
using host_testing::HandBlock;

// Members are initialised in declaration order. LoadModels runs in the initialiser of "ok", calls
// the analyzer and may write to "error", so both must stay declared above "ok".
struct Loaded {
  std::string error;
  FaceAnalyzer analyzer;
  bool ok;
  explicit Loaded(const std::string& folder, FaceAnalyzer::Options options = {})
      : analyzer(options), ok(analyzer.LoadModels(kFixtures / folder, &error)) {}
  FaceFrameResult Analyze(const Picture& p) { return analyzer.Analyze(p.pixels.data(), p.width, p.height); }
};

TEST(FaceAnalyzerTest, TheRuntimeIsVersion1_30_0) { EXPECT_EQ(OrtRuntimeVersion(), "1.30.0"); }

#ifdef __linux__
// Reads this process's own memory map as text. A shared library that has been loaded is listed
// there by its path, which is enough to find the runtime by name without calling into it.
bool RuntimeMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libonnxruntime") != std::string::npos;
}

// In a fresh process (the death test's own start of this program): nothing
// maps the runtime until its table is first asked for (an analyzer's creation).
TEST(FaceAnalyzerTest, TheRuntimeIsLoadedOnFirstUseOnly) {
  // The "fast" style would only fork this process, where an earlier test may already have loaded
  // the runtime. "threadsafe" starts the program anew, so the first check sees a process that has
  // not used it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the failures apart: 2 means the runtime was mapped before its first use, 4
  // means the version was wrong or the library was still not mapped afterwards. _Exit ends the
  // child at once, without running destructors or exit handlers.
  EXPECT_EXIT(
      {
        if (RuntimeMapped()) std::_Exit(2);
        if (OrtRuntimeVersion() != "1.30.0" || !RuntimeMapped()) std::_Exit(4);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}
#endif

TEST(FaceAnalyzerTest, AMissingFolderLeavesItNotReadyWithTheRuntimesMessage) {
  Loaded l("no_such_folder");
  EXPECT_FALSE(l.ok);
  EXPECT_FALSE(l.analyzer.IsReady());
  // The message has to name the detector's file, so a user can tell which model was not found.
  EXPECT_NE(l.error.find("face_detection_yunet_2023mar.onnx"), std::string::npos) << l.error;
  // Analyzing with an analyzer that is not ready must give an empty result, not a crash.
  EXPECT_FALSE(l.Analyze(BlueFace()).faceDetected);
  // The runtime's code travels with its message.
  const OrtApi& api = OrtRuntimeApi();
  OrtEnvHandle env = OrtCreateEnv(api, ORT_LOGGING_LEVEL_WARNING, "test");
  OrtSessionOptionsHandle options = OrtCreateSessionOptions(api);
  // The path is passed in its native character type, which is what the runtime expects for model
  // files on each platform.
  const std::filesystem::path missing = kFixtures / "no_such_folder" / "model.onnx";
  try {
    OrtCreateSession(api, env.get(), missing.c_str(), options.get());
    // Reached only when no exception was thrown; without it the test would pass silently if the
    // session were created.
    ADD_FAILURE() << "a missing model made a session";
  } catch (const OrtError& e) {
    EXPECT_NE(e.code(), ORT_OK);
    EXPECT_NE(std::string(e.what()).find("model.onnx"), std::string::npos) << e.what();
  }
}

// A runtime table whose environment cannot be created.
const OrtApi* gRealApi = nullptr;
// The table holds plain function pointers, which cannot capture anything, so the real table is
// reached through a global. The status is made by the real runtime, so the copied entries can read
// its message and release it.
OrtStatus* FailingCreateEnv(OrtLoggingLevel, const char*, OrtEnv**) {
  return gRealApi->CreateStatus(ORT_FAIL, "no environment here");
}

TEST(FaceAnalyzerTest, AFailedEnvironmentLeavesItNotReady) {
  gRealApi = &OrtRuntimeApi();
  // A copy with a single entry replaced; the other calls still reach the real runtime. It is
  // declared before the analyzer that is given its address, so it is destroyed after it.
  OrtApi failing = *gRealApi;
  failing.CreateEnv = FailingCreateEnv;
  Loaded l("full", {.api = &failing});
  EXPECT_FALSE(l.ok);
  // The text comes from the replaced entry, which shows that the runtime's own message is handed
  // on unchanged.
  EXPECT_EQ(l.error, "no environment here");
  EXPECT_FALSE(l.analyzer.IsReady());
  EXPECT_FALSE(l.analyzer.HasRecognitionModel());
  EXPECT_FALSE(l.Analyze(BlueFace()).faceDetected);
}

TEST(FaceAnalyzerTest, ABrightBlockGivesTheBoxTheDecodingPredicts) {
  Loaded l("full");
  ASSERT_TRUE(l.ok) << l.error;
  const FaceFrameResult r = l.Analyze(BlueFace());
  ASSERT_TRUE(r.faceDetected);
  EXPECT_FLOAT_EQ(r.faceScore, 1);
  // Cell centre (204, 204) model pixels, box two strides square; y less the band.
  EXPECT_NEAR(r.left, 196 / 640.0f, 1e-6);
  EXPECT_NEAR(r.right, 212 / 640.0f, 1e-6);
  EXPECT_NEAR(r.top, 116 / 480.0f, 1e-6);
  EXPECT_NEAR(r.bottom, 132 / 480.0f, 1e-6);
  ASSERT_EQ(r.rightEye.size(), 2u);
  // Key points count in strides of 8 from the cell's corner at (200, 200): offsets 0.1 and 0.2
  // give 200.8 and 201.6. The 80 px band above the picture is then taken off y.
  EXPECT_NEAR(r.rightEye[0], 200.8f / 640, 1e-6);
  EXPECT_NEAR(r.rightEye[1], (201.6f - 80) / 480, 1e-6);
  EXPECT_EQ(r.faceOval.size(), 8u);
  EXPECT_EQ(r.leftEye.size(), 2u);
  EXPECT_EQ(r.noseBottom.size(), 2u);
  EXPECT_EQ(r.upperLipTop.size(), 4u);
  EXPECT_TRUE(r.noseBridge.empty());
  // Key points (0.5, 0.5) for the nose and 0.9 for the mouth: pitch -(0.3 / 0.7) x 100.
  EXPECT_TRUE(r.hasAngles);
  // The eyes lie at 0.2 of the cell, so the nose is 0.5 - 0.2 = 0.3 below them and the mouth 0.9 -
  // 0.2 = 0.7, which gives about -42.86.
  EXPECT_NEAR(r.pitch, -300.0f / 7, 1e-3);
  EXPECT_NEAR(r.yaw, 0, 1e-3);
  // Default switches: eyes and smile, no hand; the head pose always.
  ASSERT_TRUE(r.hasEyes);
  EXPECT_NEAR(r.rightEyeOpenProbability, -127 / 255.0f, 1e-5);  // the eye crop's green mean
  ASSERT_TRUE(r.hasModelAngles);
  EXPECT_NEAR(r.modelYaw, -0.485f / 0.229f, 1e-3);  // no red in the head crop (the model sums in floats)
  EXPECT_GT(r.modelRoll, r.modelYaw);               // but some blue
  ASSERT_TRUE(r.hasSmile);
  // Eight equal class scores would give 1 / 8 = 0.125 each, so a larger value shows that the smile
  // class really gained from the picture.
  EXPECT_GT(r.smilingProbability, 0.125f);
  EXPECT_FALSE(r.hasHand);
  EXPECT_FALSE(r.hasEmbedding);
}

TEST(FaceAnalyzerTest, OnlyTheDetectorGivesBoxAnglesAndContours) {
  Loaded l("detector_only");
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_TRUE(l.analyzer.IsReady());
  EXPECT_FALSE(l.analyzer.HasRecognitionModel());
  // Every switch is on and an embedding is requested, so the fields that stay unset below are
  // missing for want of a model, not because nobody asked.
  l.analyzer.SetActiveModels(true, true, true);
  l.analyzer.RequestEmbedding();
  const FaceFrameResult r = l.Analyze(BlueFace());
  EXPECT_TRUE(r.faceDetected);
  EXPECT_TRUE(r.hasAngles);
  EXPECT_EQ(r.faceOval.size(), 8u);
  EXPECT_FALSE(r.hasEyes || r.hasModelAngles || r.hasSmile || r.hasEmbedding || r.hasHand);
}

TEST(FaceAnalyzerTest, HandAnalysisNeedsBothHandModels) {
  for (const char* folder : {"palm_without_hand", "hand_without_palm"}) {
    Loaded l(folder);
    ASSERT_TRUE(l.ok) << l.error;
    // The two hand models count as a pair. Loading still succeeds when one is absent, but the one
    // that is present is reported as not loaded either.
    EXPECT_FALSE(l.analyzer.Info(Slot::Palm).loaded) << folder;
    EXPECT_FALSE(l.analyzer.Info(Slot::Hand).loaded) << folder;
    l.analyzer.SetActiveModels(true, true, true);
    EXPECT_FALSE(l.Analyze(HandBlock(255)).hasHand) << folder;
  }
}

TEST(FaceAnalyzerTest, NamesAreReadFromTheModels) {
  struct Case {
    const char* folder;
    Slot slot;
    std::string input;
    std::vector<std::string> outputs;
  } cases[] = {
      {"full", Slot::Palm, "palm_in", {"palm_rows"}},
      {"full", Slot::Hand, "hand_in", {"landmarks", "hand_score"}},
      {"full", Slot::Recognition, "data", {"fc1"}},
      {"full", Slot::Eye, "input.1", {"19"}},
      {"full", Slot::Emotion, "Input3", {"Plus692_Output_0"}},
      {"palm_without_row_output", Slot::Palm, "palm_in", {"palm_wide"}},
      {"hand_without_score", Slot::Hand, "hand_in", {"landmarks"}},
  };
  // Two cases lack an output: the palm model without its row output is read through "palm_wide",
  // and the hand model without a score lists the landmarks alone.
  for (const Case& c : cases) {
    Loaded l(c.folder);
    ASSERT_TRUE(l.ok) << l.error;
    const FaceAnalyzer::SlotInfo info = l.analyzer.Info(c.slot);
    EXPECT_TRUE(info.loaded) << c.folder << " " << c.input;
    EXPECT_EQ(info.input, c.input) << c.folder;
    EXPECT_EQ(info.outputs, c.outputs) << c.folder << " " << c.input;
  }
  Loaded full("full");
  // The detector's outputs keep a fixed order, class scores first and key points last, each group
  // by rising stride. The decoding picks them by position, so a changed order would mix them up.
  EXPECT_EQ(full.analyzer.Info(Slot::Detector).outputs.front(), "cls_8");
  EXPECT_EQ(full.analyzer.Info(Slot::Detector).outputs.back(), "kps_32");
}

TEST(FaceAnalyzerTest, IntraOpThreadsAreHalfTheCoresUpToThree) {
  // Half the cores, rounded down and held between 1 and 3: 7 cores give 3, 16 are cut to 3. A
  // count of 0, which the standard library may report when it does not know, still gives 1.
  const std::pair<unsigned, int> table[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 3}, {7, 3}, {8, 3}, {16, 3}};
  for (auto [cores, threads] : table) EXPECT_EQ(FaceAnalyzer::IntraOpThreadsFor(cores), threads) << cores;
  // The same rule through a real analyzer, which must also still find the face with the chosen
  // thread count.
  for (auto [cores, threads] : {std::pair{1u, 1}, {6u, 3}, {16u, 3}}) {
    Loaded l("detector_only", {.hardwareThreads = cores});
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.analyzer.IntraOpThreads(), threads) << cores;
    EXPECT_TRUE(l.Analyze(BlueFace()).faceDetected);
  }
}

TEST(FaceAnalyzerTest, AHandWithoutAFace) {
  Loaded l("full");
  ASSERT_TRUE(l.ok) << l.error;
  // Hand off by default.
  EXPECT_FALSE(l.Analyze(HandBlock(255)).hasHand);
  l.analyzer.SetActiveModels(true, true, true);
  const FaceFrameResult r = l.Analyze(HandBlock(255));
  EXPECT_FALSE(r.faceDetected);
  ASSERT_TRUE(r.hasHand);
  ASSERT_EQ(r.handLandmarks.size(), 42u);
  ASSERT_EQ(r.handLandmarksFrame.size(), 42u);
  // Point 0 at (8, 112) of the crop; the crop centred at (320, 176), 371.2 px square.
  EXPECT_NEAR(r.handLandmarks[0], 8 / 224.0f, 1e-6);
  // Worked through: 8 / 224 is 0.0357, less 0.5 and times 371.2 is -172.3 px from the crop centre,
  // so x is 147.7 px or 0.231 of the frame width.
  EXPECT_NEAR(r.handLandmarksFrame[0], ((8 / 224.0f - 0.5f) * 371.2f + 320) / 640, 1e-4);
  // Crop row 112 is the middle of 224, so y is simply the crop centre.
  EXPECT_NEAR(r.handLandmarksFrame[1], 176 / 480.0f, 1e-4);
  // A red block: a palm, but the hand model's score (its green) is 0.
  EXPECT_FALSE(l.Analyze(HandBlock(0)).hasHand);
  // Without a score output every palm gives a hand; with the palm rows in the first output too.
  for (const char* folder : {"hand_without_score", "palm_without_row_output"}) {
    Loaded v(folder);
    ASSERT_TRUE(v.ok) << v.error;
    v.analyzer.SetActiveModels(true, true, true);
    // With no green in the block the score is 0. The model without a score output has nothing to
    // reject the palm with and reports a hand; the other folder still has its score and refuses.
    EXPECT_EQ(v.Analyze(HandBlock(0)).hasHand, std::string(folder) == "hand_without_score") << folder;
    EXPECT_TRUE(v.Analyze(HandBlock(255)).hasHand) << folder;
  }
}

TEST(FaceAnalyzerTest, AllSwitchesOffStillRunsTheHeadPose) {
  Loaded l("full");
  ASSERT_TRUE(l.ok) << l.error;
  l.analyzer.SetActiveModels(false, false, false);
  const FaceFrameResult r = l.Analyze(BlueFace());
  EXPECT_TRUE(r.faceDetected);
  // No switch covers the head pose, so it must run for a detected face even with all three off.
  EXPECT_TRUE(r.hasModelAngles);
  EXPECT_FALSE(r.hasEyes || r.hasSmile || r.hasHand);
}

TEST(FaceAnalyzerTest, TheEmbeddingIsOneShotAndWaitsForAFace) {
  Loaded l("full");
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_TRUE(l.analyzer.HasRecognitionModel());
  EXPECT_FALSE(l.Analyze(BlueFace()).hasEmbedding);
  l.analyzer.RequestEmbedding();
  // Frames without a face must leave the request pending. If either of these two used it up, the
  // next frame with a face would have no embedding.
  EXPECT_FALSE(l.Analyze(Picture(640, 480)).hasEmbedding);
  EXPECT_FALSE(l.Analyze(Picture(640, 480)).hasEmbedding);
  const FaceFrameResult first = l.Analyze(BlueFace());
  ASSERT_TRUE(first.hasEmbedding);
  EXPECT_EQ(first.embedding.size(), 12u);  // 1 x 3 x 2 x 2, every element
  // The embedding just delivered used up the request, so a new one is needed for the next.
  EXPECT_FALSE(l.Analyze(BlueFace()).hasEmbedding);
  l.analyzer.RequestEmbedding();
  EXPECT_TRUE(l.Analyze(BlueFace()).hasEmbedding);
}

TEST(FaceAnalyzerTest, ShortDetectorOutputsGiveAnEmptyFrame) {
  Loaded l("short_detector");
  ASSERT_TRUE(l.ok) << l.error;
  // A white block over the last stride-32 cell, whose box and key points the
  // short outputs lack.
  Picture p(640, 640);
  // Stride 32 gives 640 / 32 = 20 cells a side, so the last one starts at 19 x 32 = 608. The
  // picture is already 640 square, so frame and model pixels coincide.
  p.Block(608, 608, 32, 32, 255, 255, 255);
  const FaceFrameResult r = l.Analyze(p);
  EXPECT_FALSE(r.faceDetected);
  EXPECT_TRUE(r.faceOval.empty());
  // One output that is too short rejects the whole frame, even a face in a stride-8 cell far from
  // the missing values.
  EXPECT_FALSE(l.Analyze(BlueFace()).faceDetected);
}

TEST(FaceAnalyzerTest, NoFrameNoResult) {
  Loaded l("full");
  ASSERT_TRUE(l.ok) << l.error;
  const Picture p = BlueFace();
  // A frame with no width or no height gives an empty result although the models are loaded and
  // the pixel pointer is valid.
  EXPECT_FALSE(l.analyzer.Analyze(p.pixels.data(), 0, 480).faceDetected);
  EXPECT_FALSE(l.analyzer.Analyze(p.pixels.data(), 640, 0).faceDetected);
  FaceAnalyzer unloaded;
  EXPECT_FALSE(unloaded.IsReady());
  EXPECT_FALSE(unloaded.Analyze(p.pixels.data(), 640, 480).faceDetected);
}

}  // namespace
}  // namespace host
