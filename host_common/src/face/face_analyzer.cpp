/*
 * Runs a set of ONNX models over single RGBA frames and gathers what they find about one face and
 * one hand into a FaceFrameResult. Every model has a slot with its session, an input buffer and a
 * tensor laid over that buffer, so a stage fills the buffer, calls Run and reads the output views.
 * LoadModels has to succeed before Analyze returns anything but an empty result. Only the detector
 * is required: any other model that fails to load leaves its slot empty and its stage is skipped.
 * Stages share the slots and write straight into the result, so they run one after another.
 */
#include "host_common/face/face_analyzer.h"

#include <algorithm>
#include <thread>

namespace host {
namespace {

constexpr const char* kDetectorFile = "face_detection_yunet_2023mar.onnx";
constexpr const char* kEyeFile = "open_closed_eye.onnx";
constexpr const char* kHeadPoseFile = "head_pose_6drepnet360.onnx";
constexpr const char* kEmotionFile = "emotion_ferplus.onnx";
constexpr const char* kPalmFile = "palm_detection_full_192.onnx";
constexpr const char* kHandFile = "hand_landmark_sparse_224.onnx";
constexpr const char* kRecognitionFile = "face_recognition_sface_2021dec.onnx";

// The first output whose declared shape ends in last, else output 0.
size_t OutputEndingIn(const OrtApi& api, const OrtSession* session, int64_t last) {
  const size_t count = OrtOutputCount(api, session);
  for (size_t i = 0; i < count; ++i) {
    const auto shape = OrtOutputShape(api, session, i);
    // ONNX Runtime reports a dynamic dimension as -1, so an output whose last size is not fixed in
    // the model never matches here.
    if (!shape.empty() && shape.back() == last) return i;
  }
  return 0;
}

// The hand model's score output: the first whose shape ends in 1 and that is
// neither the handedness nor the hand-presence-or-not output.
std::optional<std::string> HandScoreOutput(const OrtApi& api, const OrtSession* session) {
  const size_t count = OrtOutputCount(api, session);
  for (size_t i = 0; i < count; ++i) {
    const auto shape = OrtOutputShape(api, session, i);
    if (shape.empty() || shape.back() != 1) continue;
    std::string name = OrtOutputName(api, session, i);
    if (name.size() > 8 && name.find("hand_0_or") != std::string::npos) continue;
    if (name.size() >= 6 && name.find("handed") != std::string::npos) continue;
    return name;
  }
  // Without a score output the hand model is still used; HandStage then passes on the landmarks
  // with no score.
  return std::nullopt;
}

}  // namespace

int FaceAnalyzer::IntraOpThreadsFor(unsigned hardwareThreads) {
  // Half the hardware threads, kept within 1 to 3: 4 gives 2 and 16 gives 3. An unknown count,
  // which the standard library reports as 0, gives 1.
  return static_cast<int>(std::clamp(hardwareThreads / 2, 1u, 3u));
}

FaceAnalyzer::FaceAnalyzer() : FaceAnalyzer(Options{}) {}

FaceAnalyzer::FaceAnalyzer(Options options)
    : _hardwareThreads(options.hardwareThreads.value_or(std::thread::hardware_concurrency())) {
  // A runtime that cannot be had leaves the analyzer not ready (LoadModels
  // reports why) and the host running.
  try {
    _api = options.api ? options.api : &OrtRuntimeApi();
    _env = OrtCreateEnv(*_api, ORT_LOGGING_LEVEL_WARNING, "pelorin_face");
    _memoryInfo = OrtCreateCpuMemoryInfo(*_api);
  } catch (const std::exception& e) {
    _runtimeError = e.what();
    // The environment may already exist when the memory info fails. LoadModels tests only _env, so
    // it has to be empty after any failure here.
    _env.reset();
  }
}

FaceAnalyzer::~FaceAnalyzer() {
  // Recognition back to eye state, then the detector; the environment last.
  for (auto it = _slots.rbegin(); it != _slots.rend(); ++it) it->Reset();
  _memoryInfo.reset();
  _env.reset();
}

// The flags are stored one by one and Analyze reads each as it reaches that stage, so a change
// made during a frame can apply to part of it.
void FaceAnalyzer::SetActiveModels(bool eye, bool emotion, bool hand) {
  _eye.store(eye);
  _emotion.store(emotion);
  _hand.store(hand);
}

bool FaceAnalyzer::HasRecognitionModel() const { return static_cast<bool>(slot(Slot::Recognition).session); }

FaceAnalyzer::SlotInfo FaceAnalyzer::Info(Slot s) const {
  const ModelSlot& m = slot(s);
  return {static_cast<bool>(m.session), m.input, m.outputs};
}

void FaceAnalyzer::ModelSlot::Reset() {
  // The tensor points into buffer without owning it, so it goes before the memory it refers to.
  tensor.reset();
  session.reset();
  buffer = {};
  input.clear();
  outputs.clear();
  outputNames.clear();
}

// The names are moved into the slot before their pointers are taken, because outputNames borrows
// the characters of the strings in outputs. Changing outputs in any other way would leave those
// pointers dangling.
void FaceAnalyzer::SetOutputs(ModelSlot& m, std::vector<std::string> names) {
  m.outputs = std::move(names);
  m.outputNames.clear();
  for (const std::string& n : m.outputs) m.outputNames.push_back(n.c_str());
}

// Leaves the slot either with session, buffer and tensor all in place or fully empty. The caller
// still has to set the input and output names before Run can be used.
void FaceAnalyzer::OpenSlot(Slot s, const std::filesystem::path& file, const OrtSessionOptions* options,
                            std::vector<int64_t> shape) {
  ModelSlot& m = slot(s);
  m.Reset();
  try {
    m.session = OrtCreateSession(*_api, _env.get(), file.c_str(), options);
    // The buffer holds the product of the dimensions: {1, 3, 4, 4} needs 48 floats. It must not be
    // resized once the tensor is made, since the tensor keeps its address.
    size_t floats = 1;
    for (int64_t d : shape) floats *= static_cast<size_t>(d);
    m.buffer.assign(floats, 0.0f);
    m.tensor = OrtTensorOver(*_api, _memoryInfo.get(), m.buffer, shape);
  } catch (...) {
    m.Reset();
    // Passed on so that the caller decides: a detector failure ends LoadModels, while the other
    // models are given up quietly.
    throw;
  }
}

// Palm and hand models are kept as a pair, because the second works on the region the first finds.
// If either fails, both slots are emptied.
void FaceAnalyzer::LoadHandModels(const std::filesystem::path& folder, const OrtSessionOptions* options) {
  try {
    OpenSlot(Slot::Palm, folder / kPalmFile, options, {1, 3, kPalmSize, kPalmSize});
    ModelSlot& palm = slot(Slot::Palm);
    palm.input = OrtInputName(*_api, palm.session.get(), 0);
    SetOutputs(palm, {OrtOutputName(*_api, palm.session.get(), OutputEndingIn(*_api, palm.session.get(), 8))});

    OpenSlot(Slot::Hand, folder / kHandFile, options, {1, 3, kHandSize, kHandSize});
    ModelSlot& hand = slot(Slot::Hand);
    hand.input = OrtInputName(*_api, hand.session.get(), 0);
    // The order matters: HandStage reads the landmarks at index 0 and, if there is a second
    // output, the score at index 1.
    std::vector<std::string> outputs = {
        OrtOutputName(*_api, hand.session.get(), OutputEndingIn(*_api, hand.session.get(), 63))};
    if (auto score = HandScoreOutput(*_api, hand.session.get())) outputs.push_back(std::move(*score));
    SetOutputs(hand, std::move(outputs));
  } catch (...) {
    slot(Slot::Palm).Reset();
    slot(Slot::Hand).Reset();
  }
}

// Returns false only when the runtime, the session options or the detector fail; errorText may be
// null. Failures of the other models are not reported, and HasRecognitionModel or Info show which
// slots were filled.
bool FaceAnalyzer::LoadModels(const std::filesystem::path& folder, std::string* errorText) {
  if (!_env) {
    if (errorText) *errorText = _runtimeError;
    return false;
  }
  try {
    OrtSessionOptionsHandle options = OrtCreateSessionOptions(*_api);
    _intraOpThreads = IntraOpThreadsFor(_hardwareThreads);
    OrtCheck(*_api, _api->SetIntraOpNumThreads(options.get(), _intraOpThreads));
    // Stops idle worker threads from busy-waiting between runs, which would use processor time
    // while no frame is being analyzed.
    OrtCheck(*_api, _api->AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0"));
    OrtCheck(*_api, _api->SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL));

    OpenSlot(Slot::Detector, folder / kDetectorFile, options.get(), {1, 3, kDetectorSize, kDetectorSize});
    ModelSlot& detector = slot(Slot::Detector);
    detector.input = "input";
    // These names keep the order of kDetectorOutputNames, and DecodeFaceCandidates finds each
    // tensor by its position in it.
    SetOutputs(detector, {kDetectorOutputNames.begin(), kDetectorOutputNames.end()});

    struct Fixed {
      Slot slot;
      const char* file;
      std::vector<int64_t> shape;
      const char* input;
      const char* output;
    };
    // Models whose input and output names are written down here rather than read from the file. A
    // replacement model with other names would load but fail when run.
    const Fixed fixed[] = {
        {Slot::Eye, kEyeFile, {1, 3, kEyeSize, kEyeSize}, "input.1", "19"},
        {Slot::HeadPose, kHeadPoseFile, {1, 3, kHeadPoseSize, kHeadPoseSize}, "input", "yaw_pitch_roll"},
        {Slot::Emotion, kEmotionFile, {1, 1, kEmotionSize, kEmotionSize}, "Input3", "Plus692_Output_0"},
    };
    for (const Fixed& f : fixed) {
      // The try sits inside the loop so that one missing file does not keep the models after it
      // from loading.
      try {
        OpenSlot(f.slot, folder / f.file, options.get(), f.shape);
        slot(f.slot).input = f.input;
        SetOutputs(slot(f.slot), {f.output});
      } catch (...) {
        slot(f.slot).Reset();
      }
    }

    LoadHandModels(folder, options.get());

    try {
      OpenSlot(Slot::Recognition, folder / kRecognitionFile, options.get(), {1, 3, kAlignedSize, kAlignedSize});
      ModelSlot& recognition = slot(Slot::Recognition);
      recognition.input = OrtInputName(*_api, recognition.session.get(), 0);
      SetOutputs(recognition, {OrtOutputName(*_api, recognition.session.get(), 0)});
    } catch (...) {
      slot(Slot::Recognition).Reset();
    }
  } catch (const std::exception& e) {
    // Analyze checks this session as well as _ready, so a failed later load also stops the
    // analysis even though _ready stays true.
    slot(Slot::Detector).Reset();
    if (errorText) *errorText = e.what();
    return false;
  }
  _ready = true;
  return true;
}

// Runs the model on whatever its buffer holds now, so the input has to be prepared first.
// outputCount may not exceed the names set for the slot. The returned handles own the output
// memory and must outlive any view read from them.
std::vector<OrtValueHandle> FaceAnalyzer::Run(Slot s, size_t outputCount) {
  ModelSlot& m = slot(s);
  return OrtRun(*_api, m.session.get(), m.input.c_str(), m.tensor.get(),
                std::span<const char* const>(m.outputNames).first(outputCount));
}

// Works in two passes: the palm model finds a region in the whole frame, then the hand model reads
// landmarks from that region alone.
void FaceAnalyzer::HandStage(const RgbaFrame& frame, FaceFrameResult& result) {
  const LetterboxTransform letterbox = PreparePalmInput(frame, slot(Slot::Palm).buffer);
  const auto palm = Run(Slot::Palm, 1);
  const OrtTensorView rows = OrtReadTensor(*_api, palm[0]);
  const HandRegion region = DetectPalmRegion(rows.values, rows.shape, letterbox);
  // No palm is an ordinary outcome, so the hand fields keep their defaults and the second model is
  // not run.
  if (!region.valid) return;
  ModelSlot& hand = slot(Slot::Hand);
  PrepareHandInput(frame, region, hand.buffer);
  const auto outputs = Run(Slot::Hand, hand.outputNames.size());
  const OrtTensorView landmarks = OrtReadTensor(*_api, outputs[0]);
  std::optional<std::span<const float>> score;
  if (outputs.size() > 1) score = OrtReadTensor(*_api, outputs[1]).values;
  // Thrown so that the handler in Analyze clears whatever hand fields were already written.
  if (!ReadHandLandmarks(landmarks.values, score, region, frame, result)) throw std::runtime_error("short hand output");
}

void FaceAnalyzer::EyeStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result) {
  const std::optional<float> side = EyeCropSide(face);
  if (!side) return;
  std::optional<float> open[2];
  // Both eyes go through the same buffer, so each crop must be run and read before the next is
  // prepared. Landmark 0 becomes the right eye and landmark 1 the left.
  for (int k = 0; k < 2; ++k) {
    PrepareEyeInput(frame, face.lm[k].x, face.lm[k].y, *side, slot(Slot::Eye).buffer);
    const auto out = Run(Slot::Eye, 1);
    open[k] = ReadEyeOpenProbability(OrtReadTensor(*_api, out[0]).values);
    // Nothing is written until both eyes have a value, so the result never carries just one of
    // them.
    if (!open[k]) return;
  }
  result.rightEyeOpenProbability = *open[0];
  result.leftEyeOpenProbability = *open[1];
  result.hasEyes = true;
}

