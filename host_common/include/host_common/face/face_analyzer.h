// FaceAnalyzer: the host's on-device face and hand analysis. It owns one ONNX
// Runtime environment and up to seven model sessions (face detector, eye
// state, head pose, emotion, palm, hand landmarks, face recognition), each
// with an input buffer allocated once and a tensor over it, and turns one
// camera frame into one FaceFrameResult. LoadModels runs once on the platform
// thread; Analyze runs on the detection thread only; the switches and the
// embedding request may be changed from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host_common/face/face_analysis_steps.h"
#include "host_common/face/ort_handles.h"

namespace host {

class FaceAnalyzer {
 public:
  enum class Slot { Detector, Eye, HeadPose, Emotion, Palm, Hand, Recognition };
  static constexpr size_t kSlotCount = 7;

  struct Options {
    // The runtime's table; the linked (or loaded) runtime's when null.
    const OrtApi* api = nullptr;
    // The hardware thread count; the system's when unset.
    std::optional<unsigned> hardwareThreads;
  };

  FaceAnalyzer();
  explicit FaceAnalyzer(Options options);
  ~FaceAnalyzer();
  FaceAnalyzer(const FaceAnalyzer&) = delete;
  FaceAnalyzer& operator=(const FaceAnalyzer&) = delete;

  // Loads the seven model files from folder. Returns true when the face
  // detector loaded; else errorText (when given) receives the runtime's
  // message. A runtime that could not be set up at construction fails here
  // with its message too.
  bool LoadModels(const std::filesystem::path& folder, std::string* errorText = nullptr);
  bool IsReady() const { return _ready; }

  // One RGBA frame, rows packed. Never throws.
  FaceFrameResult Analyze(const uint8_t* frame, int width, int height);

  void SetActiveModels(bool eye, bool emotion, bool hand);
  struct ActiveModels {
    bool eye, emotion, hand;
  };
  ActiveModels Active() const { return {_eye.load(), _emotion.load(), _hand.load()}; }
  void RequestEmbedding() { _embeddingRequested.store(true); }
  bool EmbeddingRequested() const { return _embeddingRequested.load(); }
  bool HasRecognitionModel() const;

  // What LoadModels found in a slot (names read from the model or fixed).
  struct SlotInfo {
    bool loaded = false;
    std::string input;
    std::vector<std::string> outputs;
  };
  SlotInfo Info(Slot slot) const;
  // The intra-op thread count LoadModels gave the sessions.
  int IntraOpThreads() const { return _intraOpThreads; }
  // Half the hardware threads, clamped to 1..3.
  static int IntraOpThreadsFor(unsigned hardwareThreads);

 private:
  struct ModelSlot {
    OrtSessionHandle session;
    std::vector<float> buffer;
    OrtValueHandle tensor;  // over buffer, released first
    std::string input;
    std::vector<std::string> outputs;
    std::vector<const char*> outputNames;  // pointers into outputs, for runs
    void Reset();  // the tensor, the session, then the buffer and names
  };

  ModelSlot& slot(Slot s) { return _slots[static_cast<size_t>(s)]; }
  const ModelSlot& slot(Slot s) const { return _slots[static_cast<size_t>(s)]; }
  void OpenSlot(Slot s, const std::filesystem::path& file, const OrtSessionOptions* options,
                std::vector<int64_t> shape);
  void SetOutputs(ModelSlot& slot, std::vector<std::string> names);
  void LoadHandModels(const std::filesystem::path& folder, const OrtSessionOptions* options);
  std::vector<OrtValueHandle> Run(Slot s, size_t outputCount);

  void HandStage(const RgbaFrame& frame, FaceFrameResult& result);
  void EyeStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result);
  void HeadPoseStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result);
  void EmbeddingStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result);
  void SmileStage(const RgbaFrame& frame, const FacePixels& face, FaceFrameResult& result);

  const OrtApi* _api = nullptr;
  std::string _runtimeError;  // why the runtime could not be set up
  unsigned _hardwareThreads = 1;
  OrtEnvHandle _env;
  OrtMemoryInfoHandle _memoryInfo;
  std::array<ModelSlot, kSlotCount> _slots;
  int _intraOpThreads = 0;
  bool _ready = false;
  std::atomic<bool> _eye{true};
  std::atomic<bool> _emotion{true};
  std::atomic<bool> _hand{false};
  std::atomic<bool> _embeddingRequested{false};
};

}  // namespace host
