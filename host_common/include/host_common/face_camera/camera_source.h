#pragma once
// The face camera's seam to the platform's cameras: listing them, opening one
// for the capture thread, reading frames and ending a read that hangs in the
// driver. Frames are packed RGBA, 4 bytes a pixel, rows top first, alpha 255.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct CameraDevice {
  std::string id;    // the symbolic link, UTF-8
  std::string name;  // the friendly name, UTF-8
};

// One opened camera, read by the capture thread.
class CameraSource {
 public:
  virtual ~CameraSource() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The symbolic link of the opened camera (UTF-16).
  virtual std::u16string link() const = 0;
  // Capture thread: blocks for the next frame and writes it into `pixels`
  // (width x height x 4 bytes; storage is reused when the size is unchanged).
  // False when the camera failed or the stream ended; `why` says which.
  virtual bool ReadFrame(std::vector<uint8_t>& pixels, std::string& why) = 0;
  // Any thread: makes a blocked ReadFrame return and every later one fail.
  virtual void Shutdown() = 0;
};

class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  // Any thread but the platform thread; failures give a shorter or empty list.
  virtual std::vector<CameraDevice> ListDevices() = 0;
  // Capture thread: opens the camera with this link (empty: the default one).
  // Null when none opens, with `why` for the log.
  virtual std::shared_ptr<CameraSource> Open(const std::u16string& link, bool qrMode, std::string& why) = 0;
};

}  // namespace host