void FaceAnalyzer::HeadPoseStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result) {
  PrepareHeadPoseInput(frame, FaceCropRect(face, 0.2f), slot(Slot::HeadPose).buffer);
  const auto out = Run(Slot::HeadPose, 1);
  ReadHeadPose(OrtReadTensor(*_api, out[0]).values, result);
}

// Serves a request once: the flag is cleared only after an embedding is stored. If alignment,
// warping or the model fails, the request stays set and the next frame with a face tries again.
void FaceAnalyzer::EmbeddingStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result) {
  const std::optional<FaceAlignment> alignment = EstimateFaceAlignment(face.lm);
  if (!alignment || !WarpAlignedFace(frame, *alignment, slot(Slot::Recognition).buffer)) return;
  const auto out = Run(Slot::Recognition, 1);
  const OrtTensorView embedding = OrtReadTensor(*_api, out[0]);
  // Copied because the view points into out, which is released when this method returns.
  result.embedding.assign(embedding.values.begin(), embedding.values.end());
  result.hasEmbedding = true;
  _embeddingRequested.store(false);
}

void FaceAnalyzer::SmileStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result) {
  PrepareEmotionInput(frame, FaceCropRect(face, 0.1f), slot(Slot::Emotion).buffer);
  const auto out = Run(Slot::Emotion, 1);
  const std::optional<float> smile = ReadSmileProbability(OrtReadTensor(*_api, out[0]).values);
  if (!smile) return;
  result.smilingProbability = *smile;
  result.hasSmile = true;
}

