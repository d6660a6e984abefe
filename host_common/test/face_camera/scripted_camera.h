#pragma once
// A camera system whose cameras do what the test scripts: open or not, hand
// out the frames the test feeds (of one grey, or pictures the test drew),
// fail (camera lost), or hang in a read that ignores the shutdown until the
// test releases it (a stuck driver).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_common/face_camera/camera_source.h"

namespace face_camera_testing {

class ScriptedCamera : public host::CameraSystem, public std::enable_shared_from_this<ScriptedCamera> {
 public:
  enum class Step { frame, fail, picture };

  class Source : public host::CameraSource {
   public:
    Source(std::shared_ptr<ScriptedCamera> camera, std::u16string link) : _camera(std::move(camera)), _link(std::move(link)) {}
    int width() const override { return _camera->width; }
    int height() const override { return _camera->height; }
    std::u16string link() const override { return _link; }
    bool ReadFrame(std::vector<uint8_t>& pixels, std::string& why) override {
      ScriptedCamera& c = *_camera;
      std::unique_lock lock(c._mutex);
      ++c._reads;
      c._changed.notify_all();
      c._changed.wait(lock, [&] {
        if (c._released) return true;
        if (c.stuck) return false;  // ignores the shutdown
        return _shutdown || !c._steps.empty();
      });
      if (_shutdown || c._released || c._steps.empty()) {
        why = "shut down";
        return false;
      }
      const Step step = c._steps.front();
      c._steps.pop_front();
      if (step == Step::fail) {
        why = "device lost";
        return false;
      }
      ++c._frames;
      if (step == Step::picture) {
        pixels = std::move(c._pictures.front());
        c._pictures.pop_front();
        return true;
      }
      pixels.resize(static_cast<size_t>(c.width) * c.height * 4);
      std::fill(pixels.begin(), pixels.end(), static_cast<uint8_t>(c._frames));
      return true;
    }
    void Shutdown() override {
      std::lock_guard lock(_camera->_mutex);
      _shutdown = true;
      _camera->_changed.notify_all();
    }

   private:
    std::shared_ptr<ScriptedCamera> _camera;
    std::u16string _link;
    bool _shutdown = false;  // under the camera's mutex
  };

  std::vector<host::CameraDevice> ListDevices() override {
    ++listings;
    return devices;
  }
  std::shared_ptr<host::CameraSource> Open(const std::u16string& link, bool qrMode, std::string& why) override {
    std::lock_guard lock(_mutex);
    openedLinks.push_back(link);
    openedQr.push_back(qrMode);
    _changed.notify_all();
    if (!opens) {
      why = "no camera";
      return nullptr;
    }
    return std::make_shared<Source>(shared_from_this(), link.empty() ? defaultLink : link);
  }

  void Feed(Step step, int count = 1) {
    std::lock_guard lock(_mutex);
    for (int i = 0; i < count; ++i) _steps.push_back(step);
    _changed.notify_all();
  }
  // A frame of width x height x 4 bytes (RGBA) that the test drew.
  void FeedPicture(std::vector<uint8_t> pixels) {
    std::lock_guard lock(_mutex);
    _pictures.push_back(std::move(pixels));
    _steps.push_back(Step::picture);
    _changed.notify_all();
  }
  // Waits (10 s at most) until ReadFrame has been entered `count` times in all.
  bool WaitForReads(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _reads >= count; });
  }
  // Ends every read, stuck or not, for good.
  void Release() {
    std::lock_guard lock(_mutex);
    _released = true;
    _changed.notify_all();
  }
  int reads() {
    std::lock_guard lock(_mutex);
    return _reads;
  }
  size_t opened() {
    std::lock_guard lock(_mutex);
    return openedLinks.size();
  }

  // Set before the camera is used.
  bool opens = true;
  bool stuck = false;
  int width = 8;
  int height = 6;
  std::u16string defaultLink = u"\\\\?\\usb#default-camera";
  std::vector<host::CameraDevice> devices;
  std::atomic<int> listings{0};
  std::vector<std::u16string> openedLinks;  // under the mutex
  std::vector<bool> openedQr;

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<Step> _steps;
  std::deque<std::vector<uint8_t>> _pictures;  // of the picture steps, in order
  int _reads = 0;
  int _frames = 0;
  bool _released = false;
};

}  // namespace face_camera_testing
