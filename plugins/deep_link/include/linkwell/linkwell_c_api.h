#pragma once
// The deep-link plug-in library's exports.

#include "engine/plugin_registrar.h"
#include "plugin_common/plugin_export.h"

#ifdef LINKWELL_BUILDING
#define LINKWELL_EXPORT PELORIN_PLUGIN_EXPORT_
#else
#define LINKWELL_EXPORT PELORIN_PLUGIN_IMPORT_
#endif

extern "C" LINKWELL_EXPORT void LinkwellCApiRegisterWithRegistrar(PluginRegistrarRef registrar);

#if defined(_WIN32)
// Called by a second start with the running instance's main window (an HWND):
// sends the link of this process's command line to it, when there is one. It
// waits at most a few seconds for a window that does not answer.
extern "C" LINKWELL_EXPORT void LinkwellHandOffToInstance(void* window);
#endif
