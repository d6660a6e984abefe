#pragma once
// The face camera plug-in's channels as the host installs them. Capture and
// face analysis are not built yet: every method call on "pelorin/face_camera"
// and on its detections stream is answered as not implemented.

#include <memory>

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace host {

inline constexpr char kFaceCameraChannel[] = "pelorin/face_camera";
inline constexpr char kFaceCameraDetectionsChannel[] = "pelorin/face_camera/detections";

class FaceCameraPlugin {
 public:
  explicit FaceCameraPlugin(engine::PluginRegistrar* registrar);
  ~FaceCameraPlugin();
  FaceCameraPlugin(const FaceCameraPlugin&) = delete;
  FaceCameraPlugin& operator=(const FaceCameraPlugin&) = delete;

 private:
  engine::PluginRegistrar* _registrar;
  std::unique_ptr<engine::MethodChannel> _channel;
  std::unique_ptr<engine::MethodChannel> _detections;
};

}  // namespace host
