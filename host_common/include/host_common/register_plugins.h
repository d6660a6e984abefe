#pragma once
// The host's plug-in list, registered in this order once per engine, before
// the host installs its own channels and asks for the first frame.

#include <string>
#include <vector>

#include "engine/plugin_registrar.h"

namespace host {

struct PluginRegistration {
  const char* name;
  void (*registerWithRegistrar)(PluginRegistrarRef registrar);
};

const std::vector<PluginRegistration>& PluginList();

// getRegistrar is the engine's registrar lookup by plug-in name.
template <typename Engine>
void RegisterPlugins(Engine& engine) {
  for (const auto& entry : PluginList()) {
    entry.registerWithRegistrar(engine.GetRegistrarForPlugin(entry.name));
  }
}

}  // namespace host
