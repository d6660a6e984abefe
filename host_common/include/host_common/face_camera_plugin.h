#pragma once
// The host's face camera: the method channel "pelorin/face_camera" (start,
// stop, cameras, QR region, stills, analysis switches, log) and the event
// channel "pelorin/face_camera/detections". Handlers run on the platform
// thread and never block on the camera: start, stop, pictures and camera
// listings run on workers of the shared core, whose answers come back to the
// platform thread through the marshal.

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "host_common/face_camera/face_camera_core.h"

namespace host {

inline constexpr char kFaceCameraChannel[] = "pelorin/face_camera";
inline constexpr char kFaceCameraDetectionsChannel[] = "pelorin/face_camera/detections";

struct FaceCameraEnvironment {
  std::filesystem::path modelsFolder;
  std::shared_ptr<HostClock> clock;       // null: the steady clock
  std::shared_ptr<CameraSystem> cameras;  // null: no camera
  std::shared_ptr<FaceCameraTraceFile> traceFile;  // null: the log keeps only its ring
  // Makes the marshal on the platform thread during construction; null (or a
  // null marshal) means nothing is ever posted.
  std::function<std::unique_ptr<FaceCameraMarshal>()> makeMarshal;
};

// The program's environment: the models beside the executable, the steady
// clock, the trace file in the temporary folder and the given marshal.
FaceCameraEnvironment ProgramFaceCameraEnvironment(std::function<std::unique_ptr<FaceCameraMarshal>()> makeMarshal);

class FaceCameraPlugin {
 public:
  FaceCameraPlugin(engine::PluginRegistrar* registrar, FaceCameraEnvironment environment);
  ~FaceCameraPlugin();
  FaceCameraPlugin(const FaceCameraPlugin&) = delete;
  FaceCameraPlugin& operator=(const FaceCameraPlugin&) = delete;

  void Log(std::string_view text) { core_->Log(text); }
  // For tests: the shared core.
  FaceCameraCore& core() { return *core_; }

 private:
  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
  // The core's analyzer, made and loaded from the models folder on the first
  // call that needs it (platform thread).

  engine::PluginRegistrar* registrar_;
  std::shared_ptr<FaceCameraCore> core_;
  std::unique_ptr<engine::MethodChannel> method_channel_;
  std::unique_ptr<engine::EventChannel> event_channel_;
};

}  // namespace host