// Expects width * height * 4 bytes of RGBA with no padding between rows. Exceptions do not leave
// this method: a failed optional stage loses only its own fields, any other failure gives an empty
// result.
FaceFrameResult FaceAnalyzer::Analyze(const uint8_t* pixels, int width, int height) {
  FaceFrameResult result;
  if (!_ready || !slot(Slot::Detector).session || width < 1 || height < 1) return result;
  const RgbaFrame frame{pixels, width, height};
  try {
    const LetterboxTransform letterbox = PrepareDetectorInput(pixels, width, height, slot(Slot::Detector).buffer);
    std::vector<FaceCandidate> candidates;
    {
      const auto outputs = Run(Slot::Detector, kDetectorOutputNames.size());
      DetectorOutputs views;
      // The views borrow from outputs. The candidates hold their own numbers, so the detector's
      // tensors can be released at the end of this block.
      for (size_t i = 0; i < views.size(); ++i) views[i] = OrtReadTensor(*_api, outputs[i]).values;
      if (!DecodeFaceCandidates(views, letterbox, width, height, candidates)) return FaceFrameResult{};
    }

    // Comes before the check for faces, so a hand is reported even in a frame without a face.
    if (_hand.load() && slot(Slot::Palm).session && slot(Slot::Hand).session) {
      try {
        HandStage(frame, result);
      } catch (...) {
        result.hasHand = false;
        result.handLandmarks.clear();
        result.handLandmarksFrame.clear();
      }
    }
    if (candidates.empty()) return result;

    const std::vector<FaceCandidate> kept = SuppressOverlaps(std::move(candidates));
    // A reference into kept, which must therefore stay alive and unchanged until FillContours has
    // used it. ChooseFace needs at least one entry, and SuppressOverlaps always keeps the best of
    // a non-empty list.
    const FaceCandidate& chosen = ChooseFace(kept);
    FillFaceFields(chosen, result);
    const FacePixels face = ToPixels(chosen, width, height);
    FillLandmarkAngles(face, result);

    // Each optional step fails alone: its flag stays false and the next runs.
    auto step = [&](bool on, Slot s, void (FaceAnalyzer::*run)(const RgbaFrame&, const FacePixels&, FaceFrameResult&),
                    bool FaceFrameResult::*flag) {
      if (!on || !slot(s).session) return;
      try {
        (this->*run)(frame, face, result);
      } catch (...) {
        // The stage may have thrown after raising its flag, so it is lowered again and readers
        // ignore the fields behind it.
        result.*flag = false;
      }
    };
    step(_eye.load(), Slot::Eye, &FaceAnalyzer::EyeStage, &FaceFrameResult::hasEyes);
    // Head pose has no switch of its own and runs for every face once its model is loaded.
    step(true, Slot::HeadPose, &FaceAnalyzer::HeadPoseStage, &FaceFrameResult::hasModelAngles);
    step(_embeddingRequested.load(), Slot::Recognition, &FaceAnalyzer::EmbeddingStage,
         &FaceFrameResult::hasEmbedding);
    step(_emotion.load(), Slot::Emotion, &FaceAnalyzer::SmileStage, &FaceFrameResult::hasSmile);

    FillContours(chosen, result);
  } catch (...) {
    // Also drops a hand that was already found, since the result is returned whole or empty.
    return FaceFrameResult{};
  }
  return result;
}

}  // namespace host
