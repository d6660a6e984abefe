#pragma once
// The engine's media devices: cameras from the media layer (its test cameras
// when switched), the microphone or its test source, the sound server's
// outputs, each audio kind headed by the "default" pseudo entry, and
// devicechange from the device monitor.

#include <QFuture>

#include "services/webrtc/gst/engine_parts.h"

typedef struct _GstDeviceMonitor GstDeviceMonitor;

namespace app::webrtc::gstengine {

class MediaDevicesImpl : public MediaDevices {
 public:
  explicit MediaDevicesImpl(std::shared_ptr<AudioOutput> output);
  ~MediaDevicesImpl() override;

  QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override;
  QCoro::Task<StreamPtr> getUserMedia(MediaConstraints constraints) override;
  QCoro::Task<bool> selectAudioOutput(QString deviceId) override;
  // Ends once the device monitor runs (devicechange fires from then on).
  QCoro::Task<> ready();

 private:
  std::shared_ptr<AudioOutput> _output;
  GstDeviceMonitor* _monitor = nullptr;
  QFuture<bool> _starting;
  std::atomic<bool> _started{false};
};

}  // namespace app::webrtc::gstengine
