/*
 * Decides whether the shortcut has to be written and has it written through the caller's
 * callbacks. ensureSendToShortcut works out the target, then the link path, and stops with a
 * separate outcome when either is missing. Only after that does it ask for the stored target and
 * the link's existence. No state is kept here between calls; what lasts is the link and the stored
 * target.
 */
#include "desktop_integration/send_to.h"

#include <algorithm>
#include <cctype>

namespace desktop {

namespace {

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<std::string> sendToShortcutTarget(const SendToEnvironment& environment) {
  // Lower case serves the search alone; the returned path keeps its spelling.
  if (lowerAscii(environment.executablePath).find("\\windowsapps\\") == std::string::npos) {
    return environment.executablePath;
  }
  if (!environment.localAppData || environment.localAppData->empty()) return std::nullopt;
  const std::string alias = *environment.localAppData + "\\Microsoft\\WindowsApps\\pelorin-chat.exe";
  // Without a fileExists callback the alias counts as missing.
  if (!environment.fileExists || !environment.fileExists(alias)) return std::nullopt;
  return alias;
}

std::optional<std::string> sendToLinkPath(const std::optional<std::string>& appData) {
  if (!appData || appData->empty()) return std::nullopt;
  return *appData + "\\Microsoft\\Windows\\SendTo\\Pelorin Chat.lnk";
}

SendToOutcome ensureSendToShortcut(const SendToEnvironment& environment, const SendToPorts& ports) {
  const std::optional<std::string> target = sendToShortcutTarget(environment);
  if (!target) return SendToOutcome::noTarget;
  const std::optional<std::string> link = sendToLinkPath(environment.appData);
  if (!link) return SendToOutcome::noLinkPath;
  const bool linkExists = environment.fileExists && environment.fileExists(*link);
  // Both conditions matter: a deleted link is written again even when the stored target still
  // matches, and so is a link whose target has changed.
  if (linkExists && ports.storedTarget && ports.storedTarget() == *target) return SendToOutcome::upToDate;
  // writeShortcut is the one port that must be set; the others may be empty.
  const std::optional<std::string> failure = ports.writeShortcut(*link, *target);
  if (failure) {
    if (ports.console) ports.console("[WindowsSendTo] shortcut failed: " + *failure);
    return SendToOutcome::failed;
  }
  if (ports.storeTarget) ports.storeTarget(*target);
  if (ports.console) ports.console("[WindowsSendTo] shortcut -> " + *target);
  return SendToOutcome::written;
}

}  // namespace desktop
