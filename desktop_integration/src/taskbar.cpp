/*
 * Compares an optional integer with 1, so an absent value, being empty, gives dark.
 */
#include "desktop_integration/taskbar.h"

namespace desktop {

bool taskbarUsesLightTheme(const RegistryReader& registry) {
  return registry.integer(RegistryHive::currentUser, kPersonalizeKey, kSystemUsesLightThemeValue) == 1;
}

}  // namespace desktop
