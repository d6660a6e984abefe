/*
 * Reads the environment and builds the Windows paths from it, trying a second variable when the
 * first is empty.
 */
#include "hv_ipc/endpoint.h"

#include <cstdlib>

#include "hv_ipc/pipe_io.h"

namespace app {
std::string HvIpcEndpoint::env(const char* name) {
  const char* value = std::getenv(name);
  // Unset reads as empty, so callers test only for empty.
  return value ? std::string(value) : std::string();
}

std::string hvCannotOpenPipeText() { return std::string("hv_ipc: cannot open pipe ") + kHvPipeName; }

std::string HvIpcEndpoint::windowsIpcRoot() {
  std::string base = env("USERPROFILE");
  if (base.empty()) base = env("LOCALAPPDATA");
  return base + "\\.hv_ipc";
}

std::string HvIpcEndpoint::windowsStartMarkerPath() {
  std::string base = env("LOCALAPPDATA");
  if (base.empty()) base = env("USERPROFILE") + "\\AppData\\Local";
  return base + "\\hv_ipc\\hv_up.marker";
}

}  // namespace app
