/*
 * Gives plug-in registration a C-linkage entry point that supplies the platform's own spell
 * backend.
 */
#include "spellwick/spellwick_c_api.h"

#include "spellwick/spellwick.h"

extern "C" void SpellwickCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  app_spell_kit::Spellwick::RegisterWithRegistrar(registrar, app_spell_kit::CreatePlatformSpellBackend());
}
