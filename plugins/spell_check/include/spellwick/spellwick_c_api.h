#pragma once
// The spell-check plug-in library's registration export.

#include "engine/plugin_registrar.h"
#include "plugin_common/plugin_export.h"

#ifdef SPELLWICK_BUILDING
#define SPELLWICK_EXPORT PELORIN_PLUGIN_EXPORT_
#else
#define SPELLWICK_EXPORT PELORIN_PLUGIN_IMPORT_
#endif

extern "C" SPELLWICK_EXPORT void SpellwickCApiRegisterWithRegistrar(PluginRegistrarRef registrar);
