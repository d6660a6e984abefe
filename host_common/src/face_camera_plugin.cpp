#include "host_common/face_camera_plugin.h"

namespace host {
namespace {

void AnswerNotImplemented(const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
  result->NotImplemented();
}

}  // namespace

FaceCameraPlugin::FaceCameraPlugin(engine::PluginRegistrar* registrar) : _registrar(registrar) {
  _channel = std::make_unique<engine::MethodChannel>(*registrar->messenger(), kFaceCameraChannel);
  _channel->SetMethodCallHandler(AnswerNotImplemented);
  _detections = std::make_unique<engine::MethodChannel>(*registrar->messenger(), kFaceCameraDetectionsChannel);
  _detections->SetMethodCallHandler(AnswerNotImplemented);
}

FaceCameraPlugin::~FaceCameraPlugin() = default;

}  // namespace host
