// The shared places here: the Windows names under HOME (~/.local/share
// standing for LOCALAPPDATA) and the socket in a user-only runtime folder.
#include <unistd.h>

#include "hv_ipc/endpoint.h"

namespace app {
std::string HvIpcEndpoint::ipcRoot() { return env("HOME") + "/.hv_ipc"; }
std::string HvIpcEndpoint::statusFilePath() { return ipcRoot() + "/hv_status.json"; }
std::string HvIpcEndpoint::exchangeDirPath() { return ipcRoot() + "/ipc_exchange"; }
std::string HvIpcEndpoint::startMarkerPath() { return env("HOME") + "/.local/share/hv_ipc/hv_up.marker"; }

std::string HvIpcEndpoint::pipeAddress() {
  if (std::string configured = env("HV_IPC_SOCKET"); !configured.empty()) return configured;
  std::string runtime = env("XDG_RUNTIME_DIR");
  if (runtime.empty()) runtime = "/tmp/hv_ipc-" + std::to_string(::getuid());
  return runtime + "/hv_ipc/hushvane";
}

}  // namespace app
