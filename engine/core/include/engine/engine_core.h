#pragma once
// The platform-independent part of the engine: the messenger pair, textures,
// plug-in registrars and top-level window-message delegates.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "engine/task_runner.h"
#include "engine/texture_registrar.h"

namespace engine {

class EngineCore {
 public:
  EngineCore(TaskRunner& runner, void* nativeWindow);
  ~EngineCore();
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  TaskRunner& taskRunner() { return runner_; }
  BinaryMessenger& messenger() { return messengers_.platform(); }
  BinaryMessenger& applicationMessenger() { return messengers_.application(); }
  TextureRegistrar& textureRegistrar() { return textures_; }

  // One registrar per name, created on first request and kept for the engine's life.
  PluginRegistrar* GetRegistrarForPlugin(const std::string& name);
  // Every name asked for, in order (a name asked twice appears twice).
  const std::vector<std::string>& registrarRequests() const { return requests_; }

  std::optional<intptr_t> HandleTopLevelWindowProc(const WindowMessage& message) const {
    return delegates_.Offer(message);
  }

  void SetNextFrameCallback(std::function<void()> callback) { nextFrame_ = std::move(callback); }
  // Called by the view after it rendered a frame; runs the pending next-frame callback once.
  void OnFrameRendered();

 private:
  TaskRunner& runner_;
  void* nativeWindow_;
  MessengerPair messengers_;
  TextureRegistrar textures_;
  WindowProcDelegates delegates_;
  std::vector<std::pair<std::string, std::unique_ptr<PluginRegistrar>>> registrars_;
  std::vector<std::string> requests_;
  std::function<void()> nextFrame_;
};

}  // namespace engine
