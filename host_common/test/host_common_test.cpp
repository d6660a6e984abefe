#include <gtest/gtest.h>

#include "engine/engine_core.h"
#include "host_common/face_camera_plugin.h"
#include "host_common/register_plugins.h"

using namespace engine;

namespace {

TEST(RegisterPlugins, AsksForEachRegistrarOnceInListOrder) {
  QueueTaskRunner runner;
  EngineCore engine(runner, nullptr);
  host::RegisterPlugins(engine);
  EXPECT_EQ(engine.registrarRequests(), (std::vector<std::string>{"LinkwellCApi", "SpellwickCApi", "SharewellCApi"}));
}

TEST(FaceCameraPlugin, AnswersEveryMethodAsNotImplemented) {
  QueueTaskRunner runner;
  EngineCore engine(runner, nullptr);
  auto camera = std::make_unique<host::FaceCameraPlugin>(engine.GetRegistrarForPlugin(host::kFaceCameraChannel));
  std::vector<std::string> answers;
  for (const char* channelName : {host::kFaceCameraChannel, host::kFaceCameraDetectionsChannel}) {
    MethodChannel app(engine.applicationMessenger(), channelName);
    app.InvokeMethod("start", EncodableValue(),
                     std::make_unique<MethodResultFunctions>([&](const EncodableValue&) { answers.push_back("success"); },
                                                             [&](const std::string& c, const std::string&, const EncodableValue&) { answers.push_back(c); },
                                                             [&] { answers.push_back("notImplemented"); }));
    runner.RunPending();
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"notImplemented", "notImplemented"}));
  camera.reset();  // its channels go with it
  MethodChannel app(engine.applicationMessenger(), host::kFaceCameraChannel);
  bool stillAnswered = false;
  app.InvokeMethod("start", EncodableValue(),
                   std::make_unique<MethodResultFunctions>(nullptr, nullptr, [&] { stillAnswered = true; }));
  runner.RunPending();
  EXPECT_TRUE(stillAnswered);  // no handler: the messenger answers not implemented
}

}  // namespace
