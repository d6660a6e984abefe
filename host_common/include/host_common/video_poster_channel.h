#pragma once
// "pelorin_chat/video_poster": the poster frame of a local video file as a
// JPEG file. Jobs run on a small pool of worker threads; each outcome comes
// back to the platform thread through the dispatcher, where the call is
// answered. When the channel goes away it interrupts the running jobs and
// joins its workers, so no job outlives it and closing does not wait for a
// decode to finish; every call is answered exactly once, a failure of any
// kind (allocation included) as "poster_failed".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/method_channel.h"
#include "host_common/dispatcher.h"

namespace host {

inline constexpr char kVideoPosterChannel[] = "pelorin_chat/video_poster";
inline constexpr uint32_t kStepFailed = 0x80004005;  // E_FAIL
inline constexpr uint32_t kStepAborted = 0x80004004;  // E_ABORT: the job was interrupted
inline constexpr uint32_t kStepOutOfMemory = 0x8007000E;  // E_OUTOFMEMORY
// The longest side of any poster, whatever maxWidth says: a tall frame is
// scaled down to it too, so a crafted video cannot make a huge image.
inline constexpr uint32_t kMaxPosterSide = 4096;

struct PosterRequest {
  std::string src;   // UTF-8 path of a local video file
  std::string dest;  // UTF-8 path of the JPEG file to write
  int32_t maxWidth = 720;
  int32_t quality = 80;
  // Set by the channel when it closes; the extractor checks it between its
  // steps and gives up (StepFailure("interrupted", kStepAborted)).
  const std::atomic<bool>* interrupt = nullptr;
  bool Interrupted() const { return interrupt && interrupt->load(std::memory_order_relaxed); }
};

struct PosterOutcome {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string error;  // empty on success
};

// Decodes the first video frame and writes it as a JPEG (worker threads; one
// instance serves all workers at once). It may throw (std::bad_alloc); the
// channel answers that as a failure.
class PosterExtractor {
 public:
  virtual ~PosterExtractor() = default;
  virtual PosterOutcome Extract(const PosterRequest& request) = 0;
};

// The poster size for a frame: never enlarged; maxWidth <= 0 means no limit;
// the scaled height is at least 1. Then, when a side is still longer than
// kMaxPosterSide, both are scaled so that the longer one is kMaxPosterSide
// (the other at least 1).
struct PosterSize {
  uint32_t width;
  uint32_t height;
};
PosterSize ScaledPosterSize(uint32_t width, uint32_t height, int32_t maxWidth);
// The step name, " hr=", and the code as "0x%08lX".
std::string FormatStepError(const std::string& step, uint32_t code);
PosterOutcome StepFailure(const std::string& step, uint32_t code);

class VideoPosterChannel {
 public:
  static constexpr size_t kDefaultWorkers = 2;

  VideoPosterChannel(engine::BinaryMessenger& messenger, std::shared_ptr<PosterExtractor> extractor,
                     std::unique_ptr<Dispatcher> dispatcher, size_t workers = kDefaultWorkers);
  // Answers the jobs that have not started ("poster_failed"), interrupts the
  // running ones, waits for them to give up and delivers every reply still
  // queued.
  ~VideoPosterChannel();
  VideoPosterChannel(const VideoPosterChannel&) = delete;
  VideoPosterChannel& operator=(const VideoPosterChannel&) = delete;

  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  struct Job {
    PosterRequest request;
    std::shared_ptr<engine::MethodResult> result;
  };
  void RunWorker();
  void RunJob(Job& job);
  PosterOutcome ExtractGuarded(const PosterRequest& request);
  void Complete(const std::shared_ptr<engine::MethodResult>& result, PosterOutcome outcome);

  std::shared_ptr<PosterExtractor> _extractor;
  std::unique_ptr<Dispatcher> _dispatcher;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _jobs;
  bool _stopping = false;
  std::atomic<bool> _interrupt{false};
  std::vector<std::thread> _workers;
  size_t _workerCount;
  uint64_t _nextTemp = 0;  // guarded by _mutex
  engine::MethodChannel _channel;
};

}  // namespace host
