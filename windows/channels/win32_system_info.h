#pragma once
// The system-information services on Windows: Toolhelp process snapshot,
// bringing the main window to the front, the tray menu's foreground window,
// and Explorer's "open folder and select".

#include <windows.h>

#include <string>

#include "host_common/system_info_channel.h"

namespace host {

// The shell step of "revealInFile".
bool RevealInExplorer(const std::wstring& path);
// The process-wide, never shown tray menu window (created on first use; null when that fails).
HWND TrayMenuWindow();

class Win32SystemInfo : public SystemInfoHost {
 public:
  explicit Win32SystemInfo(HWND mainWindow) : _mainWindow(mainWindow) {}

  bool IsProcessRunning(const std::string& executableName) override;
  bool BringToFront() override;
  bool PrepareTrayMenu() override;
  // Forward slashes become backslashes; answers at once.
  void RevealInFolder(const std::string& utf8Path, std::function<void(bool)> done) override;

 private:
  HWND _mainWindow;
};

// The channel together with its Win32 services, as the main window keeps it.
class Win32SystemInfoChannel {
 public:
  Win32SystemInfoChannel(engine::BinaryMessenger& messenger, HWND mainWindow)
      : _system(mainWindow), _channel(messenger, _system) {}

 private:
  Win32SystemInfo _system;
  SystemInfoChannel _channel;
};

}  // namespace host
