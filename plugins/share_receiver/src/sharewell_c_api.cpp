#include "sharewell/sharewell_c_api.h"

#include "sharewell/sharewell.h"

extern "C" void SharewellCApiRegisterWithRegistrar(PluginRegistrarRef registrar) {
  sharewell::Sharewell::RegisterWithRegistrar(registrar);
}

extern "C" void SharewellSetInitialMedia(const char* payload) { sharewell::SetInitialMedia(payload); }
