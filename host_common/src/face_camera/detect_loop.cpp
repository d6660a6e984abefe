#include "host_common/face_camera/detect_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host_common/face_camera/detection_events.h"
#include "host_common/face_camera/face_camera_core.h"
#include "host_common/face_camera/qr_decoding.h"

namespace host {

double QrRoiFraction(double value) { return value > 0.0 && value <= 1.0 ? value : 1.0; }

QrRegion QrDecodeRegion(int width, int height, double w, double h) {
  if (w >= 0.999 && h >= 0.999) return {0, 0, width, height, true};
  QrRegion region;
  region.whole = false;
  region.width = std::clamp(static_cast<int>(width * w + 0.5), 1, std::max(width, 1));
  region.height = std::clamp(static_cast<int>(height * h + 0.5), 1, std::max(height, 1));
  region.x0 = (width - region.width) / 2;
  region.y0 = (height - region.height) / 2;
  return region;
}

QrStep::QrStep(HostClock& clock, std::function<void(std::string_view)> log,
               std::function<void(std::vector<std::string>)> queueCodes, Decoder decoder)
    : clock_(clock),
      log_(std::move(log)),
      queue_codes_(std::move(queueCodes)),
      decoder_(std::move(decoder)),
      last_time_(clock.Now() - std::chrono::milliseconds(1000)) {}

void QrStep::OnFrame(const std::vector<uint8_t>& frame, int width, int height, double roiW, double roiH) {
  const auto now = clock_.Now();
  if (now - last_time_ < kInterval) return;
  const double w = QrRoiFraction(roiW);
  const double h = QrRoiFraction(roiH);
  const QrRegion region = QrDecodeRegion(width, height, w, h);
  const uint8_t* pixels = frame.data();
  if (!region.whole) {
    const size_t rowBytes = static_cast<size_t>(region.width) * 4;
    region_.resize(rowBytes * region.height);
    for (int row = 0; row < region.height; ++row) {
      const size_t from = (static_cast<size_t>(region.y0 + row) * width + region.x0) * 4;
      std::memcpy(region_.data() + row * rowBytes, frame.data() + from, rowBytes);
    }
    pixels = region_.data();
  }
  if (region.width != last_width_ || region.height != last_height_) {
    last_width_ = region.width;
    last_height_ = region.height;
    char fractions[64];
    std::snprintf(fractions, sizeof fractions, "%fx%f", w, h);
    log_("DetectLoop: QR decode input " + std::to_string(region.width) + "x" + std::to_string(region.height) +
         " (frame " + std::to_string(width) + "x" + std::to_string(height) + ", roi " + fractions + ")");
  }
  std::vector<std::string> codes = decoder_(pixels, region.width, region.height);
  if (!codes.empty() && !had_codes_) {
    log_("DetectLoop: QR decoded (" + std::to_string(codes.size()) + " code(s), first " +
         std::to_string(codes.front().size()) + " chars)");
  }
  had_codes_ = !codes.empty();
  if (had_codes_) queue_codes_(std::move(codes));
  last_time_ = now;
}

// ---- The detection thread of FaceCameraCore -----------------------------------

void FaceCameraCore::DetectLoop(int64_t lastSeq) {
  Log("DetectLoop: started");
  if (detection_script_) detection_script_->Restart();
  std::vector<uint8_t> frame;
  int width = 0;
  int height = 0;
  QrStep qr(
      *clock_, [this](std::string_view line) { Log(line); },
      [this](std::vector<std::string> texts) { QueueQrCodesEvent(texts); }, &DecodeQrCodes);
  while (running_.load()) {
    {
      std::unique_lock lock(detect_mutex_);
      detect_cv_.wait(lock, [&] { return !running_.load() || detect_frame_seq_ != lastSeq; });
      if (!running_.load()) break;
      frame.assign(detect_pixels_.begin(), detect_pixels_.end());  // reuses the copy's storage
      width = detect_width_;
      height = detect_height_;
      lastSeq = detect_frame_seq_;
    }
    {
      std::lock_guard lock(sink_mutex_);
      if (!event_sink_) continue;  // no listener: nothing is decoded or analysed
    }
    if (width <= 0 || height <= 0) continue;
    if (qr_mode_.load()) {
      qr.OnFrame(frame, width, height, qr_roi_w_.load(), qr_roi_h_.load());
    } else if (detection_script_) {
      QueueEvent(detection_script_->Next());
    } else if (analyzer_ && analyzer_->IsReady()) {
      QueueEvent(BuildFaceDetectionEvent(analyzer_->Analyze(frame.data(), width, height)));
    }
  }
  frame.clear();
  frame.shrink_to_fit();
  Log("DetectLoop: exited");
}

}  // namespace host
