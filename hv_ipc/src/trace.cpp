/*
 * Reads the HV_IPC_TRACE switch and writes trace lines to stderr, on Windows also to the debugger.
 */
#include "hv_ipc/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace app {

bool hvIpcTraceOn() {
  // Each thread reads the variable once, at its first call.
  thread_local const bool on = [] {
    const char* value = std::getenv("HV_IPC_TRACE");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void hvIpcTraceLine(std::string_view line) {
  std::string text = "[hv_ipc] ";
  text.append(line);
  text.push_back('\n');
#ifdef _WIN32
  OutputDebugStringA(text.c_str());
#endif
  std::fputs(text.c_str(), stderr);
}

}  // namespace app
