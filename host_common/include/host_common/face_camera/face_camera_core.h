#pragma once
// The working core of the face camera plug-in: the lifecycle of the camera
// (start, stop, the capture and detection threads), the preview texture, the
// frame, detection and still hand-overs, and the two queues (events and
// completions) that carry work back to the platform thread. It is shared:
// the plug-in, its workers, a capture thread detached as stuck and the posted
// drains all hold it, so none of them outlives what it touches; once the
// plug-in has closed it, late completions and events are dropped, and the
// calls still open are ended on the platform thread before the plug-in goes
// (a worker never answers one afterwards).
//
// Lock order: lifecycle_mutex_ first; under it preview_mutex_,
// capture_done (per run), source_mutex_, still_mutex_, device_mutex_ and
// deferred_mutex_, one at a time. The log's locks are innermost. All other
// locks are held alone.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/encodable_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/texture_registrar.h"
#include "host_common/dispatcher.h"
#include "host_common/face/face_analyzer.h"
#include "host_common/face_camera/camera_format.h"
#include "host_common/face_camera/camera_source.h"
#include "host_common/face_camera/detection_script.h"
#include "host_common/face_camera/face_camera_log.h"
#include "host_common/face_camera/serial_worker.h"
#include "host_common/host_clock.h"

namespace host {

// The two hand-overs to the platform thread: one for events, one for
// completions of method calls (on Windows two messages of one window).
class FaceCameraMarshal {
 public:
  virtual ~FaceCameraMarshal() = default;
  virtual Dispatcher& events() = 0;
  virtual Dispatcher& completions() = 0;
};

// Both hand-overs on one engine task runner (the Linux host, tests).
class TaskRunnerFaceCameraMarshal : public FaceCameraMarshal {
 public:
  explicit TaskRunnerFaceCameraMarshal(engine::TaskRunner& runner) : _events(runner), _completions(runner) {}
  Dispatcher& events() override { return _events; }
  Dispatcher& completions() override { return _completions; }

 private:
  TaskRunnerDispatcher _events;
  TaskRunnerDispatcher _completions;
};

// A method call answered later: the workers and the completion queue hold it
// through this, and the core can take it back. Whoever takes the result owns
// the answer; once taken, the others find nothing to answer. The core keeps
// every open one, so a result never ends on the thread that happens to drop
// the last share (the engine's "unanswered" answer and its report would then
// run on a worker, at any time).
class PendingCall {
 public:
  explicit PendingCall(std::unique_ptr<engine::MethodResult> result) : result_(std::move(result)) {}
  std::unique_ptr<engine::MethodResult> Take() {
    std::lock_guard lock(mutex_);
    return std::move(result_);
  }
  bool taken() {
    std::lock_guard lock(mutex_);
    return !result_;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<engine::MethodResult> result_;
};

class FaceCameraCore : public std::enable_shared_from_this<FaceCameraCore> {
 public:
  using SharedResult = std::shared_ptr<PendingCall>;
  static constexpr int kSizePolls = 150;
  static constexpr std::chrono::milliseconds kSizePollInterval{20};
  static constexpr std::chrono::milliseconds kCaptureJoinLimit{1500};
  static constexpr std::chrono::milliseconds kWatchdogTick{100};
  static constexpr int kWatchdogTicks = 50;  // 5 s without a frame
  static constexpr std::chrono::milliseconds kStillWaitLimit{4000};
  static constexpr int kStillReads = 10;

  // The answer of "takePicture": a PNG file and its size; hiRes when it came
  // from a still, false for the detection frame.
  struct EncodedPicture {
    std::vector<uint8_t> png;
    int32_t width = 0;
    int32_t height = 0;
    bool hiRes = false;
  };

  struct Options {
    engine::TextureRegistrar* textures = nullptr;
    std::shared_ptr<HostClock> clock;
    std::shared_ptr<CameraSystem> cameras;  // null: no camera at all
    std::shared_ptr<FaceCameraTraceFile> traceFile;
  };
  explicit FaceCameraCore(Options options);
  ~FaceCameraCore();

