#pragma once
// Symbol export for the plug-in libraries' C entry points.
#if defined(_WIN32)
#define PELORIN_PLUGIN_EXPORT_ __declspec(dllexport)
#define PELORIN_PLUGIN_IMPORT_ __declspec(dllimport)
#else
#define PELORIN_PLUGIN_EXPORT_ __attribute__((visibility("default")))
#define PELORIN_PLUGIN_IMPORT_
#endif
