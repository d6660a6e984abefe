/*
 * Sets or clears a lasting wake request; ES_CONTINUOUS alone clears it, and a zero result means
 * failure.
 */
#include "screen_awake.h"

#include <windows.h>

namespace win32 {

bool setScreenAwake(bool on) {
  const EXECUTION_STATE wanted = ES_CONTINUOUS | (on ? ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : 0);
  return SetThreadExecutionState(wanted) != 0;
}

}  // namespace win32
