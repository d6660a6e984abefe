#include "engine/engine_core.h"

#include <algorithm>

#include "engine/engine_project.h"

namespace engine {

EngineCore::EngineCore(TaskRunner& runner, void* nativeWindow)
    : runner_(runner), nativeWindow_(nativeWindow), messengers_(runner) {}

EngineCore::~EngineCore() {
  // Plug-ins go before the messenger they use, the last registered first.
  while (!registrars_.empty()) registrars_.pop_back();
}

PluginRegistrar* EngineCore::GetRegistrarForPlugin(const std::string& name) {
  requests_.push_back(name);
  for (auto& [existing, registrar] : registrars_) {
    if (existing == name) return registrar.get();
  }
  registrars_.emplace_back(name, std::make_unique<PluginRegistrar>(name, messengers_.platform(), textures_,
                                                                   delegates_, nativeWindow_));
  return registrars_.back().second.get();
}

void EngineCore::OnFrameRendered() {
  if (!nextFrame_) return;
  auto callback = std::move(nextFrame_);
  nextFrame_ = nullptr;
  callback();
}

EngineProject MakeEngineProject(const std::wstring& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + L"\\" + kAssetFolderName;
  project.icuDataPath = dataFolder + L"\\icudtl.dat";
  project.appCodePath = dataFolder + L"\\app.so";
  return project;
}

std::string ResolveProjectPath(const std::wstring& relative, const std::string& programFolder) {
  std::string path;
  path.reserve(relative.size());
  for (wchar_t c : relative) {
    if (c == L'\\') {
      path.push_back('/');
    } else if (c < 0x80) {
      path.push_back(static_cast<char>(c));
    } else {
      path.push_back('?');  // the project's own paths are ASCII
    }
  }
  if (!path.empty() && path.front() == '/') return path;
  return programFolder.empty() ? path : programFolder + "/" + path;
}

}  // namespace engine
