#pragma once
// Keeps the display (and the system) awake while a call runs, through the
// calling thread's execution state. Call it from the UI thread only.

namespace win32 {

// True when the system took the new state.
bool setScreenAwake(bool on);

}  // namespace win32
