#pragma once
// A camera system whose cameras play the driver behaviour a test scripts:
// native modes, refused native modes and output sizes, a mode that does not
// take effect, strides that are negative or padded, and reads that hand out
// the frames the test feeds (black or grey ones too), fail, end the stream,
// change the format mid-stream, deliver a short sample, or hang until the
// source is shut down (or, when `stuck`, until the test releases them).
// Samples carry frame number n: pixel (x, y) is B, G, R, X = x, y, n, 0, or
// a picture the test drew.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host_common/face_camera/camera_source.h"
#include "plugin_common/utf8.h"

namespace face_camera_testing {

class ScriptedCamera : public host::CameraSystem, public std::enable_shared_from_this<ScriptedCamera> {
 public:
  enum class Step { frame, gray, fail, endOfStream, formatChange, shortSample, hang, picture };
  struct Item {
    Step step = Step::frame;
    uint8_t gray = 0;                // Step::gray: B = G = R = gray
    host::CameraFrameSize size{};    // Step::formatChange: the new output size
    host::CameraResult result = host::kCameraFail;  // Step::fail
    std::shared_ptr<const std::vector<uint8_t>> rgba;  // Step::picture: RGBA of the output size
  };
  struct Mode {
    uint32_t width = 0, height = 0;
    uint32_t fps = 30;
    uint32_t subtype = host::FourCc("NV12");
  };
  enum class Stride { absent, positive, negative };
  static constexpr host::CameraResult kRefused = host::kCameraInvalidType;

  // Set before the camera is used.
  std::vector<host::CameraDevice> devices{{"\\\\?\\usb#default-camera", "Scripted camera"}};
  std::vector<Mode> modes{{8, 6}};
  bool opens = true;
  bool stuck = false;  // reads ignore the shutdown
  std::set<size_t> refusedModes;        // SetCurrentMediaType fails
  bool outputKeepsFirstSize = false;  // later output sizes are accepted but never delivered
  std::vector<host::CameraFrameSize> refusedOutputs;
  bool refusesRgb32 = false;
  Stride stride = Stride::positive;
  int stridePadding = 0;  // bytes after each row
  std::atomic<int> listings{0};

  // Pixel (x, y) of frame number n, as B, G, R, X: x, y, n, 0.
  static void Pixel(uint32_t x, uint32_t y, uint32_t n, uint8_t* bgrx) {
    bgrx[0] = uint8_t(x);
    bgrx[1] = uint8_t(y);
    bgrx[2] = uint8_t(n);
    bgrx[3] = 0;
  }

  void Feed(Step step, int count = 1) { Feed(Item{step}, count); }
  void Feed(Item item, int count = 1) {
    std::lock_guard lock(_mutex);
    for (int i = 0; i < count; ++i) _items.push_back(item);
    _changed.notify_all();
  }
  // A frame of the output size, as RGBA bytes the test drew (the camera delivers it as BGRX).
  void FeedPicture(std::vector<uint8_t> rgba) {
    Item item{Step::picture};
    item.rgba = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    Feed(item);
  }
  // One native mode of that size, the camera's only one.
  void SetSize(uint32_t width, uint32_t height) { modes = {{width, height}}; }
  // Waits (10 s at most) until ReadSample has been entered `count` times in all.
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
  std::vector<std::string> openedLinks;  // the activated cameras' links, under the mutex
  std::vector<host::CameraFrameSize> outputsSet;  // every accepted RGB32 output, under the mutex

  std::vector<host::CameraDevice> ListDevices() override {
    ++listings;
    return devices;
  }
  std::unique_ptr<host::CameraSession> OpenSession() override { return std::make_unique<Session>(shared_from_this()); }

 private:
  struct Token {
    bool output = false;
    size_t native = 0;
    host::CameraFrameSize size{};
  };

  class Source : public host::CameraMediaSource {
   public:
    explicit Source(std::shared_ptr<ScriptedCamera> camera) : _camera(std::move(camera)) {}
    void Shutdown() override {
      std::lock_guard lock(_camera->_mutex);
      shutdown = true;
      _camera->_changed.notify_all();
    }
    bool shutdown = false;  // under the camera's mutex

   private:
    std::shared_ptr<ScriptedCamera> _camera;
  };

  class Sample : public host::CameraSample {
   public:
    explicit Sample(std::vector<uint8_t> bytes, size_t length) : _bytes(std::move(bytes)), _length(length) {}
    host::CameraResult Lock(const uint8_t*& data, size_t& length) override {
      data = _bytes.data();
      length = _length;
      return host::kCameraOk;
    }
    void Unlock() override {}

   private:
    std::vector<uint8_t> _bytes;
    size_t _length;
  };

