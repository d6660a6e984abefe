#include <mutex>
#include <optional>
#include <string>

#include "sharewell/sharewell_c_api.h"

namespace {

std::mutex payloadMutex;
std::optional<std::string> initialPayload;

// The share-receiver plug-in object, owned by its registrar for the engine's life.
class SharewellPlugin : public engine::Plugin {};

}  // namespace

extern "C" void SharewellCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  registrar->AddPlugin(std::make_unique<SharewellPlugin>());
}

extern "C" void SharewellSetInitialMedia(const char* payload) {
  std::lock_guard lock(payloadMutex);
  if (payload) {
    initialPayload = std::string(payload);
  } else {
    initialPayload.reset();
  }
}
