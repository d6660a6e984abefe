#pragma once
// The "Send to" shortcut of Explorer: which target it points at, where it
// lives, and when it has to be written. The shell-link writer is a port (the
// native one is in win32/). Qt-free.

#include <functional>
#include <optional>
#include <string>

namespace desktop {

inline constexpr char kSendToTargetPreference[] = "windows_send_to_target";

struct SendToEnvironment {
  std::string executablePath;  // resolved path of the running executable
  std::optional<std::string> localAppData;
  std::optional<std::string> appData;
  std::function<bool(const std::string& path)> fileExists;
};

// The running executable, or the per-user execution alias when it runs from
// a packaged installation ("\windowsapps\" in its path); nothing when that
// alias is missing.
std::optional<std::string> sendToShortcutTarget(const SendToEnvironment& environment);
// %APPDATA%\Microsoft\Windows\SendTo\Pelorin Chat.lnk; nothing without APPDATA.
std::optional<std::string> sendToLinkPath(const std::optional<std::string>& appData);

struct SendToPorts {
  std::function<std::optional<std::string>()> storedTarget;
  std::function<void(const std::string& target)> storeTarget;
  // Writes the shortcut; gives the failure's text, or nothing on success.
  std::function<std::optional<std::string>(const std::string& link, const std::string& target)> writeShortcut;
  std::function<void(const std::string& line)> console;
};

enum class SendToOutcome { noTarget, noLinkPath, upToDate, written, failed };

// Writes the shortcut unless the stored target is the target and the link
// exists; a successful write stores the target, a failed one leaves it so the
// next start tries again.
SendToOutcome ensureSendToShortcut(const SendToEnvironment& environment, const SendToPorts& ports);

}  // namespace desktop