  class Reader : public host::CameraReader {
   public:
    Reader(std::shared_ptr<ScriptedCamera> camera, std::shared_ptr<Source> source)
        : _camera(std::move(camera)), _source(std::move(source)) {
      _output = {_camera->modes.empty() ? 0 : _camera->modes[0].width,
                 _camera->modes.empty() ? 0 : _camera->modes[0].height};
    }
    host::CameraResult GetNativeMediaType(uint32_t index, host::CameraMediaType& type) override {
      const size_t i = index == kCurrentTypeIndex ? _native : index;
      if (i >= _camera->modes.size()) return host::kCameraNoMoreTypes;
      const Mode& mode = _camera->modes[i];
      type = {};
      if (mode.width || mode.height) type.frameSize = host::CameraFrameSize{mode.width, mode.height};
      type.frameRate = host::CameraFrameRate{mode.fps, 1};
      type.subtypeCode = mode.subtype;
      type.handle = std::make_shared<Token>(Token{false, i, {}});
      return host::kCameraOk;
    }
    host::CameraResult GetCurrentMediaType(host::CameraMediaType& type) override {
      type = {};
      type.frameSize = _output;
      type.subtypeCode = host::kRgb32SubtypeCode;
      const int32_t pitch = int32_t(_output.width * 4) + _camera->stridePadding;
      if (_camera->stride == Stride::positive) type.defaultStride = pitch;
      if (_camera->stride == Stride::negative) type.defaultStride = -pitch;
      type.handle = std::make_shared<Token>(Token{true, 0, _output});
      return host::kCameraOk;
    }
    host::CameraResult SetCurrentMediaType(const host::CameraMediaType& type) override {
      const auto* token = static_cast<const Token*>(type.handle.get());
      if (!token) return host::kCameraInvalidType;
      if (token->output) return SetRgb32Output(token->size);
      if (_camera->refusedModes.count(token->native)) return kRefused;
      _native = token->native;
      return host::kCameraOk;
    }
    host::CameraResult SetRgb32Output(std::optional<host::CameraFrameSize> size) override {
      if (_camera->refusesRgb32) return kRefused;
      const Mode& mode = _camera->modes.empty() ? Mode{} : _camera->modes[_native];
      const host::CameraFrameSize wanted = size.value_or(host::CameraFrameSize{mode.width, mode.height});
      const auto& refused = _camera->refusedOutputs;
      if (size && std::find(refused.begin(), refused.end(), *size) != refused.end()) return kRefused;
      if (!_camera->outputKeepsFirstSize || !_outputSet) _output = wanted;
      _outputSet = true;
      std::lock_guard lock(_camera->_mutex);
      _camera->outputsSet.push_back(wanted);
      return host::kCameraOk;
    }
    host::CameraResult Flush() override { return host::kCameraOk; }
    host::CameraResult ReadSample(host::CameraRead& read) override {
      ScriptedCamera& c = *_camera;
      std::unique_lock lock(c._mutex);
      ++c._reads;
      c._changed.notify_all();
      c._changed.wait(lock, [&] {
        if (c._released) return true;
        if (c.stuck) return false;
        return _source->shutdown || !c._items.empty();
      });
      if (_source->shutdown || c._released || c._items.empty()) return host::kCameraShutdown;
      const Item item = c._items.front();
      c._items.pop_front();
      switch (item.step) {
        case Step::fail:
          return item.result;
        case Step::endOfStream:
          read.flags |= host::kCameraEndOfStream;
          return host::kCameraOk;
        case Step::hang:
          c._changed.wait(lock, [&] { return c._released || (!c.stuck && _source->shutdown); });
          return host::kCameraShutdown;
        case Step::formatChange:
          _output = item.size;
          read.flags |= host::kCameraMediaTypeChanged;
          break;
        default:
          break;
      }
      read.sample = MakeSample(item, ++_frames);
      return host::kCameraOk;
    }

   private:
    std::unique_ptr<host::CameraSample> MakeSample(const Item& item, uint32_t n) {
      const uint32_t w = _output.width, h = _output.height;
      const size_t pitch = size_t(w) * 4 + size_t(_camera->stridePadding);
      std::vector<uint8_t> bytes(pitch * h, 0xEE);
      for (uint32_t row = 0; row < h; ++row) {
        const uint32_t y = _camera->stride == Stride::negative ? h - 1 - row : row;
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t* p = bytes.data() + row * pitch + x * 4;
          if (item.step == Step::gray) {
            p[0] = p[1] = p[2] = item.gray;
            p[3] = 0;
          } else if (item.step == Step::picture) {
            const size_t at = (size_t(y) * w + x) * 4;
            const bool inside = item.rgba && at + 3 < item.rgba->size();
            p[0] = inside ? (*item.rgba)[at + 2] : 0;
            p[1] = inside ? (*item.rgba)[at + 1] : 0;
            p[2] = inside ? (*item.rgba)[at] : 0;
            p[3] = 0;
          } else {
            Pixel(x, y, n, p);
          }
        }
      }
      const size_t length = item.step == Step::shortSample ? bytes.size() - 1 : bytes.size();
      return std::make_unique<Sample>(std::move(bytes), length);
    }

    std::shared_ptr<ScriptedCamera> _camera;
    std::shared_ptr<Source> _source;
    size_t _native = 0;  // the driver default is the first mode
    host::CameraFrameSize _output;
    bool _outputSet = false;
    uint32_t _frames = 0;
  };

  class Session : public host::CameraSession {
   public:
    explicit Session(std::shared_ptr<ScriptedCamera> camera) : _camera(std::move(camera)) {}
    host::CameraResult Startup() override { return host::kCameraOk; }
    host::CameraResult PrepareEnumeration() override { return host::kCameraOk; }
    host::CameraResult EnumerateDevices(std::vector<host::CameraDevice>& devices) override {
      devices = _camera->devices;
      return host::kCameraOk;
    }
    host::CameraResult Activate(size_t index, std::shared_ptr<host::CameraMediaSource>& source) override {
      {
        std::lock_guard lock(_camera->_mutex);
        _camera->openedLinks.push_back(_camera->devices.at(index).id);
        _camera->_changed.notify_all();
      }
      if (!_camera->opens) return static_cast<host::CameraResult>(0x80070005u);  // access denied
      source = std::make_shared<Source>(_camera);
      return host::kCameraOk;
    }
    host::CameraResult CreateReader(const std::shared_ptr<host::CameraMediaSource>& source,
                                    std::unique_ptr<host::CameraReader>& reader) override {
      reader = std::make_unique<Reader>(_camera, std::static_pointer_cast<Source>(source));
      return host::kCameraOk;
    }

   private:
    std::shared_ptr<ScriptedCamera> _camera;
  };

  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<Item> _items;
  int _reads = 0;
  bool _released = false;
};

}  // namespace face_camera_testing
