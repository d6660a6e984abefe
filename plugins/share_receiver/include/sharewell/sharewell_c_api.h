#pragma once
// The share-receiver plug-in library's exports.

#include "engine/plugin_registrar.h"
#include "plugin_common/plugin_export.h"

#ifdef SHAREWELL_BUILDING
#define SHAREWELL_EXPORT PELORIN_PLUGIN_EXPORT_
#else
#define SHAREWELL_EXPORT PELORIN_PLUGIN_IMPORT_
#endif

extern "C" SHAREWELL_EXPORT void SharewellCApiRegisterWithRegistrar(PluginRegistrarRef registrar);

// Stores the start-up share payload (a NUL-terminated UTF-8 JSON text); the
// library keeps its own copy. Called by the host before the engine starts.
extern "C" SHAREWELL_EXPORT void SharewellSetInitialMedia(const char* payload);
