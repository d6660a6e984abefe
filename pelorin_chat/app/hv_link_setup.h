#pragma once
// The companion link of the program: created once at start with the secure
// storage and the clock of the registry, and registered as its HvService.

namespace app {

// Registers the link when the registry has no HvService yet (after the
// registry is configured).
void registerHvLink();

}  // namespace app
