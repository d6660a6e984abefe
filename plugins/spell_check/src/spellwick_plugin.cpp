#include "spellwick/spellwick_c_api.h"

namespace {

// The spell-check plug-in object, owned by its registrar for the engine's life.
class SpellwickPlugin : public engine::Plugin {};

}  // namespace

extern "C" void SpellwickCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  registrar->AddPlugin(std::make_unique<SpellwickPlugin>());
}
