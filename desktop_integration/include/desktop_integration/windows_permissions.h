#pragma once
// The user's privacy and notification choices as Windows keeps them in the
// registry, decided over a reader so the tables can be tested anywhere; the
// Win32 reader is in win32/. Qt-free.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

enum class PermissionState { granted, denied, notDetermined };

enum class RegistryHive { localMachine, currentUser };

class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // A text value (REG_SZ or REG_EXPAND_SZ); nothing when the key or value is
  // missing, unreadable or not text.
  virtual std::optional<std::string> text(RegistryHive hive, const std::string& key, const std::string& name) const = 0;
  // A 32- or 64-bit integer value; nothing otherwise.
  virtual std::optional<int64_t> integer(RegistryHive hive, const std::string& key, const std::string& name) const = 0;
  // The names of the key's subkeys in the registry's order; nothing when the
  // key cannot be opened or enumerated.
  virtual std::optional<std::vector<std::string>> subkeys(RegistryHive hive, const std::string& key) const = 0;
};

inline constexpr char kConsentStoreKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore";
inline constexpr char kPushNotificationsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";
inline constexpr char kNotificationSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings";
// The notification settings subkey of the program when it runs unpackaged.
inline constexpr char kUnpackagedNotifierId[] = "Pelorin.Chat";

// The consent of a capability ("webcam", "microphone", "contacts"): "Deny" at
// machine, user, unpackaged or per-app level denies; else "Prompt" anywhere
// is not determined; else (also when nothing is readable) granted. The
// per-app key is the package family, else "NonPackaged\" and the executable
// path with every backslash turned into "#".
PermissionState consentStatus(const RegistryReader& reader, const std::string& capability,
                              const std::optional<std::string>& packageFamily, const std::string& executablePath);

// Notifications: denied when toasts are off for the user (ToastEnabled 0) or
// for this app (Enabled 0 in its settings subkey); otherwise granted.
PermissionState notificationsStatus(const RegistryReader& reader, const std::optional<std::string>& packageFamily);

// name_version_architecture_resource_publisher → name_publisher; nothing when
// the text has no such shape.
std::optional<std::string> packageFamilyFromFullName(const std::string& fullName);

}  // namespace desktop
