#pragma once
// The system-information services on Linux: a process probe over /proc,
// raising the main window, and showing a file in the desktop's file manager.

#include <QPointer>
#include <QWidget>
#include <filesystem>

#include "host_common/system_info_channel.h"

namespace host {

// True when a process's whole command name ("comm", one trailing newline
// stripped) or the file name of its "exe" link equals the name, ignoring case.
bool ProcessIsRunning(const std::filesystem::path& procFolder, const std::string& executableName);

class LinuxSystemInfo : public SystemInfoHost {
 public:
  explicit LinuxSystemInfo(QWidget* window) : _window(window) {}

  bool IsProcessRunning(const std::string& executableName) override;
  bool BringToFront() override;
  // The desktop's tray opens its menu without a foreground window of ours:
  // nothing to prepare, so the menu can always open.
  bool PrepareTrayMenu() override { return true; }
  // Asks the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus)
  // to show the file selected; without one, opens the folder with xdg-open.
  void RevealInFolder(const std::string& utf8Path, std::function<void(bool)> done) override;

 private:
  QPointer<QWidget> _window;
};

}  // namespace host
