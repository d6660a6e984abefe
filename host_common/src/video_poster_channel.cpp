#include "host_common/video_poster_channel.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "host_common/share_payload.h"
#include "plugin_common/channel_arguments.h"

namespace host {
namespace {

namespace fs = std::filesystem;


// A scheme such as "http://" or "file://": the decoder would open it as a URL.
bool LooksLikeUrl(const std::string& text) {
  size_t colon = text.find("://");
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A source that is a URL, a folder or a device is refused before any decoder
// sees it; a missing file is left to the decoder, which reports its own step.
bool IsAcceptableSource(const std::string& src) {
  if (LooksLikeUrl(src)) return false;
  std::error_code error;
  fs::file_status status = fs::status(Utf8Path(src), error);
  return !fs::exists(status) || fs::is_regular_file(status);
}

}  // namespace

PosterSize ScaledPosterSize(uint32_t width, uint32_t height, int32_t maxWidth) {
  PosterSize size{width, height};
  if (maxWidth > 0 && static_cast<uint32_t>(maxWidth) < width) {
    uint64_t scaled = uint64_t(height) * uint64_t(maxWidth) / width;
    size = {static_cast<uint32_t>(maxWidth), scaled == 0 ? 1u : static_cast<uint32_t>(scaled)};
  }
  auto shorter = [](uint32_t side, uint32_t longer) {
    uint64_t scaled = uint64_t(side) * kMaxPosterSide / longer;
    return scaled == 0 ? 1u : static_cast<uint32_t>(scaled);
  };
  if (size.height > kMaxPosterSide && size.height >= size.width) return {shorter(size.width, size.height), kMaxPosterSide};
  if (size.width > kMaxPosterSide) return {kMaxPosterSide, shorter(size.height, size.width)};
  return size;
}

std::string FormatStepError(const std::string& step, uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return step + " hr=" + text;
}

PosterOutcome StepFailure(const std::string& step, uint32_t code) {
  return PosterOutcome{false, 0, 0, FormatStepError(step, code)};
}

VideoPosterChannel::VideoPosterChannel(engine::BinaryMessenger& messenger, std::shared_ptr<PosterExtractor> extractor,
                                       std::unique_ptr<Dispatcher> dispatcher, size_t workers)
    : _extractor(std::move(extractor)),
      _dispatcher(std::move(dispatcher)),
      _workerCount(workers == 0 ? 1 : workers),
      _channel(messenger, kVideoPosterChannel) {
  _channel.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

VideoPosterChannel::~VideoPosterChannel() {
  _channel.SetMethodCallHandler(nullptr);
  std::deque<Job> unstarted;
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    unstarted.swap(_jobs);
  }
  _interrupt.store(true, std::memory_order_relaxed);
  _wake.notify_all();
  for (Job& job : unstarted) job.result->Error("poster_failed", "the poster channel closed before the job started");
  for (std::thread& worker : _workers) worker.join();
  _dispatcher->Flush();
}

void VideoPosterChannel::HandleMethodCall(const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> result) {
  if (call.method != "extract") {
    result->NotImplemented();
    return;
  }
  const auto* map = call.arguments.Get<engine::EncodableMap>();
  PosterRequest request;
  if (map) {
    request.src = plugin_common::StringArgument(map, "src");
    request.dest = plugin_common::StringArgument(map, "dest");
    request.maxWidth = plugin_common::Int32Argument(map, "maxWidth").value_or(720);
    request.quality = plugin_common::Int32Argument(map, "quality").value_or(80);
  }
  if (request.src.empty() || request.dest.empty()) {
    result->Error("bad_args", "src and dest are required");
    return;
  }
  // A NUL ends the path early for the decoder and the file calls (a NUL in
  // "dest" would drop the ".partN" suffix of the file being written).
  if (request.src.find('\0') != std::string::npos || request.dest.find('\0') != std::string::npos) {
    result->Error("bad_args", "src and dest must not contain NUL");
    return;
  }
  if (!IsAcceptableSource(request.src)) {
    result->Error("bad_args", "src must be a local file");
    return;
  }
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(Job{std::move(request), std::shared_ptr<engine::MethodResult>(std::move(result))});
    if (_workers.size() < _workerCount) {
      _workers.emplace_back([this] { RunWorker(); });
    }
  }
  _wake.notify_one();
}

void VideoPosterChannel::RunWorker() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    try {
      RunJob(job);
    } catch (...) {
      // Even the failure's answer could not be built (memory is short): try
      // once more with a text that needs no allocation of its own.
      try {
        Complete(job.result, PosterOutcome{false, 0, 0, "out of memory"});
      } catch (...) {
      }
    }
  }
}

// The extractor's outcome; whatever it throws becomes a failure of the job.
PosterOutcome VideoPosterChannel::ExtractGuarded(const PosterRequest& request) {
  try {
    return _extractor->Extract(request);
  } catch (const std::bad_alloc&) {
    return StepFailure("out of memory", kStepOutOfMemory);
  } catch (const std::exception& error) {
    return StepFailure(std::string("Extract: ") + error.what(), kStepFailed);
  } catch (...) {
    return StepFailure("Extract", kStepFailed);
  }
}

void VideoPosterChannel::RunJob(Job& job) {
  // The JPEG is written next to the destination and renamed over it only when
  // the whole poster was written, so a failed job never leaves a partial file.
  uint64_t serial;
  {
    std::lock_guard lock(_mutex);
    serial = ++_nextTemp;
  }
  PosterRequest request = job.request;
  request.dest = job.request.dest + ".part" + std::to_string(serial);
  request.interrupt = &_interrupt;
  PosterOutcome outcome = ExtractGuarded(request);
  std::error_code error;
  if (outcome.ok) {
    fs::rename(Utf8Path(request.dest), Utf8Path(job.request.dest), error);
    if (error) outcome = PosterOutcome{false, 0, 0, "rename: " + error.message()};
  }
  if (!outcome.ok) fs::remove(Utf8Path(request.dest), error);
  Complete(job.result, std::move(outcome));
}

void VideoPosterChannel::Complete(const std::shared_ptr<engine::MethodResult>& result, PosterOutcome outcome) {
  auto reply = [result, outcome] {
    if (outcome.ok) {
      result->Success(engine::EncodableMap{{"width", static_cast<int32_t>(outcome.width)},
                                           {"height", static_cast<int32_t>(outcome.height)}});
    } else {
      result->Error("poster_failed", outcome.error);
    }
  };
  // The reply goes through the messenger, which posts it to the platform
  // thread itself; it is used directly only when the dispatcher refuses.
  if (!_dispatcher->Post(reply)) reply();
}

}  // namespace host
