// "takePicture": the picture worker asks the capture thread for a
// high-resolution still, waits for it at most 4 s, and encodes it, or else
// the latest detection frame, as a PNG; the answer goes back to the platform
// thread through the completion queue.
#include "host_common/face_camera/face_camera_core.h"
#include "host_common/face_camera/png_encoder.h"

namespace host {

// Runs the steps in order on the calling thread, which may block for the whole wait. Only the
// answer is posted on, and an empty PNG, from a missing frame or a failed encoding, becomes the
// error answer.
void FaceCameraCore::TakePictureWorker(SharedResult result) {
  RequestHiResStill();
  Log("takePicture worker: encoding PNG");
  EncodedPicture picture = EncodePicturePng();
  Log("takePicture worker: encoded " + std::to_string(picture.png.size()) + " bytes from " +
      std::to_string(picture.width) + "x" + std::to_string(picture.height) +
      (picture.hiRes ? " (hi-res still)" : " (preview frame)") + ", posting deferred");
  PostDeferred([result, picture = std::move(picture)] {
    auto answer = result->Take();
    // Someone else may have taken the result already; then there is nothing left to answer.
    if (!answer) return;
    if (picture.png.empty()) {
      answer->Error("capture_failed", "No frame available to capture");
      return;
    }
    answer->Success(engine::EncodableMap{
        {engine::EncodableValue("bytes"), engine::EncodableValue(picture.png)},
        {engine::EncodableValue("width"), engine::EncodableValue(picture.width)},
        {engine::EncodableValue("height"), engine::EncodableValue(picture.height)},
        {engine::EncodableValue("hiRes"), engine::EncodableValue(picture.hiRes)}});
  });
}

void FaceCameraCore::RequestHiResStill() {
  if (!running_.load() || qr_mode_.load()) return;
  {
    // The last still is cleared before the request is raised; otherwise the wait below could end
    // at once on the old ready flag.
    std::lock_guard lock(still_mutex_);
    still_pixels_.clear();
    still_width_ = still_height_ = 0;
    still_ready_ = false;
  }
  still_requested_.exchange(true);
  std::unique_lock lock(still_mutex_);
  // Ends early when the camera stops, so a stop doesn't cost the full limit.
  clock_->WaitFor(still_cv_, lock, kStillWaitLimit, [&] { return still_ready_ || !running_.load(); });
  if (!still_ready_) {
    // Withdraws the request, since nobody waits for this still any longer.
    still_requested_.exchange(false);
    // Ready without pixels is a valid reply: the capture side had no larger still to offer.
    Log("RequestHiResStill: not delivered (timeout or camera stopped), falling back to the preview frame");
  } else if (still_pixels_.empty()) {
    Log("RequestHiResStill: camera has no bigger mode, using the preview frame");
  } else {
    Log("RequestHiResStill: got " + std::to_string(still_width_) + "x" + std::to_string(still_height_));
  }
}

// Takes the still if there is one, else the detection frame. The pixels are copied under the lock
// and encoded after it is released, so the slow encoding doesn't hold up the threads that fill
// them. The two locks are taken in turn, never nested.
FaceCameraCore::EncodedPicture FaceCameraCore::EncodePicturePng() {
  EncodedPicture picture;
  std::vector<uint8_t> pixels;
  {
    std::lock_guard lock(still_mutex_);
    if (!still_pixels_.empty() && still_width_ >= 1 && still_height_ >= 1) {
      pixels = still_pixels_;
      picture.width = still_width_;
      picture.height = still_height_;
      picture.hiRes = true;
    }
  }
  if (pixels.empty()) {
    std::lock_guard lock(detect_mutex_);
    // No frame at all: the result goes back with an empty PNG, which the caller reports as an
    // error.
    if (detect_pixels_.empty()) return picture;
    pixels = detect_pixels_;
    picture.width = detect_width_;
    picture.height = detect_height_;
  }
  if (picture.width == 0 || picture.height == 0) return EncodedPicture{};
  picture.png = EncodeRgbaAsPng(pixels, picture.width, picture.height);
  return picture;
}

}  // namespace host
