#pragma once
// The Win32 side of the desktop glue: the registry reader, the URL scheme's
// registry writes, the "Send to" shell link (IShellLinkW + IPersistFile, no
// process started) and the package identity of the running process.

#include <optional>
#include <string>

#include "desktop_integration/url_scheme.h"
#include "desktop_integration/windows_permissions.h"

namespace desktop {

class Win32RegistryReader : public RegistryReader {
 public:
  std::optional<std::string> text(RegistryHive hive, const std::string& key, const std::string& name) const override;
  std::optional<int64_t> integer(RegistryHive hive, const std::string& key, const std::string& name) const override;
  std::optional<std::vector<std::string>> subkeys(RegistryHive hive, const std::string& key) const override;
};

// Writes each entry as a text value under HKEY_CURRENT_USER; false when a
// write failed (the entries written before it stay).
bool writeCurrentUserTextEntries(const std::vector<RegistryTextEntry>& entries);

// Writes (or replaces) the shell link at `link` pointing at `target`;
// nothing on success, else the failure's text.
std::optional<std::string> writeShellLink(const std::string& link, const std::string& target);
// The target path a shell link holds; nothing when it cannot be read.
std::optional<std::string> readShellLinkTarget(const std::string& link);

// The package full name of the running process; nothing when it has no
// package identity or the call is unavailable.
std::optional<std::string> currentPackageFullName();

// The resolved path of the running executable.
std::string currentExecutablePath();

// The tray's side of the shell, for a window handle (HWND) given as a pointer.
// Sets the taskbar button's overlay icon (ITaskbarList3::SetOverlayIcon) from
// an ICO file, or removes it for an empty path; nothing on success, else the
// failure's text.
std::optional<std::string> setTaskbarOverlayIcon(void* window, const std::string& icoPath,
                                                 const std::string& description);

// The window's notification-area icon (Shell_NotifyIconW): added by the first
// `show`, changed by later ones, deleted by `remove` and with the object.
// Mouse events arrive at the window as `callbackMessage` (lParam: the
// mouse message, as the shell sends it).
class NotifyIcon {
 public:
  NotifyIcon(void* window, unsigned id, unsigned callbackMessage);
  ~NotifyIcon();
  NotifyIcon(const NotifyIcon&) = delete;
  NotifyIcon& operator=(const NotifyIcon&) = delete;

  // Shows the ICO file's icon with the tooltip; nothing on success, else the failure's text.
  std::optional<std::string> show(const std::string& icoPath, const std::string& tooltip);
  std::optional<std::string> remove();
  bool added() const { return _added; }

 private:
  void* _window;
  unsigned _id;
  unsigned _callbackMessage;
  void* _icon = nullptr;  // HICON
  bool _added = false;
};

}  // namespace desktop