  // Platform thread, before the first start: the analyzer itself (tests), or
  // how to make it: the first start makes it on the lifecycle worker (its
  // runtime and model sessions take a while to load), before the capture and
  // detection threads that read it start. The marshal during construction.
  void SetAnalyzer(std::unique_ptr<FaceAnalyzer> analyzer);
  void SetAnalyzerFactory(std::function<std::unique_ptr<FaceAnalyzer>()> factory) { analyzer_factory_ = std::move(factory); }
  void SetMarshal(std::unique_ptr<FaceCameraMarshal> marshal);
  // Any thread: the analyzer once made, else null.
  FaceAnalyzer* analyzer() const { return analyzer_ready_.load(std::memory_order_acquire); }
  // Platform thread: the optional models' switches, kept for an analyzer not made yet.
  void SetActiveModels(bool eye, bool emotion, bool hand);

  // Method handlers' parts, platform thread.
  void HandleStart(bool qrMode, std::u16string requestedLink, std::unique_ptr<engine::MethodResult> result);
  void HandleStop(std::unique_ptr<engine::MethodResult> result);
  void HandleTakePicture(std::unique_ptr<engine::MethodResult> result);
  void HandleListDevices(std::unique_ptr<engine::MethodResult> result);
  void SetQrRoi(double w, double h) {
    qr_roi_w_.store(w);
    qr_roi_h_.store(h);
  }
  double qr_roi_w() const { return qr_roi_w_.load(); }
  double qr_roi_h() const { return qr_roi_h_.load(); }
  bool qr_mode() const { return qr_mode_.load(); }
  void OnListen(std::unique_ptr<engine::EventSink> sink);
  void OnCancel();

  // Destruction, platform thread, in this order.
  void StopForDestruction();
  void CloseMarshal();
  // Drops the queued completions and events, then ends every call still
  // open (the engine answers it "unanswered"), here on the platform thread.
  void DropQueues();
  void ReleaseAnalyzer();
  void ReleaseSink();

  // Any thread.
  void Log(std::string_view text) { log_.Log(text); }
  std::string GetLogText() const { return log_.GetLogText(); }
  void QueueEvent(engine::EncodableValue event);
  void QueueStreamStateEvent(bool noStream);
  void QueueQrCodesEvent(const std::vector<std::string>& texts);
  void PostDeferred(std::function<void()> completion);

  // The texture's callback (engine thread): the live frame, with
  // preview_mutex_ held until the engine's release call.
  const engine::PixelBuffer* ProvidePixelBuffer(size_t width, size_t height);
  int64_t texture_id() const { return texture_id_.load(); }

 private:
  // One capture thread's run: its end is told through these, so that a
  // capture thread detached as stuck never speaks for a later run.
  struct CaptureRun {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::atomic<bool> stopped{false};  // StopCapture or a failed Start ended the run
  };

  struct StartOutcome {
    bool ok = false;
    std::string failureText;
    int64_t textureId = -1;
    int width = 0;
    int height = 0;
  };

  void EnsureTexture();
  void StartWorker(SharedResult result);
  void StopWorker(SharedResult result);
  bool Start(StartOutcome& out);
  void StopCapture();
  void JoinCaptureThread();
  void ShutDownSource();
  void WakeCameraWaiters();
  void ReleaseTexture();
  // Shared by the capture thread and its watchdog.
  struct WatchdogFlags {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> firstFrameSeen{false};
    bool loopEnded = false;  // under mutex
  };
  // What the still procedure borrows from the capture thread.
  struct StillContext {
    const std::shared_ptr<CaptureRun>& run;
    const std::vector<StillCandidate>& candidates;
    CameraReader& reader;
    CaptureFormat& format;
    const CameraMediaType& savedNative;
    const CameraMediaType& savedOutput;
    std::vector<uint8_t>& frame;
  };

