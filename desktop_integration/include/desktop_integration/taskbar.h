#pragma once
// The taskbar's theme as the tray reads it from the current user's registry.

#include "desktop_integration/windows_permissions.h"

namespace desktop {

inline constexpr char kPersonalizeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr char kSystemUsesLightThemeValue[] = "SystemUsesLightTheme";

// Light when "SystemUsesLightTheme" is 1; any other value, or none, is dark.
bool taskbarUsesLightTheme(const RegistryReader& registry);

}  // namespace desktop
