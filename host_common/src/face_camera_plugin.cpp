#include "host_common/face_camera_plugin.h"

#include "host_common/face_camera/detect_loop.h"
#include "host_common/face_camera/models_folder.h"
#include "plugin_common/utf8.h"

namespace host {
namespace {

const engine::EncodableMap* AsMap(const engine::EncodableValue& value) { return value.Get<engine::EncodableMap>(); }

template <typename T>
const T* Entry(const engine::EncodableMap* map, const char* key) {
  if (!map) return nullptr;
  const engine::EncodableValue* value = engine::FindValue(*map, key);
  return value ? value->Get<T>() : nullptr;
}

// A fraction in (0, 1]; anything else (NaN, absent included) is the whole frame.
double RoiFraction(const double* value) { return value ? QrRoiFraction(*value) : 1.0; }

bool Switch(const engine::EncodableMap* map, const char* key, bool byDefault) {
  const bool* value = Entry<bool>(map, key);
  return value ? *value : byDefault;
}

}  // namespace

FaceCameraEnvironment ProgramFaceCameraEnvironment(std::function<std::unique_ptr<FaceCameraMarshal>()> makeMarshal) {
  FaceCameraEnvironment environment;
  environment.modelsFolder = FaceModelsFolder(ExecutableDirectory());
  environment.clock = std::make_shared<SteadyHostClock>();
  environment.cameras = MakePlatformCameraSystem();
  environment.traceFile = std::make_shared<FolderTraceFile>(FaceCameraTempFolder());
  environment.makeMarshal = std::move(makeMarshal);
  return environment;
}

FaceCameraPlugin::FaceCameraPlugin(engine::PluginRegistrar* registrar, FaceCameraEnvironment environment)
    : registrar_(registrar) {
  FaceCameraCore::Options options;
  options.textures = registrar->texture_registrar();
  options.clock = environment.clock ? environment.clock : std::make_shared<SteadyHostClock>();
  options.cameras = std::move(environment.cameras);
  options.traceFile = std::move(environment.traceFile);
  core_ = std::make_shared<FaceCameraCore>(std::move(options));
  // The analyzer (the runtime and its model sessions, about 15 MiB) is made
  // at the first start, on the camera's lifecycle worker, not with the program.
  core_->SetAnalyzerFactory([folder = std::move(environment.modelsFolder)] {
    // The load's result and text are not used: "detectorReady" tells later.
    auto analyzer = std::make_unique<FaceAnalyzer>();
    std::string loadError;
    analyzer->LoadModels(folder, &loadError);
    return analyzer;
  });

  if (environment.makeMarshal) core_->SetMarshal(environment.makeMarshal());

  method_channel_ = std::make_unique<engine::MethodChannel>(*registrar->messenger(), kFaceCameraChannel);
  method_channel_->SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleMethodCall(call, std::move(result));
      });
  event_channel_ = std::make_unique<engine::EventChannel>(*registrar->messenger(), kFaceCameraDetectionsChannel);
  std::weak_ptr<FaceCameraCore> weak = core_;
  engine::StreamHandler handler;
  handler.onListen = [weak](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> sink)
      -> std::unique_ptr<engine::StreamHandlerError> {
    if (auto core = weak.lock()) core->OnListen(std::move(sink));
    return nullptr;
  };
  handler.onCancel = [weak](const engine::EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> {
    if (auto core = weak.lock()) core->OnCancel();
    return nullptr;
  };
  event_channel_->SetStreamHandler(std::move(handler));
}

FaceCameraPlugin::~FaceCameraPlugin() {
  core_->StopForDestruction();
  core_->CloseMarshal();
  core_->DropQueues();
  core_->ReleaseAnalyzer();
  core_->ReleaseSink();
  event_channel_.reset();
  method_channel_.reset();
}

void FaceCameraPlugin::HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  const std::string& method = call.method;
  const engine::EncodableMap* args = AsMap(call.arguments);
  if (method == "start") {
    const std::string* mode = Entry<std::string>(args, "mode");
    const std::string* deviceId = Entry<std::string>(args, "deviceId");
    std::u16string link;
    if (deviceId && !deviceId->empty()) link = plugin_common::Utf8ToWide(*deviceId);
    core_->HandleStart(mode && *mode == "qr", std::move(link), std::move(result));
  } else if (method == "listDevices") {
    core_->HandleListDevices(std::move(result));
  } else if (method == "getLog") {
    result->Success(engine::EncodableValue(core_->GetLogText()));
  } else if (method == "setQrRoi") {
    core_->SetQrRoi(RoiFraction(Entry<double>(args, "w")), RoiFraction(Entry<double>(args, "h")));
    result->Success();
  } else if (method == "stop") {
    core_->HandleStop(std::move(result));
  } else if (method == "takePicture") {
    core_->HandleTakePicture(std::move(result));
  } else if (method == "setActiveModels") {
    core_->SetActiveModels(Switch(args, "eye", true), Switch(args, "emotion", true), Switch(args, "hand", false));
    result->Success();
  } else if (method == "requestEmbedding") {
    FaceAnalyzer* analyzer = core_->analyzer();
    const bool armed = analyzer && analyzer->HasRecognitionModel();
    if (armed) analyzer->RequestEmbedding();
    result->Success(engine::EncodableValue(armed));
  } else if (method == "isAvailable") {
    result->Success(engine::EncodableValue(true));
  } else {
    result->NotImplemented();
  }
}

}  // namespace host
