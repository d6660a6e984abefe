#pragma once
// The places the application shares with the companion: the IPC root (the
// status file and the exchange folder), the start marker and the pipe's
// address. On Windows the paths are joined with backslashes from USERPROFILE
// and LOCALAPPDATA; here the same names stand under HOME, and the pipe is a
// Unix socket in a user-only runtime folder. Qt-free.

#include <string>

namespace app {

struct HvIpcEndpoint {
  // USERPROFILE, else LOCALAPPDATA, else empty, + "\.hv_ipc".
  static std::string windowsIpcRoot();
  // LOCALAPPDATA, else USERPROFILE (empty when unset) + "\AppData\Local", + "\hv_ipc\hv_up.marker".
  static std::string windowsStartMarkerPath();

  // The platform's forms (the Windows ones above on Windows).
  static std::string ipcRoot();
  static std::string statusFilePath();   // root + "hv_status.json"
  static std::string exchangeDirPath();  // root + "ipc_exchange"
  static std::string startMarkerPath();
  // "\\.\pipe\hushvane" on Windows; here HV_IPC_SOCKET when set, else
  // "hushvane" in the folder "hv_ipc" of XDG_RUNTIME_DIR (else of /tmp/hv_ipc-<uid>).
  static std::string pipeAddress();

  // The environment variable's value, empty when unset.
  static std::string env(const char* name);
};

}  // namespace app
