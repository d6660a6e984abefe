/*
 * Turns registry values into permission answers through the reader it is given, keeping no state.
 * Both status functions look for a reason to refuse and grant when they find none, so unreadable
 * data ends as granted. A non-empty package family switches both to the packaged keys, and
 * packageFamilyFromFullName derives such a name from a full one.
 */
#include "desktop_integration/windows_permissions.h"

#include <algorithm>

namespace desktop {

PermissionState consentStatus(const RegistryReader& reader, const std::string& capability,
                              const std::optional<std::string>& packageFamily, const std::string& executablePath) {
  const std::string capabilityKey = std::string(kConsentStoreKey) + "\\" + capability;
  std::string appKey;
  if (packageFamily && !packageFamily->empty()) {
    appKey = capabilityKey + "\\" + *packageFamily;
  } else {
    // A key name cannot hold a backslash, so the path is folded into a single name: C:\Apps\a.exe
    // becomes C:#Apps#a.exe.
    std::string hashed = executablePath;
    std::replace(hashed.begin(), hashed.end(), '\\', '#');
    appKey = capabilityKey + "\\NonPackaged\\" + hashed;
  }
  const std::optional<std::string> values[] = {
      reader.text(RegistryHive::localMachine, capabilityKey, "Value"),
      reader.text(RegistryHive::currentUser, capabilityKey, "Value"),
      reader.text(RegistryHive::currentUser, capabilityKey + "\\NonPackaged", "Value"),
      reader.text(RegistryHive::currentUser, appKey, "Value"),
  };
  bool prompt = false;
  for (const auto& value : values) {
    // A denial settles the answer at once, while a prompt is only remembered, since a later level
    // may still deny.
    if (value == "Deny") return PermissionState::denied;
    if (value == "Prompt") prompt = true;
  }
  return prompt ? PermissionState::notDetermined : PermissionState::granted;
}

PermissionState notificationsStatus(const RegistryReader& reader, const std::optional<std::string>& packageFamily) {
  // An empty optional does not equal 0, so a missing value does not deny.
  if (reader.integer(RegistryHive::currentUser, kPushNotificationsKey, "ToastEnabled") == 0) {
    return PermissionState::denied;
  }
  const std::optional<std::vector<std::string>> names = reader.subkeys(RegistryHive::currentUser, kNotificationSettingsKey);
  if (!names) return PermissionState::granted;
  const bool packaged = packageFamily && !packageFamily->empty();
  const std::string prefix = packaged ? *packageFamily + "!" : std::string();
  for (const std::string& name : *names) {
    // The "!" in the prefix ends the family name, so family "A_p" matches "A_p!App" but not
    // "A_p2!App". Several subkeys can match, and one that is switched off is enough to deny.
    const bool ours = packaged ? name.rfind(prefix, 0) == 0 : name == kUnpackagedNotifierId;
    if (!ours) continue;
    const std::string key = std::string(kNotificationSettingsKey) + "\\" + name;
    if (reader.integer(RegistryHive::currentUser, key, "Enabled") == 0) return PermissionState::denied;
  }
  return PermissionState::granted;
}

std::optional<std::string> packageFamilyFromFullName(const std::string& fullName) {
  const size_t first = fullName.find('_');
  const size_t last = fullName.rfind('_');
  // A single underscore makes first and last equal and is refused, as is an empty name.
  if (first == std::string::npos || first == 0 || first >= last) return std::nullopt;
  // The second part starts at the last underscore and brings the separator along:
  // "App_1.0_x64__pub" gives "App" + "_pub".
  return fullName.substr(0, first) + fullName.substr(last);
}

}  // namespace desktop