  void CaptureLoop(const std::shared_ptr<CaptureRun>& run);
  void CaptureFromSession(CameraSession& session, const std::shared_ptr<CaptureRun>& run,
                          std::chrono::nanoseconds t0);
  void StreamFrames(CameraReader& reader, const std::shared_ptr<CaptureRun>& run, std::chrono::nanoseconds t0,
                    CaptureFormat& format, const StillSetup& still, std::vector<uint8_t>& frame);
  void ReleaseMediaSource(const std::shared_ptr<CameraMediaSource>& source);
  void WatchdogLoop(const std::shared_ptr<CaptureRun>& run, const std::shared_ptr<WatchdogFlags>& flags);
  bool CaptureGoesOn(const CaptureRun& run) const { return running_.load() && !run.stopped.load(); }
  void capture_still(StillContext& context);
  void TakePictureWorker(SharedResult result);
  void RequestHiResStill();
  EncodedPicture EncodePicturePng();
  // Takes the frames published after the one numbered firstSeq.
  void DetectLoop(int64_t firstSeq);
  void PublishFrame(std::vector<uint8_t>& frame, int width, int height);
  void PublishStill(std::vector<uint8_t>&& pixels, int width, int height);
  void DrainEvents();
  void DrainDeferred();
  void PostDrain(bool events);
  void RunOnLifecycleWorker(std::function<void(FaceCameraCore&)> job, const char* failure, SharedResult result);
  // Platform thread: the call, kept among the open ones until it is answered.
  SharedResult Track(std::unique_ptr<engine::MethodResult> result);

  std::shared_ptr<HostClock> clock_;
  std::shared_ptr<CameraSystem> cameras_;
  FaceCameraLog log_;
  engine::TextureRegistrar* texture_registrar_;
  std::unique_ptr<FaceAnalyzer> analyzer_;
  std::function<std::unique_ptr<FaceAnalyzer>()> analyzer_factory_;
  std::atomic<FaceAnalyzer*> analyzer_ready_{nullptr};
  std::mutex models_mutex_;  // the switches below and their hand-over to a new analyzer
  std::optional<std::array<bool, 3>> wanted_models_;  // eye, emotion, hand
  // A test run's scripted events in place of the analyzer's (the detect thread only).
  std::optional<DetectionScript> detection_script_;
  std::atomic<bool> destroyed_{false};  // the plug-in is gone: nothing more is answered or sent

  std::mutex lifecycle_mutex_;
  bool closed_ = false;  // under lifecycle_mutex_: StopForDestruction ran
  std::atomic<bool> running_{false};
  std::atomic<bool> first_frame_{false};
  std::atomic<bool> qr_mode_{false};
  std::atomic<bool> still_requested_{false};
  std::atomic<double> qr_roi_w_{1.0};
  std::atomic<double> qr_roi_h_{1.0};
  std::thread capture_thread_;
  std::thread detect_thread_;
  std::shared_ptr<CaptureRun> capture_run_;  // under lifecycle_mutex_

  std::unique_ptr<engine::PixelBufferTexture> texture_;  // platform thread
  std::atomic<int64_t> texture_id_{-1};                   // written on the platform thread

  std::mutex preview_mutex_;
  std::vector<uint8_t> preview_pixels_;
  int preview_width_ = 0;
  int preview_height_ = 0;
  engine::PixelBuffer pixel_buffer_{};

  std::mutex detect_mutex_;
  std::condition_variable detect_cv_;
  std::vector<uint8_t> detect_pixels_;
  int detect_width_ = 0;
  int detect_height_ = 0;
  int64_t detect_frame_seq_ = 0;

  std::mutex still_mutex_;
  std::condition_variable still_cv_;
  std::vector<uint8_t> still_pixels_;
  int still_width_ = 0;
  int still_height_ = 0;
  bool still_ready_ = false;

  std::mutex device_mutex_;
  std::u16string requested_device_link_;
  std::u16string active_device_link_;

  std::mutex source_mutex_;
  std::shared_ptr<CameraMediaSource> media_source_;

  std::mutex event_queue_mutex_;
  std::deque<engine::EncodableValue> event_queue_;
  bool events_posted_ = false;  // a drain is on its way

  std::mutex sink_mutex_;
  std::unique_ptr<engine::EventSink> event_sink_;

  std::mutex deferred_mutex_;
  std::deque<std::function<void()>> deferred_queue_;
  bool deferred_posted_ = false;

  std::mutex calls_mutex_;
  // The open calls, held here too so that none ends with the last thread
  // that lets go of it; the answered ones are pruned on each new call.
  std::vector<std::shared_ptr<PendingCall>> calls_;

  std::mutex marshal_mutex_;
  std::unique_ptr<FaceCameraMarshal> marshal_;

  SerialWorker lifecycle_worker_;  // start and stop, in arrival order
  SerialWorker picture_worker_;    // pictures, one after another
  SerialWorker device_worker_;     // camera listings

  friend class FaceCameraCoreProbe;  // the bench drives the frame hand-over directly
};

}  // namespace host
