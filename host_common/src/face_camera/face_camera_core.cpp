/*
 * Runs the camera behind a preview texture and answers method calls about it. Handlers wrap each
 * answer in a PendingCall and pass slow work to workers, while starts and stops run one at a time
 * under lifecycle_mutex_. A running camera has a capture thread and a detection thread: frames
 * enter through PublishFrame, which feeds the detection buffer and the preview. Answers and events
 * return through two locked queues, which the marshal drains on the platform thread. At
 * destruction, destroyed_ and closed_ turn late work into no-ops.
 */
#include "host_common/face_camera/face_camera_core.h"

#include <system_error>
#include <utility>

#include "host_common/face_camera/detection_events.h"
#include "plugin_common/utf8.h"

namespace host {
namespace {

std::string ToUtf8(const std::u16string& text) { return plugin_common::WideToUtf8(text); }

// Release callback of the pixel buffer: ends the lock that ProvidePixelBuffer leaves held on
// preview_mutex_.
void UnlockMutex(void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

// Appends under the queue's lock; true when no drain is on its way yet (the
// caller posts one).
template <typename Queue, typename Item>
bool Append(std::mutex& mutex, Queue& queue, bool& drainPosted, Item&& item) {
  // The flag changes under the same lock as the queue, so an append cannot slip between a drain's
  // swap and its reset. Three appends before the drain runs return true, false, false: one drain
  // carries all three.
  std::lock_guard lock(mutex);
  queue.push_back(std::forward<Item>(item));
  return !std::exchange(drainPosted, true);
}

}  // namespace

FaceCameraCore::FaceCameraCore(Options options)
    : clock_(std::move(options.clock)),
      cameras_(std::move(options.cameras)),
      log_(clock_, std::move(options.traceFile)),
      texture_registrar_(options.textures) {
  // The callback logs through this object, so it is set up in the body, where log_ is already
  // constructed.
  detection_script_ = DetectionScript::FromEnvironment([this](std::string_view line) { Log(line); });
}

FaceCameraCore::~FaceCameraCore() {
  // Both slots are empty here: StopCapture joined or detached the threads.
  // Whatever thread drops the last share, a joinable slot would end the process.
  if (capture_thread_.joinable()) capture_thread_.detach();
  if (detect_thread_.joinable()) detect_thread_.detach();
}

void FaceCameraCore::SetMarshal(std::unique_ptr<FaceCameraMarshal> marshal) {
  std::lock_guard lock(marshal_mutex_);
  marshal_ = std::move(marshal);
}

// ---- Handlers (platform thread) ---------------------------------------------

FaceCameraCore::SharedResult FaceCameraCore::Track(std::unique_ptr<engine::MethodResult> result) {
  // The call is shared between the job that will answer it and calls_, through which DropQueues
  // can end it early. That is why users of Take() test for null before they answer.
  auto call = std::make_shared<PendingCall>(std::move(result));
  std::lock_guard lock(calls_mutex_);
  // Calls already answered are dropped here, so the list does not grow with every method call.
  std::erase_if(calls_, [](const std::shared_ptr<PendingCall>& open) { return open->taken(); });
  calls_.push_back(call);
  return call;
}

void FaceCameraCore::HandleStart(bool qrMode, std::u16string requestedLink,
                                 std::unique_ptr<engine::MethodResult> answer) {
  SharedResult result = Track(std::move(answer));
  qr_mode_.store(qrMode);
  // The log text has to be made before the link is moved into requested_device_link_ below.
  const std::string requested = requestedLink.empty() ? "<default>" : ToUtf8(requestedLink);
  {
    std::lock_guard lock(device_mutex_);
    requested_device_link_ = std::move(requestedLink);
  }
  // A start while the camera runs keeps the log (the open camera's link is
  // cleared by the worker, under the lifecycle lock, when it opens a new one).
  if (!running_.load()) log_.Reset();
  Log(std::string("start: mode=") + (qrMode ? "qr" : "face") + ", requested deviceId=" + requested);
  if (detection_script_ && !qrMode) {
    Log("DetectionScript: " + std::to_string(detection_script_->size()) + " scripted events replace the analyzer's");
  }
  // Must come before the job is posted: Start() fails while texture_id_ is negative.
  EnsureTexture();
  RunOnLifecycleWorker([result](FaceCameraCore& core) { core.StartWorker(result); }, "camera_start_failed", result);
}

// Registered once for the plug-in's life; a stop keeps it, later starts reuse its id.
void FaceCameraCore::EnsureTexture() {
  // A negative id means not registered. Without a registrar the id stays negative, and the start
  // is answered with an error later.
  if (texture_id_.load() >= 0 || !texture_registrar_) return;
  texture_ = std::make_unique<engine::PixelBufferTexture>(
      [this](size_t width, size_t height) { return ProvidePixelBuffer(width, height); });
  texture_id_.store(texture_registrar_->RegisterTexture(texture_.get()));
}

void FaceCameraCore::HandleStop(std::unique_ptr<engine::MethodResult> answer) {
  SharedResult result = Track(std::move(answer));
  Log("stop: method received on platform thread");
  // The null failure code makes a stop that cannot be posted answer with success instead of an
  // error.
  RunOnLifecycleWorker([result](FaceCameraCore& core) { core.StopWorker(result); }, nullptr, result);
}

void FaceCameraCore::RunOnLifecycleWorker(std::function<void(FaceCameraCore&)> job, const char* failure,
                                          SharedResult result) {
  // The job holds a share of the core, so the object stays alive while the job is queued or
  // running.
  auto self = shared_from_this();
  if (lifecycle_worker_.Post([self, job = std::move(job)] { job(*self); })) return;
  Log("lifecycle worker could not be started");
  // The worker refused the job, so nobody else will answer the call; it is answered here, on the
  // calling thread.
  auto answer = result->Take();
  if (!answer) return;
  if (failure) {
    answer->Error(failure, "Worker thread could not be created");
  } else {
    answer->Success();
  }
}

void FaceCameraCore::HandleTakePicture(std::unique_ptr<engine::MethodResult> answer) {
  SharedResult result = Track(std::move(answer));
  auto self = shared_from_this();
  const bool posted = picture_worker_.Post([self, result] { self->TakePictureWorker(result); });
  if (!posted) {
    if (auto taken = result->Take()) taken->Error("capture_failed", "No frame available to capture");
  }
}

void FaceCameraCore::HandleListDevices(std::unique_ptr<engine::MethodResult> answer) {
  SharedResult result = Track(std::move(answer));
  auto cameras = cameras_;
  auto self = shared_from_this();
  // Listing runs on the worker, but the reply is built and sent in a deferred completion, on the
  // platform thread. A missing camera source gives an empty list.
  const bool posted = device_worker_.Post([self, cameras, result] {
    std::vector<CameraDevice> devices;
    if (cameras) devices = cameras->ListDevices();
    self->PostDeferred([result, devices = std::move(devices)] {
      engine::EncodableList list;
      for (const auto& device : devices) {
        // An empty link stands for the default camera in HandleStart, so a device without an id
        // could not be asked for.
        if (device.id.empty()) continue;
        list.push_back(engine::EncodableMap{{engine::EncodableValue("id"), engine::EncodableValue(device.id)},
                                            {engine::EncodableValue("name"), engine::EncodableValue(device.name)}});
      }
      if (auto taken = result->Take()) taken->Success(engine::EncodableValue(std::move(list)));
    });
  });
  if (!posted) {
    if (auto taken = result->Take()) taken->Success(engine::EncodableValue(engine::EncodableList{}));
  }
}

void FaceCameraCore::OnListen(std::unique_ptr<engine::EventSink> sink) {
  // Declared outside the locked block, so the replaced sink is destroyed after sink_mutex_ is
  // released.
  std::unique_ptr<engine::EventSink> old;
  {
    std::lock_guard lock(sink_mutex_);
    old = std::move(event_sink_);
    event_sink_ = std::move(sink);
  }
  // A listener that attaches while frames already flow has missed the state change, so it is
  // queued again for it.
  if (first_frame_.load()) QueueStreamStateEvent(false);
}

void FaceCameraCore::OnCancel() {
  // Locals are destroyed in reverse order: declared before the lock, the old sink goes after the
  // unlock.
  std::unique_ptr<engine::EventSink> old;
  std::lock_guard lock(sink_mutex_);
  old = std::move(event_sink_);
}

// ---- Workers ----------------------------------------------------------------

void FaceCameraCore::SetAnalyzer(std::unique_ptr<FaceAnalyzer> analyzer) {
  analyzer_ = std::move(analyzer);
  // The raw pointer is published after analyzer_ owns the object. The release store lets a thread
  // that loads it with acquire see a fully built analyzer.
  analyzer_ready_.store(analyzer_.get(), std::memory_order_release);
}

void FaceCameraCore::SetActiveModels(bool eye, bool emotion, bool hand) {
  std::lock_guard lock(models_mutex_);
  // The choice is remembered because the analyzer may not exist yet; StartWorker applies it to a
  // new one. Both sides hold models_mutex_, so a choice made during creation is not lost,
  // whichever comes first.
  wanted_models_ = std::array<bool, 3>{eye, emotion, hand};
  if (FaceAnalyzer* made = analyzer()) made->SetActiveModels(eye, emotion, hand);
}

void FaceCameraCore::StartWorker(SharedResult result) {
  Log("start worker: waiting for lifecycle mutex");
  std::lock_guard lock(lifecycle_mutex_);
  if (closed_) return;  // the plug-in is being destroyed: the call stays unanswered
  // The analyzer is made by the first start and kept over stops. If the factory returns null, the
  // next start tries again. The factory runs before models_mutex_ is taken, so SetActiveModels
  // does not wait for it.
  if (!analyzer_ && analyzer_factory_) {
    std::unique_ptr<FaceAnalyzer> made = analyzer_factory_();
    std::lock_guard models(models_mutex_);
    if (made && wanted_models_) made->SetActiveModels((*wanted_models_)[0], (*wanted_models_)[1], (*wanted_models_)[2]);
    SetAnalyzer(std::move(made));
  }
  Log("start worker: lifecycle mutex acquired, calling Start()");
  StartOutcome outcome;
  outcome.ok = Start(outcome);
  Log(std::string("start worker: Start() returned ") + (outcome.ok ? "ok" : "FAILED: " + outcome.failureText));
  std::string deviceId;
  if (outcome.ok) {
    // Read after Start() because the capture thread fills in the link of the camera it really
    // opened, which may differ from the requested one.
    std::lock_guard devices(device_mutex_);
    deviceId = ToUtf8(active_device_link_);
  }
  const bool detectorReady = analyzer_ && analyzer_->IsReady();
  // A plain this is enough here: the completion sits in the core's own queue, and the drain that
  // runs it holds a share of the core. The other values are copies, so a later start or stop
  // cannot change this answer.
  PostDeferred([this, result, outcome, detectorReady, deviceId] {
    Log("start deferred: completing result on platform thread");
    auto answer = result->Take();
    if (!answer) return;
    if (outcome.ok) {
      answer->Success(engine::EncodableMap{
          {engine::EncodableValue("textureId"), engine::EncodableValue(outcome.textureId)},
          {engine::EncodableValue("width"), engine::EncodableValue(static_cast<int32_t>(outcome.width))},
          {engine::EncodableValue("height"), engine::EncodableValue(static_cast<int32_t>(outcome.height))},
          {engine::EncodableValue("detectorReady"), engine::EncodableValue(detectorReady)},
          {engine::EncodableValue("deviceId"), engine::EncodableValue(deviceId)}});
    } else {
      answer->Error("camera_start_failed", outcome.failureText);
    }
    Log("start deferred: result completed");
  });
}

void FaceCameraCore::StopWorker(SharedResult result) {
  Log("stop worker: waiting for lifecycle mutex");
  std::lock_guard lock(lifecycle_mutex_);
  if (closed_) return;
  Log("stop worker: lifecycle mutex acquired, calling StopCapture()");
  StopCapture();
  Log("stop worker: StopCapture() done, posting deferred completion");
  PostDeferred([this, result] {
    if (auto answer = result->Take()) answer->Success();
    Log("stop deferred: result completed");
  });
}

// ---- Start and stop (under lifecycle_mutex_) --------------------------------

bool FaceCameraCore::Start(StartOutcome& out) {
  // A start while the camera runs creates no threads and just reports the current texture and
  // size.
  if (running_.load()) {
    out.textureId = texture_id_.load();
    std::lock_guard lock(preview_mutex_);
    out.width = preview_width_;
    out.height = preview_height_;
    return true;
  }
  const int64_t textureId = texture_id_.load();
  if (textureId < 0) {
    out.failureText = "Preview texture is not registered";
    return false;
  }
  if (texture_registrar_) texture_registrar_->MarkTextureFrameAvailable(textureId);
  // Cleared before the threads start, so OnListen does not report a stream on the strength of an
  // earlier run.
  first_frame_.store(false);
  {
    // The capture thread sets the link of the camera it opens.
    std::lock_guard lock(device_mutex_);
    active_device_link_.clear();
  }
  // Each run has its own state, shared with its capture thread. A thread detached from an earlier
  // run still finds its own stopped flag set, even after running_ has become true again for a new
  // run.
  auto run = std::make_shared<CaptureRun>();
  capture_run_ = run;
  running_.store(true);
  auto self = shared_from_this();
  // The detection thread takes only this run's frames: the last one of an
  // earlier run (a code that left the view long ago) stays for pictures only.
  int64_t firstSeq = 0;
  {
    std::lock_guard lock(detect_mutex_);
    firstSeq = detect_frame_seq_;
  }
  // If the second thread cannot be created, the first is already running. Clearing running_ skips
  // the polling below and leads into the failure path, which ends whichever thread exists.
  try {
    capture_thread_ = std::thread([self, run] { self->CaptureLoop(run); });
    detect_thread_ = std::thread([self, firstSeq] { self->DetectLoop(firstSeq); });
  } catch (const std::system_error&) {
    Log("Start: a camera thread could not be created");
    running_.store(false);
  }
  // Waits for the first PublishFrame to set the preview size. The loop also ends early when
  // running_ is cleared, so a failed open need not use up all the polls.
  for (int poll = 0; poll < kSizePolls && running_.load(); ++poll) {
    {
      std::lock_guard lock(preview_mutex_);
      if (preview_width_ > 0 && preview_height_ > 0) break;
    }
    clock_->SleepFor(kSizePollInterval);
  }
  {
    std::lock_guard lock(preview_mutex_);
    // No size after the last poll counts as a failed start. Clearing running_ also tells the
    // threads to finish.
    if (preview_width_ == 0) running_.store(false);
    out.width = preview_width_;
    out.height = preview_height_;
  }
  if (running_.load()) {
    out.textureId = textureId;
    return true;
  }
  Log("Start: capture thread did not report dimensions within ~3s (device absent or failed to open, see lines above)");
  // Same order as in StopCapture: flags first, then the source, then the wake-up, and the joins
  // last. Joining before the wake-up could wait for a thread that is still asleep.
  run->stopped.store(true);
  ShutDownSource();
  WakeCameraWaiters();
  JoinCaptureThread();
  if (detect_thread_.joinable()) detect_thread_.join();
  out.failureText = "Could not open the camera or read a frame";
  return false;
}

// The waiters test running_ under their own locks: taking each lock once
// before the wake-up makes sure none is between its test and its wait.
void FaceCameraCore::WakeCameraWaiters() {
  { std::lock_guard lock(detect_mutex_); }
  detect_cv_.notify_all();
  { std::lock_guard lock(still_mutex_); }
  still_cv_.notify_all();
}

void FaceCameraCore::ShutDownSource() {
  std::lock_guard lock(source_mutex_);
  // The lock keeps media_source_ from being replaced or released during the call; it is null when
  // no source is open.
  if (media_source_) media_source_->Shutdown();
}

void FaceCameraCore::JoinCaptureThread() {
  if (!capture_thread_.joinable()) return;
  auto run = capture_run_;
  bool done;
  {
    std::unique_lock lock(run->mutex);
    // std::thread has no join with a time limit, so the wait is for the run's done flag instead.
    // Once it is set, the join below is short.
    done = clock_->WaitFor(run->done_cv, lock, kCaptureJoinLimit, [&] { return run->done; });
  }
  if (done) {
    capture_thread_.join();
  } else {
    Log("Stop: capture thread is stuck inside the driver \xE2\x80\x94 detaching it (the old device may stay busy until "
        "the driver releases it)");
    // The detached thread's lambda still holds shares of the core and of its run, so neither is
    // freed under it. The slot is free for the next start.
    capture_thread_.detach();
  }
}

void FaceCameraCore::StopCapture() {
  if (running_.load()) {
    Log("Stop: requested");
    // running_ must be false before WakeCameraWaiters, since a woken thread tests it again and
    // would otherwise go back to sleep.
    running_.store(false);
    if (capture_run_) capture_run_->stopped.store(true);
    ShutDownSource();
    WakeCameraWaiters();
    Log("Stop: joining capture thread");
    JoinCaptureThread();
    Log("Stop: capture thread done, joining detect thread");
    if (detect_thread_.joinable()) detect_thread_.join();
    Log("Stop: detect thread joined");
  }
  Log("Stop: clearing frame buffers");
  {
    // The renderer holds this lock while it reads the pixels, so clearing waits until the buffer
    // has been released. The zero size also makes the next Start() wait for a new frame.
    std::lock_guard lock(preview_mutex_);
    preview_pixels_.clear();
    preview_width_ = preview_height_ = 0;
  }
  still_requested_.store(false);
  {
    std::lock_guard lock(still_mutex_);
    still_pixels_.clear();
    still_width_ = still_height_ = 0;
    still_ready_ = false;
  }
  Log("Stop: StopCapture finished");
}

void FaceCameraCore::StopForDestruction() {
  lifecycle_worker_.Close();
  picture_worker_.Close();
  device_worker_.Close();
  Log("Stop(dtor): waiting for lifecycle mutex on platform thread");
  std::lock_guard lock(lifecycle_mutex_);
  Log("Stop(dtor): lifecycle mutex acquired");
  // Set under the lifecycle lock: a start or stop job still waiting for that lock sees it and
  // returns, so the camera is not reopened after this stop.
  closed_ = true;
  StopCapture();
  ReleaseTexture();
  Log("Stop(dtor): finished");
}

void FaceCameraCore::ReleaseTexture() {
  const int64_t id = texture_id_.load();
  if (id < 0 || !texture_registrar_) return;
  Log("ReleaseTexture: unregistering texture " + std::to_string(id));
  // The registrar stops calling the texture before it returns.
  texture_registrar_->UnregisterTexture(id);
  texture_id_.store(-1);
  texture_.reset();
  Log("ReleaseTexture: done");
}

void FaceCameraCore::CloseMarshal() {
  // Set first, so that no new event or completion is queued and a drain already on its way returns
  // without touching the queues.
  destroyed_.store(true);
  std::unique_ptr<FaceCameraMarshal> marshal;
  {
    std::lock_guard lock(marshal_mutex_);
    // Moved out so the marshal is destroyed when the function ends, after both locks have been
    // released.
    marshal = std::move(marshal_);
  }
  // Destroyed here, on the platform thread (the Windows marshal window must be).
  std::lock_guard lock(device_mutex_);
  requested_device_link_.clear();
  active_device_link_.clear();
}

void FaceCameraCore::DropQueues() {
  std::deque<std::function<void()>> completions;
  std::deque<engine::EncodableValue> events;
  {
    std::lock_guard lock(deferred_mutex_);
    // The queues are emptied by swapping, so the destructors of the dropped entries run without
    // the queue locks held.
    completions.swap(deferred_queue_);
  }
  {
    std::lock_guard lock(event_queue_mutex_);
    events.swap(event_queue_);
  }
  completions.clear();
  // A job that still runs (or a dropped job's completion) holds its call;
  // it is ended now, not whenever that thread lets go of it.
  std::vector<std::shared_ptr<PendingCall>> open;
  {
    std::lock_guard lock(calls_mutex_);
    open.swap(calls_);
  }
  for (const auto& call : open) call->Take();  // destroyed unanswered
}

void FaceCameraCore::ReleaseAnalyzer() {
  // Locks are taken in the same order as in StartWorker, lifecycle before models; the reverse
  // order could deadlock. Holding models_mutex_ also keeps the analyzer alive through a
  // SetActiveModels call in progress.
  std::lock_guard lock(lifecycle_mutex_);
  std::lock_guard models(models_mutex_);
  // The published pointer is cleared before the object goes, so later readers get null and not a
  // dangling address.
  analyzer_ready_.store(nullptr, std::memory_order_release);
  analyzer_.reset();
}

void FaceCameraCore::ReleaseSink() { OnCancel(); }

// ---- The texture --------------------------------------------------------------

const engine::PixelBuffer* FaceCameraCore::ProvidePixelBuffer(size_t, size_t) {
  // Locked by hand because the lock must outlast this function: it is held until the release
  // callback runs, and PublishFrame cannot swap the pixels away meanwhile. A null return has no
  // callback, so that path unlocks itself. A std::mutex must be unlocked by the thread that locked
  // it, so the callback has to run on the calling thread.
  preview_mutex_.lock();
  if (preview_pixels_.empty() || preview_width_ == 0 || preview_height_ == 0) {
    preview_mutex_.unlock();
    return nullptr;
  }
  pixel_buffer_.buffer = preview_pixels_.data();
  pixel_buffer_.width = static_cast<size_t>(preview_width_);
  pixel_buffer_.height = static_cast<size_t>(preview_height_);
  pixel_buffer_.release_callback = &UnlockMutex;
  pixel_buffer_.release_context = &preview_mutex_;
  return &pixel_buffer_;
}

// ---- Camera threads -------------------------------------------------------------

void FaceCameraCore::PublishFrame(std::vector<uint8_t>& frame, int width, int height) {
  {
    std::lock_guard lock(detect_mutex_);
    // The copy has to come before the swap below, which takes the pixels out of frame.
    detect_pixels_.assign(frame.begin(), frame.end());  // same size every frame: no new storage
    detect_width_ = width;
    detect_height_ = height;
    // The number tells a new frame from one already seen; Start() reads it to mark where a run
    // begins.
    ++detect_frame_seq_;
  }
  detect_cv_.notify_one();
  {
    std::lock_guard lock(preview_mutex_);
    // After the first frame of a run the caller gets an empty vector back, later one with old
    // pixels, so it must size and fill it anew.
    preview_pixels_.swap(frame);  // the old preview's storage takes the next frame
    preview_width_ = width;
    preview_height_ = height;
  }
  if (texture_registrar_) texture_registrar_->MarkTextureFrameAvailable(texture_id_.load());
}

void FaceCameraCore::PublishStill(std::vector<uint8_t>&& pixels, int width, int height) {
  {
    std::lock_guard lock(still_mutex_);
    still_pixels_ = std::move(pixels);
    still_width_ = width;
    still_height_ = height;
    // Set under the same lock as the pixels and size, so a waiter that sees it true also sees a
    // complete picture.
    still_ready_ = true;
  }
  still_cv_.notify_all();
}

// DetectLoop: detect_loop.cpp.

// ---- Marshalling ------------------------------------------------------------------

void FaceCameraCore::QueueStreamStateEvent(bool noStream) {
  QueueEvent(StreamStateEvent(noStream));
}

void FaceCameraCore::QueueQrCodesEvent(const std::vector<std::string>& texts) { QueueEvent(QrCodesEvent(texts)); }

void FaceCameraCore::QueueEvent(engine::EncodableValue event) {
  // Events queued after CloseMarshal are dropped. Otherwise the append that finds no drain pending
  // posts one.
  if (!destroyed_.load() && Append(event_queue_mutex_, event_queue_, events_posted_, std::move(event))) {
    PostDrain(true);
  }
}

void FaceCameraCore::PostDeferred(std::function<void()> completion) {
  if (!destroyed_.load() && Append(deferred_mutex_, deferred_queue_, deferred_posted_, std::move(completion))) {
    PostDrain(false);
  }
}

// One drain on its way per queue: it takes the whole queue, so appends made
// before it runs need no drain of their own.
void FaceCameraCore::PostDrain(bool events) {
  // A weak reference, so a drain waiting in the marshal does not keep the core alive; if the core
  // is gone, it does nothing.
  std::weak_ptr<FaceCameraCore> weak = weak_from_this();
  auto drain = [weak, events] {
    auto self = weak.lock();
    if (!self || self->destroyed_.load()) return;
    if (events) {
      self->DrainEvents();
    } else {
      self->DrainDeferred();
    }
  };
  bool posted = false;
  {
    // Held during the post, so CloseMarshal cannot take the marshal away halfway through.
    std::lock_guard lock(marshal_mutex_);
    if (marshal_) posted = (events ? marshal_->events() : marshal_->completions()).Post(std::move(drain));
  }
  if (posted) return;
  // Nothing was posted: the queue waits for the next append (or is dropped at destruction).
  std::lock_guard lock(events ? event_queue_mutex_ : deferred_mutex_);
  (events ? events_posted_ : deferred_posted_) = false;
}

void FaceCameraCore::DrainEvents() {
  std::deque<engine::EncodableValue> taken;
  {
    std::lock_guard lock(event_queue_mutex_);
    taken.swap(event_queue_);
    // Cleared together with the swap: an event appended from here on posts a drain of its own.
    events_posted_ = false;
  }
  // Held for the whole batch, so OnCancel waits until it is delivered and the sink cannot vanish
  // between two events.
  std::lock_guard lock(sink_mutex_);
  if (!event_sink_) return;  // no listener: the events are lost
  for (const auto& event : taken) event_sink_->Success(event);
}

void FaceCameraCore::DrainDeferred() {
  std::deque<std::function<void()>> taken;
  {
    std::lock_guard lock(deferred_mutex_);
    taken.swap(deferred_queue_);
    deferred_posted_ = false;
  }
  // Run without deferred_mutex_, so a completion may itself call PostDeferred without deadlock.
  for (auto& completion : taken) {
    // Calling an empty std::function would throw, so such entries are skipped.
    if (completion) completion();
  }
}

}  // namespace host
