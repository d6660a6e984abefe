// The shared places on Windows: the paths as the companion writes them.
#include "hv_ipc/endpoint.h"
#include "hv_ipc/pipe_io.h"

namespace app {

std::string HvIpcEndpoint::ipcRoot() { return windowsIpcRoot(); }
std::string HvIpcEndpoint::statusFilePath() { return ipcRoot() + "\\hv_status.json"; }
std::string HvIpcEndpoint::exchangeDirPath() { return ipcRoot() + "\\ipc_exchange"; }
std::string HvIpcEndpoint::startMarkerPath() { return windowsStartMarkerPath(); }
std::string HvIpcEndpoint::pipeAddress() { return kHvPipeName; }

}  // namespace app
