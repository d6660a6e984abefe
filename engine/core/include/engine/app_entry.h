#pragma once
// The application code's entry point, exported by app.so under
// kDefaultAppEntryPoint with C linkage:
//   extern "C" int pelorin_app_main(engine::AppEntryContext* context);
// It returns 0 when the application started. The context and what it points
// to live until the engine shuts down; `shutdown`, when the application sets
// it, runs before the engine goes away.

#include <functional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/texture_registrar.h"

namespace engine {

struct AppEntryContext {
  BinaryMessenger* messenger = nullptr;  // the application's endpoint
  TextureRegistrar* textures = nullptr;
  std::vector<std::string> arguments;    // UTF-8 command-line arguments
  std::string assetsPath;                // resolved asset folder
  void* rootView = nullptr;              // the engine view the application fills (a QWidget* on Qt)
  std::function<void()> shutdown;        // set by the application
};

using AppEntryPoint = int (*)(AppEntryContext* context);

}  // namespace engine
