#pragma once
// The program's calls subsystem: one call stack over the registry's server
// client, clock and preference store, registered once the registry is
// configured as the call stack, its repository, the video-room service and
// the call push handling that the push dispatcher hands call pushes to, with
// the call engine (made on first use).

namespace app {

// Registers the stack when the registry has none yet (after the registry is configured).
void registerProgramCallStack();

}  // namespace app
